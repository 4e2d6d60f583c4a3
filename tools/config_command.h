#pragma once
// "brellan-decode config": shows or stores the decoder settings in the
// "AudioDecoder" sub-key of the product's store.

#include <cstdio>
#include <string>
#include <vector>

#include "settings/settings_store.h"
#include "tools/setting_value.h"

// Where the settings live, for messages: the hive file natively (env
// BRELLAN_REGISTRY, else $XDG_CONFIG_HOME/brellan/hklm.reg, else
// ~/.config/brellan/hklm.reg), the registry key on Windows.
std::string SettingsLocation();

// Why the settings at `location` cannot be read, as a phrase ("cannot read
// the settings file '...': Permission denied", or that it is damaged and
// what to do), or "" when nothing keeps them from being read: a hive that
// only cannot be written (a read-only file or directory) reads as it is.
std::string SettingsReadProblem(const std::string& location);

// Prints every setting as NAME=VALUE, one a line, in table order, to `out`
// (the stored value, or the default where none is stored). A value that
// cannot be read is reported on `err`, naming `location`. Returns an exit
// status: kExitOk, or kExitFailure when a read failed for another reason
// than the hive being read-only.
int ShowSettings(CSettingsStore* root, std::FILE* out, std::FILE* err, const std::string& location);

// Stores each assignment in turn (SetBoolAt / SetDwordAt on "AudioDecoder")
// and says so on `out`. Stops at the first write that fails, says on `err`
// which one, naming `location` and why (damaged, or the system's reason it
// cannot be written, such as "Read-only file system"), and returns kExitFailure;
// returns kExitOk when all were stored.
int StoreSettings(CSettingsStore* root, const std::vector<SettingAssignment>& assignments, std::FILE* out,
                  std::FILE* err, const std::string& location);
