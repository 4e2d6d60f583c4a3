// The reference decoders as whole programs, for timing against
// brellan-decode process for process: a file held in memory, decoded to
// interleaved 16-bit stereo, written to OUTPUT.
//
//   brellan-reference-decode ac3|mp2float|mpg123 INPUT OUTPUT
//
// ac3 and mp2float are libavcodec's decoders, the frames cut with its own
// parser; ac3 mixes down to stereo itself ("downmix" option) and the float
// planar output is rounded and saturated here with SSE2, four frames a step,
// as our decoder's output stage does. mpg123 is libmpg123 with its own
// choice of decoder (its fastest on the processor) and 16-bit output, fed
// the whole file at once. Exit status 0 when the whole file was decoded.

#include <mpg123.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/planar_to_stereo.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
}

namespace {

bool ReadFile(const char* path, std::vector<uint8_t>& bytes) {
  std::FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  // One allocation of the file's size where it has one (a regular file),
  // then growing reads for the rest (a pipe).
  if (std::fseek(f, 0, SEEK_END) == 0) {
    const long size = std::ftell(f);
    if (size > 0) bytes.reserve(static_cast<size_t>(size));
    std::rewind(f);
  }
  size_t have = 0;
  for (;;) {
    bytes.resize(std::max(bytes.capacity(), have + (1 << 16)));
    const size_t n = std::fread(bytes.data() + have, 1, bytes.size() - have, f);
    have += n;
    if (n == 0) break;
  }
  bytes.resize(have);
  const bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

bool DecodeLibavcodec(const char* name, const std::vector<uint8_t>& in, std::FILE* out) {
  const AVCodec* codec = avcodec_find_decoder_by_name(name);
  AVCodecContext* ctx = codec ? avcodec_alloc_context3(codec) : nullptr;
  AVCodecParserContext* parser = codec ? av_parser_init(codec->id) : nullptr;
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  AVDictionary* options = nullptr;
  if (std::strcmp(name, "ac3") == 0) av_dict_set(&options, "downmix", "stereo", 0);
  bool ok = ctx && parser && packet && frame && avcodec_open2(ctx, codec, &options) >= 0;
  std::vector<int16_t> pcm;
  auto drain = [&]() {
    while (avcodec_receive_frame(ctx, frame) == 0) {
      const int n = frame->nb_samples;
      const float* left = reinterpret_cast<const float*>(frame->extended_data[0]);
      const float* right =
          frame->ch_layout.nb_channels > 1 ? reinterpret_cast<const float*>(frame->extended_data[1]) : left;
      pcm.resize(static_cast<size_t>(n) * 2);
      PlanarToStereo(left, right, n, pcm.data());
      ok = ok && std::fwrite(pcm.data(), 4, static_cast<size_t>(n), out) == static_cast<size_t>(n);
      av_frame_unref(frame);
    }
  };
  // The parser is handed the rest of the file each time; it takes a frame
  // at a time.
  for (size_t at = 0; ok && at <= in.size();) {
    const int left = static_cast<int>(in.size() - at);
    const int used = av_parser_parse2(parser, ctx, &packet->data, &packet->size, in.data() + at, left,
                                      AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
    if (used < 0) break;
    at += static_cast<size_t>(used);
    if (packet->size > 0 && avcodec_send_packet(ctx, packet) == 0) drain();
    if (left == 0) break;  // the parser has been flushed
  }
  if (ok && avcodec_send_packet(ctx, nullptr) == 0) drain();
  av_dict_free(&options);
  av_frame_free(&frame);
  av_packet_free(&packet);
  if (parser) av_parser_close(parser);
  avcodec_free_context(&ctx);
  return ok;
}

bool DecodeMpg123(const std::vector<uint8_t>& in, std::FILE* out) {
  mpg123_init();
  int err = 0;
  mpg123_handle* mh = mpg123_new(nullptr, &err);
  if (!mh) return false;
  mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_FORCE_STEREO, 0.0);
  mpg123_format_none(mh);
  for (const long rate : {32000L, 44100L, 48000L}) mpg123_format(mh, rate, MPG123_STEREO, MPG123_ENC_SIGNED_16);
  std::vector<unsigned char> pcm(1 << 16);
  bool ok = mpg123_open_feed(mh) == MPG123_OK;
  size_t done = 0;
  int rc = ok ? mpg123_decode(mh, in.data(), in.size(), pcm.data(), pcm.size(), &done) : MPG123_ERR;
  for (;;) {
    ok = ok && std::fwrite(pcm.data(), 1, done, out) == done;
    if (!ok || rc == MPG123_ERR || rc == MPG123_NEED_MORE) break;
    rc = mpg123_decode(mh, nullptr, 0, pcm.data(), pcm.size(), &done);
  }
  ok = ok && rc != MPG123_ERR;
  mpg123_delete(mh);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s ac3|mp2float|mpg123 INPUT OUTPUT\n", argv[0]);
    return 2;
  }
  std::vector<uint8_t> in;
  if (!ReadFile(argv[2], in)) {
    std::fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[2]);
    return 1;
  }
  std::FILE* out = std::fopen(argv[3], "wb");
  if (!out) {
    std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[3]);
    return 1;
  }
  const bool ok = std::strcmp(argv[1], "mpg123") == 0 ? DecodeMpg123(in, out) : DecodeLibavcodec(argv[1], in, out);
  const bool closed = std::fclose(out) == 0;
  if (!ok || !closed) std::fprintf(stderr, "%s: decoding %s with %s failed\n", argv[0], argv[2], argv[1]);
  return ok && closed ? 0 : 1;
}
