#pragma once
// CFilterStatus: what the control interface reports about the stream and
// the output (GetStatus, and the downstream name of GetSoundDevices), in one
// place. The filter writes the input side, the output pin the output side;
// the table at the top of audio_decoder_filter.h gives their threads. Every
// field is an atomic (the name excepted, which is written only while the
// output connects), so a report taken while streaming may mix old and new
// values but never tears one.

#include <atomic>
#include <cstdint>

#include "filter/audio_decoder_control.h"
#include "filter/media_type_rules.h"

// The four values of a format that the status reports, in record order.
enum FormatField { kFormatTag, kFormatChannels, kFormatRate, kFormatAverage, kFormatFields };

class CFilterStatus {
 public:
  // Input side: the input connection, and a sample that brings a new type.
  void SetStreamKind(uint32_t code) { streamKind.store(code, std::memory_order_relaxed); }
  // Tag, channels, rate and average byte rate of wfx.
  void SetInputFormat(const WAVEFORMATEX& wfx);
  uint32_t InputFormat(FormatField field) const { return inputFormat[field].load(std::memory_order_relaxed); }
  void SetCompressedInput(bool on) { compressedInput.store(on, std::memory_order_relaxed); }

  // Output side: the output connection and the sink.
  void SetOutputFormat(FormatField field, uint32_t value) { outputFormat[field].store(value, std::memory_order_relaxed); }
  uint32_t OutputFormat(FormatField field) const { return outputFormat[field].load(std::memory_order_relaxed); }
  void SetPassthroughActive(bool on) { passthroughActive.store(on, std::memory_order_relaxed); }
  // The AC-3 decoder's "SurroundCompatible", handed over before each of its
  // frames: a plain store.
  void SetSurroundCompatible(bool on) { surroundCompatible.store(on, std::memory_order_relaxed); }
  // The downstream filter's name in the ANSI code page, cut to
  // kDownstreamNameLimit bytes with its terminator.
  void SetDownstreamName(const WCHAR* name);
  const char* DownstreamName() const { return downstreamName; }

  // The status record (cbSize is the caller's), with the decoder current now
  // and the output pin's S/PDIF setting.
  void Report(DecoderStatus* status, DecoderSlot current, bool spdifEnabled) const;

  // The stored name is at most this long, although the record has room for
  // more: the filter has always cut it there.
  static const int kDownstreamNameLimit = 128;

 private:
  uint32_t StreamCode(DecoderSlot current) const;
  uint32_t OutputMode(DecoderSlot current, bool spdifEnabled) const;

  std::atomic<uint32_t> streamKind{0};  // AUDIO_STREAM_* of the input type
  std::atomic<uint32_t> inputFormat[kFormatFields] = {};
  std::atomic<bool> compressedInput{false};
  std::atomic<uint32_t> outputFormat[kFormatFields] = {};
  std::atomic<bool> passthroughActive{false};
  std::atomic<bool> surroundCompatible{false};
  char downstreamName[AUDIO_DECODER_NAME_CHARS] = {};
  static_assert(kDownstreamNameLimit <= AUDIO_DECODER_NAME_CHARS, "the name must fit the record");
};
