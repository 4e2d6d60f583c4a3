#include "tools/config_command.h"

#include "settings/decoder_settings.h"
#include "tools/exit_codes.h"

#ifndef _WIN32
#include "compat/registry_file.h"
#endif

std::string SettingsLocation() {
#ifdef _WIN32
  return std::string("the registry key HKEY_LOCAL_MACHINE\\software\\Halvo\\Brellan\\2.5\\") + kDecoderSettingsPath;
#else
  // The very lookup the native registry makes, so that the file named is the one used.
  const std::string path = compat::HiveFilePath();
  if (path.empty()) return "the settings file (no location: set BRELLAN_REGISTRY or HOME)";
  return "the settings file '" + path + "'";
#endif
}

namespace {

// Why the stored settings cannot be read or written, and what to do: a
// sentence for the message, or "" when nothing keeps them from being read
// (a hive that is only read-only still reads).
struct Problem {
  std::string read;
  std::string write;
};

Problem SettingsProblem(const std::string& location) {
#ifdef _WIN32
  const std::string advice = "; run as a user who may write to HKEY_LOCAL_MACHINE (an administrator) and try again";
  return {"cannot read " + location + advice, "cannot write " + location + advice};
#else
  const compat::HiveState state = compat::ProbeHive();
  if (state.damaged) {
    const std::string damaged =
        location + " is damaged. Repair the file (or delete it to start from the defaults) and try again";
    return {damaged, damaged};
  }
  Problem problem;
  if (!state.readError.empty()) problem.read = "cannot read " + location + ": " + state.readError;
  problem.write = !state.writeError.empty() ? "cannot write " + location + ": " + state.writeError
                                            : "cannot write " + location;
  return problem;
#endif
}

}  // namespace

std::string SettingsReadProblem(const std::string& location) { return SettingsProblem(location).read; }

int ShowSettings(CSettingsStore* root, std::FILE* out, std::FILE* err, const std::string& location) {
  bool failed = false;
  for (const SettingInfo& s : kDecoderSettings) {
    uint32_t value = s.defaultValue;
    SettingsResult r;
    if (s.isBool) {
      bool on = s.defaultValue != 0;
      r = root->GetBoolAt(kDecoderSettingsPath, s.name, &on, on);
      value = on ? 1 : 0;
    } else {
      r = root->GetDwordAt(kDecoderSettingsPath, s.name, &value, s.defaultValue);
    }
    std::fprintf(out, "%s=%u\n", s.name, static_cast<unsigned>(value));
    failed = failed || r != SETTINGS_OK;
  }
  if (!failed) return kExitOk;
  // A key that could not be opened for want of write access (no hive yet in
  // a read-only directory) holds nothing: the defaults shown are right.
  const std::string problem = SettingsReadProblem(location);
  if (problem.empty()) return kExitOk;
  std::fprintf(err, "brellan-decode: %s; the values shown are the defaults\n", problem.c_str());
  return kExitFailure;
}

int StoreSettings(CSettingsStore* root, const std::vector<SettingAssignment>& assignments, std::FILE* out,
                  std::FILE* err, const std::string& location) {
  for (const SettingAssignment& a : assignments) {
    const SettingsResult r = a.setting->isBool ? root->SetBoolAt(kDecoderSettingsPath, a.setting->name, a.value != 0)
                                               : root->SetDwordAt(kDecoderSettingsPath, a.setting->name, a.value);
    if (r != SETTINGS_OK) {
      std::fprintf(err, "brellan-decode: cannot store %s=%u: %s\n", a.setting->name, static_cast<unsigned>(a.value),
                   SettingsProblem(location).write.c_str());
      return kExitFailure;
    }
    std::fprintf(out, "stored %s=%u\n", a.setting->name, static_cast<unsigned>(a.value));
  }
  return kExitOk;
}
