// What the decoder filter costs the command-line decoder: one brellan-decode
// run through the filter in its graph (source, decoder filter, sink) against
// one run that feeds the same decoder directly, on the same input file, with
// the same output (a raw file in memory, /dev/shm where it exists), in one
// process. Each iteration makes both runs, in turn (the order alternates), and
// measures each one's CPU time (user + sys, the whole process). The streams
// are the decoder benchmarks' own (every AC-3 stream of ac3_bench.cpp's table
// and the MP2 stream), each repeated to at least five minutes of audio
// (BRELLAN_TOOL_PATH_SECONDS sets another length).
//
// Counters: direct_s and filter_s, CPU seconds per run; cpu_ratio, filter_s
// over direct_s (1.03 = the filter path costs 3 % more).

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "decoders/common/ac3_sync.h"
#include "module/native_module.h"
#include "tests/support/ac3_test_support.h"
#include "tests/support/direct_target.h"
#include "tools/decode_run.h"
#include "tools/settings_overlay.h"

namespace {

// Five minutes of audio; BRELLAN_TOOL_PATH_SECONDS makes the inputs shorter
// (or longer), as for a run under an instruction counter.
double MinSeconds() {
  static const double seconds = [] {
    const char* text = std::getenv("BRELLAN_TOOL_PATH_SECONDS");
    const double value = text ? std::atof(text) : 0;
    return value > 0 ? value : 300.0;
  }();
  return seconds;
}

double ProcessCpuSeconds() {
  timespec t = {};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// A folder for the inputs and outputs, in memory where the system has one;
// removed with what it holds when the program ends.
struct CWorkFolder {
  std::string path;
  std::vector<std::string> files;
  ~CWorkFolder() {
    for (const std::string& f : files) std::remove(f.c_str());
    if (!path.empty()) rmdir(path.c_str());
  }
};
CWorkFolder& Work() {
  static CWorkFolder work{[] {
    const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : (std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp");
    std::string pattern = std::string(base) + "/brellan-tool-path-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    return mkdtemp(name.data()) ? std::string(name.data()) : std::string();
  }(), {}};
  return work;
}
const std::string& WorkFolder() { return Work().path; }

// `once` repeated to at least MinSeconds() of `secondsOnce` each, written to
// the work folder as `name`; the path, or "" when it cannot be written.
std::string WriteLongInput(const std::string& name, const std::vector<uint8_t>& once, double secondsOnce) {
  if (WorkFolder().empty() || once.empty() || secondsOnce <= 0) return "";
  const std::string path = WorkFolder() + "/" + name;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return "";
  Work().files.push_back(path);
  bool ok = true;
  for (double written = 0; ok && written < MinSeconds(); written += secondsOnce)
    ok = std::fwrite(once.data(), 1, once.size(), f) == once.size();
  ok = std::fclose(f) == 0 && ok;
  return ok ? path : "";
}

// The seconds of audio in an AC-3 stream, from its frames' sync information.
double Ac3Seconds(const std::vector<uint8_t>& bytes) {
  double seconds = 0;
  for (size_t at = 0; at + kAc3SyncInfoBytes <= bytes.size();) {
    const Ac3SyncInfo info = ParseAc3SyncInfo(bytes.data() + at);
    if (!info.valid) {
      ++at;
      continue;
    }
    seconds += static_cast<double>(kAc3SamplesPerFrame) / info.sampleRate;
    at += info.frameBytes;
  }
  return seconds;
}

// One brellan-decode run on `input` into the work folder, with the default
// settings held in memory. Returns the exit status; *outputBytes the size of
// what it wrote.
int RunOnce(const std::string& input, bool direct, long* outputBytes) {
  Options options;
  options.input = input;
  options.output = WorkFolder() + (direct ? "/direct.raw" : "/filter.raw");
  CMemoryStore root;
  CSettingsOverlay overlay(&root);
  std::FILE* messages = std::fopen("/dev/null", "w");
  RunContext context;
  context.messages = messages ? messages : stderr;
  context.progress = false;
  context.stop = nullptr;
  CDirectTarget directTarget;
  context.target = direct ? &directTarget : nullptr;
  const int code = RunDecode(options, &overlay, context);
  if (messages) std::fclose(messages);
  *outputBytes = -1;
  if (std::FILE* out = std::fopen(options.output.c_str(), "rb")) {
    std::fseek(out, 0, SEEK_END);
    *outputBytes = std::ftell(out);
    std::fclose(out);
  }
  std::remove(options.output.c_str());
  return code;
}

void BM_ToolPath(benchmark::State& state, std::string input) {
  if (input.empty()) {
    state.SkipWithError("stream unavailable (or the work folder cannot be written)");
    return;
  }
  LoadBrellanAudioModule();
  static unsigned turn = 0;  // alternates which run goes first
  double direct = 0, filter = 0;
  for (auto _ : state) {
    long directBytes = 0, filterBytes = 0;
    int directCode = 0, filterCode = 0;
    for (int k = 0; k < 2; ++k) {
      const bool directNow = ((turn + k) & 1) == 0;
      const double begin = ProcessCpuSeconds();
      const int code = RunOnce(input, directNow, directNow ? &directBytes : &filterBytes);
      (directNow ? direct : filter) += ProcessCpuSeconds() - begin;
      (directNow ? directCode : filterCode) = code;
    }
    ++turn;
    if (directCode != 0 || filterCode != 0 || directBytes != filterBytes || directBytes <= 0) {
      state.SkipWithError("the two runs failed or wrote different amounts");
      return;
    }
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["direct_s"] = direct / n;
  state.counters["filter_s"] = filter / n;
  state.counters["cpu_ratio"] = direct > 0 ? filter / direct : 0;
}

// The long input of AC-3 stream `id` (index SIZE_MAX: the MP2 stream, which
// holds ten seconds), written on first demand.
const std::string& LongInput(size_t id) {
  static std::vector<std::string> inputs(Ac3BenchStreamCount() + 1);
  static std::vector<bool> written(Ac3BenchStreamCount() + 1);
  const size_t slot = id < Ac3BenchStreamCount() ? id : Ac3BenchStreamCount();
  if (!written[slot]) {
    written[slot] = true;
#if defined(BRELLAN_BENCH_MPEG)
    if (slot == Ac3BenchStreamCount()) inputs[slot] = WriteLongInput("gen_2p0_224.mp2", Mp2BenchStreamBytes(), 10.0);
#endif
    if (slot < Ac3BenchStreamCount()) {
      const std::vector<uint8_t>& bytes = Ac3BenchStreamBytes(id);
      inputs[slot] = WriteLongInput(std::string(Ac3BenchStreamName(id)) + ".ac3", bytes, Ac3Seconds(bytes));
    }
  }
  return inputs[slot];
}

void Register(const std::string& name, size_t id) {
  benchmark::RegisterBenchmark(("BM_ToolPath/" + name).c_str(),
                               [id](benchmark::State& state) { BM_ToolPath(state, LongInput(id)); })
      ->Unit(benchmark::kMillisecond)
      ->Iterations(1)
      ->MeasureProcessCPUTime();
}

bool RegisterAll() {
  for (size_t id = 0; id < Ac3BenchStreamCount(); ++id) Register(Ac3BenchStreamName(id), id);
#if defined(BRELLAN_BENCH_MPEG)
  Register("gen_2p0_224_mp2", SIZE_MAX);
#endif
  return true;
}
const bool kRegistered = RegisterAll();

}  // namespace
