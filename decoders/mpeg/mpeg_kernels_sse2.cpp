// The SSE2 interleaving (mpeg_kernels.h). The 32-bit build compiles this
// file alone with SSE2 enabled.

#include <emmintrin.h>

#include "decoders/mpeg/mpeg_kernels.h"

void InterleaveSse2(const int16_t* left, const int16_t* right, int16_t* frames) {
  for (uint32_t k = 0; k < 32; k += 8) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(left + k));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(right + k));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(frames + 2 * k), _mm_unpacklo_epi16(a, b));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(frames + 2 * k + 8), _mm_unpackhi_epi16(a, b));
  }
}
