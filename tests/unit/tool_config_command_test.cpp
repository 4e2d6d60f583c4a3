// brellan-decode's settings commands against the registry they run on (the
// Wine registry in the win32 build, the hive file natively), in a company
// key of the test's own: a value stored with another type than a number is
// named by a decode's load, with the default it uses and stores in its
// place, and marked by config, which writes nothing; config's values are
// stored together.

#include "tools/config_command.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "settings/registry_key.h"
#include "tests/support/media.h"
#include "tests/support/registry_sandbox.h"

namespace {

// A temporary stream that gives back what was written to it.
class CCapture {
 public:
  CCapture() : file(std::tmpfile()) {}
  ~CCapture() {
    if (file) std::fclose(file);
  }
  std::FILE* File() const { return file; }
  std::string Text() const { return file ? ReadWholeStream(file) : ""; }

 private:
  std::FILE* file;
};

class ConfigCommandTest : public RegistrySandboxTest {
 protected:
  ConfigCommandTest() : RegistrySandboxTest("tool_config_command_test") {}

  std::string SettingsPath() const { return "software\\" + company + "\\Brellan\\2.5\\AudioDecoder"; }

  // The type and bytes of a value of the settings key; REG_NONE when absent.
  std::pair<DWORD, std::vector<BYTE>> Raw(const char* name) const {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, SettingsPath().c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
      return {REG_NONE, {}};
    BYTE buffer[64];
    DWORD type = REG_NONE, size = sizeof buffer;
    const LONG rc = RegQueryValueExA(key, name, nullptr, &type, buffer, &size);
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS) return {REG_NONE, {}};
    return {type, std::vector<BYTE>(buffer, buffer + size)};
  }
};

const char kLocation[] = "the test's settings";

TEST_F(ConfigCommandTest, ADecodeNamesAValueOfAnotherTypeAndStoresItsDefault) {
  PutRawValue(SettingsPath(), "EnableLFE", REG_SZ, {'1', 0});
  PutRawValue(SettingsPath(), "HDR", REG_BINARY, {1, 2, 3, 4, 5, 6, 7, 8});
  PutRawValue(SettingsPath(), "LDR", REG_DWORD, {9, 0, 0, 0});
  CRegistryKey root(company.c_str(), "Brellan", "2.5");
  CCapture messages;
  LoadSettingsForDecode(&root, kLocation, messages.File());
  const std::string text = messages.Text();
  EXPECT_NE(text.find("warning: the test's settings holds EnableLFE as REG_SZ, not as a number (REG_DWORD); its "
                      "default 0 is used and now stored in its place\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("holds HDR as REG_BINARY, not as a number (REG_DWORD); its default 0 is used"), std::string::npos)
      << text;
  EXPECT_EQ(text.find("LDR"), std::string::npos) << text;
  EXPECT_EQ(text.find("cannot read"), std::string::npos) << "the key is readable: " << text;
  EXPECT_EQ(text.find("administrator"), std::string::npos) << text;
  EXPECT_EQ(Raw("EnableLFE"), (std::pair<DWORD, std::vector<BYTE>>{REG_DWORD, {0, 0, 0, 0}}));
  EXPECT_EQ(Raw("HDR"), (std::pair<DWORD, std::vector<BYTE>>{REG_DWORD, {0, 0, 0, 0}}));
  EXPECT_EQ(Raw("LDR"), (std::pair<DWORD, std::vector<BYTE>>{REG_DWORD, {9, 0, 0, 0}}));
}

// config shows the default for a value of another type, marked, and
// leaves it as it is; with no key it shows the defaults and creates none.
TEST_F(ConfigCommandTest, ShowingMarksAValueOfAnotherTypeAndWritesNothing) {
  {
    CRegistryKey absent(company.c_str(), "Brellan", "2.5", CRegistryKey::Opening::kExisting);
    CCapture out, err;
    EXPECT_EQ(ShowSettings(&absent, out.File(), err.File(), kLocation), 0) << err.Text();
    EXPECT_NE(out.Text().find("CompressionMode=3\n"), std::string::npos) << out.Text();
    EXPECT_EQ(err.Text(), "");
    HKEY key = nullptr;
    EXPECT_NE(RegOpenKeyExA(HKEY_LOCAL_MACHINE, ("software\\" + company).c_str(), 0, KEY_READ, &key),
              ERROR_SUCCESS)
        << "showing created a key";
    if (key) RegCloseKey(key);
  }
  PutRawValue(SettingsPath(), "CompressionMode", REG_SZ, {'0', 0});
  PutRawValue(SettingsPath(), "HDR", REG_DWORD, {44, 1, 0, 0});
  CRegistryKey root(company.c_str(), "Brellan", "2.5", CRegistryKey::Opening::kExisting);
  CCapture out, err;
  EXPECT_EQ(ShowSettings(&root, out.File(), err.File(), kLocation), 0) << err.Text();
  EXPECT_NE(out.Text().find("CompressionMode=3  (not stored as a number: the default, which a decode stores in its "
                            "place)\n"),
            std::string::npos)
      << out.Text();
  EXPECT_NE(out.Text().find("\nHDR=300\n"), std::string::npos) << out.Text();
  EXPECT_EQ(err.Text(), "brellan-decode: note: the test's settings holds CompressionMode as REG_SZ, not as a number "
                        "(REG_DWORD)\n");
  EXPECT_EQ(Raw("CompressionMode"), (std::pair<DWORD, std::vector<BYTE>>{REG_SZ, {'0', 0}})) << "left as it is";
  EXPECT_EQ(Raw("DialogNormalization").first, static_cast<DWORD>(REG_NONE)) << "nothing added";
}

TEST_F(ConfigCommandTest, StoringSetsEveryValueGiven) {
  CRegistryKey root(company.c_str(), "Brellan", "2.5");
  const std::vector<SettingAssignment> assignments = {{FindSetting("HDR"), 128}, {FindSetting("EnableLFE"), 1},
                                                      {FindSetting("LDR"), 64}};
  CCapture out, err;
  EXPECT_EQ(StoreSettings(&root, assignments, out.File(), err.File(), kLocation), 0) << err.Text();
  EXPECT_EQ(out.Text(), "stored HDR=128\nstored EnableLFE=1\nstored LDR=64\n");
  EXPECT_EQ(Raw("HDR"), (std::pair<DWORD, std::vector<BYTE>>{REG_DWORD, {128, 0, 0, 0}}));
  EXPECT_EQ(Raw("EnableLFE"), (std::pair<DWORD, std::vector<BYTE>>{REG_DWORD, {1, 0, 0, 0}}));
  EXPECT_EQ(Raw("LDR"), (std::pair<DWORD, std::vector<BYTE>>{REG_DWORD, {64, 0, 0, 0}}));
}

}  // namespace
