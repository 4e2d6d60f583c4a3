// The decoded output of every real-world stream in ../shared/media and of
// the bundled sample, as a hash per build, compared with the table in
// tests/regression/output_hashes.txt. It catches any unintended change of
// output (a kernel, a table, the dither generator), independent of the
// installed reference decoders. A deliberate change updates the table in the
// same commit; BRELLAN_PRINT_HASHES=1 prints the lines for this build.
//
// Table lines: path (media/... or tree/...), then for each build
// ("native", "win32") the output's byte count and FNV-1a 64-bit hash, or
// "-" for a run that produced no output. Lines starting with # are comments.
// The 64-bit Windows build is held to the native column: it is x86-64 code
// with the same kernels, so it must decode every stream, through the
// platform's filter graph, to the very bytes the native build does.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/ac3_test_support.h"
#include "tests/support/media.h"
#include "tools/decode_run.h"
#include "tools/options.h"
#ifndef _WIN32
#include "module/native_module.h"
#endif

namespace {

#if defined(_WIN64)
const int kBuildColumn = 0;
const char* const kBuildName = "win64";
#elif defined(_WIN32)
const int kBuildColumn = 1;
const char* const kBuildName = "win32";
#else
const int kBuildColumn = 0;
const char* const kBuildName = "native";
#endif

struct Expected {
  std::string path;
  std::string result[2];  // "bytes:hash" or "-", per build
};

std::vector<Expected> ReadTable() {
  std::vector<Expected> table;
  std::ifstream in(TreePath("tests/regression/output_hashes.txt"));
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    Expected e;
    fields >> e.path >> e.result[0] >> e.result[1];
    table.push_back(e);
  }
  return table;
}

std::string FullPath(const std::string& tablePath) {
  if (tablePath.compare(0, 6, "media/") == 0) return MediaPath(tablePath.substr(6));
  return TreePath(tablePath.substr(5));  // "tree/..."
}

// Decodes `input` with brellan-decode's own run and the default settings
// into a raw file; "bytes:hash" of that file, or "-" when none was written.
std::string DecodeAndHash(const std::string& input) {
  const std::string output = "output_regression_" + std::to_string(std::rand()) + ".raw";
  const char* args[] = {"brellan-decode", input.c_str(), output.c_str()};
  Options options;
  std::string error;
  if (!ParseOptions(3, args, &options, &error)) return "usage:" + error;
#ifndef _WIN32
  // brellan-decode runs the decoder filter: natively the module is linked in
  // (on win32 the run loads brellan_audio.ax from beside the test).
  LoadBrellanAudioModule();
#endif
  CMemoryStore store;
  std::FILE* messages = std::tmpfile();
  const RunContext context = {messages, false, nullptr, "memory"};
  RunDecode(options, &store, context);
  if (messages) std::fclose(messages);

  const std::vector<uint8_t> bytes = ReadFileBytes(output);
  const bool written = FileExists(output);
  std::remove(output.c_str());
  if (!written) return "-";
  uint64_t hash = 14695981039346656037ull;
  for (uint8_t b : bytes) hash = (hash ^ b) * 1099511628211ull;
  char text[48];
  std::snprintf(text, sizeof text, "%zu:%016llx", bytes.size(), static_cast<unsigned long long>(hash));
  return text;
}

TEST(OutputRegressionTest, EveryStreamDecodesToItsRecordedOutput) {
  const std::vector<Expected> table = ReadTable();
  ASSERT_FALSE(table.empty()) << "tests/regression/output_hashes.txt is missing or empty";
  const bool print = std::getenv("BRELLAN_PRINT_HASHES") != nullptr;
  int checked = 0;
  for (const Expected& e : table) {
    const std::string path = FullPath(e.path);
    if (!FileExists(path)) continue;  // the shared media of a fresh clone
    const std::string actual = DecodeAndHash(path);
    if (print) std::printf("%s %s: %s\n", kBuildName, e.path.c_str(), actual.c_str());
    EXPECT_EQ(actual, e.result[kBuildColumn]) << e.path << " on the " << kBuildName << " build";
    ++checked;
  }
  if (checked == 1) GTEST_SKIP() << "shared media folder " << MediaPath("") << " is absent; only the bundled sample was checked";
}

// Every stream of the shared media folder has a line, so that a new file
// cannot slip past the table.
TEST(OutputRegressionTest, TableCoversTheSharedMedia) {
  namespace fs = std::filesystem;
  const std::string root = MediaPath("");
  std::error_code ec;
  if (!fs::is_directory(root, ec)) GTEST_SKIP() << "shared media folder " << root << " is absent; skipping";
  const std::vector<Expected> table = ReadTable();
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root, ec)) {
    if (!entry.is_regular_file()) continue;
    const std::string ext = entry.path().extension().string();
    if (ext == ".md" || ext == ".pcm") continue;  // notes and reference outputs
    const std::string relative = "media/" + fs::relative(entry.path(), root).generic_string();
    bool found = false;
    for (const Expected& e : table) found = found || e.path == relative;
    EXPECT_TRUE(found) << relative << " has no line in tests/regression/output_hashes.txt";
  }
}

}  // namespace
