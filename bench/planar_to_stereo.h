#pragma once
// The reference decoders' float output as 16-bit stereo, for the benchmarks
// and the reference programs alike.

#include <cmath>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Rounded to nearest and limited to the 16-bit range; NaN gives -32768.
inline int16_t SaturateSample(float v) {
  if (!(v > -32768.0f)) return -32768;
  if (v > 32767.0f) return 32767;
  return static_cast<int16_t>(std::lrint(v));
}

// Float planar left and right (full scale 1.0) into interleaved 16-bit
// frames, rounded to nearest and saturated: four frames per step with SSE2
// as our decoder's own conversion does, so that neither side is charged for
// a slower conversion.
inline void PlanarToStereo(const float* left, const float* right, int n, int16_t* out) {
  int i = 0;
#if defined(__SSE2__)
  const __m128 scale = _mm_set1_ps(32767.0f), lo = _mm_set1_ps(-32768.0f), hi = _mm_set1_ps(32767.0f);
  for (; i + 4 <= n; i += 4) {
    const __m128i l = _mm_cvtps_epi32(_mm_min_ps(_mm_max_ps(_mm_mul_ps(_mm_loadu_ps(left + i), scale), lo), hi));
    const __m128i r = _mm_cvtps_epi32(_mm_min_ps(_mm_max_ps(_mm_mul_ps(_mm_loadu_ps(right + i), scale), lo), hi));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i),
                     _mm_unpacklo_epi16(_mm_packs_epi32(l, l), _mm_packs_epi32(r, r)));
  }
#endif
  for (; i < n; ++i) {
    out[2 * i] = SaturateSample(left[i] * 32767.0f);
    out[2 * i + 1] = SaturateSample(right[i] * 32767.0f);
  }
}

// `channels` float planes (full scale 1.0) into interleaved 16-bit frames,
// rounded to nearest and saturated, one value at a time, as our decoder's
// conversion of unmixed channels does.
inline void PlanarToInterleaved(const float* const* planes, int channels, int n, int16_t* out) {
  for (int c = 0; c < channels; ++c) {
    const float* p = planes[c];
    for (int i = 0; i < n; ++i) out[i * channels + c] = SaturateSample(p[i] * 32767.0f);
  }
}
