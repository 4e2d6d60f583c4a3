#pragma once
// The output contract every stream decoder pushes into. The filter's output
// pin implements it; tests use a recording sink.
//
// Unit of delivery: a frame of 4 bytes, two signed 16-bit little-endian
// samples (left, right). IEC 61937 bursts travel in the same units with
// `passthrough` set. A decoder that has more channels asks the sink whether
// it takes them (TakesLayout) and then delivers frames of that layout
// (DeliverLayout); otherwise it mixes down to stereo.

#include <cstdint>

#include "decoders/common/pcm_layout.h"

class IPcmSink {
 public:
  virtual ~IPcmSink() {}

  // The sampling rate of the frames delivered next, in Hz. The sink ignores
  // rates outside 32000..48000 or not divisible by 100.
  virtual void SetSampleRate(uint32_t hz) = 0;

  // `frames` 4-byte frames at `data`. The sink copies them before it returns,
  // so the caller may reuse its buffer; the call may block while the sink waits
  // for output buffers.
  virtual void Deliver(const void* data, uint32_t frames, bool passthrough) = 0;

  // Sends the output sample being filled, if any, marked with `discontinuity`.
  virtual void FlushPending(bool discontinuity) = 0;

  // Forgets the running sample count and time bookkeeping; the format is
  // checked again before the next delivery.
  virtual void ResetOutput() = 0;

  // Posts a stream-error-stopped event with `code` to the graph.
  virtual void PostStreamError(int32_t code) = 0;

  // Start time (100 ns units) of the data decoded next. The base ignores it.
  virtual void SetStartTime(int64_t start) { (void)start; }

  // The AC-3 decoder's current "SurroundCompatible" setting, for status queries.
  virtual void SetSurroundCompatible(bool on) = 0;

  // Whether the PCM decoded next may go out unmixed in the stream's own
  // `layout` (through DeliverLayout); when false the decoder mixes down to
  // stereo and uses Deliver. Asked before each AC-3 sync frame and each LPCM
  // payload of more than two channels; the answer may change from one call
  // to the next. The base answers false: stereo only.
  virtual bool TakesLayout(const PcmLayout& layout) {
    (void)layout;
    return false;
  }

  // `frames` frames of `layout` (layout.channels signed 16-bit little-endian
  // samples each, in the layout's order) at `data`, copied before the call
  // returns, as Deliver. Called only with a layout for which TakesLayout
  // answered true just before; the base drops them.
  virtual void DeliverLayout(const void* data, uint32_t frames, const PcmLayout& layout) {
    (void)data;
    (void)frames;
    (void)layout;
  }
};
