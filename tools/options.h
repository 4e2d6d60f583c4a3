#pragma once
// The command line of brellan-decode.
//
//   brellan-decode [options] INPUT OUTPUT
//   brellan-decode config [NAME=VALUE ...]
//   brellan-decode devices

#include <string>
#include <vector>

#include "tools/setting_value.h"
#include "tools/stream_detect.h"

struct Options {
  enum class Mode { kDecode, kConfigShow, kConfigStore, kDevices, kHelp };
  Mode mode = Mode::kDecode;
  StreamKind forcedKind = StreamKind::kUnknown;  // --type; kUnknown: detect
  int streamId = -1;                             // --stream; -1: the first audio stream
  bool spdif = false;                            // --spdif
  std::vector<SettingAssignment> sets;           // --set, in order (a later one wins)
  std::vector<SettingAssignment> stores;         // config NAME=VALUE ...
  std::string input;                             // a path or "-"
  std::string output;                            // a path or "-"
};

// Parses argv[1..argc). On a usage error returns false with a one-line
// reason in *error (the caller adds ShortUsageText and exits 1).
bool ParseOptions(int argc, const char* const* argv, Options* options, std::string* error);

// Two lines after a usage error: the command forms and where to learn more.
const char* ShortUsageText();

// The --help text: the command forms, the options, the nine settings with
// their ranges, defaults and meanings, where `settingsLocation` (as
// SettingsLocation() words it) keeps them, and the exit statuses.
std::string HelpText(const std::string& settingsLocation);
