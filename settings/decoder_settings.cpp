#include "settings/decoder_settings.h"

#include <cstring>

const char kDecoderSettingsPath[] = "AudioDecoder";
const char kProductCompany[] = "Halvo";
const char kProductName[] = "Brellan";
const char kProductVersion[] = "2.5";

const SettingInfo kDecoderSettings[kDecoderSettingCount] = {
    // name                  isBool  default  max
    {"CompressionMode",      false,  3,       3,    "AC-3 dynamic-range mode"},
    {"DialogNormalization",  true,   1,       1,    "AC-3 dialogue normalisation (with CompressionMode not 0)"},
    {"HDR",                  false,  0,       256,  "AC-3 cut scale for attenuating dynamic-range words, in 1/256"},
    {"LDR",                  false,  0,       256,  "AC-3 boost scale for amplifying dynamic-range words, in 1/256"},
    {"SurroundCompatible",   true,   1,       1,    "AC-3 downmix with matrix-surround compatible coefficients"},
    {"EnableLFE",            true,   0,       1,    "AC-3 LFE channel mixed into both outputs"},
    {"AC3SPDIFEnabled",      true,   0,       1,    "digital output: AC-3 passed through as IEC 61937"},
    {"SPDIFoutOnly",         true,   0,       1,    "digital output only: with AC3SPDIFEnabled, PCM is refused"},
    {"OutputChannels",       false,  2,       2,    "PCM output channels: 2 stereo, 0 as the stream carries (AC-3, LPCM)"},
};

const SettingInfo* FindSetting(const char* name) {
  if (!name) return nullptr;
  for (const SettingInfo& info : kDecoderSettings) {
    if (std::strcmp(info.name, name) == 0) return &info;
  }
  return nullptr;
}

SettingsResult LoadSetting(CSettingsStore* store, const SettingInfo& info, bool* copy) {
  if (!store) return SETTINGS_OK;
  return store->LoadBoolAt(kDecoderSettingsPath, info.name, copy, info.defaultValue != 0);
}

SettingsResult LoadSetting(CSettingsStore* store, const SettingInfo& info, uint32_t* copy) {
  if (!store) return SETTINGS_OK;
  if (info.isBool) {
    bool value = *copy != 0;
    const SettingsResult read = LoadSetting(store, info, &value);
    *copy = value ? 1u : 0u;
    return read;
  }
  return store->LoadDwordAt(kDecoderSettingsPath, info.name, copy, info.defaultValue);
}

void DefaultLoads(SettingLoad (&loads)[kDecoderSettingCount]) {
  for (int i = 0; i < kDecoderSettingCount; ++i) {
    const SettingInfo& info = kDecoderSettings[i];
    loads[i] = {info.name, info.isBool, info.defaultValue, info.defaultValue, SETTINGS_OK};
  }
}

bool LoadEverySetting(CSettingsStore* store, SettingLoad (&loads)[kDecoderSettingCount]) {
  DefaultLoads(loads);
  if (!store) return true;
  store->LoadAllAt(kDecoderSettingsPath, loads, kDecoderSettingCount);
  for (const SettingLoad& load : loads)
    if (load.result != SETTINGS_OK) return false;
  return true;
}

bool LoadEverySetting(CSettingsStore* store) {
  SettingLoad loads[kDecoderSettingCount];
  return LoadEverySetting(store, loads);
}

OutputPinSettings LoadOutputPinSettings(CSettingsStore* store, OutputPinSettings current, bool* readFailed) {
  const SettingsResult enabled = LoadSetting(store, kDecoderSettings[kSettingAc3SpdifEnabled], &current.spdifEnabled);
  const SettingsResult only = LoadSetting(store, kDecoderSettings[kSettingSpdifOutOnly], &current.spdifOnly);
  const SettingsResult channels =
      LoadSetting(store, kDecoderSettings[kSettingOutputChannels], &current.outputChannels);
  if (readFailed) *readFailed = enabled != SETTINGS_OK || only != SETTINGS_OK || channels != SETTINGS_OK;
  return current;
}
