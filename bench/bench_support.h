#pragma once
// Pieces the decoder benchmarks share.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "decoders/common/pcm_sink.h"

// A sink that only counts the delivered frames.
class CountingSink : public IPcmSink {
 public:
  void SetSampleRate(uint32_t) override {}
  void Deliver(const void* data, uint32_t delivered, bool) override {
    frames += delivered;
    benchmark::DoNotOptimize(data);
  }
  void FlushPending(bool) override {}
  void ResetOutput() override {}
  void PostStreamError(int32_t) override {}
  void SetSurroundCompatible(bool) override {}
  // With `takesLayouts`, every stream's channels unmixed (counted alike).
  bool TakesLayout(const PcmLayout&) override { return takesLayouts; }
  void DeliverLayout(const void* data, uint32_t delivered, const PcmLayout&) override {
    frames += delivered;
    benchmark::DoNotOptimize(data);
  }
  uint64_t frames = 0;
  bool takesLayouts = false;
};

// Feeds `bytes` to a decoder or packer in pieces of at most `piece` bytes,
// as a demultiplexer hands them over.
template <class Decoder>
void FeedInPieces(Decoder& decoder, const std::vector<uint8_t>& bytes, size_t piece) {
  for (size_t at = 0; at < bytes.size(); at += piece) {
    const uint32_t n = static_cast<uint32_t>(std::min(piece, bytes.size() - at));
    decoder.Decode(bytes.data() + at, n);
  }
}

// Reports seconds of audio per second (audio_x), input bytes per second, and
// frames_ok = 1 when an iteration decoded exactly the stream's frames.
inline void ReportAudio(benchmark::State& state, uint64_t streamFrames, uint32_t rate, size_t streamBytes,
                        uint64_t decodedPerIteration) {
  state.counters["audio_x"] = benchmark::Counter(static_cast<double>(streamFrames) / rate,
                                                 benchmark::Counter::kIsIterationInvariantRate);
  state.counters["frames_ok"] = decodedPerIteration == streamFrames ? 1 : 0;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * streamBytes));
}

// The decoder benchmarks' streams, for the benchmarks of the whole program
// on the same input: each made (or read) on first use, empty when it cannot
// be made. The AC-3 ones are those of ac3_bench.cpp's table, by index.
size_t Ac3BenchStreamCount();
const char* Ac3BenchStreamName(size_t id);
const std::vector<uint8_t>& Ac3BenchStreamBytes(size_t id);
#if defined(BRELLAN_BENCH_MPEG)
const std::vector<uint8_t>& Mp2BenchStreamBytes();  // "gen_2p0_224"
#endif

// Writes a benchmark's stream to $BRELLAN_BENCH_STREAM_DIR/<name><ext> when
// that variable is set, so that scripts can time whole programs on the very
// same input.
inline void SaveBenchStream(const char* name, const char* ext, const std::vector<uint8_t>& bytes) {
  const char* dir = std::getenv("BRELLAN_BENCH_STREAM_DIR");
  if (!dir || bytes.empty()) return;
  const std::string path = std::string(dir) + "/" + name + ext;
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
}
