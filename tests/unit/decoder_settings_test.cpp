// The settings table and the load step (read with the default, write back),
// against the registry of the build (Wine's in win32, the hive file
// natively) and against a recording store for the order of calls.

#include "settings/decoder_settings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "settings/registry_key.h"
#include "tests/support/registry_sandbox.h"

#ifndef _WIN32
#include <sys/inotify.h>
#include <unistd.h>
#endif

#ifndef _WIN32
#include <fstream>
#endif

namespace {

// ---- The table --------------------------------------------------------------

TEST(DecoderSettings, TableNamesDefaultsAndOrder) {
  struct Expected {
    const char* name;
    bool isBool;
    uint32_t def;
  };
  const Expected expected[] = {
      {"CompressionMode", false, 3}, {"DialogNormalization", true, 1}, {"HDR", false, 0},
      {"LDR", false, 0},             {"SurroundCompatible", true, 1},  {"EnableLFE", true, 0},
      {"AC3SPDIFEnabled", true, 0},  {"SPDIFoutOnly", true, 0},     {"OutputChannels", false, 2},
  };
  ASSERT_EQ(sizeof kDecoderSettings / sizeof kDecoderSettings[0], 9u);
  for (int i = 0; i < 9; ++i) {
    EXPECT_STREQ(kDecoderSettings[i].name, expected[i].name);
    EXPECT_EQ(kDecoderSettings[i].isBool, expected[i].isBool) << expected[i].name;
    EXPECT_EQ(kDecoderSettings[i].defaultValue, expected[i].def) << expected[i].name;
    EXPECT_LE(kDecoderSettings[i].defaultValue, kDecoderSettings[i].maxValue);
    if (expected[i].isBool) {
      EXPECT_EQ(kDecoderSettings[i].maxValue, 1u);
    }
  }
  EXPECT_EQ(kDecoderSettings[kSettingHdr].maxValue, 256u);
  EXPECT_EQ(kDecoderSettings[kSettingOutputChannels].maxValue, 2u);
  EXPECT_STREQ(kDecoderSettingsPath, "AudioDecoder");
}

TEST(DecoderSettings, FindSetting) {
  for (const SettingInfo& info : kDecoderSettings) EXPECT_EQ(FindSetting(info.name), &info);
  for (const char* unknown : {"", "Compression", "compressionmode", "HDRX", "AudioDecoder"})
    EXPECT_EQ(FindSetting(unknown), nullptr) << unknown;
  EXPECT_EQ(FindSetting(nullptr), nullptr);
}

// ---- Order of calls, with a store that records them --------------------------

class CRecordingStore : public CSettingsStore {
 public:
  std::vector<std::string> calls;
  uint32_t stored = 0;          // what every getter finds
  SettingsResult getResult = SETTINGS_OK;
  bool leaveOut = false;        // getters leave *out untouched (a value of another type)

  SettingsResult SetBool(CSimpleString n, bool v) override { return Log("SetBool", n, v); }
  SettingsResult SetDword(CSimpleString n, uint32_t v) override { return Log("SetDword", n, v); }
  SettingsResult GetWord(CSimpleString n, uint16_t*, uint16_t d) override { return Log("GetWord", n, d); }
  SettingsResult GetBool(CSimpleString n, bool*, bool d) override { return Log("GetBool", n, d); }
  SettingsResult GetDword(CSimpleString n, uint32_t*, uint32_t d) override { return Log("GetDword", n, d); }
  SettingsResult SetBoolAt(CSimpleString p, CSimpleString n, bool v) override {
    return Log("SetBoolAt " + Str(p), n, v);
  }
  SettingsResult SetDwordAt(CSimpleString p, CSimpleString n, uint32_t v) override {
    return Log("SetDwordAt " + Str(p), n, v);
  }
  SettingsResult GetWordAt(CSimpleString p, CSimpleString n, uint16_t* out, uint16_t d) override {
    if (!leaveOut) *out = static_cast<uint16_t>(stored);
    Log("GetWordAt " + Str(p), n, d);
    return getResult;
  }
  SettingsResult GetBoolAt(CSimpleString p, CSimpleString n, bool* out, bool d) override {
    if (!leaveOut) *out = stored != 0;
    Log("GetBoolAt " + Str(p), n, d);
    return getResult;
  }
  SettingsResult GetDwordAt(CSimpleString p, CSimpleString n, uint32_t* out, uint32_t d) override {
    if (!leaveOut) *out = stored;
    Log("GetDwordAt " + Str(p), n, d);
    return getResult;
  }

 private:
  static std::string Str(const CSimpleString& s) { return s.IsNull() ? "<null>" : s.c_str(); }
  SettingsResult Log(const std::string& op, const CSimpleString& name, uint32_t value) {
    calls.push_back(op + " " + Str(name) + " " + std::to_string(value));
    return SETTINGS_OK;
  }
};

TEST(DecoderSettings, OutputPinLoadReadsThenWritesEachValueInOrder) {
  CRecordingStore store;
  store.stored = 1;
  const OutputPinSettings got = LoadOutputPinSettings(&store);
  EXPECT_TRUE(got.spdifEnabled);
  EXPECT_TRUE(got.spdifOnly);
  EXPECT_EQ(got.outputChannels, 1u);
  EXPECT_FALSE(got.StreamChannels());
  const std::vector<std::string> expected = {
      "GetBoolAt AudioDecoder AC3SPDIFEnabled 0", "SetBoolAt AudioDecoder AC3SPDIFEnabled 1",
      "GetBoolAt AudioDecoder SPDIFoutOnly 0",    "SetBoolAt AudioDecoder SPDIFoutOnly 1",
      "GetDwordAt AudioDecoder OutputChannels 2", "SetDwordAt AudioDecoder OutputChannels 1"};
  EXPECT_EQ(store.calls, expected);
}

TEST(DecoderSettings, LoadSettingUsesTheTypedCallsAndTheTableDefault) {
  CRecordingStore store;
  store.stored = 2;
  uint32_t mode = 0, dialog = 0;
  LoadSetting(&store, kDecoderSettings[kSettingCompressionMode], &mode);
  LoadSetting(&store, kDecoderSettings[kSettingDialogNormalization], &dialog);
  EXPECT_EQ(mode, 2u);
  EXPECT_EQ(dialog, 1u);  // a boolean's copy is 0 or 1
  const std::vector<std::string> expected = {
      "GetDwordAt AudioDecoder CompressionMode 3", "SetDwordAt AudioDecoder CompressionMode 2",
      "GetBoolAt AudioDecoder DialogNormalization 1", "SetBoolAt AudioDecoder DialogNormalization 1"};
  EXPECT_EQ(store.calls, expected);
}

TEST(DecoderSettings, ValueOfAnotherTypeKeepsTheCopyAndNullStoreDoesNothing) {
  CRecordingStore store;
  store.leaveOut = true;
  store.getResult = E_SETTINGS_READ;
  OutputPinSettings previous;
  previous.spdifEnabled = true;
  previous.outputChannels = kOutputChannelsStream;
  const OutputPinSettings got = LoadOutputPinSettings(&store, previous);
  EXPECT_TRUE(got.spdifEnabled);
  EXPECT_FALSE(got.spdifOnly);
  EXPECT_TRUE(got.StreamChannels());
  ASSERT_EQ(store.calls.size(), 6u);
  EXPECT_EQ(store.calls[1], "SetBoolAt AudioDecoder AC3SPDIFEnabled 1");  // the copy written back
  EXPECT_EQ(store.calls[5], "SetDwordAt AudioDecoder OutputChannels 0");

  uint32_t hdr = 300;
  LoadSetting(nullptr, kDecoderSettings[kSettingHdr], &hdr);
  EXPECT_EQ(hdr, 300u);
  const OutputPinSettings none = LoadOutputPinSettings(nullptr);
  EXPECT_FALSE(none.spdifEnabled);
  EXPECT_FALSE(none.spdifOnly);
  EXPECT_EQ(none.outputChannels, 2u);
  EXPECT_TRUE(LoadOutputPinSettings(nullptr, previous).spdifEnabled);
}

// ---- Against the registry ----------------------------------------------------

class DecoderSettingsRegistryTest : public RegistrySandboxTest {
 protected:
  DecoderSettingsRegistryTest() : RegistrySandboxTest("decoder_settings_test") {}

  std::string AudioPath() const { return "software\\" + company + "\\Brellan\\2.5\\AudioDecoder"; }

  void PutRaw(const char* name, DWORD type, const std::vector<BYTE>& data) const {
    PutRawValue(AudioPath(), name, type, data);
  }
  // The stored REG_DWORD; fails the test when absent or of another type.
  uint32_t StoredDword(const char* name) const {
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, AudioPath().c_str(), 0, KEY_READ, &key),
              ERROR_SUCCESS);
    DWORD type = REG_NONE, value = 0xDEADBEEF, size = sizeof value;
    EXPECT_EQ(RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size),
              ERROR_SUCCESS)
        << name;
    RegCloseKey(key);
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD)) << name;
    return value;
  }
  // The six AC-3 copies, starting from their defaults, loaded in table order.
  std::vector<uint32_t> LoadAc3(CSettingsStore* store, std::vector<uint32_t> copies = {}) const {
    if (copies.empty())
      for (int i = 0; i < 6; ++i) copies.push_back(kDecoderSettings[i].defaultValue);
    for (int i = 0; i < 6; ++i) LoadSetting(store, kDecoderSettings[i], &copies[i]);
    return copies;
  }
};

TEST_F(DecoderSettingsRegistryTest, FirstLoadCreatesEveryValueWithItsDefault) {
  CRegistryKey store(company.c_str(), "Brellan", "2.5");
  const std::vector<uint32_t> ac3 = LoadAc3(&store);
  const OutputPinSettings pin = LoadOutputPinSettings(&store);
  EXPECT_EQ(ac3, (std::vector<uint32_t>{3, 1, 0, 0, 1, 0}));
  EXPECT_FALSE(pin.spdifEnabled);
  EXPECT_FALSE(pin.spdifOnly);
  EXPECT_EQ(pin.outputChannels, 2u);
  for (const SettingInfo& info : kDecoderSettings)
    EXPECT_EQ(StoredDword(info.name), info.defaultValue) << info.name;
}

TEST_F(DecoderSettingsRegistryTest, StoredValuesAreLoadedAndWrittenBackUnchanged) {
  CRegistryKey store(company.c_str(), "Brellan", "2.5");
  const uint32_t stored[6] = {0, 1, 300, 256, 0, 1};  // HDR outside its range stays
  for (int i = 0; i < 6; ++i) {
    CRegistryKey audio(store, kDecoderSettingsPath);
    audio.SetDword(kDecoderSettings[i].name, stored[i]);
  }
  CRegistryKey(store, kDecoderSettingsPath).SetDword("SPDIFoutOnly", 2);
  CRegistryKey(store, kDecoderSettingsPath).SetDword("OutputChannels", 0);
  EXPECT_EQ(LoadAc3(&store), std::vector<uint32_t>(stored, stored + 6));
  for (int i = 0; i < 6; ++i) EXPECT_EQ(StoredDword(kDecoderSettings[i].name), stored[i]);
  const OutputPinSettings pin = LoadOutputPinSettings(&store);
  EXPECT_FALSE(pin.spdifEnabled);
  EXPECT_TRUE(pin.spdifOnly);
  EXPECT_TRUE(pin.StreamChannels());
  EXPECT_EQ(StoredDword("SPDIFoutOnly"), 1u);  // a boolean is written back as 0 or 1
  EXPECT_EQ(StoredDword("OutputChannels"), 0u);
}

TEST_F(DecoderSettingsRegistryTest, StringValueKeepsTheCopyAndBecomesADword) {
  CRegistryKey store(company.c_str(), "Brellan", "2.5");
  PutRaw("EnableLFE", REG_SZ, {'1', 0});
  EXPECT_EQ(LoadAc3(&store)[kSettingEnableLfe], 0u);  // the default stays
  EXPECT_EQ(StoredDword("EnableLFE"), 0u);

  // At a later load the copy of the previous load stays.
  PutRaw("EnableLFE", REG_SZ, {'0', 0});
  PutRaw("HDR", REG_SZ, {'9', 0});
  const std::vector<uint32_t> previous = {3, 1, 128, 0, 1, 1};
  const std::vector<uint32_t> loaded = LoadAc3(&store, previous);
  EXPECT_EQ(loaded[kSettingEnableLfe], 1u);
  EXPECT_EQ(loaded[kSettingHdr], 128u);
  EXPECT_EQ(StoredDword("EnableLFE"), 1u);
  EXPECT_EQ(StoredDword("HDR"), 128u);
}

#ifndef _WIN32
TEST_F(DecoderSettingsRegistryTest, UnavailableStoreGivesEveryDefault) {
  std::ofstream(dir + "/hklm.reg") << "not a registry file\n";
  CRegistryKey store(company.c_str(), "Brellan", "2.5");
  ASSERT_FALSE(store.IsOpen());
  EXPECT_EQ(LoadAc3(&store, {0, 0, 5, 5, 0, 1}), (std::vector<uint32_t>{3, 1, 0, 0, 1, 0}));
  OutputPinSettings previous;
  previous.spdifEnabled = previous.spdifOnly = true;
  previous.outputChannels = kOutputChannelsStream;
  const OutputPinSettings pin = LoadOutputPinSettings(&store, previous);
  EXPECT_FALSE(pin.spdifEnabled);
  EXPECT_FALSE(pin.spdifOnly);
  EXPECT_EQ(pin.outputChannels, 2u);
}
#endif

}  // namespace

#ifndef _WIN32
// Natively each write of the hive is a rename of a new file onto it: count
// them with inotify on the hive's directory.
class HiveWriteCounter {
 public:
  explicit HiveWriteCounter(const std::string& dir) : fd(inotify_init1(IN_NONBLOCK)) {
    if (fd >= 0) inotify_add_watch(fd, dir.c_str(), IN_MOVED_TO);
  }
  ~HiveWriteCounter() {
    if (fd >= 0) close(fd);
  }
  bool Ok() const { return fd >= 0; }
  // Renames onto hklm.reg since the last call.
  int Take() {
    int count = 0;
    alignas(inotify_event) char buffer[4096];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) {
      for (char* p = buffer; p < buffer + n;) {
        const inotify_event* e = reinterpret_cast<const inotify_event*>(p);
        if (e->len && std::string(e->name) == "hklm.reg") ++count;
        p += sizeof(inotify_event) + e->len;
      }
    }
    return count;
  }

 private:
  int fd;
};

// A decoder's load writes only what the hive lacks: the first load of every
// setting is one write, later loads (the AC-3 decoder's six, the output
// pin's three) none at all.
TEST_F(DecoderSettingsRegistryTest, LoadsWriteOnlyMissingValuesAndAllOfThemAtOnce) {
  CRegistryKey store(company.c_str(), "Brellan", "2.5");
  HiveWriteCounter writes(dir);
  ASSERT_TRUE(writes.Ok());
  EXPECT_TRUE(LoadEverySetting(&store));
  EXPECT_EQ(writes.Take(), 1) << "nine missing settings, and their key, in one write";
  for (const SettingInfo& info : kDecoderSettings)
    EXPECT_EQ(StoredDword(info.name), info.defaultValue) << info.name;
  EXPECT_TRUE(LoadEverySetting(&store));
  EXPECT_EQ(LoadAc3(&store), (std::vector<uint32_t>{3, 1, 0, 0, 1, 0}));
  LoadOutputPinSettings(&store);
  EXPECT_EQ(writes.Take(), 0) << "a hive holding every setting is not rewritten";
  // A value that is missing again, or of another type, is written back alone.
  PutRaw("HDR", REG_SZ, {'x', 0});
  writes.Take();
  uint32_t hdr = 7;
  LoadSetting(&store, kDecoderSettings[kSettingHdr], &hdr);
  EXPECT_EQ(hdr, 7u) << "another type keeps the copy";
  EXPECT_EQ(StoredDword("HDR"), 7u);
  EXPECT_EQ(writes.Take(), 1);
}
#endif
