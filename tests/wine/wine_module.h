#pragma once
// Helpers of the Wine tests of the DLL: regsvr32 on it, class keys and
// pins. Win32 only.

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "tests/support/filters/com_ref.h"
#include "tests/support/filters/pin_of.h"

namespace wine_module {

// The DLL in the build tree, as a Windows path.
inline std::string DllPath() {
  std::string path = BRELLAN_MODULE_PATH;
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

// Runs Wine's regsvr32 silently with `options` ("" or "/u") on the DLL; its
// exit code, or -1 when it cannot run (or takes more than a minute).
inline int Regsvr32(const std::string& options) {
  std::string command = "regsvr32.exe /s " + options + " \"" + DllPath() + "\"";
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
    return -1;
  DWORD code = DWORD(-1);
  if (WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0) GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return int(code);
}

// "CLSID\{...}" of a class, as HKEY_CLASSES_ROOT names it.
inline std::string ClassKey(REFCLSID clsid) {
  WCHAR wide[40];
  StringFromGUID2(clsid, wide, 40);
  std::string key = "CLSID\\";
  for (int i = 0; wide[i]; ++i) key += char(wide[i]);
  return key;
}

// A string value of HKEY_CLASSES_ROOT\key ("<no key>" or "<no value>").
inline std::string ClassesString(const std::string& key, const char* value) {
  HKEY k;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return "<no key>";
  char text[1024];
  DWORD size = sizeof text - 1, type = 0;
  const LONG err = RegQueryValueExA(k, value, nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
  RegCloseKey(k);
  if (err != ERROR_SUCCESS || type != REG_SZ) return "<no value>";
  text[size] = 0;
  return text;
}

// The first pin of `filter` in direction `dir`.
using ::PinOf;

// Tests of the registered DLL: regsvr32 before the suite, /u after it.
class RegisteredDllTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { Registered() = Regsvr32("") == 0; }
  static void TearDownTestSuite() { Regsvr32("/u"); }
  void SetUp() override { ASSERT_TRUE(Registered()) << "regsvr32 " << DllPath(); }

 private:
  static bool& Registered() {
    static bool registered = false;
    return registered;
  }
};

}  // namespace wine_module
