// The AVX inverse transform: the SSE one (inverse_transform_sse_steps.h)
// with its wide steps on eight values at a time, the passes of half spans 16
// and 32 and the last pass with the post-twiddle and the de-interleave of
// 512-point blocks. Every value goes through the same operations in the same
// order as in the SSE transform (no fused multiply-add), so both give the
// same bits. Blocks with block switching take the SSE steps unchanged.
//
// This file alone is compiled with -mavx and runs only where the processor
// and the operating system report AVX; like the SSE file it defines nothing
// but the kernel.

#include "decoders/ac3/inverse_transform.h"

#if BRELLAN_AVX_TRANSFORM

#include <immintrin.h>

#include "decoders/ac3/inverse_transform_sse_steps.h"

namespace {

// Eight floats: unaligned loads and stores (the work arrays and tables are
// aligned to 16 bytes only; on aligned addresses these cost what aligned
// ones do).
template <>
struct Lanes<8> {
  using Reg = __m256;
  static Reg Load(const float* p) { return _mm256_loadu_ps(p); }
  static void Store(float* p, Reg v) { _mm256_storeu_ps(p, v); }
  static Reg Add(Reg a, Reg b) { return _mm256_add_ps(a, b); }
  static Reg Sub(Reg a, Reg b) { return _mm256_sub_ps(a, b); }
  static Reg Mul(Reg a, Reg b) { return _mm256_mul_ps(a, b); }
  static Reg Negate(Reg v) { return _mm256_xor_ps(v, _mm256_set1_ps(-0.0f)); }
  // v[7], v[6] .. v[0]: the halves swapped, then each reversed.
  static Reg Reverse(Reg v) { return _mm256_permute_ps(_mm256_permute2f128_ps(v, v, 1), _MM_SHUFFLE(0, 1, 2, 3)); }
  static void StorePairs(float* out, Reg a, Reg b) {
    const Reg lo = _mm256_unpacklo_ps(a, b);  // a0 b0 a1 b1 | a4 b4 a5 b5
    const Reg hi = _mm256_unpackhi_ps(a, b);  // a2 b2 a3 b3 | a6 b6 a7 b7
    _mm256_storeu_ps(out, _mm256_permute2f128_ps(lo, hi, 0x20));
    _mm256_storeu_ps(out + 8, _mm256_permute2f128_ps(lo, hi, 0x31));
  }
};

}  // namespace

void CAvxInverseTransform::Transform(const float* in, float* out, bool shortBlocks) {
  // As the SSE transform: the input is read completely before out is written.
  if (shortBlocks) return TransformShortBlocks(in, tables, out);
  Work w;
  PreTwiddleAndFirstPassesLong(in, tables, &w);
  RadixFourPass<8>(&w, 128, 16, tables);
  LastPassDeinterleaveLong<8>(w, tables, out);
}

#endif  // BRELLAN_AVX_TRANSFORM
