#include "tools/config_command.h"

#include "settings/decoder_settings.h"
#include "settings/registry_key.h"
#include "tools/exit_codes.h"

#ifdef _WIN32
#include <windows.h>
#endif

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
  // A key that opens for reading (or is not there yet) reads: nothing keeps
  // the values from being read.
  HKEY key = nullptr;
  const std::string path = std::string("software\\Halvo\\Brellan\\2.5\\") + kDecoderSettingsPath;
  const LONG rc = RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_QUERY_VALUE | CRegistryKey::SettingsView(), &key);
  if (key) RegCloseKey(key);
  const bool readable = rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND;
  return {readable ? "" : "cannot read " + location + advice, "cannot write " + location + advice};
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

std::string OtherTypeNote(const SettingLoad& load, const std::string& location) {
  static const char* const kTypeNames[] = {"REG_NONE",      "REG_SZ",        "REG_EXPAND_SZ", "REG_BINARY",
                                           "REG_DWORD",     "REG_DWORD_BIG_ENDIAN", "REG_LINK", "REG_MULTI_SZ",
                                           "REG_RESOURCE_LIST", "REG_FULL_RESOURCE_DESCRIPTOR",
                                           "REG_RESOURCE_REQUIREMENTS_LIST", "REG_QWORD"};
  const std::string type = load.storedType < sizeof kTypeNames / sizeof kTypeNames[0]
                               ? kTypeNames[load.storedType]
                               : "type " + std::to_string(load.storedType);
  return location + " holds " + load.name + " as " + type + ", not as a number (REG_DWORD)";
}

OutputPinSettings LoadSettingsForDecode(CSettingsStore* store, const std::string& location, std::FILE* messages) {
  // Every setting at once first, so that a first run writes the hive once.
  SettingLoad loads[kDecoderSettingCount];
  LoadEverySetting(store, loads);
  bool readFailed = false;
  const OutputPinSettings loaded = LoadOutputPinSettings(store, OutputPinSettings(), &readFailed);
  for (const SettingLoad& load : loads) {
    readFailed = readFailed || (load.result != SETTINGS_OK && !load.otherType);
    if (!load.otherType) continue;
    uint32_t now = 0;
    const bool replaced = store->GetDwordAt(kDecoderSettingsPath, load.name, &now, 0) == SETTINGS_OK;
    std::fprintf(messages, "brellan-decode: warning: %s; its default %u is used%s\n",
                 OtherTypeNote(load, location).c_str(), static_cast<unsigned>(load.value),
                 replaced ? " and now stored in its place" : " (it could not be stored in its place)");
  }
  if (!readFailed) return loaded;
  const std::string problem = SettingsReadProblem(location);
  if (!problem.empty()) std::fprintf(messages, "brellan-decode: warning: %s; using the defaults\n", problem.c_str());
  return loaded;
}

int ShowSettings(CSettingsStore* root, std::FILE* out, std::FILE* err, const std::string& location) {
  SettingLoad loads[kDecoderSettingCount];
  DefaultLoads(loads);
  root->ReadAllAt(kDecoderSettingsPath, loads, kDecoderSettingCount);
  bool failed = false;
  for (const SettingLoad& load : loads) {
    std::fprintf(out, "%s=%u%s\n", load.name, static_cast<unsigned>(load.value),
                 load.otherType ? "  (not stored as a number: the default, which a decode stores in its place)" : "");
    if (load.otherType) std::fprintf(err, "brellan-decode: note: %s\n", OtherTypeNote(load, location).c_str());
    failed = failed || (load.result != SETTINGS_OK && !load.otherType);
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
  std::vector<SettingLoad> values;
  std::string named;
  for (const SettingAssignment& a : assignments) {
    values.push_back({a.setting->name, a.setting->isBool, a.setting->defaultValue, a.value, SETTINGS_OK});
    named += (named.empty() ? "" : ", ") + std::string(a.setting->name) + "=" + std::to_string(a.value);
  }
  // All of them in one update: another process sees all or none.
  if (root->SetAllAt(kDecoderSettingsPath, values.data(), static_cast<uint32_t>(values.size())) != SETTINGS_OK) {
    std::fprintf(err, "brellan-decode: cannot store %s: %s\n", named.c_str(), SettingsProblem(location).write.c_str());
    return kExitFailure;
  }
  for (const SettingAssignment& a : assignments)
    std::fprintf(out, "stored %s=%u\n", a.setting->name, static_cast<unsigned>(a.value));
  return kExitOk;
}
