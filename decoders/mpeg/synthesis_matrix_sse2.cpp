// The SSE2 matrixing (contract in synthesis_matrix.h): the three slots of a
// channel side by side in the lanes of one vector, through the same DCT as
// the plain version. The 32-bit build compiles this file alone with SSE2
// enabled; the kernel table calls it only where the processor reports SSE2.

#include <emmintrin.h>

#include "decoders/mpeg/synthesis_dct.h"
#include "decoders/mpeg/synthesis_matrix.h"

namespace {

struct F4 {
  __m128 m;
  F4() = default;  // uninitialised, as a float would be
  explicit F4(__m128 v) : m(v) {}
  static F4 Zero() { return F4(_mm_setzero_ps()); }
  F4 operator+(F4 o) const { return F4(_mm_add_ps(m, o.m)); }
  F4 operator-(F4 o) const { return F4(_mm_sub_ps(m, o.m)); }
  F4 operator*(F4 o) const { return F4(_mm_mul_ps(m, o.m)); }
};

// The DCT coefficients, each in all four lanes.
struct DctCoefficients4 {
  F4 c[31];
  DctCoefficients4() {
    for (uint32_t i = 0; i < 31; ++i) c[i] = F4(_mm_set1_ps(Coefficients().c[i]));
  }
};

const DctCoefficients4& Coefficients4() {
  static const DctCoefficients4 table;
  return table;
}

// Rounds (ties to even, the default rounding mode) and saturates V[k..k+7]
// (each value a row of slots 0..3) into eight values per slot.
inline __attribute__((always_inline)) void Narrow(const F4* x, uint32_t k, __m128i out[3]) {
  const F4 z = F4::Zero();
  __m128 a0 = VFromX(x, k, z).m, a1 = VFromX(x, k + 1, z).m, a2 = VFromX(x, k + 2, z).m, a3 = VFromX(x, k + 3, z).m;
  __m128 b0 = VFromX(x, k + 4, z).m, b1 = VFromX(x, k + 5, z).m, b2 = VFromX(x, k + 6, z).m,
         b3 = VFromX(x, k + 7, z).m;
  _MM_TRANSPOSE4_PS(a0, a1, a2, a3);
  _MM_TRANSPOSE4_PS(b0, b1, b2, b3);
  out[0] = _mm_packs_epi32(_mm_cvtps_epi32(a0), _mm_cvtps_epi32(b0));
  out[1] = _mm_packs_epi32(_mm_cvtps_epi32(a1), _mm_cvtps_epi32(b1));
  out[2] = _mm_packs_epi32(_mm_cvtps_epi32(a2), _mm_cvtps_epi32(b2));
}

// Pairs of V[k..k+7] with the previous slot's V[32+k..32+k+7], into
// block[2k..2k+15].
inline void StorePairs(__m128i lower, __m128i upper, int16_t* block) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(block), _mm_unpacklo_epi16(lower, upper));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(block + 8), _mm_unpackhi_epi16(lower, upper));
}

}  // namespace

void SynthesisMatrixSse2(const float (*s)[4], int16_t* const block[3], int16_t* upper) {
  F4 in[32], x[32];
#pragma GCC unroll 32
  for (uint32_t sb = 0; sb < 32; ++sb) in[sb] = F4(_mm_loadu_ps(s[sb]));
  Dct<F4, 32>::Run(in, x, Coefficients4().c);
#pragma GCC unroll 4
  for (uint32_t k = 0; k < 32; k += 8) {
    __m128i lower[3], higher[3];
    Narrow(x, k, lower);
    Narrow(x, 32 + k, higher);
    const __m128i previous = _mm_loadu_si128(reinterpret_cast<const __m128i*>(upper + k));
    StorePairs(lower[0], previous, block[0] + 2 * k);
    StorePairs(lower[1], higher[0], block[1] + 2 * k);
    StorePairs(lower[2], higher[1], block[2] + 2 * k);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(upper + k), higher[2]);
  }
}
