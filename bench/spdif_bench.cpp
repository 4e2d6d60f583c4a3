// Our IEC 61937 packers against libavformat's spdif muxer, on the same
// streams (made with the ffmpeg command-line tool when the benchmark starts).
// The "audio_s" counter is seconds of audio packed per second of run time;
// the ratio of two such counters is the speed ratio.
//
// Ours is fed the elementary stream in DVD-sized pieces and does its own
// sync search; the muxer is fed the frames already cut into packets by
// libavformat's demuxer, writing into an I/O context that discards.

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mem.h>
}

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "decoders/pcm_spdif/ac3_spdif_packer.h"
#include "decoders/pcm_spdif/dts_spdif_packer.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Input {
  Bytes stream;               // the elementary stream
  std::vector<Bytes> frames;  // the same, as libavformat's packets
  AVCodecID codec = AV_CODEC_ID_NONE;
  int sampleRate = 0;
  double seconds = 0;  // audio duration
  std::string error;   // why there is no input
};

Bytes ReadAll(const std::string& path) {
  Bytes out;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    uint8_t chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) out.insert(out.end(), chunk, chunk + n);
    std::fclose(f);
  }
  return out;
}

// Cuts the file into packets with libavformat's demuxer.
bool Demux(const std::string& path, Input& in) {
  AVFormatContext* ic = nullptr;
  if (avformat_open_input(&ic, path.c_str(), nullptr, nullptr) < 0) return false;
  bool ok = avformat_find_stream_info(ic, nullptr) >= 0 && ic->nb_streams == 1;
  if (ok) {
    in.codec = ic->streams[0]->codecpar->codec_id;
    in.sampleRate = ic->streams[0]->codecpar->sample_rate;
    AVPacket* pkt = av_packet_alloc();
    while (pkt != nullptr && av_read_frame(ic, pkt) >= 0) {
      in.frames.emplace_back(pkt->data, pkt->data + pkt->size);
      av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
  }
  avformat_close_input(&ic);
  return ok && !in.frames.empty();
}

// Ten seconds of 5.1 tones encoded with `encoder` ("-c:a ac3 -b:a 448k").
Input Generate(const std::string& encoder, const char* extension, uint32_t samplesPerFrame) {
  Input in;
  std::string dir = (std::filesystem::temp_directory_path() / "brellan_bench_XXXXXX").string();
  if (mkdtemp(dir.data()) == nullptr) {
    in.error = "no temporary directory";
    return in;
  }
  const std::string file = dir + "/in." + extension;
  const std::string command =
      "ffmpeg -nostdin -loglevel error -y -f lavfi -i "
      "'aevalsrc=sin(440*2*PI*t)|sin(550*2*PI*t)|sin(660*2*PI*t)|0.3*sin(50*2*PI*t)|sin(770*2*PI*t)|"
      "sin(880*2*PI*t):s=48000:d=10:c=5.1' " +
      encoder + " '" + file + "'";
  if (std::system(command.c_str()) != 0) {
    in.error = "ffmpeg could not make the input (is it installed?)";
  } else {
    in.stream = ReadAll(file);
    if (!Demux(file, in)) in.error = "libavformat could not read " + file;
    in.seconds = static_cast<double>(in.frames.size()) * samplesPerFrame / (in.sampleRate ? in.sampleRate : 48000);
  }
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  return in;
}

const Input& Ac3Input() {
  static const Input in = Generate("-c:a ac3 -b:a 448k", "ac3", 1536);
  return in;
}

const Input& DtsInput() {
  static const Input in = Generate("-c:a dca -strict -2 -b:a 1509k", "dts", 512);
  return in;
}

// With `copying`, copies each period out as the output pin does; without, only
// looks at it, which leaves the packer's own cost.
class BenchSink : public IPcmSink {
 public:
  explicit BenchSink(bool copying) : copyOut(copying) {}
  void SetSampleRate(uint32_t hz) override { rate = hz; }
  void Deliver(const void* data, uint32_t frames, bool) override {
    if (copyOut) std::memcpy(copy, data, frames * 4u);
    benchmark::DoNotOptimize(data);
    benchmark::ClobberMemory();
    delivered += frames;
  }
  void FlushPending(bool) override {}
  void ResetOutput() override {}
  void PostStreamError(int32_t) override {}
  void SetSurroundCompatible(bool) override {}
  const bool copyOut;
  uint8_t copy[6144];
  uint32_t rate = 0;
  uint64_t delivered = 0;
};

template <class Packer>
void PackOurs(benchmark::State& state, const Input& in, bool sinkCopies) {
  if (!in.error.empty()) {
    state.SkipWithError(in.error.c_str());
    return;
  }
  BenchSink sink(sinkCopies);
  Packer packer(&sink);
  const size_t kPiece = 2016;  // a DVD audio PES payload
  for (auto _ : state) FeedInPieces(packer, in.stream, kPiece);
  benchmark::DoNotOptimize(sink.delivered);
  state.counters["audio_s"] = benchmark::Counter(in.seconds, benchmark::Counter::kIsIterationInvariantRate);
}

#if LIBAVFORMAT_VERSION_MAJOR >= 61
int Discard(void*, const uint8_t*, int size) { return size; }
#else
int Discard(void*, uint8_t*, int size) { return size; }
#endif

void PackFfmpeg(benchmark::State& state, const Input& in) {
  if (!in.error.empty()) {
    state.SkipWithError(in.error.c_str());
    return;
  }
  av_log_set_level(AV_LOG_QUIET);
  AVFormatContext* oc = nullptr;
  if (avformat_alloc_output_context2(&oc, nullptr, "spdif", nullptr) < 0) {
    state.SkipWithError("no spdif muxer in libavformat");
    return;
  }
  AVStream* st = avformat_new_stream(oc, nullptr);
  st->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
  st->codecpar->codec_id = in.codec;
  st->codecpar->sample_rate = in.sampleRate;
  av_channel_layout_default(&st->codecpar->ch_layout, 6);
  const int kIoBytes = 32768;
  uint8_t* ioBuffer = static_cast<uint8_t*>(av_malloc(kIoBytes));
  oc->pb = avio_alloc_context(ioBuffer, kIoBytes, 1, nullptr, nullptr, Discard, nullptr);
  AVPacket* pkt = av_packet_alloc();
  bool ok = oc->pb != nullptr && pkt != nullptr && avformat_write_header(oc, nullptr) >= 0;
  for (auto _ : state) {
    if (!ok) break;
    for (const Bytes& frame : in.frames) {
      pkt->data = const_cast<uint8_t*>(frame.data());
      pkt->size = static_cast<int>(frame.size());
      if (av_write_frame(oc, pkt) < 0) ok = false;
    }
  }
  if (!ok) state.SkipWithError("libavformat's spdif muxer failed");
  if (ok) av_write_trailer(oc);
  av_packet_free(&pkt);
  if (oc->pb != nullptr) av_freep(&oc->pb->buffer);
  avio_context_free(&oc->pb);
  avformat_free_context(oc);
  state.counters["audio_s"] = benchmark::Counter(in.seconds, benchmark::Counter::kIsIterationInvariantRate);
}

// Brellan: the packer alone; BrellanCopy: plus the copy the output pin makes.
void BM_Ac3_Brellan(benchmark::State& state) { PackOurs<CAc3SpdifPacker>(state, Ac3Input(), false); }
void BM_Ac3_BrellanCopy(benchmark::State& state) { PackOurs<CAc3SpdifPacker>(state, Ac3Input(), true); }
void BM_Ac3_Ffmpeg(benchmark::State& state) { PackFfmpeg(state, Ac3Input()); }
void BM_Dts_Brellan(benchmark::State& state) { PackOurs<CDtsSpdifPacker>(state, DtsInput(), false); }
void BM_Dts_BrellanCopy(benchmark::State& state) { PackOurs<CDtsSpdifPacker>(state, DtsInput(), true); }
void BM_Dts_Ffmpeg(benchmark::State& state) { PackFfmpeg(state, DtsInput()); }

}  // namespace

BENCHMARK(BM_Ac3_Brellan)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Ac3_BrellanCopy)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Ac3_Ffmpeg)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Dts_Brellan)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Dts_BrellanCopy)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Dts_Ffmpeg)->Unit(benchmark::kMicrosecond);
