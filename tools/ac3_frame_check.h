#pragma once
// Counts the AC-3 sync frames of an elementary stream whose CRCs fail, as
// the bytes pass on their way to the decoder filter: the filter conceals
// such frames, and the summary reports how many, and a run whose every frame
// failed has decoded nothing. Frames are found as the AC-3 decoder finds
// them: the syncword 0x0B77, eight header bytes with valid sync information,
// then the frame's length; bytes of a refused header are skipped.

#include <cstddef>
#include <cstdint>

#include "decoders/ac3/ac3_crc.h"

class CAc3FrameCheck {
 public:
  // The next `n` bytes of the stream, in pieces of any size.
  void Feed(const uint8_t* data, size_t n);

  uint64_t Frames() const { return frames; }   // whole frames seen
  uint64_t Failed() const { return failed; }   // of those, the ones whose CRC failed

 private:
  static constexpr uint32_t kHeaderBytes = 8;
  void TakeHeaderByte(uint8_t b);

  uint8_t header[kHeaderBytes] = {};
  uint32_t headerLength = 0;
  uint32_t remaining = 0;  // frame bytes still to come; 0 while searching
  CAc3FrameCrc crc;
  uint64_t frames = 0;
  uint64_t failed = 0;
};
