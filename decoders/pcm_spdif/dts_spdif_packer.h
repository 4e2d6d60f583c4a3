#pragma once
// DTS core frames (512 samples) into IEC 61937 bursts (data type 11).
//
// Each core frame (sync 0x7FFE, 16-bit big-endian form; ETSI TS 102 114
// frame header) with NBLKS = 15, that is 512 samples, goes out unchanged in
// one 2048-byte period: Pa Pb, Pc = 0x000B, Pd = the frame size in bits, the
// frame, zero padding, as little-endian 16-bit words. Frames of other block
// counts are dropped, as are frames too large for the period, except a frame
// of exactly 2048 bytes (1536 kbit/s), which fills the period without a
// preamble. No pause bursts. Each period: SetSampleRate(48000), then
// Deliver(period, 512, true).

#include <cstdint>

#include "decoders/pcm_spdif/spdif_packer_base.h"

class CDtsSpdifPacker : public CSpdifPackerBase {
 public:
  explicit CDtsSpdifPacker(IPcmSink* target);

  // Decode and Reset: see CSpdifPackerBase. Reset keeps the output setting.

  // Makes a running Decode return 0 at its next check, yields the processor
  // once so that the decoding thread can see it, then has the sink send what
  // it holds (FlushPending(discontinuity)).
  void Interrupt(bool discontinuity) override;

  // False: each period is delivered as digital silence (still pass-through).
  // True at construction.
  void SetOutputEnabled(bool enabled);
  bool OutputEnabled() const;

 protected:
  bool CheckHeader(const uint8_t* header, SpdifFrame& parsed) const override;
};
