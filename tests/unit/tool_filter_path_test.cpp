// brellan-decode through the decoder filter in a graph against the direct
// path (the decoders fed by the tool itself): the bundled sample and every
// stream of the shared media, elementary and program streams, decoded, and
// AC-3 and DTS passed through with --spdif, give the same bytes, the same
// exit status and the same messages. Natively the graph is compat's and the
// module is linked in; on win32 (under Wine) the graph is the platform's
// filter graph manager and the filter comes from brellan_audio.ax beside the
// program. The program itself, run as a process, gives the same bytes too.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "settings/decoder_settings.h"
#include "tests/support/ac3_test_support.h"
#include "tests/support/direct_target.h"
#include "tests/support/media.h"
#include "tools/decode_run.h"
#include "tools/options.h"
#include "tools/settings_overlay.h"

#ifdef _WIN32
#include <process.h>
#define getpid _getpid
#else
#include <unistd.h>

#include "module/native_module.h"
#endif

namespace {

namespace fs = std::filesystem;

using Bytes = std::vector<uint8_t>;
using Overrides = std::vector<std::pair<const char*, uint32_t>>;

struct RunResult {
  int code;
  std::string messages;
  Bytes output;
};

// The program brellan-decode: natively ctest names it in BRELLAN_DECODE.
std::string ToolProgram() {
#ifdef BRELLAN_DECODE_EXE
  return BRELLAN_DECODE_EXE;
#else
  const char* tool = std::getenv("BRELLAN_DECODE");
  return tool ? tool : "";
#endif
}

class FilterPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
#ifndef _WIN32
    LoadBrellanAudioModule();
#endif
    // Each test of each build in a folder of its own: ctest runs them at once.
    const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    dir = fs::temp_directory_path() / ("brellan-filter-path-" + test + "-" + std::to_string(getpid()));
    fs::create_directories(dir);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }

  std::string Out(const std::string& name) const { return (dir / name).string(); }

  RunResult Run(const std::string& input, const std::string& outName, bool spdif, bool direct,
                const Overrides& overrides = {}) {
    Options options;
    options.input = input;
    options.output = Out(outName);
    options.spdif = spdif;
    // The settings in memory: the machine's store is shared with other
    // tests, which change it while they run.
    CMemoryStore root;
    CSettingsOverlay overlay(&root);
    for (const auto& o : overrides) overlay.Override(o.first, o.second);
    if (spdif) overlay.Override("AC3SPDIFEnabled", 1);
    std::FILE* messages = std::tmpfile();
    RunContext context;
    context.messages = messages;
    context.progress = false;
    context.stop = nullptr;
    CDirectTarget directTarget;
    context.target = direct ? &directTarget : nullptr;
    RunResult r;
    r.code = RunDecode(options, &overlay, context);
    r.messages = messages ? ReadWholeStream(messages) : "";
    if (messages) std::fclose(messages);
    r.output = ReadFileBytes(options.output);
    return r;
  }

  // Both paths on one input; returns the filter path's output.
  Bytes Compare(const std::string& input, bool spdif, const std::string& ext, const Overrides& overrides = {}) {
    SCOPED_TRACE(input + (spdif ? " --spdif " : " ") + ext);
    const RunResult direct = Run(input, "out" + ext, spdif, true, overrides);
    const RunResult graph = Run(input, "out" + ext, spdif, false, overrides);
    EXPECT_EQ(graph.code, direct.code);
    EXPECT_EQ(graph.messages, direct.messages);
    EXPECT_EQ(graph.output.size(), direct.output.size());
    EXPECT_TRUE(graph.output == direct.output) << "the outputs differ";
    ++compared;
    return graph.output;
  }

  fs::path dir;
  int compared = 0;
};

std::vector<std::string> MediaFiles(const std::string& folder, const std::vector<std::string>& endings) {
  std::vector<std::string> files;
  std::error_code e;
  for (const auto& entry : fs::directory_iterator(MediaPath(folder), e)) {
    const std::string name = entry.path().filename().string();
    for (const std::string& end : endings)
      if (name.size() > end.size() && name.compare(name.size() - end.size(), end.size(), end) == 0)
        files.push_back(MediaPath(folder + "/" + name));
  }
  return files;
}

TEST_F(FilterPathTest, TheBundledSampleDecodedAndPassedThrough) {
  const std::string sample = TreePath("samples/bbb_short_5p1.ac3");
  for (const char* ext : {".wav", ".raw"}) {
    Compare(sample, false, ext);
    Compare(sample, true, ext);
  }
}

#ifdef _WIN32
// On Windows the device names are the devices, whatever the folder or the
// extension: a whole run writes into NUL in place and leaves no file.
TEST_F(FilterPathTest, WindowsDeviceNamesAreWrittenInPlace) {
  const std::string sample = TreePath("samples/bbb_short_5p1.ac3");
  for (const char* name : {"NUL", "nul.wav", "Nul.raw"}) {
    SCOPED_TRACE(name);
    const RunResult r = Run(sample, name, false, false);
    EXPECT_EQ(r.code, 0) << r.messages;
    EXPECT_NE(r.messages.find("decoded to 16-bit stereo"), std::string::npos) << r.messages;
    EXPECT_TRUE(fs::is_empty(dir)) << "no file is left beside the device";
  }
}
#endif

// The run's own settings (--set) reach the filter, which reads its settings
// from the store itself: each changes the output, on both paths alike.
TEST_F(FilterPathTest, TheRunsOwnSettingsReachTheFilter) {
  const std::string sample = TreePath("samples/bbb_short_5p1.ac3");
  const Bytes plain = Compare(sample, false, ".raw");
  // Values other than the defaults (CompressionMode 3, DialogNormalization 1,
  // HDR and LDR 0, SurroundCompatible 1). EnableLFE is left out: on this
  // sample it changes nothing, on either path.
  const Overrides cases[] = {
      {{"CompressionMode", 0}},
      {{"DialogNormalization", 0}},
      {{"SurroundCompatible", 0}},
      {{"CompressionMode", 2}, {"HDR", 256}, {"LDR", 256}},
  };
  for (const Overrides& o : cases) {
    SCOPED_TRACE(o.front().first);
    EXPECT_FALSE(Compare(sample, false, ".raw", o) == plain) << "the setting changed nothing";
  }
}

TEST_F(FilterPathTest, EveryStreamOfTheSharedMedia) {
  if (!FileExists(MediaPath("SOURCES.md"))) GTEST_SKIP() << "no shared media at " << MediaPath("") << "; skipping";
  struct Set {
    const char* folder;
    std::vector<std::string> endings;
    bool spdifToo;
  };
  const Set sets[] = {
      {"ac3", {".ac3"}, true},
      {"dts", {".dts", ".dtshd"}, true},
      {"mp2", {".mp2"}, false},
      {"mp2/iso", {".bit"}, false},
      {"ps", {".ps", ".mpg", ".vob"}, true},
  };
  for (const Set& set : sets) {
    for (const std::string& file : MediaFiles(set.folder, set.endings)) {
      Compare(file, false, ".wav");
      if (set.spdifToo) Compare(file, true, ".wav");
    }
  }
  EXPECT_GT(compared, 20);
}

// brellan-decode run as a program (on win32 brellan-decode.exe, which loads
// brellan_audio.ax from its own folder) writes what the direct path writes.
TEST_F(FilterPathTest, TheProgramWritesWhatTheDirectPathWrites) {
  const std::string tool = ToolProgram();
  if (tool.empty()) GTEST_SKIP() << "BRELLAN_DECODE is not set (ctest sets it to the built tool)";
  struct Case {
    std::string input;
    bool spdif;
  };
  std::vector<Case> cases = {{TreePath("samples/bbb_short_5p1.ac3"), false},
                             {TreePath("samples/bbb_short_5p1.ac3"), true}};
  for (const char* media : {"mp2/fate_cavs.mp2", "dts/fate_dts_core_5.1_754k.dts", "ps/fate_pcm_aud.mpg",
                            "ps/fate_dvd_still_frame.vob"}) {
    if (FileExists(MediaPath(media))) cases.push_back({MediaPath(media), std::string(media).rfind("dts", 0) == 0});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input + (c.spdif ? " --spdif" : ""));
    const RunResult direct = Run(c.input, "direct.wav", c.spdif, true);
    ASSERT_EQ(direct.code, 0) << direct.messages;
    // Every setting given, so that what the machine's store holds (other
    // tests change it) plays no part.
    std::string sets;
    for (const SettingInfo& setting : kDecoderSettings)
      sets += std::string(" --set ") + setting.name + "=" + std::to_string(setting.defaultValue);
    const std::string command = "\"" + tool + "\"" + sets + (c.spdif ? " --spdif " : " ") + "\"" + c.input +
                                "\" \"" + Out("program.wav") + "\" 2>\"" + Out("program.txt") + "\"";
#ifdef _WIN32
    const int status = std::system(("\"" + command + "\"").c_str());  // cmd /c strips the outer quotes
#else
    const int status = std::system(command.c_str());
#endif
    EXPECT_EQ(status, 0) << command;
    EXPECT_TRUE(ReadFileBytes(Out("program.wav")) == direct.output) << "the program's output differs";
  }
}

}  // namespace
