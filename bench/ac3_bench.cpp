// AC-3 decoding speed to 16-bit stereo: our decoder against libavcodec's
// "ac3" decoder and liba52, on the same streams, in one run:
//   - 5.1 (3/2 + LFE), 48 kHz, 448 kbit/s, ten seconds made at start-up by
//     libavcodec's AC-3 encoder (six tones and noise bands, every channel busy);
//   - 2/0, 48 kHz, 192 kbit/s, ten seconds made the same way;
//   - every real-world stream of the shared media's ac3 folder (Dolby- and
//     DVD-encoded among them), each repeated to at least three minutes, when
//     the folder is present.
// Each benchmark decodes the whole stream per iteration, single threaded, and
// reports audio_x: seconds of audio decoded per second. The "Channels" pair
// decodes every channel of the stream unmixed instead (ours with a sink that
// takes the stream's layout, libavcodec without its downmix), to 16-bit
// interleaved frames of all channels.
//
// What each one does per iteration:
//   - ours: the raw byte stream in 2048-byte pieces (it finds the frames and
//     checks both CRCs itself), with its default settings (RF compression,
//     matrix-surround compatible downmix, LFE not mixed), SSE transform where
//     the processor has it, interleaved 16-bit stereo out;
//   - libavcodec: handed the frames one by one (cut beforehand), with its
//     "downmix" option set to stereo so that it mixes down itself, and its
//     float planar output converted here to interleaved 16-bit stereo with
//     rounding and saturation (SSE2, like ours); it uses its own vector code
//     (AVX here);
//   - liba52: the frames one by one, A52_STEREO, six a52_block calls per
//     frame, level 1 and bias 384 so that each output float's bit pattern
//     holds the 16-bit sample (its intended conversion), then interleaved
//     with saturation.
// CRC checking differs: libavcodec skips it by default, liba52 never checks.
//
// liba52 is compared only when the bench target links it (BRELLAN_BENCH_A52);
// BRELLAN_BENCH_MEDIA_DIR names the shared media folder. With the environment
// variable BRELLAN_BENCH_STREAM_DIR set, each stream is also written there
// (as <name>.ac3) when it is first made, for timing the command-line decoder
// on the same input.
// The decode loops are kept out of line so that callgrind can count them
// alone (--toggle-collect).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
#if defined(BRELLAN_BENCH_A52)
#include <a52dec/a52.h>
#endif
}

#include "bench/bench_support.h"
#include "bench/libav_encode.h"
#include "bench/planar_to_stereo.h"
#include "decoders/ac3/ac3_decoder.h"
#include "decoders/ac3/inverse_transform.h"
#include "decoders/common/ac3_sync.h"

namespace {

constexpr int kRate = 48000;
constexpr int kSeconds = 10;

struct Stream {
  std::vector<uint8_t> bytes;
  std::vector<std::pair<uint32_t, uint32_t>> packets;  // offset, size of each sync frame
  uint64_t frames = 0;                                 // PCM frames it holds
  int rate = kRate;
};

// Cuts a byte stream into sync frames with the frame-size table.
void CutFrames(Stream& s) {
  s.packets.clear();
  size_t at = 0;
  while (at + kAc3SyncInfoBytes <= s.bytes.size()) {
    const Ac3SyncInfo info = ParseAc3SyncInfo(s.bytes.data() + at);
    if (!info.valid || at + info.frameBytes > s.bytes.size()) {
      ++at;
      continue;
    }
    s.packets.emplace_back(static_cast<uint32_t>(at), info.frameBytes);
    s.rate = static_cast<int>(info.sampleRate);
    at += info.frameBytes;
  }
  s.frames = static_cast<uint64_t>(s.packets.size()) * kAc3SamplesPerFrame;
}

// A deterministic test signal of `channels` channels: per channel a tone
// whose pitch and level drift, over noise of a level that differs per
// channel; the LFE (channel 3 of six) only a low tone.
std::vector<float> MakeSignal(int channels, int samples, int ch) {
  std::vector<float> v(static_cast<size_t>(samples));
  const double pi = 3.14159265358979323846;
  uint32_t noise = 12345u + 977u * static_cast<uint32_t>(ch);
  double phase = 0.0;
  const bool lfe = channels == 6 && ch == 3;
  for (int n = 0; n < samples; ++n) {
    const double t = static_cast<double>(n) / kRate;
    const double f = lfe ? 60.0 : (220.0 * (ch + 1)) * (1.0 + 0.2 * std::sin(2 * pi * 0.3 * t + ch));
    phase += 2 * pi * f / kRate;
    noise = noise * 1664525u + 1013904223u;
    const double hiss = lfe ? 0.0 : (0.02 + 0.01 * ch) * (static_cast<int32_t>(noise >> 8) / 8388608.0 - 1.0);
    v[static_cast<size_t>(n)] =
        static_cast<float>(0.3 * (0.6 + 0.4 * std::sin(2 * pi * 0.5 * t + ch)) * std::sin(phase) + hiss);
  }
  return v;
}

Stream EncodeStream(int channels, int64_t bitRate) {
  Stream s;
  const AVCodec* codec = avcodec_find_encoder_by_name("ac3");
  AVCodecContext* ctx = codec ? avcodec_alloc_context3(codec) : nullptr;
  if (!ctx) return s;
  ctx->sample_fmt = AV_SAMPLE_FMT_FLTP;
  ctx->sample_rate = kRate;
  ctx->bit_rate = bitRate;
  if (channels == 6) {
    const AVChannelLayout layout = AV_CHANNEL_LAYOUT_5POINT1;
    av_channel_layout_copy(&ctx->ch_layout, &layout);
  } else {
    av_channel_layout_default(&ctx->ch_layout, channels);
  }
  const int total = kRate * kSeconds;
  std::vector<std::vector<float>> pcm;
  for (int ch = 0; ch < channels; ++ch) pcm.push_back(MakeSignal(channels, total, ch));
  s.bytes = EncodeWithLibavcodec(codec, ctx, total, [&](AVFrame* frame, int at) {
              for (int ch = 0; ch < channels; ++ch) {
                std::memcpy(frame->data[ch], pcm[static_cast<size_t>(ch)].data() + at,
                            static_cast<size_t>(frame->nb_samples) * 4);
              }
            }).bytes;
  CutFrames(s);
  return s;
}

Stream ReadStream(const std::string& path) {
  Stream s;
  std::ifstream in(path, std::ios::binary);
  if (!in) return s;
  s.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  CutFrames(s);
  return s;
}

// Repeats a real stream's bytes until it holds at least this much audio, so
// that its timing is not dominated by a few hundred frames.
constexpr uint64_t kMinRealSeconds = 180;

struct BenchStream {
  const char* name;
  int channels;      // encoded here with this many channels, or 0: read `file`
  int64_t bitRate;
  const char* file;  // under the shared media folder
};

const BenchStream kStreams[] = {
    {"gen_5p1_448", 6, 448000, nullptr},
    {"gen_2p0_192", 2, 192000, nullptr},
    {"dee_5p1_448", 0, 0, "ac3/ac3forge_dee_5.1_448.ac3"},
    {"dvd_2p0", 0, 0, "ac3/fate_dvd_still_frame.ac3"},
    {"monsters_2p0_192", 0, 0, "ac3/fate_monsters_inc_2.0_192_small.ac3"},
    {"diatonis", 0, 0, "ac3/fate_diatonis_invisible_order_anfos_ac3-small.ac3"},
    {"androidx", 0, 0, "ac3/androidx_sample.ac3"},
    {"bbb_5p1", 0, 0, "ac3/mister_dvd_bbb_short_5p1.ac3"},
    {"silence_44k", 0, 0, "ac3/mutagen_silence-44-s.ac3"},
};
constexpr size_t kStreamCount = sizeof kStreams / sizeof kStreams[0];

Stream MakeStream(const BenchStream& source) {
  if (source.channels) return EncodeStream(source.channels, source.bitRate);
  Stream s = ReadStream(std::string(BRELLAN_BENCH_MEDIA_DIR) + "/" + source.file);
  if (s.packets.empty()) return s;
  const std::vector<uint8_t> once = s.bytes;
  while (s.bytes.size() / once.size() * s.frames < kMinRealSeconds * static_cast<uint64_t>(s.rate))
    s.bytes.insert(s.bytes.end(), once.begin(), once.end());
  CutFrames(s);
  return s;
}

const Stream& TestStream(size_t id) {
  static Stream streams[kStreamCount];
  static bool made[kStreamCount] = {};
  if (!made[id]) {
    streams[id] = MakeStream(kStreams[id]);
    made[id] = true;
    SaveBenchStream(kStreams[id].name, ".ac3", streams[id].bytes);
  }
  return streams[id];
}

const char* Missing(size_t id) {
  return kStreams[id].channels ? "libavcodec AC-3 encoder unavailable" : "stream not in the shared media";
}

void Report(benchmark::State& state, const Stream& s, uint64_t decodedPerIteration) {
  ReportAudio(state, s.frames, s.rate, s.bytes.size(), decodedPerIteration);
}

// --- ours ---

__attribute__((noinline)) uint64_t DecodeBrellan(CAc3Decoder& decoder, CountingSink& sink, const Stream& s) {
  sink.frames = 0;
  decoder.Reset();
  FeedInPieces(decoder, s.bytes, 2048);
  return sink.frames;
}

void BM_Ac3Brellan(benchmark::State& state, size_t id, bool channels) {
  const Stream& s = TestStream(id);
  if (s.packets.empty()) {
    state.SkipWithError(Missing(id));
    return;
  }
  CountingSink sink;
  sink.takesLayouts = channels;
  CInverseTransform* transform = CreateBestInverseTransform();
  CAc3Decoder* decoder = transform ? new CAc3Decoder(&sink, transform, nullptr) : nullptr;
  if (!decoder) {
    state.SkipWithError("out of memory");
  } else {
    uint64_t frames = 0;
    for (auto _ : state) frames = DecodeBrellan(*decoder, sink, s);
    Report(state, s, frames);
  }
  delete decoder;
  delete transform;
}

// --- libavcodec ---

__attribute__((noinline)) uint64_t DecodeLibavcodec(AVCodecContext* ctx, AVPacket* packet, AVFrame* frame,
                                                    const Stream& s, std::vector<int16_t>& out, bool channels) {
  return DecodeWithLibavcodec(ctx, packet, frame, s.bytes, s.packets, [&](AVFrame* f) {
    const int count = f->ch_layout.nb_channels;
    const int n = std::min<int>(f->nb_samples, static_cast<int>(out.size() / 6));
    const float* left = reinterpret_cast<const float*>(f->extended_data[0]);
    const float* right = count > 1 ? reinterpret_cast<const float*>(f->extended_data[1]) : left;
    if (channels) {
      PlanarToInterleaved(reinterpret_cast<const float* const*>(f->extended_data), std::min(count, 6), n, out.data());
    } else {
      PlanarToStereo(left, right, n, out.data());
    }
    benchmark::DoNotOptimize(out.data());
  });
}

void BM_Ac3Libavcodec(benchmark::State& state, size_t id, bool channels) {
  const Stream& s = TestStream(id);
  if (s.packets.empty()) {
    state.SkipWithError(Missing(id));
    return;
  }
  const AVCodec* codec = avcodec_find_decoder_by_name("ac3");
  AVCodecContext* ctx = codec ? avcodec_alloc_context3(codec) : nullptr;
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  AVDictionary* options = nullptr;
  if (!channels) av_dict_set(&options, "downmix", "stereo", 0);
  if (!ctx || !packet || !frame || avcodec_open2(ctx, codec, &options) < 0) {
    state.SkipWithError("libavcodec AC-3 decoder unavailable");
  } else {
    std::vector<int16_t> out(6 * kAc3SamplesPerFrame);
    uint64_t frames = 0;
    for (auto _ : state) frames = DecodeLibavcodec(ctx, packet, frame, s, out, channels);
    Report(state, s, frames);
  }
  av_dict_free(&options);
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&ctx);
}

// --- liba52 ---

#if defined(BRELLAN_BENCH_A52)

// With level 1 and bias 384 every output value lies near 384, where a float's
// low mantissa bits count units of 1/32768: the bit pattern minus that of
// 384.0 is the 16-bit sample, limited here to its range.
inline int16_t BiasedToSample(sample_t v) {
  int32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  constexpr int32_t kZero = 0x43C00000;  // 384.0f
  bits = std::min(std::max(bits, kZero - 32768), kZero + 32767);
  return static_cast<int16_t>(bits - kZero);
}

__attribute__((noinline)) uint64_t DecodeA52(a52_state_t* a52, std::vector<uint8_t>& bytes, const Stream& s,
                                             std::vector<int16_t>& out) {
  uint64_t frames = 0;
  sample_t* samples = a52_samples(a52);
  for (const auto& p : s.packets) {
    int flags = A52_STEREO;
    sample_t level = 1;
    if (a52_frame(a52, bytes.data() + p.first, &flags, &level, 384) != 0) continue;
    for (int block = 0; block < 6; ++block) {
      if (a52_block(a52) != 0) break;
      int16_t* o = out.data() + 512 * block;
      for (int i = 0; i < 256; ++i) {
        o[2 * i] = BiasedToSample(samples[i]);
        o[2 * i + 1] = BiasedToSample(samples[256 + i]);
      }
    }
    benchmark::DoNotOptimize(out.data());
    frames += kAc3SamplesPerFrame;
  }
  return frames;
}

void BM_Ac3Liba52(benchmark::State& state, size_t id) {
  const Stream& s = TestStream(id);
  if (s.packets.empty()) {
    state.SkipWithError(Missing(id));
    return;
  }
  a52_state_t* a52 = a52_init(0);
  if (!a52) {
    state.SkipWithError("liba52 unavailable");
    return;
  }
  std::vector<uint8_t> bytes = s.bytes;  // a52_frame takes a writable buffer
  std::vector<int16_t> out(2 * kAc3SamplesPerFrame);
  uint64_t frames = 0;
  for (auto _ : state) frames = DecodeA52(a52, bytes, s, out);
  Report(state, s, frames);
  a52_free(a52);
}

#endif  // BRELLAN_BENCH_A52

// Ours, libavcodec and liba52 on each stream in turn.
bool RegisterAll() {
  for (size_t id = 0; id < kStreamCount; ++id) {
    const std::string name = kStreams[id].name;
    benchmark::RegisterBenchmark(("BM_Ac3Brellan/" + name).c_str(), BM_Ac3Brellan, id, false)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("BM_Ac3Libavcodec/" + name).c_str(), BM_Ac3Libavcodec, id, false)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("BM_Ac3BrellanChannels/" + name).c_str(), BM_Ac3Brellan, id, true)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("BM_Ac3LibavcodecChannels/" + name).c_str(), BM_Ac3Libavcodec, id, true)
        ->Unit(benchmark::kMillisecond);
#if defined(BRELLAN_BENCH_A52)
    benchmark::RegisterBenchmark(("BM_Ac3Liba52/" + name).c_str(), BM_Ac3Liba52, id)->Unit(benchmark::kMillisecond);
#endif
  }
  return true;
}
const bool kRegistered = RegisterAll();

}  // namespace

size_t Ac3BenchStreamCount() { return kStreamCount; }
const char* Ac3BenchStreamName(size_t id) { return kStreams[id].name; }
const std::vector<uint8_t>& Ac3BenchStreamBytes(size_t id) { return TestStream(id).bytes; }
