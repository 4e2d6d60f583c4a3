#pragma once
// Dynamic-range control and dialogue normalisation (ATSC A/52 sections
// 7.7.1 and 7.6): one gain per block from the stream's dynrng or compr word,
// the user's cut and boost scales, the compression mode and dialnorm.

#include <cstdint>

#include "decoders/ac3/ac3_kernels.h"
#include "decoders/ac3/ac3_settings.h"
#include "decoders/ac3/ac3_state.h"

// Process-wide gains, built once on first use (thread-safe).
struct Ac3GainTables {
  float dialnorm[32];  // N[d] = 10^((d - 31) / 20) for d = 0..30, N[31] = 1
  float rfOffset;      // +11 dB for RF mode, 1.2589254^5.5
};
const Ac3GainTables& Ac3Gains();

// G(cut, boost) for a block's dynrng d (A/52 7.7.1.2): d scaled by `boost`
// (d >= 0) or `cut` (d < 0) in 1/256, the low 8 bits read as exponent X
// (3 bits) and mantissa Y (5 bits); times N[dialnorm] when dialnormOn.
// Scales above 256 apply more than the word, saturating at the 8-bit word's
// limits (-128, 127), never wrapping.
// A scaled word of 0 gives N[dialnorm] (or 1 when dialnorm is 31 or
// normalisation is off).
float Ac3DynrngGain(int8_t dynrng, uint32_t cut, uint32_t boost, uint8_t dialnorm, bool dialnormOn);

// K(compr) for the heavy compression word (A/52 7.7.2): exponent X (4 bits)
// and mantissa Y (4 bits); times N[dialnorm] when dialnormOn.
float Ac3ComprGain(uint8_t compr, uint8_t dialnorm, bool dialnormOn);

// The block's gain for the settings' compression mode, or exactly 1 when
// nothing applies (dynrng 0 outside mode 3 without an effective dialnorm,
// or an unknown mode).
float Ac3BlockGain(const Ac3Settings& settings, const Ac3Bsi& bsi, int8_t dynrng);

// Whether a gain is worth a multiplication: below 0.999 or above 1.001.
inline bool Ac3GainMatters(float g) { return g < 0.999f || g > 1.001f; }

// coefs[n] *= g for n < count (four at a time with SSE2; same values).
void Ac3ApplyGain(float* coefs, uint32_t count, float g, const Ac3Kernels& kernels = Ac3HostKernels());
