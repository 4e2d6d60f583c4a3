#pragma once
// The settings a decoding run gives the decoder filter. The filter reads its
// settings from the machine's store itself, at creation and at each start of
// streaming; a run's own values (--set, --spdif) must reach it without being
// stored. While a CRunSettings lives, the process sees a private store that
// holds the nine decoder settings as the run has them, and nothing the
// filter writes back reaches the user's store:
//  - natively a hive file of its own in a new private directory, named by
//    BRELLAN_REGISTRY for the process (the former value comes back after);
//  - on Windows a volatile key of the current user's, put in the place of
//    HKEY_LOCAL_MACHINE for the process with RegOverridePredefKey.
// Create it before the filter, and destroy it after the filter is released.

#include <cstdint>
#include <string>

#include "settings/decoder_settings.h"

class CRunSettings {
 public:
  CRunSettings() = default;
  ~CRunSettings() { Close(); }
  CRunSettings(const CRunSettings&) = delete;
  CRunSettings& operator=(const CRunSettings&) = delete;

  // Puts `values` (by DecoderSettingIndex) in place. False with the system's
  // reason in *error; nothing is then changed.
  bool Open(const uint32_t values[kDecoderSettingCount], std::string* error);
  // Puts the user's store back and removes the private one.
  void Close();

  // The values of `store` (an overlay holds the run's), each read with its
  // default; nothing is written.
  static void Read(CSettingsStore* store, uint32_t values[kDecoderSettingCount]);

 private:
  bool open = false;
#ifdef _WIN32
  std::string keyPath;  // under HKEY_CURRENT_USER
#else
  std::string directory;
  std::string files[3];  // the hive, its lock and its temporary file, which a fault also removes
  bool hadVariable = false;
  std::string formerVariable;
#endif
};
