// The AVX kernel of the AC-3 table: the window, overlap-add and conversion
// of both outputs eight frames a step, with the same operations on each
// value as the SSE2 kernel (so the same samples and delay lines). Built with
// -mavx in x86-64 builds outside Windows (BRELLAN_AVX_TRANSFORM), chosen only
// where the processor and the system report AVX; like the other vector files
// it defines nothing but the kernel.

#include "decoders/ac3/ac3_kernels.h"

#if BRELLAN_AVX_TRANSFORM

#include <immintrin.h>

#include "decoders/ac3/inverse_transform_tables.h"

namespace {

// v[7], v[6] .. v[0].
inline __m256 Reverse(__m256 v) {
  return _mm256_permute_ps(_mm256_permute2f128_ps(v, v, 1), _MM_SHUFFLE(0, 1, 2, 3));
}

// Window and overlap-add of values n..n+7 of one signal.
inline __m256 WindowEight(const float* s, float* delay, uint32_t n, __m256 rising, __m256 falling) {
  const __m256 tail = _mm256_mul_ps(_mm256_loadu_ps(s + 256 + n), falling);
  const __m256 y = _mm256_add_ps(_mm256_mul_ps(_mm256_loadu_ps(s + n), rising), _mm256_loadu_ps(delay + n));
  _mm256_storeu_ps(delay + n, tail);
  return y;
}

// Limited in float, rounded to nearest even by cvtps2dq, then packed with
// 16-bit saturation four lanes at a time (AVX has no 256-bit integer pack).
inline __m128i ToSamples(__m256 v, __m256 gain) {
  const __m256 limited = _mm256_min_ps(_mm256_max_ps(_mm256_mul_ps(v, gain), _mm256_set1_ps(-32768.0f)),
                                       _mm256_set1_ps(32767.0f));
  const __m256i i = _mm256_cvtps_epi32(limited);
  return _mm_packs_epi32(_mm256_castsi256_si128(i), _mm256_extractf128_si256(i, 1));
}

}  // namespace

void Ac3WindowConvertAvx(const float* left, const float* right, float* leftDelay, float* rightDelay, float leftGain,
                         float rightGain, int16_t* frames) {
  const float* window = GetInverseTransformTables().window;
  const __m256 gl = _mm256_set1_ps(leftGain), gr = _mm256_set1_ps(rightGain);
  for (uint32_t n = 0; n < 256; n += 8) {
    const __m256 rising = _mm256_loadu_ps(window + n);
    const __m256 falling = Reverse(_mm256_loadu_ps(window + 248 - n));  // W[255 - n] down
    const __m128i l = ToSamples(WindowEight(left, leftDelay, n, rising, falling), gl);
    const __m128i r = ToSamples(WindowEight(right, rightDelay, n, rising, falling), gr);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(frames + 2 * n), _mm_unpacklo_epi16(l, r));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(frames + 2 * n + 8), _mm_unpackhi_epi16(l, r));
  }
}

#endif  // BRELLAN_AVX_TRANSFORM
