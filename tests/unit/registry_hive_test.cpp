// The native registry stand-in: the hive file's format, its location, its
// protection of a damaged file and its locking between processes. The
// win32 build uses the real registry, so this file holds no tests there.

#ifndef _WIN32

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <windows.h>

#include "compat/registry_file.h"
#include "compat/registry_text.h"
#include "settings/registry_key.h"

namespace {

namespace fs = std::filesystem;
typedef std::vector<BYTE> Bytes;

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Restores an environment variable when the test ends.
class CSavedEnv {
 public:
  explicit CSavedEnv(const char* variable) : name(variable) {
    const char* v = getenv(variable);
    had = v != nullptr;
    if (had) value = v;
  }
  ~CSavedEnv() {
    if (had) {
      setenv(name, value.c_str(), 1);
    } else {
      unsetenv(name);
    }
  }

 private:
  const char* name;
  bool had;
  std::string value;
};

class RegistryHiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/registry_hive_test.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    hive = dir + "/hklm.reg";
    setenv("BRELLAN_REGISTRY", hive.c_str(), 1);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }

  static HKEY Create(const char* path) {
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, path, 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_READ | KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS)
        << path;
    return key;
  }
  static void Set(HKEY key, const char* name, DWORD type, const Bytes& data) {
    EXPECT_EQ(RegSetValueExA(key, name, 0, type, data.data(), static_cast<DWORD>(data.size())),
              ERROR_SUCCESS)
        << (name ? name : "@");
  }
  // The value's type and bytes; type REG_NONE and no bytes when the query fails.
  static std::pair<DWORD, Bytes> Get(HKEY key, const char* name) {
    BYTE buffer[512];
    DWORD type = REG_NONE, size = sizeof buffer;
    if (RegQueryValueExA(key, name, nullptr, &type, buffer, &size) != ERROR_SUCCESS) return {REG_NONE, {}};
    return {type, Bytes(buffer, buffer + size)};
  }
  static Bytes Text(const char* s, bool withNul = true) {
    Bytes b(s, s + strlen(s));
    if (withNul) b.push_back(0);
    return b;
  }

  std::string dir, hive;
};

// ---- Format ----------------------------------------------------------------

TEST_F(RegistryHiveTest, WritesTheExportFormatAndReadsItBack) {
  Bytes forty;
  for (int i = 0; i < 40; ++i) forty.push_back(static_cast<BYTE>(i));
  struct Entry {
    const char* name;
    DWORD type;
    Bytes data;
  };
  const std::vector<Entry> entries = {
      {"CompressionMode", REG_DWORD, {0x2c, 0x01, 0, 0}},
      {"Label", REG_SZ, Text("a \"quoted\" C:\\path")},
      {"Two lines", REG_SZ, Text("one\ntwo")},
      {"No terminator", REG_SZ, Text("abc", false)},
      {"Empty", REG_BINARY, {}},
      {"Long binary value name", REG_BINARY, forty},
      {"Quad", REG_QWORD, {1, 2, 3, 4, 5, 6, 7, 8}},
      {"Short dword", REG_DWORD, {7, 0}},
      {"Say \"hi\"\\", REG_DWORD, {1, 0, 0, 0}},
      {nullptr, REG_SZ, Text("default")},
  };
  HKEY key = Create("software\\Halvo\\Brellan\\2.5\\AudioDecoder");
  for (const Entry& e : entries) Set(key, e.name, e.type, e.data);
  HKEY other = Create("software\\Other");
  RegCloseKey(other);

  const std::string expected =
      "Windows Registry Editor Version 5.00\n"
      "\n"
      "[HKEY_LOCAL_MACHINE\\software]\n"
      "\n"
      "[HKEY_LOCAL_MACHINE\\software\\Halvo]\n"
      "\n"
      "[HKEY_LOCAL_MACHINE\\software\\Halvo\\Brellan]\n"
      "\n"
      "[HKEY_LOCAL_MACHINE\\software\\Halvo\\Brellan\\2.5]\n"
      "\n"
      "[HKEY_LOCAL_MACHINE\\software\\Halvo\\Brellan\\2.5\\AudioDecoder]\n"
      "\"CompressionMode\"=dword:0000012c\n"
      "\"Label\"=\"a \\\"quoted\\\" C:\\\\path\"\n"
      "\"Two lines\"=hex(1):6f,6e,65,0a,74,77,6f,00\n"
      "\"No terminator\"=hex(1):61,62,63\n"
      "\"Empty\"=hex:\n"
      "\"Long binary value name\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,\\\n"
      "  10,11,12,13,14,15,16,17,18,19,1a,1b,1c,1d,1e,1f,20,21,22,23,24,25,26,27\n"
      "\"Quad\"=hex(b):01,02,03,04,05,06,07,08\n"
      "\"Short dword\"=hex(4):07,00\n"
      "\"Say \\\"hi\\\"\\\\\"=dword:00000001\n"
      "@=\"default\"\n"
      "\n"
      "[HKEY_LOCAL_MACHINE\\software\\Other]\n"
      "\n";
  EXPECT_EQ(ReadText(hive), expected);

  for (const Entry& e : entries) {
    SCOPED_TRACE(e.name ? e.name : "@");
    const auto got = Get(key, e.name);
    EXPECT_EQ(got.first, e.type);
    EXPECT_EQ(got.second, e.data);
  }
  RegCloseKey(key);

  compat::HiveKey parsed = compat::EmptyHive();
  ASSERT_TRUE(compat::ParseHive(expected, &parsed));
  EXPECT_EQ(compat::SerializeHive(parsed), expected);
  // Only the hive and its lock file stay in the directory.
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"hklm.reg", "hklm.reg.lock"}));
}

TEST_F(RegistryHiveTest, ReadsAHandEditedFile) {
  const std::string text =
      "\xEF\xBB\xBFWindows Registry Editor Version 5.00\r\n"
      "\r\n"
      "; settings for the decoder\r\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Halvo\\Brellan\\2.5\\AudioDecoder]  \r\n"
      "\"CompressionMode\" = dword:2\r\n"
      "   \"HDR\"=DWORD:0000012C\r\n"
      "\r\n"
      "  ; the binary wraps\r\n"
      "[hkey_local_machine\\software\\halvo\\brellan\\2.5\\audiodecoder]\r\n"
      "\"Blob\"=hex:01, 02,\\\r\n"
      "   03,\\\r\n"
      "   ff\r\n"
      "\"Label\"=\"x\\\\y\"\r\n"
      "\"HDR\"=dword:00000100\r\n";  // repeated: the last one wins
  WriteText(hive, text);

  CRegistryKey store("halvo", "BRELLAN", "2.5");
  ASSERT_TRUE(store.IsOpen());
  uint32_t v = 0;
  EXPECT_EQ(store.GetDwordAt("audiodecoder", "compressionmode", &v, 9), SETTINGS_OK);
  EXPECT_EQ(v, 2u);
  EXPECT_EQ(store.GetDwordAt("AudioDecoder", "HDR", &v, 9), SETTINGS_OK);
  EXPECT_EQ(v, 256u);
  HKEY key = Create("software\\halvo\\brellan\\2.5\\audiodecoder");
  EXPECT_EQ(Get(key, "Blob").second, (Bytes{1, 2, 3, 0xff}));
  EXPECT_EQ(Get(key, "Label").second, Text("x\\y"));
  RegCloseKey(key);
  EXPECT_EQ(ReadText(hive), text) << "reads and opens of existing keys must not write";

  // A write rewrites the file in the canonical form, keeping the first spelling.
  EXPECT_EQ(store.SetDwordAt("AUDIODECODER", "ldr", 5), SETTINGS_OK);
  const std::string after = ReadText(hive);
  EXPECT_NE(after.find("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Halvo\\Brellan\\2.5\\AudioDecoder]\n"
                       "\"CompressionMode\"=dword:00000002\n"
                       "\"HDR\"=dword:00000100\n"
                       "\"Blob\"=hex:01,02,03,ff\n"
                       "\"Label\"=\"x\\\\y\"\n"
                       "\"ldr\"=dword:00000005\n"),
            std::string::npos)
      << after;
}

TEST_F(RegistryHiveTest, NamesKeepTheSpellingOfTheirFirstCreation) {
  HKEY a = Create("software\\Halvo\\Brellan");
  HKEY b = Create("SOFTWARE\\HALVO\\BRELLAN\\New");
  Set(b, "Foo", REG_DWORD, {1, 0, 0, 0});
  Set(b, "FOO", REG_DWORD, {2, 0, 0, 0});
  RegCloseKey(a);
  RegCloseKey(b);
  const std::string text = ReadText(hive);
  EXPECT_NE(text.find("[HKEY_LOCAL_MACHINE\\software\\Halvo\\Brellan\\New]\n\"Foo\"=dword:00000002\n\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("FOO"), std::string::npos) << text;
  EXPECT_EQ(text.find("HALVO"), std::string::npos) << text;
}

// ---- Reading afresh ----------------------------------------------------------

TEST_F(RegistryHiveTest, EveryCallSeesTheFileAsItIsNow) {
  HKEY missing = nullptr;
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "software", 0, KEY_READ, &missing), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(fs::exists(hive)) << "a missing file is an empty hive; reading creates nothing";

  HKEY key = Create("software\\Halvo");
  Set(key, "A", REG_DWORD, {1, 0, 0, 0});
  WriteText(hive,
            "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\software\\Halvo]\n"
            "\"A\"=dword:00000007\n");
  EXPECT_EQ(Get(key, "A").second, (Bytes{7, 0, 0, 0}));

  // The key removed by hand: the handle reports it, and a write does not bring it back.
  WriteText(hive, "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\software]\n");
  DWORD size = 4;
  BYTE data[4];
  EXPECT_EQ(RegQueryValueExA(key, "A", nullptr, nullptr, data, &size), ERROR_KEY_DELETED);
  EXPECT_NE(RegSetValueExA(key, "A", 0, REG_DWORD, data, 4), ERROR_SUCCESS);
  EXPECT_EQ(ReadText(hive), "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\software]\n");
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);  // closed handles are recognised
}

// ---- A damaged file is never overwritten ------------------------------------

TEST_F(RegistryHiveTest, DamagedFileIsNeverOverwritten) {
  const std::string good =
      "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\software\\Halvo\\Brellan\\2.5]\n";
  const char* damaged[] = {
      "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\software]\n",
      "\xFF\xFEW\0i\0n\0",  // UTF-16
      "Windows Registry Editor Version 5.00\n\"A\"=dword:1\n",  // value before any section
      "Windows Registry Editor Version 5.00\n[HKEY_LOCAL_MACHINE\\software\n",
      "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\software]\n",
      "Windows Registry Editor Version 5.00\n[HKEY_LOCAL_MACHINE\\software\\\\x]\n",
      "Windows Registry Editor Version 5.00\n[-HKEY_LOCAL_MACHINE\\software]\n",
      "Windows Registry Editor Version 5.00\n[HKEY_LOCAL_MACHINE\\s]\n\"A\"=dword:xyz\n",
      "Windows Registry Editor Version 5.00\n[HKEY_LOCAL_MACHINE\\s]\n\"A\"=dword:123456789\n",
      "Windows Registry Editor Version 5.00\n[HKEY_LOCAL_MACHINE\\s]\n\"A\"=\"unterminated\n",
      "Windows Registry Editor Version 5.00\n[HKEY_LOCAL_MACHINE\\s]\n\"A\"=\"bad \\n escape\"\n",
      "Windows Registry Editor Version 5.00\n[HKEY_LOCAL_MACHINE\\s]\n\"A\"=hex:01,zz\n",
      "Windows Registry Editor Version 5.00\n[HKEY_LOCAL_MACHINE\\s]\n\"A\"=hex:01,\n",
      "Windows Registry Editor Version 5.00\n[HKEY_LOCAL_MACHINE\\s]\n\"A\"=hex:01,\\\n",
      "Windows Registry Editor Version 5.00\n[HKEY_LOCAL_MACHINE\\s]\n\"A\"=-\n",
      "Windows Registry Editor Version 5.00\n[HKEY_LOCAL_MACHINE\\s]\nA=dword:1\n",
      "Windows Registry Editor Version 5.00\n[HKEY_LOCAL_MACHINE\\s]\n\"A\"=dword:1 trailing\n",
  };
  for (const char* text : damaged) {
    const std::string bytes = text[0] == '\xFF' ? std::string(text, 8) : std::string(text);
    SCOPED_TRACE(bytes);
    compat::HiveKey top = compat::EmptyHive();
    EXPECT_FALSE(compat::ParseHive(bytes, &top));

    WriteText(hive, good);
    CRegistryKey before("Halvo", "Brellan", "2.5");  // opened while the file was sound
    HKEY handle = Create("software\\Halvo\\Brellan\\2.5");
    WriteText(hive, bytes);

    EXPECT_NE(RegSetValueExA(handle, "A", 0, REG_DWORD, reinterpret_cast<const BYTE*>("\1\0\0\0"), 4),
              ERROR_SUCCESS);
    HKEY created = nullptr;
    EXPECT_NE(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "software\\New", 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_WRITE, nullptr, &created, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(before.SetDwordAt("AudioDecoder", "HDR", 1), E_SETTINGS_WRITE);
    EXPECT_EQ(before.SetDword("HDR", 1), E_SETTINGS_WRITE);
    uint32_t v = 0;
    before.GetDword("HDR", &v, 42);
    EXPECT_EQ(v, 42u);

    CRegistryKey after("Halvo", "Brellan", "2.5");
    EXPECT_FALSE(after.IsOpen());
    v = 0;
    EXPECT_EQ(after.GetDwordAt("AudioDecoder", "CompressionMode", &v, 3), E_SETTINGS_READ);
    EXPECT_EQ(v, 3u);
    EXPECT_EQ(after.SetDwordAt("AudioDecoder", "CompressionMode", 3), E_SETTINGS_WRITE);

    EXPECT_EQ(ReadText(hive), bytes);
    EXPECT_FALSE(fs::exists(hive + ".tmp"));
    RegCloseKey(handle);
  }
}

// A file of no bytes (touch, or a disk that filled up) is a new hive, not a
// damaged one that would be kept from every write.
TEST_F(RegistryHiveTest, AFileOfNoBytesIsANewHive) {
  WriteText(hive, "");
  HKEY key = Create("software\\Halvo");
  Set(key, "A", REG_DWORD, {1, 0, 0, 0});
  EXPECT_EQ(Get(key, "A").second, (Bytes{1, 0, 0, 0}));
  EXPECT_NE(ReadText(hive).find("\"A\"=dword:00000001"), std::string::npos) << ReadText(hive);
  RegCloseKey(key);
}

TEST_F(RegistryHiveTest, ReadOnlyFileIsReadButNotWritten) {
  if (geteuid() == 0) GTEST_SKIP() << "running as root: file permissions do not bind";
  HKEY key = Create("software\\Halvo");
  Set(key, "A", REG_DWORD, {1, 0, 0, 0});
  const std::string before = ReadText(hive);
  fs::permissions(hive, fs::perms::owner_read);
  EXPECT_EQ(Get(key, "A").second, (Bytes{1, 0, 0, 0}));
  const BYTE two[4] = {2, 0, 0, 0};
  EXPECT_EQ(RegSetValueExA(key, "A", 0, REG_DWORD, two, 4), ERROR_ACCESS_DENIED);
  EXPECT_EQ(ReadText(hive), before);
  RegCloseKey(key);
}

// A hive of a million values in one key, and of many sibling keys, loads
// in time linear in its size: a quadratic load would not end within the
// test's time limit. Repeated names keep the first spelling and the last
// data, as in a small hive.
TEST_F(RegistryHiveTest, AHiveOfAMillionValuesLoads) {
  const int kValues = 1000000, kKeys = 100000;
  std::string text = "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\software\\Many]\n";
  text.reserve(40u * kValues);
  char line[64];
  for (int i = 0; i < kValues; ++i) {
    std::snprintf(line, sizeof line, "\"Value%d\"=dword:%08x\n", i, static_cast<unsigned>(i));
    text += line;
  }
  text += "\"VALUE7\"=dword:00000042\n";
  for (int i = 0; i < kKeys; ++i) {
    std::snprintf(line, sizeof line, "[HKEY_LOCAL_MACHINE\\software\\Keys\\K%d]\n\"A\"=dword:%08x\n", i,
                  static_cast<unsigned>(i));
    text += line;
  }
  text += "[HKEY_LOCAL_MACHINE\\SOFTWARE\\keys\\k5]\n\"B\"=dword:00000001\n";
  compat::HiveKey top = compat::EmptyHive();
  ASSERT_TRUE(compat::ParseHive(text, &top));
  const compat::HiveKey* many = compat::FindKey(&top, {"software", "Many"});
  ASSERT_NE(many, nullptr);
  ASSERT_EQ(many->values.size(), static_cast<size_t>(kValues));
  EXPECT_EQ(many->values[7].name, "Value7");
  EXPECT_EQ(many->values[7].data, (std::vector<uint8_t>{0x42, 0, 0, 0}));
  EXPECT_EQ(many->values.back().name, "Value999999");
  const compat::HiveKey* keys = compat::FindKey(&top, {"software", "Keys"});
  ASSERT_NE(keys, nullptr);
  ASSERT_EQ(keys->subKeys.size(), static_cast<size_t>(kKeys));
  EXPECT_EQ(keys->subKeys[5].name, "K5");
  EXPECT_EQ(keys->subKeys[5].values.size(), 2u);
  // Written and read back through the registry calls, whole.
  WriteText(hive, compat::SerializeHive(top));
  HKEY key = Create("software\\Many");
  EXPECT_EQ(Get(key, "Value999999").second, (Bytes{0x3F, 0x42, 0x0F, 0}));
  RegCloseKey(key);
}

// A hive path that is not a regular file (a FIFO, a device, a directory) is
// refused before anything opens it, so nothing waits on a FIFO without a
// writer, and no lock file is made beside it.
TEST_F(RegistryHiveTest, AHiveThatIsNotARegularFileIsRefused) {
  const std::string fifo = dir + "/fifo.reg";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  fs::create_directory(dir + "/folder.reg");
  fs::create_symlink(fifo, dir + "/link.reg");
  for (const std::string& path : {fifo, dir + "/link.reg", dir + "/folder.reg", std::string("/dev/null")}) {
    SCOPED_TRACE(path);
    setenv("BRELLAN_REGISTRY", path.c_str(), 1);
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "software", 0, KEY_READ, &key), ERROR_BAD_FILE_TYPE);
    EXPECT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "software\\Halvo", 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_READ | KEY_WRITE, nullptr, &key, nullptr),
              ERROR_BAD_FILE_TYPE);
    const compat::HiveState state = compat::ProbeHive();
    EXPECT_NE(state.readError.find("not a regular file"), std::string::npos) << state.readError;
  }
  // Nothing was made beside them (in /dev, others' runs could make files).
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"fifo.reg", "folder.reg", "link.reg"}));
}

// ---- Location -----------------------------------------------------------------

TEST_F(RegistryHiveTest, DefaultLocationFollowsXdgConfigHomeThenHome) {
  CSavedEnv savedRegistry("BRELLAN_REGISTRY"), savedXdg("XDG_CONFIG_HOME"), savedHome("HOME");
  struct Case {
    const char* xdg;   // null: unset
    const char* home;  // relative to the test directory
    const char* expected;
  };
  const Case cases[] = {
      {"xdg/nested", "home1", "xdg/nested/brellan/hklm.reg"},
      {nullptr, "home2", "home2/.config/brellan/hklm.reg"},
      {"", "home3", "home3/.config/brellan/hklm.reg"},
      {"relative/xdg", "home4", "home4/.config/brellan/hklm.reg"},  // not absolute: ignored
  };
  unsetenv("BRELLAN_REGISTRY");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    if (!c.xdg) {
      unsetenv("XDG_CONFIG_HOME");
    } else if (c.xdg[0] == 'r' || !c.xdg[0]) {
      setenv("XDG_CONFIG_HOME", c.xdg, 1);
    } else {
      setenv("XDG_CONFIG_HOME", (dir + "/" + c.xdg).c_str(), 1);
    }
    setenv("HOME", (dir + "/" + c.home).c_str(), 1);
    CRegistryKey store("Halvo", "Brellan", "2.5");
    ASSERT_TRUE(store.IsOpen());
    EXPECT_EQ(store.SetDwordAt("AudioDecoder", "HDR", 300), SETTINGS_OK);
    const std::string file = dir + "/" + c.expected;
    ASSERT_TRUE(fs::exists(file));
    EXPECT_NE(ReadText(file).find("\"HDR\"=dword:0000012c"), std::string::npos);
    EXPECT_TRUE(fs::exists(file + ".lock"));
  }
  EXPECT_FALSE(fs::exists(dir + "/relative"));
}

// ---- Two processes writing at once --------------------------------------------

TEST_F(RegistryHiveTest, ConcurrentWritersFromSeveralProcessesLoseNothing) {
  const int kChildren = 6, kValues = 40;
  int gate[2];
  ASSERT_EQ(pipe(gate), 0);
  std::vector<pid_t> children;
  for (int c = 0; c < kChildren; ++c) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(gate[1]);
      char go;
      if (read(gate[0], &go, 1) < 0) _exit(100);  // start all together
      CRegistryKey store("Halvo", "Brellan", "2.5");
      int failures = store.IsOpen() ? 0 : 1;
      const std::string own = "AudioDecoder\\Child" + std::to_string(c);
      for (int i = 0; i < kValues; ++i) {
        const std::string name = "V" + std::to_string(c) + "_" + std::to_string(i);
        const uint32_t value = static_cast<uint32_t>(c * 1000 + i);
        if (store.SetDwordAt("AudioDecoder", name.c_str(), value) != SETTINGS_OK) ++failures;
        if (store.SetDwordAt(own.c_str(), name.c_str(), value) != SETTINGS_OK) ++failures;
      }
      _exit(failures > 99 ? 99 : failures);
    }
    children.push_back(pid);
  }
  close(gate[0]);
  close(gate[1]);  // end of file releases every child
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "failed writes in child " << pid;
  }

  CRegistryKey store("Halvo", "Brellan", "2.5");
  int missing = 0;
  for (int c = 0; c < kChildren; ++c) {
    const std::string own = "AudioDecoder\\Child" + std::to_string(c);
    for (int i = 0; i < kValues; ++i) {
      const std::string name = "V" + std::to_string(c) + "_" + std::to_string(i);
      const uint32_t want = static_cast<uint32_t>(c * 1000 + i);
      uint32_t shared = 0xFFFFFFFFu, mine = 0xFFFFFFFFu;
      store.GetDwordAt("AudioDecoder", name.c_str(), &shared, 0xFFFFFFFFu);
      store.GetDwordAt(own.c_str(), name.c_str(), &mine, 0xFFFFFFFFu);
      if (shared != want || mine != want) ++missing;
    }
  }
  EXPECT_EQ(missing, 0) << "of " << kChildren * kValues << " values";
}

}  // namespace

#endif  // _WIN32
