#pragma once
// A registry of one test's own, so that settings tests touch neither the
// product's key nor each other's: natively a fresh hive file in a new
// temporary directory (BRELLAN_REGISTRY names it, removed afterwards); on
// Windows a company key named after the process below
// HKEY_LOCAL_MACHINE\software (its tree deleted afterwards).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <windows.h>

class RegistrySandboxTest : public ::testing::Test {
 protected:
  // `dirTag` names the temporary directory (/tmp/<dirTag>.XXXXXX).
  explicit RegistrySandboxTest(const char* dirTag) : tag(dirTag) {}

  void SetUp() override;
  void TearDown() override;

  std::string company;  // "BrellanTest", with the process id on Windows
  std::string dir;      // natively: the temporary directory holding hklm.reg

 private:
  std::string tag;
};

// Writes a value of any type at HKEY_LOCAL_MACHINE\`path` (the key created
// when missing), bypassing the settings store. Fails the current test when
// the key cannot be created or the value not written.
void PutRawValue(const std::string& path, const char* name, DWORD type, const std::vector<BYTE>& data);
