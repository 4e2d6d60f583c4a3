#include "decoders/mpeg/mpeg_synthesis.h"

#include <cstring>

CMpegSynthesis::CMpegSynthesis(WindowKernelKind kind)
    : ring(),
      lastUpper(),
      newest(0),
      kernels(MpegKernelsOf(GetWindowKernel(kind) ? kind : WindowKernelKind::kScalar)),
      window(&GetSynthesisWindow()) {}

void CMpegSynthesis::Reset() {
  std::memset(ring, 0, sizeof(ring));
  std::memset(lastUpper, 0, sizeof(lastUpper));
  newest = 0;
}

void CMpegSynthesis::Synthesize(const Layer2Granule& granule, uint32_t channels, int16_t* out) {
  // The matrixing of a channel stores all three slots' pairs at once (one
  // vector pass). Slots 0 and 1 go straight into the ring: no window of this
  // granule reads their places before they are due. Slot 2's place is the
  // oldest block slot 0's window still reads, so it waits in `third`.
  alignas(16) int16_t third[2][kPairBlockValues];
  for (uint32_t ch = 0; ch < channels; ++ch) {
    int16_t* const blocks[3] = {ring[ch].pairs[(newest - 1) & (kPairBlocks - 1)],
                                ring[ch].pairs[(newest - 2) & (kPairBlocks - 1)], third[ch]};
    kernels.matrix(granule.samples[ch], blocks, lastUpper[ch]);
  }
  alignas(16) int16_t pcm[2][32];
  for (uint32_t slot = 0; slot < 3; ++slot) {
    newest = (newest - 1) & (kPairBlocks - 1);
    for (uint32_t ch = 0; ch < channels; ++ch) {
      if (slot == 2) std::memcpy(ring[ch].pairs[newest], third[ch], sizeof(third[ch]));
      kernels.window(ring[ch], newest, *window, pcm[ch]);
    }
    kernels.interleave(pcm[0], pcm[channels == 1 ? 0 : 1], out + slot * 64);
  }
}
