// The 3DNow! inverse transform: the steps of the scalar one (A/52 7.9.4.1
// and 7.9.4.2) with one complex value (re, im) per 64-bit register. A
// product by c + js is two pfmul with the table pairs (c, -s) and (s, c) and
// one pfacc, which adds within each operand.
//
// This file alone is compiled with -m3dnow and runs only where CPUID reports
// 3DNow!. Between the first vector instruction and femms the x87 registers
// hold the vector state, so the code in between does no floating-point
// arithmetic outside the vector unit (integers, loads and stores only), and
// it reads its tables through the object, never at a fixed address (see the
// class comment).

#include "platform/processor.h"

#if BRELLAN_LEGACY_X86_KERNELS
#include <mm3dnow.h>

#include <cstdint>
#include <cstring>

#include "decoders/ac3/inverse_transform.h"
#include "decoders/ac3/inverse_transform_tables.h"

namespace {

#define BRELLAN_INLINE inline __attribute__((always_inline))

BRELLAN_INLINE __m64 Load(const float* p) { return *reinterpret_cast<const __m64*>(p); }
BRELLAN_INLINE void Store(float* p, __m64 v) { *reinterpret_cast<__m64*>(p) = v; }

// The bits of one float in the low half of a register (movd), high half zero.
BRELLAN_INLINE __m64 LoadLow(const float* p) {
  int32_t bits;
  std::memcpy(&bits, p, sizeof bits);
  return _m_from_int(bits);
}

// (a.lo, b.lo) and (a.hi, b.hi).
BRELLAN_INLINE __m64 Low(__m64 a, __m64 b) { return _m_punpckldq(a, b); }
BRELLAN_INLINE __m64 High(__m64 a, __m64 b) { return _m_punpckhdq(a, b); }

// (v.hi, v.lo).
BRELLAN_INLINE __m64 Swap(__m64 v) { return Low(High(v, v), v); }

// v times the factor stored at `pair` as (c, -s, s, c).
BRELLAN_INLINE __m64 Multiply(__m64 v, const float* pair) {
  return _m_pfacc(_m_pfmul(v, Load(pair)), _m_pfmul(v, Load(pair + 2)));
}

// Sign masks built from integer registers, so that no constant is read from memory.
struct Signs {
  __m64 low;   // flips the real part
  __m64 high;  // flips the imaginary part
};

BRELLAN_INLINE Signs MakeSigns() {
  const __m64 low = _m_from_int(INT32_MIN);
  return {low, Low(_m_from_int(0), low)};
}

// Step 1: Z[k] = (X[a] + j X[b]) (xcos[k] + j xsin[k]), the same index rule as
// the scalar transform (stride 1 for the 512-point transform, 2 for a half).
void PreTwiddle(const float* in, int stride, int first, int points, const float* pairs, float* z) {
  for (int k = 0; k < points; ++k) {
    const __m64 x = Low(LoadLow(in + (2 * points - 1 - 2 * k) * stride + first), LoadLow(in + 2 * k * stride + first));
    Store(z + 2 * k, Multiply(x, pairs + 4 * k));
  }
}

// Radix-4 first pass reading z in bit-reversed order, into w.
void FirstPass(const float* z, int points, const uint8_t* reverse, float* w, Signs signs) {
  const int shift = points == 128 ? 0 : 1;
  for (int p = 0; p < points; p += 4) {
    const __m64 x0 = Load(z + 2 * (reverse[p] >> shift));
    const __m64 x1 = Load(z + 2 * (reverse[p + 1] >> shift));
    const __m64 x2 = Load(z + 2 * (reverse[p + 2] >> shift));
    const __m64 x3 = Load(z + 2 * (reverse[p + 3] >> shift));
    const __m64 a0 = _m_pfadd(x0, x1);
    const __m64 a1 = _m_pfsub(x0, x1);
    const __m64 a2 = _m_pfadd(x2, x3);
    const __m64 ja3 = _m_pxor(Swap(_m_pfsub(x2, x3)), signs.low);  // j (x2 - x3)
    Store(w + 2 * p, _m_pfadd(a0, a2));
    Store(w + 2 * p + 2, _m_pfadd(a1, ja3));
    Store(w + 2 * p + 4, _m_pfsub(a0, a2));
    Store(w + 2 * p + 6, _m_pfsub(a1, ja3));
  }
}

void RadixTwoPass(float* w, int points, int half, const float* rotationPairs) {
  const int stride = 64 / half;
  for (int base = 0; base < points; base += 2 * half) {
    for (int m = 0; m < half; ++m) {
      float* a = w + 2 * (base + m);
      float* b = w + 2 * (base + half + m);
      const __m64 va = Load(a);
      const __m64 vb = Multiply(Load(b), rotationPairs + 4 * m * stride);
      Store(a, _m_pfadd(va, vb));
      Store(b, _m_pfsub(va, vb));
    }
  }
}

void LastPassPostTwiddle(const float* w, int points, const float* rotationPairs, const float* pairs, float* y) {
  const int half = points / 2;
  const int stride = 64 / half;
  for (int m = 0; m < half; ++m) {
    const __m64 a = Load(w + 2 * m);
    const __m64 b = Multiply(Load(w + 2 * (half + m)), rotationPairs + 4 * m * stride);
    Store(y + 2 * m, Multiply(_m_pfadd(a, b), pairs + 4 * m));
    Store(y + 2 * (half + m), Multiply(_m_pfsub(a, b), pairs + 4 * (half + m)));
  }
}

void TwiddledFft(const float* in, int stride, int first, int points, const float* pairs,
                 const InverseTransformTables& t, Signs signs, float* y) {
  alignas(16) float z[256];
  alignas(16) float w[256];
  PreTwiddle(in, stride, first, points, pairs, z);
  FirstPass(z, points, t.bitReverse7, w, signs);
  for (int half = 4; half < points / 2; half *= 2) RadixTwoPass(w, points, half, t.rotationPair);
  LastPassPostTwiddle(w, points, t.rotationPair, pairs, y);
}

// The output pairs of the de-interleave, from a forward value f and a
// reversed one r: (-f.im, r.re), (-f.re, r.im), (f.im, -r.re).
BRELLAN_INLINE __m64 NegImRe(__m64 f, __m64 r, Signs s) { return _m_pxor(Low(High(f, f), r), s.low); }
BRELLAN_INLINE __m64 NegReIm(__m64 f, __m64 r, Signs s) { return _m_pxor(Low(f, High(r, r)), s.low); }
BRELLAN_INLINE __m64 ImNegRe(__m64 f, __m64 r, Signs s) { return _m_pxor(Low(High(f, f), r), s.high); }

void DeinterleaveLong(const float* y, float* out, Signs s) {
  for (int n = 0; n < 64; ++n) {
    const __m64 f0 = Load(y + 2 * n);          // y[n]
    const __m64 f1 = Load(y + 2 * (64 + n));   // y[64 + n]
    const __m64 r1 = Load(y + 2 * (63 - n));   // y[63 - n]
    const __m64 r0 = Load(y + 2 * (127 - n));  // y[127 - n]
    Store(out + 2 * n, NegImRe(f1, r1, s));
    Store(out + 128 + 2 * n, NegReIm(f0, r0, s));
    Store(out + 256 + 2 * n, NegReIm(f1, r1, s));
    Store(out + 384 + 2 * n, ImNegRe(f0, r0, s));
  }
}

void DeinterleaveShort(const float* y1, const float* y2, float* out, Signs s) {
  for (int n = 0; n < 64; ++n) {
    const __m64 f1 = Load(y1 + 2 * n);
    const __m64 r1 = Load(y1 + 2 * (63 - n));
    const __m64 f2 = Load(y2 + 2 * n);
    const __m64 r2 = Load(y2 + 2 * (63 - n));
    Store(out + 2 * n, NegImRe(f1, r1, s));
    Store(out + 128 + 2 * n, NegReIm(f1, r1, s));
    Store(out + 256 + 2 * n, NegReIm(f2, r2, s));
    Store(out + 384 + 2 * n, ImNegRe(f2, r2, s));
  }
}

}  // namespace

void C3DNowInverseTransform::Transform(const float* in, float* out, bool shortBlocks) {
  const Signs signs = MakeSigns();
  // The input is read completely into y before out is written (in == out is safe).
  if (!shortBlocks) {
    alignas(16) float y[256];
    TwiddledFft(in, 1, 0, 128, tables.twiddle1Pair, tables, signs, y);
    DeinterleaveLong(y, out, signs);
  } else {
    alignas(16) float y1[128];
    alignas(16) float y2[128];
    TwiddledFft(in, 2, 0, 64, tables.twiddle2Pair, tables, signs, y1);
    TwiddledFft(in, 2, 1, 64, tables.twiddle2Pair, tables, signs, y2);
    DeinterleaveShort(y1, y2, out, signs);
  }
  _m_femms();
}
#endif  // BRELLAN_LEGACY_X86_KERNELS
