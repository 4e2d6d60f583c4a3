// The registry settings store against the registry it runs on: the real
// (Wine) registry in the win32 build, the hive file natively. Each test uses
// a company key of its own and removes it afterwards, so the product's key is
// never touched.

#include "settings/registry_key.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/registry_sandbox.h"

#ifndef _WIN32
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#endif

namespace {

typedef std::vector<BYTE> Bytes;

Bytes DwordBytes(uint32_t v) {
  return {static_cast<BYTE>(v), static_cast<BYTE>(v >> 8), static_cast<BYTE>(v >> 16),
          static_cast<BYTE>(v >> 24)};
}

class SettingsStoreTest : public RegistrySandboxTest {
 protected:
  SettingsStoreTest() : RegistrySandboxTest("settings_store_test") {}

  void SetUp() override {
    RegistrySandboxTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_FALSE(KeyExists(CompanyPath())) << "left over from an earlier run";
  }

  std::string CompanyPath() const { return "software\\" + company; }
  std::string ProductPath() const { return CompanyPath() + "\\Brellan\\2.5"; }
  CRegistryKey* NewRootStore() const { return new CRegistryKey(company.c_str(), "Brellan", "2.5"); }

  static bool KeyExists(const std::string& path) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
      return false;
    RegCloseKey(key);
    return true;
  }

  // Writes a value of any type below the product key, bypassing the store.
  void PutRaw(const std::string& sub, const char* name, DWORD type, const Bytes& data) const {
    PutRawValue(ProductPath() + sub, name, type, data);
  }

  // Reads a value below the product key; false when absent.
  bool GetRaw(const std::string& sub, const char* name, DWORD* type, Bytes* data) const {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, (ProductPath() + sub).c_str(), 0, KEY_READ, &key) !=
        ERROR_SUCCESS)
      return false;
    BYTE buffer[256];
    DWORD size = sizeof buffer;
    const LONG rc = RegQueryValueExA(key, name, nullptr, type, buffer, &size);
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS) return false;
    data->assign(buffer, buffer + size);
    return true;
  }

  // Expects a REG_DWORD `value` stored below the product key.
  void ExpectDword(const std::string& sub, const char* name, uint32_t value) const {
    DWORD type = REG_NONE;
    Bytes data;
    ASSERT_TRUE(GetRaw(sub, name, &type, &data)) << sub << " " << name;
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD)) << name;
    EXPECT_EQ(data, DwordBytes(value)) << name;
  }
};

TEST_F(SettingsStoreTest, RootStoreCreatesTheProductKeyAndGetDwordAtItsSubKey) {
  ASSERT_FALSE(KeyExists(ProductPath()));
  CSettingsStore* store = NewRootStore();  // aligned, deleted through the base
  ASSERT_NE(store, nullptr);
  EXPECT_TRUE(static_cast<CRegistryKey*>(store)->IsOpen());
  EXPECT_EQ(reinterpret_cast<uintptr_t>(store) % 16, 0u);
  EXPECT_TRUE(KeyExists(ProductPath()));
  EXPECT_FALSE(KeyExists(ProductPath() + "\\AudioDecoder"));

  uint32_t value = 0;
  EXPECT_EQ(store->GetDwordAt("AudioDecoder", "CompressionMode", &value, 3), SETTINGS_OK);
  EXPECT_EQ(value, 3u);
  EXPECT_TRUE(KeyExists(ProductPath() + "\\AudioDecoder"));
  DWORD type;
  Bytes data;
  EXPECT_FALSE(GetRaw("\\AudioDecoder", "CompressionMode", &type, &data));  // a read writes nothing
  delete store;
}

// Every getter outcome, through the plain form on a sub-key store and
// through the At form on the root store, which must agree.
TEST_F(SettingsStoreTest, GetterOutcomes) {
  enum Op { kDword, kWord, kBool };
  struct Row {
    const char* what;
    Op op;
    bool present;
    DWORD type;
    Bytes data;
    uint32_t initial, def, expected;
    SettingsResult result;
  };
  const Bytes oneDigitString = {'5', 0};
  const Bytes eightBytes = {1, 2, 3, 4, 5, 6, 7, 8};
  const Row rows[] = {
      {"dword 300", kDword, true, REG_DWORD, DwordBytes(300), 1, 2, 300, SETTINGS_OK},
      {"dword all ones", kDword, true, REG_DWORD, DwordBytes(0xFFFFFFFFu), 1, 2, 0xFFFFFFFFu, SETTINGS_OK},
      {"absent", kDword, false, 0, {}, 1, 7, 7, SETTINGS_OK},
      {"one-digit string", kDword, true, REG_SZ, oneDigitString, 99, 7, 99, E_SETTINGS_READ},
      {"8-byte binary", kDword, true, REG_BINARY, eightBytes, 99, 7, 7, SETTINGS_OK},
      {"2-byte dword", kDword, true, REG_DWORD, {5, 0}, 99, 7, 7, SETTINGS_OK},
      {"4-byte binary", kDword, true, REG_BINARY, DwordBytes(5), 99, 7, 99, E_SETTINGS_READ},
      {"word of 70000", kWord, true, REG_DWORD, DwordBytes(70000), 1, 2, 4464, SETTINGS_OK},
      {"word absent", kWord, false, 0, {}, 1, 9, 9, SETTINGS_OK},
      {"word string", kWord, true, REG_SZ, oneDigitString, 11, 9, 11, E_SETTINGS_READ},
      {"word 8-byte binary", kWord, true, REG_BINARY, eightBytes, 11, 9, 9, SETTINGS_OK},
      {"bool of 2", kBool, true, REG_DWORD, DwordBytes(2), 0, 0, 1, SETTINGS_OK},
      {"bool of 0", kBool, true, REG_DWORD, DwordBytes(0), 1, 1, 0, SETTINGS_OK},
      {"bool absent", kBool, false, 0, {}, 0, 1, 1, SETTINGS_OK},
      {"bool string, out true", kBool, true, REG_SZ, oneDigitString, 1, 0, 1, E_SETTINGS_READ},
      {"bool string, out false", kBool, true, REG_SZ, oneDigitString, 0, 1, 0, E_SETTINGS_READ},
      {"bool 8-byte binary", kBool, true, REG_BINARY, eightBytes, 0, 1, 1, SETTINGS_OK},
  };
  CRegistryKey* root = NewRootStore();
  ASSERT_TRUE(root->IsOpen());
  int n = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const std::string sub = "Case" + std::to_string(n++);
    if (row.present) PutRaw("\\" + sub, "Value", row.type, row.data);
    CRegistryKey plain(*root, sub.c_str());
    ASSERT_TRUE(plain.IsOpen());
    for (bool at : {false, true}) {
      SCOPED_TRACE(at ? "At form" : "plain form");
      SettingsResult result = 0;
      uint32_t got = 0;
      if (row.op == kDword) {
        uint32_t out = row.initial;
        result = at ? root->GetDwordAt(sub.c_str(), "Value", &out, row.def)
                    : plain.GetDword("Value", &out, row.def);
        got = out;
      } else if (row.op == kWord) {
        uint16_t out = static_cast<uint16_t>(row.initial);
        result = at ? root->GetWordAt(sub.c_str(), "Value", &out, static_cast<uint16_t>(row.def))
                    : plain.GetWord("Value", &out, static_cast<uint16_t>(row.def));
        got = out;
      } else {
        bool out = row.initial != 0;
        result = at ? root->GetBoolAt(sub.c_str(), "Value", &out, row.def != 0)
                    : plain.GetBool("Value", &out, row.def != 0);
        got = out ? 1 : 0;
      }
      EXPECT_EQ(got, row.expected);
      EXPECT_EQ(result, row.result);
    }
    // The batch forms read a dword or bool as the getters do, and tell a
    // value of another type (even one too long to read); the load then
    // stores its copy as a REG_DWORD.
    if (row.op == kWord) continue;
    const bool otherType = row.present && row.type != REG_DWORD;
    for (bool load : {false, true}) {
      SCOPED_TRACE(load ? "LoadAllAt" : "ReadAllAt");
      SettingLoad batch = {"Value", row.op == kBool, row.def, row.initial, SETTINGS_OK};
      if (load) {
        root->LoadAllAt(sub.c_str(), &batch, 1);
      } else {
        root->ReadAllAt(sub.c_str(), &batch, 1);
      }
      EXPECT_EQ(batch.value, row.expected);
      EXPECT_EQ(batch.result, row.result);
      EXPECT_EQ(batch.otherType, otherType);
      EXPECT_EQ(batch.storedType, row.present ? row.type : static_cast<DWORD>(REG_NONE));
    }
    ExpectDword("\\" + sub, "Value", row.expected);
  }
  delete root;
}

// Reading the settings creates no key and writes nothing; storing several
// at once stores every one.
TEST_F(SettingsStoreTest, ReadAllAtWritesNothingAndSetAllAtStoresAll) {
  CRegistryKey absent(company.c_str(), "Brellan", "2.5", CRegistryKey::Opening::kExisting);
  EXPECT_FALSE(absent.IsOpen());
  SettingLoad loads[] = {{"HDR", false, 7, 0, E_SETTINGS_WRITE}, {"EnableLFE", true, 1, 0, E_SETTINGS_WRITE}};
  absent.ReadAllAt("AudioDecoder", loads, 2);
  EXPECT_EQ(loads[0].value, 7u);
  EXPECT_EQ(loads[1].value, 1u);
  EXPECT_FALSE(KeyExists(CompanyPath())) << "a read creates no key";
  CRegistryKey* root = NewRootStore();
  root->ReadAllAt("AudioDecoder", loads, 2);
  EXPECT_EQ(loads[0].result, SETTINGS_OK) << "a missing sub-key holds absent values";
  EXPECT_EQ(loads[0].value, 7u);
  EXPECT_FALSE(KeyExists(ProductPath() + "\\AudioDecoder"));
  const SettingLoad values[] = {{"HDR", false, 0, 300, SETTINGS_OK}, {"EnableLFE", true, 0, 5, SETTINGS_OK}};
  EXPECT_EQ(root->SetAllAt("AudioDecoder", values, 2), SETTINGS_OK);
  ExpectDword("\\AudioDecoder", "HDR", 300);
  ExpectDword("\\AudioDecoder", "EnableLFE", 1);
  root->ReadAllAt("AudioDecoder", loads, 2);
  EXPECT_EQ(loads[0].value, 300u);
  EXPECT_EQ(loads[1].value, 1u);
  delete root;
}

TEST_F(SettingsStoreTest, SettersStoreDwords) {
  CRegistryKey* root = NewRootStore();
  PutRaw("\\AudioDecoder", "WasText", REG_SZ, {'7', 0});
  CRegistryKey audio(*root, "AudioDecoder");
  EXPECT_EQ(audio.SetDword("Number", 0x12345678u), SETTINGS_OK);
  EXPECT_EQ(audio.SetBool("True", true), SETTINGS_OK);
  EXPECT_EQ(audio.SetBool("False", false), SETTINGS_OK);
  EXPECT_EQ(audio.SetDword("WasText", 5), SETTINGS_OK);  // a write replaces the wrong type
  EXPECT_EQ(root->SetBoolAt("AudioDecoder", "TrueAt", true), SETTINGS_OK);
  EXPECT_EQ(root->SetDwordAt("AudioDecoder\\Deeper\\Still", "Nested", 300), SETTINGS_OK);
  ExpectDword("\\AudioDecoder", "Number", 0x12345678u);
  ExpectDword("\\AudioDecoder", "True", 1);
  ExpectDword("\\AudioDecoder", "False", 0);
  ExpectDword("\\AudioDecoder", "WasText", 5);
  ExpectDword("\\AudioDecoder", "TrueAt", 1);
  ExpectDword("\\AudioDecoder\\Deeper\\Still", "Nested", 300);

  // Read back through a second store: nothing lives in the objects.
  delete root;
  CRegistryKey again(company.c_str(), "Brellan", "2.5");
  uint32_t v = 0;
  EXPECT_EQ(again.GetDwordAt("AudioDecoder\\Deeper\\Still", "Nested", &v, 1), SETTINGS_OK);
  EXPECT_EQ(v, 300u);
  bool b = false;
  EXPECT_EQ(again.GetBoolAt("AudioDecoder", "True", &b, false), SETTINGS_OK);
  EXPECT_TRUE(b);
}

TEST_F(SettingsStoreTest, ReadsWhatWasWrittenBehindItsBack) {
  CRegistryKey root(company.c_str(), "Brellan", "2.5");
  CRegistryKey audio(root, "AudioDecoder");
  EXPECT_EQ(audio.SetDword("HDR", 1), SETTINGS_OK);
  PutRaw("\\AudioDecoder", "HDR", REG_DWORD, DwordBytes(256));
  uint32_t v = 0;
  audio.GetDword("HDR", &v, 0);
  EXPECT_EQ(v, 256u);
}

TEST_F(SettingsStoreTest, SubKeyOfAClosedStoreIsClosed) {
  CRegistryKey root(company.c_str(), "Brellan", "2.5");
  CRegistryKey nullPath(root, CSimpleString());
  EXPECT_FALSE(nullPath.IsOpen());
  CRegistryKey child(nullPath, "AudioDecoder");
  EXPECT_FALSE(child.IsOpen());
  uint32_t v = 0;
  EXPECT_EQ(child.GetDword("X", &v, 42), E_SETTINGS_READ);
  EXPECT_EQ(v, 42u);
  EXPECT_EQ(child.SetDword("X", 1), E_SETTINGS_WRITE);
}

// The registry behaviour the store and the hive stand-in rely on; in the
// win32 build this checks it against the real implementation.
TEST_F(SettingsStoreTest, RegistryApiContract) {
  HKEY key = nullptr;
  DWORD disposition = 0;
  const std::string path = ProductPath() + "\\Api";
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                            KEY_READ | KEY_WRITE, nullptr, &key, &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
  const BYTE blob[6] = {1, 2, 3, 4, 5, 6};
  ASSERT_EQ(RegSetValueExA(key, "Blob", 0, REG_BINARY, blob, sizeof blob), ERROR_SUCCESS);

  DWORD type = REG_NONE;
  BYTE small[4] = {9, 9, 9, 9};
  DWORD size = sizeof small;
  EXPECT_EQ(RegQueryValueExA(key, "Blob", nullptr, &type, small, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 6u);  // the size needed
  EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));

  size = 0;
  EXPECT_EQ(RegQueryValueExA(key, "Blob", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 6u);
  BYTE big[8] = {};
  size = sizeof big;
  EXPECT_EQ(RegQueryValueExA(key, "BLOB", nullptr, &type, big, &size), ERROR_SUCCESS);  // any case
  EXPECT_EQ(size, 6u);
  EXPECT_EQ(Bytes(big, big + 6), Bytes(blob, blob + 6));
  EXPECT_EQ(RegQueryValueExA(key, "Missing", nullptr, &type, big, &size), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);

  // Opening again, in another case, finds the same key.
  std::string upper = path;
  for (char& c : upper) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, upper.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                            KEY_READ | KEY_WRITE, nullptr, &key, &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
  size = sizeof big;
  EXPECT_EQ(RegQueryValueExA(key, "Blob", nullptr, &type, big, &size), ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_NE(RegOpenKeyExA(HKEY_LOCAL_MACHINE, (path + "\\Absent").c_str(), 0, KEY_READ, &key),
            ERROR_SUCCESS);
}

#ifndef _WIN32
// A root store whose key cannot be opened: every getter yields its default,
// every setter fails, and the hive is not touched. Forced natively with a
// hive file that cannot be parsed and with a location that cannot be created.
TEST_F(SettingsStoreTest, RootStoreThatCannotOpenItsKey) {
  const std::string damaged = dir + "/hklm.reg";
  const std::string damagedText = "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\software\n";
  std::ofstream(damaged) << damagedText;
  const std::string blocker = dir + "/plain-file";
  std::ofstream(blocker) << "not a directory";
  for (const std::string& hive : {damaged, blocker + "/brellan/hklm.reg"}) {
    SCOPED_TRACE(hive);
    setenv("BRELLAN_REGISTRY", hive.c_str(), 1);
    CRegistryKey store(company.c_str(), "Brellan", "2.5");
    EXPECT_FALSE(store.IsOpen());
    for (bool def : {false, true}) {
      bool b = !def;
      EXPECT_EQ(store.GetBoolAt("AudioDecoder", "EnableLFE", &b, def), E_SETTINGS_READ);
      EXPECT_EQ(b, def);
      b = !def;
      EXPECT_EQ(store.GetBool("EnableLFE", &b, def), E_SETTINGS_READ);
      EXPECT_EQ(b, def);
    }
    uint32_t d = 0;
    EXPECT_EQ(store.GetDwordAt("AudioDecoder", "HDR", &d, 77), E_SETTINGS_READ);
    EXPECT_EQ(d, 77u);
    d = 0;
    EXPECT_EQ(store.GetDword("HDR", &d, 78), E_SETTINGS_READ);
    EXPECT_EQ(d, 78u);
    uint16_t w = 0;
    EXPECT_EQ(store.GetWordAt("AudioDecoder", "HDR", &w, 79), E_SETTINGS_READ);
    EXPECT_EQ(w, 79u);
    w = 0;
    EXPECT_EQ(store.GetWord("HDR", &w, 80), E_SETTINGS_READ);
    EXPECT_EQ(w, 80u);
    EXPECT_EQ(store.SetDwordAt("AudioDecoder", "HDR", 1), static_cast<SettingsResult>(0x85000001u));
    EXPECT_EQ(store.SetBoolAt("AudioDecoder", "EnableLFE", true), E_SETTINGS_WRITE);
    EXPECT_EQ(store.SetDword("HDR", 1), E_SETTINGS_WRITE);
    EXPECT_EQ(store.SetBool("EnableLFE", true), E_SETTINGS_WRITE);
  }
  std::ifstream in(damaged, std::ios::binary);
  const std::string after((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(after, damagedText);
  EXPECT_FALSE(std::filesystem::exists(blocker + "/brellan"));
}
#endif

}  // namespace
