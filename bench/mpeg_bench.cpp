// MPEG-1 Layer II decoding speed: our decoder against libmpg123 and
// libavcodec's two MP2 decoders ("mp2", fixed point, and "mp2float") on the
// same stream, in one run: stereo, 48 kHz, 224 kbit/s, ten seconds of a
// synthetic mix (tones with moving pitch and level over a noise floor, so
// that every subband carries bits), made at start-up by libavcodec's MP2
// encoder. Each benchmark decodes the whole stream per iteration, single
// threaded, and reports audio_x: seconds of audio decoded per second.
//
// The work differs a little: ours and libmpg123 deliver interleaved 16-bit
// stereo from the raw byte stream (they find the frames themselves);
// libavcodec is handed the encoder's packets one by one and delivers
// planar samples.
//
// Built only when the bench target links brellan_mpeg, libmpg123 and
// libavcodec and defines BRELLAN_BENCH_MPEG. The decode loops are kept out of
// line so that callgrind can count them alone (--toggle-collect).

#if defined(BRELLAN_BENCH_MPEG)

#include <benchmark/benchmark.h>
#include <mpg123.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
}

#include "bench/bench_support.h"
#include "bench/libav_encode.h"
#include "decoders/mpeg/mpeg_audio_decoder.h"

namespace {

constexpr int kRate = 48000;
constexpr int kBitRate = 224000;
constexpr int kSeconds = 10;
constexpr int kFrameSamples = 1152;

struct Stream {
  std::vector<uint8_t> bytes;
  std::vector<std::pair<uint32_t, uint32_t>> packets;  // offset, size
  uint64_t frames = 0;                                 // PCM frames it holds
};

// A deterministic stereo test signal: three partials per channel whose pitch
// and level drift, over white noise 40 dB down.
std::vector<int16_t> MakeSignal(int samples) {
  std::vector<int16_t> pcm(static_cast<size_t>(samples) * 2);
  uint32_t noise = 12345;
  const double pi = 3.14159265358979323846;
  double phase[2][3] = {};
  for (int n = 0; n < samples; ++n) {
    const double t = static_cast<double>(n) / kRate;
    for (int ch = 0; ch < 2; ++ch) {
      double v = 0.0;
      for (int p = 0; p < 3; ++p) {
        const double f = (220.0 + 110.0 * ch) * (p * 2 + 1) * (1.0 + 0.3 * std::sin(2 * pi * 0.2 * t + p));
        phase[ch][p] += 2 * pi * f / kRate;
        v += 0.2 / (p + 1) * (0.6 + 0.4 * std::sin(2 * pi * 0.5 * t + ch)) * std::sin(phase[ch][p]);
      }
      noise = noise * 1664525u + 1013904223u;
      v += 0.01 * (static_cast<int32_t>(noise >> 8) / 8388608.0 - 1.0);
      pcm[static_cast<size_t>(n) * 2 + ch] = static_cast<int16_t>(std::lrint(v * 32767.0));
    }
  }
  return pcm;
}

Stream EncodeStream() {
  Stream s;
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MP2);
  AVCodecContext* ctx = codec ? avcodec_alloc_context3(codec) : nullptr;
  if (!ctx) return s;
  ctx->sample_fmt = AV_SAMPLE_FMT_S16;
  ctx->sample_rate = kRate;
  ctx->bit_rate = kBitRate;
  av_channel_layout_default(&ctx->ch_layout, 2);
  const std::vector<int16_t> pcm = MakeSignal(kRate * kSeconds);
  EncodedStream encoded = EncodeWithLibavcodec(codec, ctx, kRate * kSeconds, [&](AVFrame* frame, int at) {
    std::memcpy(frame->data[0], pcm.data() + static_cast<size_t>(at) * 2, static_cast<size_t>(frame->nb_samples) * 4);
  });
  s.bytes = std::move(encoded.bytes);
  s.packets = std::move(encoded.packets);
  s.frames = static_cast<uint64_t>(s.packets.size()) * kFrameSamples;
  return s;
}

const Stream& TestStream() {
  static const Stream stream = [] {
    Stream s = EncodeStream();
    SaveBenchStream("gen_2p0_224", ".mp2", s.bytes);
    return s;
  }();
  return stream;
}

void Report(benchmark::State& state, const Stream& s, uint64_t decodedPerIteration) {
  ReportAudio(state, s.frames, kRate, s.bytes.size(), decodedPerIteration);
}

// Our decoder, fed the stream in 2048-byte pieces as a demultiplexer would.
__attribute__((noinline)) uint64_t DecodeBrellan(CMpegAudioDecoder& decoder, CountingSink& sink, const Stream& s) {
  sink.frames = 0;
  decoder.Reset();
  FeedInPieces(decoder, s.bytes, 2048);
  decoder.Interrupt(true);
  return sink.frames;
}

void BM_Mp2Brellan(benchmark::State& state, WindowKernelKind kind) {
  const Stream& s = TestStream();
  CountingSink sink;
  CMpegAudioDecoder* decoder = new CMpegAudioDecoder(&sink, kind);
  if (s.bytes.empty() || !decoder || decoder->Kernel() != kind) {
    state.SkipWithError(s.bytes.empty() ? "encoder unavailable" : "kernel unavailable");
    delete decoder;
    return;
  }
  uint64_t frames = 0;
  for (auto _ : state) frames = DecodeBrellan(*decoder, sink, s);
  Report(state, s, frames);
  delete decoder;
}

__attribute__((noinline)) uint64_t DecodeMpg123(mpg123_handle* mh, const Stream& s, std::vector<unsigned char>& out) {
  mpg123_open_feed(mh);
  uint64_t frames = 0;
  size_t done = 0;
  int rc = mpg123_decode(mh, s.bytes.data(), s.bytes.size(), out.data(), out.size(), &done);
  frames += done / 4;
  while (rc != MPG123_ERR && rc != MPG123_NEED_MORE) {
    rc = mpg123_decode(mh, nullptr, 0, out.data(), out.size(), &done);
    frames += done / 4;
  }
  mpg123_close(mh);
  return frames;
}

void BM_Mp2Mpg123(benchmark::State& state) {
  const Stream& s = TestStream();
  mpg123_init();
  int err = 0;
  mpg123_handle* mh = mpg123_new(nullptr, &err);  // the library's own choice: AVX here
  if (s.bytes.empty() || !mh) {
    state.SkipWithError("libmpg123 unavailable");
    return;
  }
  mpg123_param(mh, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0.0);
  mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
  mpg123_format_none(mh);
  mpg123_format(mh, kRate, MPG123_STEREO, MPG123_ENC_SIGNED_16);
  std::vector<unsigned char> out(1 << 16);
  uint64_t frames = 0;
  for (auto _ : state) frames = DecodeMpg123(mh, s, out);
  Report(state, s, frames);
  state.SetLabel(mpg123_current_decoder(mh));
  mpg123_delete(mh);
}

__attribute__((noinline)) uint64_t DecodeLibavcodec(AVCodecContext* ctx, AVPacket* packet, AVFrame* frame, const Stream& s) {
  return DecodeWithLibavcodec(ctx, packet, frame, s.bytes, s.packets, [](AVFrame*) {});
}

void BM_Mp2Libavcodec(benchmark::State& state, const char* name) {
  const Stream& s = TestStream();
  const AVCodec* codec = avcodec_find_decoder_by_name(name);
  AVCodecContext* ctx = codec ? avcodec_alloc_context3(codec) : nullptr;
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  if (s.bytes.empty() || !ctx || !packet || !frame || avcodec_open2(ctx, codec, nullptr) < 0) {
    state.SkipWithError("libavcodec decoder unavailable");
  } else {
    uint64_t frames = 0;
    for (auto _ : state) frames = DecodeLibavcodec(ctx, packet, frame, s);
    Report(state, s, frames);
  }
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&ctx);
}

BENCHMARK_CAPTURE(BM_Mp2Brellan, sse2, WindowKernelKind::kSse2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Mp2Brellan, mmx, WindowKernelKind::kMmx)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Mp2Brellan, scalar, WindowKernelKind::kScalar)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mp2Mpg123)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Mp2Libavcodec, mp2, "mp2")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Mp2Libavcodec, mp2float, "mp2float")->Unit(benchmark::kMillisecond);

}  // namespace

const std::vector<uint8_t>& Mp2BenchStreamBytes() { return TestStream().bytes; }

#endif  // BRELLAN_BENCH_MPEG
