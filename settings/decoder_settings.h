#pragma once
// The table of every persistent setting: REG_DWORD values in the sub-key
// "AudioDecoder" of the product key, and the load step every reader uses
// (read with the default, then write the copy straight back, so that the
// registry holds every setting after the first start).

#include <cstdint>

#include "settings/settings_store.h"

extern const char kDecoderSettingsPath[];  // "AudioDecoder"

// The product key that holds it, HKEY_LOCAL_MACHINE\software\Halvo\Brellan\2.5:
// the parts a CRegistryKey is opened with.
extern const char kProductCompany[];  // "Halvo"
extern const char kProductName[];     // "Brellan"
extern const char kProductVersion[];  // "2.5"

struct SettingInfo {
  const char* name;       // registry value name, e.g. "CompressionMode"
  bool isBool;            // stored as 0/1, read as true when not 0
  uint32_t defaultValue;
  uint32_t maxValue;      // largest value with a meaning (not enforced)
  const char* meaning;    // one line for users, e.g. "dynamic-range mode"
};

// Positions in kDecoderSettings.
enum DecoderSettingIndex {
  kSettingCompressionMode,
  kSettingDialogNormalization,
  kSettingHdr,
  kSettingLdr,
  kSettingSurroundCompatible,
  kSettingEnableLfe,
  kSettingAc3SpdifEnabled,
  kSettingSpdifOutOnly,
  kSettingOutputChannels,
  kDecoderSettingCount
};

// The nine settings, AC-3 decoder's six first, in their load order, then the
// output pin's three.
extern const SettingInfo kDecoderSettings[kDecoderSettingCount];

// The entry spelled exactly `name`; null when unknown or when `name` is null.
const SettingInfo* FindSetting(const char* name);

// Loads one setting into the caller's copy: reads it from "AudioDecoder" with
// the table's default, then writes the copy back, in one LoadBoolAt (for a
// boolean) or LoadDwordAt (for a number) of the store. A value of another
// registry type leaves the copy as it was, and the write-back replaces the
// stored value with it. A null store does nothing. A boolean's copy becomes
// 0 or 1; the bool form always goes through LoadBoolAt. Returns
// the read's result code (SETTINGS_OK for a null store), for callers that
// tell the user; the copy is all the decoders use.
SettingsResult LoadSetting(CSettingsStore* store, const SettingInfo& info, uint32_t* copy);
SettingsResult LoadSetting(CSettingsStore* store, const SettingInfo& info, bool* copy);

// Loads all nine settings with their defaults, in one LoadAllAt, for a
// program that is about to start the decoders: their own loads then find
// every value in place, and a first run creates them all in one write. The
// values read are not kept. Returns true when every read succeeded. A null
// store does nothing and returns true.
bool LoadEverySetting(CSettingsStore* store);
// The same, with what each load found in loads[i] (kDecoderSettings order):
// its value, result and whether it was stored with another type.
bool LoadEverySetting(CSettingsStore* store, SettingLoad (&loads)[kDecoderSettingCount]);
// The settings as a batch of loads with their defaults, in table order.
void DefaultLoads(SettingLoad (&loads)[kDecoderSettingCount]);

// "OutputChannels": 0 delivers PCM with the channels the stream carries
// (AC-3 and multichannel LPCM unmixed); 2, the default, and any other value
// deliver stereo.
enum : uint32_t { kOutputChannelsStream = 0, kOutputChannelsStereo = 2 };

// The output pin's copies of its three settings; constructed with the defaults.
struct OutputPinSettings {
  bool spdifEnabled = false;                        // "AC3SPDIFEnabled"
  bool spdifOnly = false;                           // "SPDIFoutOnly"
  uint32_t outputChannels = kOutputChannelsStereo;  // "OutputChannels"

  bool StreamChannels() const { return outputChannels == kOutputChannelsStream; }
};

// The output pin's load: "AC3SPDIFEnabled", "SPDIFoutOnly", then
// "OutputChannels", each read with its default and written back. `current` holds the copies before
// the load (what a value of another type leaves in force). A null store
// returns `current` and writes nothing. *readFailed (when not null) tells
// whether any read returned something other than SETTINGS_OK.
OutputPinSettings LoadOutputPinSettings(CSettingsStore* store,
                                        OutputPinSettings current = OutputPinSettings(),
                                        bool* readFailed = nullptr);
