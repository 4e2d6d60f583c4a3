#pragma once
// The sound-output devices a filter lists through its control interface,
// found once, when the filter is created, with DirectSoundEnumerateA.

#include <windows.h>

#include <cstdint>

#include "filter/audio_decoder_records.h"

struct SoundDevice {
  uint8_t used;
  char moduleName[AUDIO_DECODER_NAME_CHARS];
  char description[AUDIO_DECODER_NAME_CHARS];
  GUID guid;
};

// One enumeration's table and entry counter. Each filter enumerates into its
// own, so two filters created at once on two threads share nothing.
struct SoundDeviceTable {
  SoundDevice devices[AUDIO_DECODER_MAX_DEVICES];
  uint32_t counter;
};

// The enumeration callback (LPDSENUMCALLBACKA), with a SoundDeviceTable as
// its context. A device without a GUID (the primary sound driver, which the
// platform reports first) is not stored and sets the counter back to entry
// 0; any other fills the entry the counter names and moves the counter on.
// When the counter has reached 20 it is reset and the enumeration stopped.
// Longer names are cut to 511 characters.
BOOL CALLBACK CollectSoundDevice(GUID* guid, const char* description, const char* module, void* table);

// The number of entries before the first unused one, at most 19.
uint32_t CountSoundDevices(const SoundDeviceTable& table);

// Zeroes the table, enumerates the platform's sound-output devices into it
// and returns CountSoundDevices.
uint32_t FindSoundDevices(SoundDeviceTable* table);
