#pragma once
// Making a benchmark stream with one of libavcodec's encoders, and decoding
// one with its decoders.

#include <cstdint>
#include <utility>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
}

// The encoded bytes, and the offset and size of each packet in them.
struct EncodedStream {
  std::vector<uint8_t> bytes;
  std::vector<std::pair<uint32_t, uint32_t>> packets;
};

// Opens `ctx` (allocated for `codec`, with its format, rate, bit rate and
// channel layout set), feeds it frames of the encoder's frame size in the
// context's sample format until `total` samples per channel are used, with
// fill(frame, first) writing the samples from `first` on, and flushes it.
// Frees the context. Empty when the encoder cannot be opened.
template <class Fill>
EncodedStream EncodeWithLibavcodec(const AVCodec* codec, AVCodecContext* ctx, int total, Fill fill) {
  EncodedStream s;
  AVFrame* frame = av_frame_alloc();
  AVPacket* packet = av_packet_alloc();
  if (avcodec_open2(ctx, codec, nullptr) < 0 || !frame || !packet) {
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&ctx);
    return s;
  }
  auto drain = [&]() {
    while (avcodec_receive_packet(ctx, packet) == 0) {
      s.packets.emplace_back(static_cast<uint32_t>(s.bytes.size()), static_cast<uint32_t>(packet->size));
      s.bytes.insert(s.bytes.end(), packet->data, packet->data + packet->size);
      av_packet_unref(packet);
    }
  };
  const int step = ctx->frame_size;
  for (int at = 0; at + step <= total; at += step) {
    frame->nb_samples = step;
    frame->format = ctx->sample_fmt;
    av_channel_layout_copy(&frame->ch_layout, &ctx->ch_layout);
    frame->sample_rate = ctx->sample_rate;
    if (av_frame_get_buffer(frame, 0) < 0) break;
    fill(frame, at);
    frame->pts = at;
    avcodec_send_frame(ctx, frame);
    av_frame_unref(frame);
    drain();
  }
  avcodec_send_frame(ctx, nullptr);
  drain();
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&ctx);
  return s;
}

// Sends each packet (offset and size in `bytes`) to the opened decoder
// `ctx`, hands every frame it returns to on(frame) before unreferencing it,
// and flushes the decoder for the next run. Returns the samples per channel
// decoded; a packet the decoder refuses is passed over.
template <class OnFrame>
uint64_t DecodeWithLibavcodec(AVCodecContext* ctx, AVPacket* packet, AVFrame* frame, const std::vector<uint8_t>& bytes,
                              const std::vector<std::pair<uint32_t, uint32_t>>& packets, OnFrame on) {
  uint64_t frames = 0;
  for (const auto& p : packets) {
    packet->data = const_cast<uint8_t*>(bytes.data()) + p.first;
    packet->size = static_cast<int>(p.second);
    if (avcodec_send_packet(ctx, packet) < 0) continue;
    while (avcodec_receive_frame(ctx, frame) == 0) {
      on(frame);
      frames += static_cast<uint64_t>(frame->nb_samples);
      av_frame_unref(frame);
    }
  }
  avcodec_flush_buffers(ctx);
  return frames;
}
