#include "tools/options.h"

#include <cstdio>
#include <cstring>

namespace {

bool IsAudioStreamId(uint32_t id) {
  return (id >= 0x80 && id <= 0x8F) || (id >= 0xA0 && id <= 0xA7) || (id >= 0xC0 && id <= 0xDF);
}

// The value of an option given as "--name VALUE" or "--name=VALUE"; advances *i.
bool OptionValue(const std::string& arg, const char* name, int argc, const char* const* argv, int* i,
                 std::string* value, bool* matched, std::string* error) {
  const size_t len = std::strlen(name);
  *matched = false;
  if (arg.compare(0, len, name) != 0 || (arg.size() > len && arg[len] != '=')) return true;
  *matched = true;
  if (arg.size() > len) {
    *value = arg.substr(len + 1);
    return true;
  }
  if (*i + 1 >= argc) {
    *error = std::string("option ") + name + " needs a value";
    return false;
  }
  *value = argv[++*i];
  return true;
}

bool ParseConfig(int argc, const char* const* argv, Options* options, std::string* error) {
  options->mode = argc > 2 ? Options::Mode::kConfigStore : Options::Mode::kConfigShow;
  for (int i = 2; i < argc; ++i) {
    SettingAssignment a;
    if (!ParseSettingAssignment(argv[i], &a, error)) return false;
    options->stores.push_back(a);
  }
  return true;
}

// One option at argv[*i]; false on a usage error.
bool ParseOption(const std::string& arg, int argc, const char* const* argv, int* i, Options* options,
                 std::string* error) {
  if (arg == "-h" || arg == "--help") {
    options->mode = Options::Mode::kHelp;
    return true;
  }
  if (arg == "--spdif") {
    options->spdif = true;
    return true;
  }
  std::string value;
  bool matched = false;
  if (!OptionValue(arg, "--type", argc, argv, i, &value, &matched, error)) return false;
  if (matched) {
    options->forcedKind = StreamKindFromWord(value.c_str());
    if (options->forcedKind != StreamKind::kUnknown) return true;
    *error = "unknown --type '" + value + "'; use ac3, mpeg, dts, lpcm or ps";
    return false;
  }
  if (!OptionValue(arg, "--stream", argc, argv, i, &value, &matched, error)) return false;
  if (matched) {
    uint32_t id = 0;
    if (ParseUint32(value, &id) && IsAudioStreamId(id)) {
      options->streamId = static_cast<int>(id);
      return true;
    }
    *error = "--stream '" + value + "' is not an audio stream id; use 0x80-0x87 (AC-3), 0x88-0x8F (DTS), "
             "0xA0-0xA7 (LPCM) or 0xC0-0xDF (MPEG audio)";
    return false;
  }
  if (!OptionValue(arg, "--channels", argc, argv, i, &value, &matched, error)) return false;
  if (matched) {
    // The same as --set OutputChannels=0 or =2.
    SettingAssignment a;
    if (value != "stream" && value != "2") {
      *error = "unknown --channels '" + value + "'; use stream (the channels the stream carries) or 2 (stereo)";
      return false;
    }
    if (!ParseSettingAssignment(std::string("OutputChannels=") + (value == "stream" ? "0" : "2"), &a, error))
      return false;
    options->sets.push_back(a);
    return true;
  }
  if (!OptionValue(arg, "--set", argc, argv, i, &value, &matched, error)) return false;
  if (matched) {
    SettingAssignment a;
    if (!ParseSettingAssignment(value, &a, error)) return false;
    options->sets.push_back(a);
    return true;
  }
  *error = "unknown option '" + arg + "'";
  return false;
}

}  // namespace

bool ParseOptions(int argc, const char* const* argv, Options* options, std::string* error) {
  *options = Options();
  if (argc > 1 && std::strcmp(argv[1], "config") == 0) return ParseConfig(argc, argv, options, error);
  if (argc > 1 && std::strcmp(argv[1], "devices") == 0) {
    options->mode = Options::Mode::kDevices;
    if (argc == 2) return true;
    *error = "devices takes no arguments";
    return false;
  }
  std::vector<std::string> positional;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (optionsEnded || arg == "-" || arg.empty() || arg[0] != '-') {
      positional.push_back(arg);
    } else if (arg == "--") {
      optionsEnded = true;
    } else if (!ParseOption(arg, argc, argv, &i, options, error)) {
      return false;
    }
  }
  if (options->mode == Options::Mode::kHelp) return true;
  if (positional.size() != 2) {
    *error = positional.size() < 2 ? "missing INPUT or OUTPUT" : "too many arguments";
    return false;
  }
  options->input = positional[0];
  options->output = positional[1];
  return true;
}

const char* ShortUsageText() {
  return "usage: brellan-decode [options] INPUT OUTPUT, or brellan-decode config [NAME=VALUE ...]\n"
         "(brellan-decode --help tells more)\n";
}

std::string HelpText(const std::string& settingsLocation) {
  std::string text =
      "usage: brellan-decode [options] [--] INPUT OUTPUT\n"
      "       brellan-decode config [NAME=VALUE ...]\n"
      "       brellan-decode devices\n"
      "Decodes AC-3, MPEG audio, DVD LPCM or a program stream (.vob, .mpg) to 16-bit stereo,\n"
      "or passes AC-3 and DTS through as IEC 61937 bursts. INPUT and OUTPUT may be '-'.\n"
      "OUTPUT ending in .wav gets a WAV file (at most 4 GB), anything else the raw bytes.\n"
      "OUTPUT is written under a temporary name and replaces an older file only at the end.\n"
      "The stream runs through the decoder filter in a filter graph. When its format changes\n"
      "(rate, or PCM and IEC 61937), a WAV OUTPUT NAME.wav is finished and NAME-2.wav goes on.\n"
      "  --type ac3|mpeg|dts|lpcm|ps  the input's kind, in any case (default: detected; lpcm\n"
      "                               is bare big-endian 16-bit stereo at 48 kHz)\n"
      "  --stream ID                  the program stream's audio stream (0x80..0x87 AC-3,\n"
      "                               0x88..0x8F DTS, 0xA0..0xA7 LPCM, 0xC0..0xDF MPEG audio)\n"
      "  --spdif                      pass AC-3 through as IEC 61937 (= --set AC3SPDIFEnabled=1)\n"
      "  --channels stream|2          PCM with the stream's own channels (AC-3, multichannel LPCM; a\n"
      "                               WAVE_FORMAT_EXTENSIBLE WAV) or stereo (= --set OutputChannels=0 or 2)\n"
      "  --set NAME=VALUE             a decoder setting for this run only\n"
      "  --                           ends the options (for an INPUT or OUTPUT that begins with '-')\n"
      "  config                       prints the stored settings; config NAME=VALUE stores them\n"
      "  devices                      lists the sound-output devices the decoder filter finds\n"
      "Settings (VALUE decimal or 0x hexadecimal; default in brackets):\n";
  for (const SettingInfo& s : kDecoderSettings) {
    char line[160];
    std::snprintf(line, sizeof line, "  %-20s %-7s [%u] %s\n", s.name,
                  ("0.." + std::to_string(s.isBool ? 1u : s.maxValue)).c_str(), static_cast<unsigned>(s.defaultValue),
                  s.meaning);
    text += line;
  }
  text += "The settings are stored in " + settingsLocation + ".\n";
  text +=
      "Exit status: 0 done; 1 bad command line; 2 input unreadable or unsupported, nothing decoded,\n"
      "or output or settings not written; 128 + N stopped by signal N (130 SIGINT, 143 SIGTERM).\n";
  return text;
}
