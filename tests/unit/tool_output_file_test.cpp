#include "tools/output_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "tests/support/media.h"
#include "tools/platform_io.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

namespace fs = std::filesystem;

class OutputFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("brellan-output-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                       "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    return names;
  }
  fs::path dir;
};

TEST_F(OutputFileTest, ARegularFileAppearsOnlyOnCommit) {
  const std::string target = (dir / "out.raw").string();
  COutputFile out;
  std::string error;
  ASSERT_TRUE(out.Open(target, &error)) << error;
  std::fputs("data", out.File());
  EXPECT_FALSE(FileExists(target)) << "written under a temporary name until the end";
  ASSERT_TRUE(out.Commit(&error)) << error;
  EXPECT_EQ(ReadFileBytes(target), (std::vector<uint8_t>{'d', 'a', 't', 'a'}));
  EXPECT_EQ(Names(), std::vector<std::string>{"out.raw"});

  COutputFile failed;
  ASSERT_TRUE(failed.Open(target, &error)) << error;
  std::fputs("partial", failed.File());
  failed.Abandon();
  EXPECT_EQ(ReadFileBytes(target), (std::vector<uint8_t>{'d', 'a', 't', 'a'})) << "an abandoned run leaves the old file";
  EXPECT_EQ(Names(), std::vector<std::string>{"out.raw"});
}

// A file the user may not write is refused and stays as it is (Windows: the
// read-only attribute; natively the mode, which binds users other than root).
TEST_F(OutputFileTest, AReadOnlyFileIsRefusedAndLeftAsItIs) {
  const std::string target = (dir / "ro.wav").string();
  {
    std::FILE* f = std::fopen(target.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("old", f);
    std::fclose(f);
  }
#ifdef _WIN32
  ASSERT_TRUE(SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_READONLY));
#else
  if (geteuid() == 0) GTEST_SKIP() << "running as root, where a file's mode does not refuse writes; skipping";
  ASSERT_EQ(chmod(target.c_str(), 0444), 0);
#endif
  COutputFile out;
  std::string error;
  EXPECT_FALSE(out.Open(target, &error));
  EXPECT_EQ(error, "cannot write '" + target + "': Permission denied");
  EXPECT_EQ(ReadFileBytes(target), (std::vector<uint8_t>{'o', 'l', 'd'}));
  EXPECT_EQ(Names(), std::vector<std::string>{"ro.wav"});
#ifdef _WIN32
  SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_NORMAL);
#endif
}

// The temporary name of an OUTPUT near the longest name the folder takes
// fits too, and two such names that differ only at their ends (the parts
// NAME.wav and NAME-2.wav) get temporary names of their own.
TEST_F(OutputFileTest, TemporaryNamesFitWhereTheNameFits) {
  const size_t maxBytes = MaxNameBytes(dir.string());
  const std::string folder = dir.string() + "/";
  const std::string a = std::string(maxBytes - 4, 'n') + ".wav";
  const std::string b = std::string(maxBytes - 6, 'n') + "-2.wav";
  const std::string tempA = COutputFile::TempPathFor(folder + a);
  const std::string tempB = COutputFile::TempPathFor(folder + b);
  EXPECT_NE(tempA, tempB);
  for (const std::string& temp : {tempA, tempB}) {
    EXPECT_EQ(temp.compare(0, folder.size(), folder), 0) << "beside OUTPUT: " << temp;
    EXPECT_LE(temp.size() - folder.size(), maxBytes) << temp;
    EXPECT_EQ(temp[folder.size()], '.') << "hidden: " << temp;
  }
  EXPECT_EQ(COutputFile::TempPathFor(folder + "out.wav"), folder + ".out.wav.part-" + std::to_string(ProcessId()));
  COutputFile out;
  std::string error;
  ASSERT_TRUE(out.Open(folder + a, &error)) << error;
  std::fputs("data", out.File());
  ASSERT_TRUE(out.Commit(&error)) << error;
  EXPECT_EQ(Names(), std::vector<std::string>{a});
}

// Windows' reserved device names, whatever their case, extension or folder.
TEST(DosDeviceNameTest, ReservedNamesAreDevices) {
  const struct {
    const char* path;
    bool device;
  } kCases[] = {
      {"NUL", true},          {"nul", true},         {"nul.wav", true},      {"NUL.tar.gz", true},
      {"con.raw", true},      {"C:\\out\\Con.raw", true}, {"dir/aux", true},   {"PRN", true},
      {"COM1", true},         {"lpt9.wav", true},    {"nul .wav", true},     {"CONOUT$", true},
      {"null.wav", false},    {"COM0", false},       {"LPT10", false},       {"nul\\x.wav", false},
      {"console.wav", false}, {"out.wav", false},    {"", false},            {"nulwav", false},
  };
  for (const auto& c : kCases) EXPECT_EQ(IsDosDeviceName(c.path), c.device) << c.path;
}

#ifdef _WIN32
// On Windows these names are the devices: written in place, with no file
// made beside them, and a WAV header that is not gone back over where the
// device cannot seek.
TEST_F(OutputFileTest, DeviceNamesAreWrittenInPlace) {
  for (const std::string& name : {std::string("NUL"), std::string("nul.wav"), (dir / "Nul.raw").string()}) {
    SCOPED_TRACE(name);
    COutputFile out;
    std::string error;
    ASSERT_TRUE(out.Open(name, &error)) << error;
    std::fputs("data", out.File());
    EXPECT_TRUE(out.Commit(&error)) << error;
    EXPECT_EQ(Names(), std::vector<std::string>());
  }
}
#else
// A file written anew in the place of another keeps its mode.
TEST_F(OutputFileTest, AReplacedFileKeepsItsMode) {
  const std::string target = (dir / "kept.wav").string();
  for (const mode_t mode : {0640, 0600, 0751}) {
    SCOPED_TRACE(mode);
    std::FILE* f = std::fopen(target.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    ASSERT_EQ(chmod(target.c_str(), mode), 0);
    COutputFile out;
    std::string error;
    ASSERT_TRUE(out.Open(target, &error)) << error;
    ASSERT_TRUE(out.Commit(&error)) << error;
    struct stat info;
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, mode);
  }
}

// A device or pipe named as the output is written in place. Renaming a
// temporary file over it would replace it with a plain file (as root, even
// /dev/null).
TEST_F(OutputFileTest, APipeIsWrittenInPlaceAndStaysAPipe) {
  const std::string fifo = (dir / "pipe").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // The reading end is open (without blocking) before the output opens the
  // pipe, so the written bytes wait in the pipe and nothing can hang.
  const int readEnd = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(readEnd, 0);
  COutputFile out;
  std::string error;
  ASSERT_TRUE(out.Open(fifo, &error)) << error;
  std::fputs("burst", out.File());
  ASSERT_TRUE(out.Commit(&error)) << error;
  char received[16] = {};
  const ssize_t n = read(readEnd, received, sizeof received);
  close(readEnd);
  EXPECT_EQ(std::string(received, n > 0 ? static_cast<size_t>(n) : 0), "burst");
  struct stat info;
  ASSERT_EQ(stat(fifo.c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode)) << "the pipe must not be replaced by a file";
  EXPECT_EQ(Names(), std::vector<std::string>{"pipe"}) << "no temporary file is left";
}
#endif

}  // namespace
