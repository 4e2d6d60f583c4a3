#include "decoders/ac3/ac3_coupling.h"

#include <algorithm>

#include "decoders/ac3/ac3_mantissas.h"


namespace {

constexpr uint32_t kFirstCouplingBin = 37;  // bin of sub-band 0
constexpr uint32_t kSubbandBins = 12;
// The coordinates carry a factor 1/8 that A/52's decoupling multiplies back.
constexpr float kCoordinateGain = 8.0f;

}  // namespace

float Ac3CouplingCoordinate(uint8_t exponent, uint8_t mantissa, uint8_t master) {
  const float base = (exponent == 15) ? static_cast<float>(mantissa & 15) / 16.0f
                                      : static_cast<float>((mantissa & 15) + 16) / 32.0f;
  return base * Ac3Scales().pow2[(exponent & 15) + 3u * (master & 3)];
}

void Ac3Decouple(const Ac3Coupling& cpl, uint32_t nfchans, const float* cplCoefs, float* const* channels,
                 const Ac3Kernels& kernels) {
  if (!cpl.inUse) return;
  const uint32_t end = std::min<uint32_t>(cpl.beginFreq + cpl.subbands, kAc3MaxCplSubbands);
  for (uint32_t ch = 0; ch < nfchans && ch < kAc3MaxChannels; ++ch) {
    if (!cpl.channel[ch]) continue;
    float* out = channels[ch];
    // One scale per band: its sub-bands are contiguous and share the coordinate.
    uint32_t band = 0;
    for (uint32_t sb = cpl.beginFreq; sb < end; ++band) {
      uint32_t last = sb + 1;
      while (last < end && cpl.bandStructure[last - cpl.beginFreq]) ++last;
      const float gain =
          Ac3CouplingCoordinate(cpl.coordExp[ch][band], cpl.coordMant[ch][band], cpl.master[ch]) * kCoordinateGain;
      const uint32_t first = kFirstCouplingBin + kSubbandBins * sb;
      kernels.scale(out + first, cplCoefs + first, gain, kSubbandBins * (last - sb));
      sb = last;
    }
  }
}
