#pragma once
// AC-3 sync frames into IEC 61937 bursts (data type 1), one per 1536-frame period.
//
// Each sync frame (found by its syncword 0x0B77 and sized from the A/52
// frame-size table; the CRC is not checked) goes out unchanged in one
// 6144-byte period: Pa Pb, Pc = 0x0001, Pd = the frame size in bits, the
// frame, zero padding, all as little-endian 16-bit words. The first three
// periods after construction or Reset carry pause bursts instead, so that a
// receiver can lock before the first real burst. Each period: SetSampleRate
// (the frame's 48000, 44100 or 32000), then Deliver(burst, 1536, true).

#include <cstdint>

#include "decoders/pcm_spdif/spdif_packer_base.h"

class CAc3SpdifPacker : public CSpdifPackerBase {
 public:
  explicit CAc3SpdifPacker(IPcmSink* target);

  // Decode and Reset: see CSpdifPackerBase.

  // Makes a running Decode return 0 at its next check, then has the sink send
  // what it holds (FlushPending(discontinuity)).
  void Interrupt(bool discontinuity) override;

 protected:
  bool CheckHeader(const uint8_t* header, SpdifFrame& parsed) const override;
};
