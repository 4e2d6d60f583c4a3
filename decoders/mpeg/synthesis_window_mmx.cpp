// MMX windowing kernel. Compiled for MMX through the function's target
// attribute only (see synthesis_window_sse2.cpp). It leaves the MMX state
// empty (emms) before it returns, so the caller's floating point is intact.
#include "decoders/mpeg/synthesis_window_vector.h"

#if BRELLAN_LEGACY_X86_KERNELS
#include <mmintrin.h>

#include <cstring>

namespace {

__attribute__((target("mmx"), always_inline)) inline __m64 Load64(const int16_t* p) {
  __m64 m;
  std::memcpy(&m, p, 8);
  return m;
}

}  // namespace

__attribute__((target("mmx"))) void WindowMmx(const VPairRing& ring, uint32_t newest, const SynthesisWindow& window,
                                              int16_t* out) {
  // Stage order and shifts of the accumulation (synthesis_window.h).
  static const uint8_t kPairs[4][2] = {{0, 7}, {6, 1}, {2, 5}, {4, 3}};
  static const int kShift[4] = {4, 2, 3, 13};
  const int16_t* block[8];
  for (uint32_t j = 0; j < 8; ++j) block[j] = ring.pairs[(newest + 2 * j) & (kPairBlocks - 1)];
  for (uint32_t k = 0; k < 32; k += 2) {
    __m64 acc = _mm_set1_pi32(1 << 21);  // outputs k, k+1
    for (uint32_t s = 0; s < 4; ++s) {
      const uint32_t j0 = kPairs[s][0], j1 = kPairs[s][1];
      acc = _mm_add_pi32(acc, _mm_madd_pi16(Load64(block[j0] + 2 * k), Load64(window.w[j0][k / 2])));
      acc = _mm_add_pi32(acc, _mm_madd_pi16(Load64(block[j1] + 2 * k), Load64(window.w[j1][k / 2])));
      acc = _mm_sra_pi32(acc, _mm_cvtsi32_si64(kShift[s]));
    }
    const __m64 packed = _mm_packs_pi32(acc, acc);
    const int32_t both = _mm_cvtsi64_si32(packed);
    std::memcpy(out + k, &both, 4);
  }
  _mm_empty();
}
#endif
