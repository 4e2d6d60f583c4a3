#pragma once
// What the two IEC 61937 packer fuzz targets share: the input layout, the
// checking sink's skeleton and the loop that feeds the stream in pieces.
//
// Input: 4 control bytes, then the stream. Control bytes 0-2 give the piece
// sizes (cycled, 1 + 24 * byte); byte 3 bit 0 has the sink interrupt the
// packer in every fifth delivery; the other bits are the target's own.

#include <cstdint>
#include <cstdlib>

#include "decoders/common/pcm_sink.h"

namespace spdif_fuzz {

inline void Check(bool ok) {
  if (!ok) std::abort();
}

// Little-endian 16-bit word i of a delivered period.
inline uint16_t Word(const uint8_t* b, uint32_t i) {
  return static_cast<uint16_t>(b[2 * i] | (b[2 * i + 1] << 8));
}

inline bool ZeroFrom(const uint8_t* b, uint32_t from, uint32_t to) {
  for (uint32_t i = from; i < to; ++i)
    if (b[i] != 0) return false;
  return true;
}

// A sink that accepts only what a packer may call: SetSampleRate (with a
// rate the target allows) before every Deliver of one whole pass-through
// period, whose content the target checks.
template <class Packer>
class CCheckingSink : public IPcmSink {
 public:
  // `discontinuity` is what the sink passes to Interrupt.
  CCheckingSink(uint32_t period, bool discontinuity) : periodFrames(period), interruptDiscontinuity(discontinuity) {}

  void SetSampleRate(uint32_t hz) override {
    Check(RateAllowed(hz));
    rateSet = true;
  }
  void Deliver(const void* data, uint32_t frames, bool passthrough) override {
    Check(frames == periodFrames && passthrough && rateSet);
    rateSet = false;
    CheckPeriod(static_cast<const uint8_t*>(data));
    if (interruptEvery5th && ++deliveries % 5 == 0) {
      packer->Interrupt(interruptDiscontinuity);
      interrupted = true;
    }
  }
  void FlushPending(bool) override {}
  void ResetOutput() override { Check(false); }
  void PostStreamError(int32_t) override { Check(false); }
  void SetSurroundCompatible(bool) override { Check(false); }

  Packer* packer = nullptr;
  bool interruptEvery5th = false;
  bool interrupted = false;

 protected:
  virtual bool RateAllowed(uint32_t hz) const = 0;
  virtual void CheckPeriod(const uint8_t* period) = 0;

 private:
  const uint32_t periodFrames;
  const bool interruptDiscontinuity;
  bool rateSet = false;
  uint32_t deliveries = 0;
};

// Feeds the stream after the control bytes to `packer` in pieces, calling
// beforePiece(k) before piece k. Each Decode must take the whole piece, or
// return 0 after the sink interrupted it.
template <class Packer, class BeforePiece>
void FeedInPieces(Packer* packer, CCheckingSink<Packer>& sink, const uint8_t* data, size_t size,
                  BeforePiece beforePiece) {
  const uint8_t* control = data;
  const uint8_t* stream = data + 4;
  const size_t length = size - 4;
  sink.packer = packer;
  sink.interruptEvery5th = (control[3] & 1) != 0;
  size_t pos = 0;
  for (uint32_t k = 0; pos < length; ++k) {
    beforePiece(k);
    const size_t piece = 1 + static_cast<size_t>(control[k % 3]) * 24;
    const uint32_t n = static_cast<uint32_t>(piece < length - pos ? piece : length - pos);
    sink.interrupted = false;
    const uint32_t taken = packer->Decode(stream + pos, n);
    Check(taken == n || (taken == 0 && sink.interrupted));
    pos += n;
  }
}

}  // namespace spdif_fuzz
