#include "tools/run_settings.h"

#include "tools/platform_io.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

const char kSettingsKey[] = "software\\Halvo\\Brellan\\2.5\\AudioDecoder";

#ifndef _WIN32
// The hive as the native registry keeps it: the export format of the
// Windows registry editor.
std::string HiveText(const uint32_t values[kDecoderSettingCount]) {
  std::string text = "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\";
  text += kSettingsKey;
  text += "]\n";
  for (int i = 0; i < kDecoderSettingCount; ++i) {
    char line[96];
    std::snprintf(line, sizeof line, "\"%s\"=dword:%08x\n", kDecoderSettings[i].name, static_cast<unsigned>(values[i]));
    text += line;
  }
  return text;
}

std::string TempRoot() {
  const char* tmp = std::getenv("TMPDIR");
  return tmp && tmp[0] == '/' ? tmp : "/tmp";
}
#endif

}  // namespace

void CRunSettings::Read(CSettingsStore* store, uint32_t values[kDecoderSettingCount]) {
  // All in one read, each as GetDwordAt reads it (a boolean's stored value too).
  SettingLoad loads[kDecoderSettingCount];
  DefaultLoads(loads);
  for (SettingLoad& load : loads) load.isBool = false;
  if (store) store->ReadAllAt(kDecoderSettingsPath, loads, kDecoderSettingCount);
  for (int i = 0; i < kDecoderSettingCount; ++i) values[i] = loads[i].value;
}

#ifdef _WIN32

bool CRunSettings::Open(const uint32_t values[kDecoderSettingCount], std::string* error) {
  Close();
  keyPath = "Software\\Halvo\\brellan-decode run " + std::to_string(GetCurrentProcessId());
  HKEY root = nullptr;
  LONG rc = RegCreateKeyExA(HKEY_CURRENT_USER, keyPath.c_str(), 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS,
                            nullptr, &root, nullptr);
  HKEY key = nullptr;
  if (rc == ERROR_SUCCESS)
    rc = RegCreateKeyExA(root, kSettingsKey, 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, nullptr);
  for (int i = 0; rc == ERROR_SUCCESS && i < kDecoderSettingCount; ++i) {
    const DWORD v = values[i];
    rc = RegSetValueExA(key, kDecoderSettings[i].name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v);
  }
  if (key) RegCloseKey(key);
  if (rc == ERROR_SUCCESS) rc = RegOverridePredefKey(HKEY_LOCAL_MACHINE, root);
  if (root) RegCloseKey(root);
  if (rc != ERROR_SUCCESS) {
    RegDeleteTreeA(HKEY_CURRENT_USER, keyPath.c_str());
    *error = "cannot set up the run's settings in the registry (error " + std::to_string(rc) + ")";
    return false;
  }
  open = true;
  return true;
}

void CRunSettings::Close() {
  if (!open) return;
  open = false;
  RegOverridePredefKey(HKEY_LOCAL_MACHINE, nullptr);
  RegDeleteTreeA(HKEY_CURRENT_USER, keyPath.c_str());
}

#else

bool CRunSettings::Open(const uint32_t values[kDecoderSettingCount], std::string* error) {
  Close();
  // $TMPDIR, or /tmp when that cannot take it.
  std::string pattern = TempRoot() + "/brellan-decode-XXXXXX";
  if (!mkdtemp(&pattern[0])) {
    const int e = errno;
    pattern = "/tmp/brellan-decode-XXXXXX";
    if (TempRoot() == "/tmp" || !mkdtemp(&pattern[0])) {
      *error = "cannot create a directory for the run's settings in " + TempRoot() + ": " + std::strerror(e);
      return false;
    }
  }
  directory = pattern;
  const std::string hive = directory + "/hklm.reg";
  const std::string text = HiveText(values);
  std::FILE* file = std::fopen(hive.c_str(), "wb");
  bool written = file && std::fwrite(text.data(), 1, text.size(), file) == text.size();
  int e = errno;
  if (file && std::fclose(file) != 0 && written) {
    written = false;
    e = errno;
  }
  if (!written) {
    *error = "cannot write the run's settings in " + directory + ": " + std::strerror(e);
    unlink(hive.c_str());
    rmdir(directory.c_str());
    return false;
  }
  const char* former = std::getenv("BRELLAN_REGISTRY");
  hadVariable = former != nullptr;
  formerVariable = former ? former : "";
  setenv("BRELLAN_REGISTRY", hive.c_str(), 1);
  // A fault ends the process without Close: the files first, the folder last.
  files[0] = hive;
  files[1] = hive + ".lock";
  files[2] = hive + ".tmp";
  for (const std::string& f : files) RemoveOnFault(f.c_str());
  RemoveOnFault(directory.c_str());
  open = true;
  return true;
}

void CRunSettings::Close() {
  if (!open) return;
  open = false;
  if (hadVariable) {
    setenv("BRELLAN_REGISTRY", formerVariable.c_str(), 1);
  } else {
    unsetenv("BRELLAN_REGISTRY");
  }
  for (const std::string& f : files) {
    ForgetOnFault(f.c_str());
    unlink(f.c_str());
  }
  ForgetOnFault(directory.c_str());
  rmdir(directory.c_str());
}

#endif
