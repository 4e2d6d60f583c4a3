#pragma once
// "brellan-decode config": shows or stores the decoder settings in the
// "AudioDecoder" sub-key of the product's store.

#include <cstdio>
#include <string>
#include <vector>

#include "settings/decoder_settings.h"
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

// "LOCATION holds NAME as REG_SZ, not as a number (REG_DWORD)", for a load
// that found the value stored with another type.
std::string OtherTypeNote(const SettingLoad& load, const std::string& location);

// A decode's load of the settings: every setting read with its default and
// written back, in one LoadAllAt, then the output pin's own load, whose
// copies it returns. A value stored with another type than a number is
// named on `messages` with the default used, which the load stores in its
// place; a store that cannot be read leaves the defaults, which the user is
// told with what to do.
OutputPinSettings LoadSettingsForDecode(CSettingsStore* store, const std::string& location, std::FILE* messages);

// Prints every setting as NAME=VALUE, one a line, in table order, to `out`
// (the stored value, or the default where none is stored), from one read
// that creates and writes nothing. A value stored with another type than a
// number shows the default, marked on its line, with a note on `err`. A
// value that cannot be read is reported on `err`, naming `location`.
// Returns an exit status: kExitOk, or kExitFailure when a read failed for
// another reason than the hive being read-only.
int ShowSettings(CSettingsStore* root, std::FILE* out, std::FILE* err, const std::string& location);

// Stores the assignments in "AudioDecoder" in one SetAllAt (natively one
// locked update: another process sees all of them or none) and says so on
// `out`. When that fails, says on `err` which values, naming `location` and
// why (damaged, or the system's reason it cannot be written, such as
// "Read-only file system"), and returns kExitFailure; returns kExitOk when
// all were stored.
int StoreSettings(CSettingsStore* root, const std::vector<SettingAssignment>& assignments, std::FILE* out,
                  std::FILE* err, const std::string& location);
