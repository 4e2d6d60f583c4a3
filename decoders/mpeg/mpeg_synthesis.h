#pragma once
// Polyphase synthesis filterbank (ISO/IEC 11172-3 section 2.4.3.3.5) for
// two channels: per sample slot, matrixing into the V history, then
// windowing to 32 PCM samples per channel, interleaved as stereo frames.
//
// Fixed-size state: the V history of each channel (as the pairs that the
// windowing consumes, synthesis_window.h) and the upper half of the last
// V vector, which pairs with the next one. Nothing is allocated after
// construction.

#include <cstdint>

#include "decoders/mpeg/layer2_frame.h"
#include "decoders/mpeg/mpeg_kernels.h"
#include "decoders/mpeg/synthesis_window.h"

class CMpegSynthesis {
 public:
  static constexpr uint32_t kFramesPerGranule = 96;  // 3 slots * 32 samples

  // Zeroed history, with the kernels of set `kind` (mpeg_kernels.h); the
  // plain set when this processor does not run `kind`.
  explicit CMpegSynthesis(WindowKernelKind kind);

  // Zeroes the V history.
  void Reset();

  // Turns one granule into 96 stereo frames at `out` (192 values, left then
  // right). With `channels` 1, channel 0 goes to both sides and channel 1's
  // history is left alone.
  void Synthesize(const Layer2Granule& granule, uint32_t channels, int16_t* out);

  WindowKernelKind Kind() const { return kernels.set; }

 private:
  VPairRing ring[2];
  alignas(16) int16_t lastUpper[2][32];  // V_0[32..63] of each channel
  uint32_t newest;                        // ring block of the newest slot
  MpegKernels kernels;
  const SynthesisWindow* window;
};
