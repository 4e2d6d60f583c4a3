// brellan-decode through the decoder filter in a graph against the direct
// path (the decoders fed by the tool itself): the bundled sample and every
// stream of the shared media, elementary and program streams, decoded, and
// AC-3 and DTS passed through with --spdif, give the same bytes, the same
// exit status and the same messages, WAV and raw.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "module/native_module.h"
#include "settings/registry_key.h"
#include "tests/support/media.h"
#include "tools/decode_run.h"
#include "tools/options.h"
#include "tools/settings_overlay.h"

namespace {

struct RunResult {
  int code;
  std::string messages;
  std::vector<uint8_t> output;
};

std::string ReadAll(std::FILE* f) {
  std::string text;
  std::rewind(f);
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
  return text;
}

class FilterPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LoadBrellanAudioModule();
    char pattern[] = "/tmp/brellan-filter-path-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
  }
  void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }

  RunResult Run(const std::string& input, const std::string& outName, bool spdif, bool direct) {
    Options options;
    options.input = input;
    options.output = dir + "/" + outName;
    options.spdif = spdif;
    CRegistryKey root("Halvo", "Brellan", "2.5");
    CSettingsOverlay overlay(&root);
    if (spdif) overlay.Override("AC3SPDIFEnabled", 1);
    std::FILE* messages = std::tmpfile();
    RunContext context;
    context.messages = messages;
    context.progress = false;
    context.stop = nullptr;
    context.direct = direct;
    RunResult r;
    r.code = RunDecode(options, &overlay, context);
    r.messages = ReadAll(messages);
    std::fclose(messages);
    r.output = ReadFileBytes(options.output);
    // The messages name the output file: the same name on both paths.
    return r;
  }

  // Both paths on one input; returns whether the outputs are identical.
  void Compare(const std::string& input, bool spdif, const std::string& ext) {
    SCOPED_TRACE(input + (spdif ? " --spdif " : " ") + ext);
    const RunResult direct = Run(input, "out" + ext, spdif, true);
    const RunResult graph = Run(input, "out" + ext, spdif, false);
    EXPECT_EQ(graph.code, direct.code);
    EXPECT_EQ(graph.messages, direct.messages);
    EXPECT_EQ(graph.output.size(), direct.output.size());
    EXPECT_TRUE(graph.output == direct.output) << "the outputs differ";
    ++compared;
  }

  std::string dir;
  int compared = 0;
};

std::vector<std::string> MediaFiles(const std::string& folder, const std::vector<std::string>& endings) {
  std::vector<std::string> files;
  DIR* d = opendir(MediaPath(folder).c_str());
  if (!d) return files;
  for (dirent* e; (e = readdir(d)) != nullptr;) {
    const std::string name = e->d_name;
    for (const std::string& end : endings)
      if (name.size() > end.size() && name.compare(name.size() - end.size(), end.size(), end) == 0)
        files.push_back(MediaPath(folder + "/" + name));
  }
  closedir(d);
  return files;
}

TEST_F(FilterPathTest, TheBundledSampleDecodedAndPassedThrough) {
  const std::string sample = TreePath("samples/bbb_short_5p1.ac3");
  for (const char* ext : {".wav", ".raw"}) {
    Compare(sample, false, ext);
    Compare(sample, true, ext);
  }
}

TEST_F(FilterPathTest, EveryStreamOfTheSharedMedia) {
  if (!FileExists(MediaPath("SOURCES.md"))) GTEST_SKIP() << "no shared media at " << MediaPath("");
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

}  // namespace
