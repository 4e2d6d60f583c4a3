#pragma once
// The steps of the SSE inverse transform (A/52 7.9.4.1 and 7.9.4.2) on four
// values at a time, with real and imaginary parts in separate arrays so that
// a complex product needs no shuffles. One source for the SSE transform
// (inverse_transform_sse.cpp) and the AVX one (inverse_transform_avx.cpp),
// which widens some of the steps to eight values. Include it in those two
// files only: everything here has internal linkage, so that neither build's
// code can stand in for the other's at link time.

#include <emmintrin.h>

#include "decoders/ac3/inverse_transform_tables.h"

namespace {

// The operations of one register width that the steps use, by the floats a
// register holds: SSE's four here, AVX's eight in the AVX transform (which
// defines Lanes<8>). Load and Store take addresses aligned to 16 bytes.
template <int Width>
struct Lanes;

template <>
struct Lanes<4> {
  using Reg = __m128;
  static Reg Load(const float* p) { return _mm_load_ps(p); }
  static void Store(float* p, Reg v) { _mm_store_ps(p, v); }
  static Reg Add(Reg a, Reg b) { return _mm_add_ps(a, b); }
  static Reg Sub(Reg a, Reg b) { return _mm_sub_ps(a, b); }
  static Reg Mul(Reg a, Reg b) { return _mm_mul_ps(a, b); }
  static Reg Negate(Reg v) { return _mm_xor_ps(v, _mm_set1_ps(-0.0f)); }
  static Reg Reverse(Reg v) { return _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 1, 2, 3)); }
  // (a[0], b[0]), (a[1], b[1]) .. as 8 consecutive values.
  static void StorePairs(float* out, Reg a, Reg b) {
    _mm_store_ps(out, _mm_unpacklo_ps(a, b));
    _mm_store_ps(out + 4, _mm_unpackhi_ps(a, b));
  }
};

// Complex values of one register's width, real and imaginary parts apart.
template <int Width>
struct Complex {
  typename Lanes<Width>::Reg re, im;
};
using Vec = Complex<4>;

template <int Width = 4>
inline Complex<Width> Load(const float* re, const float* im) {
  return {Lanes<Width>::Load(re), Lanes<Width>::Load(im)};
}

template <int Width>
inline void Store(Complex<Width> v, float* re, float* im) {
  Lanes<Width>::Store(re, v.re);
  Lanes<Width>::Store(im, v.im);
}

template <int Width>
inline Complex<Width> Add(Complex<Width> a, Complex<Width> b) {
  return {Lanes<Width>::Add(a.re, b.re), Lanes<Width>::Add(a.im, b.im)};
}
template <int Width>
inline Complex<Width> Sub(Complex<Width> a, Complex<Width> b) {
  return {Lanes<Width>::Sub(a.re, b.re), Lanes<Width>::Sub(a.im, b.im)};
}

// a (c + j s).
template <int Width>
inline Complex<Width> Multiply(Complex<Width> a, typename Lanes<Width>::Reg c, typename Lanes<Width>::Reg s) {
  using L = Lanes<Width>;
  return {L::Sub(L::Mul(a.re, c), L::Mul(a.im, s)), L::Add(L::Mul(a.re, s), L::Mul(a.im, c))};
}

inline __m128 Reverse(__m128 v) { return Lanes<4>::Reverse(v); }
inline __m128 Negate(__m128 v) { return Lanes<4>::Negate(v); }

// Split work arrays of one transform (up to 128 complex values).
struct Work {
  alignas(16) float re[128];
  alignas(16) float im[128];
};

// Step 1 of 7.9.4.1 for k = j..j+3: Z[k] = (X[255 - 2k] + j X[2k]) (xcos1[k] + j xsin1[k]).
inline Vec PreTwiddleFour(const float* in, const InverseTransformTables& t, int j) {
  const __m128 low = _mm_load_ps(in + 2 * j);
  const __m128 high = _mm_load_ps(in + 2 * j + 4);
  const __m128 even = _mm_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0));  // X[2j .. 2j+6]
  const __m128 top0 = _mm_load_ps(in + 248 - 2 * j);
  const __m128 top1 = _mm_load_ps(in + 252 - 2 * j);
  const __m128 odd = _mm_shuffle_ps(top1, top0, _MM_SHUFFLE(1, 3, 1, 3));  // X[255-2j] down
  return Multiply(Vec{odd, even}, _mm_load_ps(t.xcos1 + j), _mm_load_ps(t.xsin1 + j));
}

// Step 2 of 7.9.4.2 for both halves at once: X1[i] = X[2i], X2[i] = X[2i + 1],
// Z1[k] = (X[254 - 4k] + j X[4k]) (xcos2[k] + j xsin2[k]) and
// Z2[k] = (X[255 - 4k] + j X[4k + 1]) (xcos2[k] + j xsin2[k]).
inline void PreTwiddleShort(const float* in, const InverseTransformTables& t, Work* z1, Work* z2) {
  for (int k = 0; k < 64; k += 4) {
    const float* low = in + 4 * k;
    const __m128 r01 = _mm_shuffle_ps(_mm_load_ps(low), _mm_load_ps(low + 4), _MM_SHUFFLE(1, 0, 1, 0));
    const __m128 r23 = _mm_shuffle_ps(_mm_load_ps(low + 8), _mm_load_ps(low + 12), _MM_SHUFFLE(1, 0, 1, 0));
    const __m128 even1 = _mm_shuffle_ps(r01, r23, _MM_SHUFFLE(2, 0, 2, 0));  // X[4k]
    const __m128 even2 = _mm_shuffle_ps(r01, r23, _MM_SHUFFLE(3, 1, 3, 1));  // X[4k + 1]
    const float* high = in + 240 - 4 * k;
    const __m128 q32 = _mm_shuffle_ps(_mm_load_ps(high + 12), _mm_load_ps(high + 8), _MM_SHUFFLE(3, 2, 3, 2));
    const __m128 q10 = _mm_shuffle_ps(_mm_load_ps(high + 4), _mm_load_ps(high), _MM_SHUFFLE(3, 2, 3, 2));
    const __m128 odd1 = _mm_shuffle_ps(q32, q10, _MM_SHUFFLE(2, 0, 2, 0));  // X[254 - 4k]
    const __m128 odd2 = _mm_shuffle_ps(q32, q10, _MM_SHUFFLE(3, 1, 3, 1));  // X[255 - 4k]
    const __m128 c = _mm_load_ps(t.xcos2 + k);
    const __m128 s = _mm_load_ps(t.xsin2 + k);
    Store(Multiply(Vec{odd1, even1}, c, s), z1->re + k, z1->im + k);
    Store(Multiply(Vec{odd2, even2}, c, s), z2->re + k, z2->im + k);
  }
}

// The first two decimation-in-time passes as one radix-4 pass. Position
// 4g + u of the bit-reversed sequence holds Z[rev(g) + (points/4) rev2(u)],
// so four consecutive values rev(g) = b..b+3 give four groups whose inputs
// are four contiguous runs Z[b + i * points/4]; the results are transposed
// into place. `input(j)` yields Z[j..j+3].
template <typename Input>
inline void FirstPassWith(Input input, int points, const uint8_t* reverse7, Work* w) {
  const int quarter = points / 4;
  const int shift = points == 128 ? 2 : 3;  // rev over log2(points) - 2 bits
  const int lane[4] = {0, points / 8, points / 16, 3 * points / 16};
  for (int b = 0; b < quarter; b += 4) {
    const Vec x0 = input(b);
    const Vec x1 = input(b + 2 * quarter);
    const Vec x2 = input(b + quarter);
    const Vec x3 = input(b + 3 * quarter);
    const Vec a0 = Add(x0, x1), a1 = Sub(x0, x1), a2 = Add(x2, x3), a3 = Sub(x2, x3);
    Vec o0 = Add(a0, a2), o2 = Sub(a0, a2);
    Vec o1 = {_mm_sub_ps(a1.re, a3.im), _mm_add_ps(a1.im, a3.re)};  // a1 + j a3
    Vec o3 = {_mm_add_ps(a1.re, a3.im), _mm_sub_ps(a1.im, a3.re)};  // a1 - j a3
    _MM_TRANSPOSE4_PS(o0.re, o1.re, o2.re, o3.re);
    _MM_TRANSPOSE4_PS(o0.im, o1.im, o2.im, o3.im);
    const int g = reverse7[b] >> shift;
    Store(o0, w->re + 4 * (g + lane[0]), w->im + 4 * (g + lane[0]));
    Store(o1, w->re + 4 * (g + lane[1]), w->im + 4 * (g + lane[1]));
    Store(o2, w->re + 4 * (g + lane[2]), w->im + 4 * (g + lane[2]));
    Store(o3, w->re + 4 * (g + lane[3]), w->im + 4 * (g + lane[3]));
  }
}

// The first pass over a pre-twiddled sequence held in z.
inline void FirstPass(const Work& z, int points, const uint8_t* reverse7, Work* w) {
  FirstPassWith([&z](int j) { return Load(z.re + j, z.im + j); }, points, reverse7, w);
}

// A radix-2 pass of half span `half` (at least 4) in place.
inline void RadixTwoPass(Work* w, int points, int half, const InverseTransformTables& t) {
  const float* c = t.passCos + half - 4;
  const float* s = t.passSin + half - 4;
  for (int base = 0; base < points; base += 2 * half) {
    for (int m = 0; m < half; m += 4) {
      float* re = w->re + base + m;
      float* im = w->im + base + m;
      const Vec a = Load(re, im);
      const Vec b = Multiply(Load(re + half, im + half), _mm_load_ps(c + m), _mm_load_ps(s + m));
      Store(Add(a, b), re, im);
      Store(Sub(a, b), re + half, im + half);
    }
  }
}

// The radix-2 passes of half spans `half` and 2 * `half` fused into one pass
// over groups of four (or, with R = __m256, eight) values: the same
// operations in the same order as two RadixTwoPass calls, but each value is
// loaded and stored once. (Taking the second span's factor for m + half as j
// times the one for m saves multiplies, but gcc then spills and the pass runs
// no faster.)
template <int Width = 4>
inline void RadixFourPass(Work* w, int points, int half, const InverseTransformTables& t) {
  using L = Lanes<Width>;
  using R = typename L::Reg;
  const float* c1 = t.passCos + half - 4;
  const float* s1 = t.passSin + half - 4;
  const float* c2 = t.passCos + 2 * half - 4;
  const float* s2 = t.passSin + 2 * half - 4;
  for (int base = 0; base < points; base += 4 * half) {
    for (int m = 0; m < half; m += Width) {
      float* re = w->re + base + m;
      float* im = w->im + base + m;
      const R c = L::Load(c1 + m), s = L::Load(s1 + m);
      const Complex<Width> x0 = Load<Width>(re, im), x2 = Load<Width>(re + 2 * half, im + 2 * half);
      const Complex<Width> b1 = Multiply(Load<Width>(re + half, im + half), c, s);
      const Complex<Width> b3 = Multiply(Load<Width>(re + 3 * half, im + 3 * half), c, s);
      const Complex<Width> a0 = Add(x0, b1), a1 = Sub(x0, b1), a2 = Add(x2, b3), a3 = Sub(x2, b3);
      const Complex<Width> d2 = Multiply(a2, L::Load(c2 + m), L::Load(s2 + m));
      const Complex<Width> d3 = Multiply(a3, L::Load(c2 + half + m), L::Load(s2 + half + m));
      Store(Add(a0, d2), re, im);
      Store(Add(a1, d3), re + half, im + half);
      Store(Sub(a0, d2), re + 2 * half, im + 2 * half);
      Store(Sub(a1, d3), re + 3 * half, im + 3 * half);
    }
  }
}

// The last pass merged with the post-twiddle (step 3) for m = j .. j + 3
// (or + 7): y[m] into `low`, y[points/2 + m] into `high`.
template <int Width = 4>
inline void LastPassFour(const Work& w, int points, const InverseTransformTables& t, const float* xcos,
                         const float* xsin, int j, Complex<Width>* low, Complex<Width>* high) {
  using L = Lanes<Width>;
  const int half = points / 2;
  const float* c = t.passCos + half - 4;
  const float* s = t.passSin + half - 4;
  const Complex<Width> a = Load<Width>(w.re + j, w.im + j);
  const Complex<Width> b = Multiply(Load<Width>(w.re + half + j, w.im + half + j), L::Load(c + j), L::Load(s + j));
  *low = Multiply(Add(a, b), L::Load(xcos + j), L::Load(xsin + j));
  *high = Multiply(Sub(a, b), L::Load(xcos + half + j), L::Load(xsin + half + j));
}

// The last pass and post-twiddle into y, in natural order.
inline void LastPassPostTwiddle(const Work& w, int points, const InverseTransformTables& t, const float* xcos,
                         const float* xsin, Work* y) {
  const int half = points / 2;
  for (int m = 0; m < half; m += 4) {
    Vec low, high;
    LastPassFour(w, points, t, xcos, xsin, m, &low, &high);
    Store(low, y->re + m, y->im + m);
    Store(high, y->re + half + m, y->im + half + m);
  }
}

// Step 1 and the first three passes of step 2 of the 512-point transform:
// the pre-twiddle read straight into the first pass, then the radix-2 passes
// of half spans 4 and 8, in w. The passes of half spans 16 and 32 and the
// last one remain.
inline void PreTwiddleAndFirstPassesLong(const float* in, const InverseTransformTables& t, Work* w) {
  FirstPassWith([in, &t](int j) { return PreTwiddleFour(in, t, j); }, 128, t.bitReverse7, w);
  RadixFourPass(w, 128, 4, t);
}

inline void TwiddledFft(Work* z, int points, const float* xcos, const float* xsin, const InverseTransformTables& t,
                 Work* y) {
  Work w;
  FirstPass(*z, points, t.bitReverse7, &w);
  int half = 4;
  for (; 4 * half <= points / 2; half *= 4) RadixFourPass(&w, points, half, t);
  if (half < points / 2) RadixTwoPass(&w, points, half, t);
  LastPassPostTwiddle(w, points, t, xcos, xsin, y);
}

// Step 4 of 7.9.4.1 for n = j .. j + 3 (or + 7) in each quarter: the forward
// runs f0 = y[n], f1 = y[64 + n] and the reversed ones r1 = y[63 - n],
// r0 = y[127 - n] (loaded from y[64 - width - j ..] and y[128 - width - j ..]).
template <int Width>
inline void DeinterleaveFour(float* out, int j, Complex<Width> f0, Complex<Width> f1, Complex<Width> r1,
                             Complex<Width> r0) {
  using L = Lanes<Width>;
  L::StorePairs(out + 2 * j, L::Negate(f1.im), L::Reverse(r1.re));
  L::StorePairs(out + 128 + 2 * j, L::Negate(f0.re), L::Reverse(r0.im));
  L::StorePairs(out + 256 + 2 * j, L::Negate(f1.re), L::Reverse(r1.im));
  L::StorePairs(out + 384 + 2 * j, f0.im, L::Negate(L::Reverse(r0.re)));
}

// The last pass, the post-twiddle and step 4 of the 512-point transform in
// one loop: the last pass at m gives y[m ..] and y[64 + m ..], and at its
// mirror 64 - width - m the reversed runs that step 4 pairs with them, so
// each two of its iterations give the outputs of n = m and of the mirror.
template <int Width = 4>
inline void LastPassDeinterleaveLong(const Work& w, const InverseTransformTables& t, float* out) {
  for (int m = 0; m < 32; m += Width) {
    const int mirror = 64 - Width - m;
    Complex<Width> low, high, lowMirror, highMirror;
    LastPassFour<Width>(w, 128, t, t.xcos1, t.xsin1, m, &low, &high);
    LastPassFour<Width>(w, 128, t, t.xcos1, t.xsin1, mirror, &lowMirror, &highMirror);
    DeinterleaveFour(out, m, low, high, lowMirror, highMirror);
    DeinterleaveFour(out, mirror, lowMirror, highMirror, low, high);
  }
}

// Step 5 of 7.9.4.2: y1 into out[0..255], y2 into out[256..511].
inline void DeinterleaveShort(const Work& y1, const Work& y2, float* out) {
  for (int n = 0; n < 64; n += 4) {
    const Vec f1 = Load(y1.re + n, y1.im + n);
    const Vec r1 = Load(y1.re + 60 - n, y1.im + 60 - n);
    const Vec f2 = Load(y2.re + n, y2.im + n);
    const Vec r2 = Load(y2.re + 60 - n, y2.im + 60 - n);
    Lanes<4>::StorePairs(out + 2 * n, Negate(f1.im), Reverse(r1.re));
    Lanes<4>::StorePairs(out + 128 + 2 * n, Negate(f1.re), Reverse(r1.im));
    Lanes<4>::StorePairs(out + 256 + 2 * n, Negate(f2.re), Reverse(r2.im));
    Lanes<4>::StorePairs(out + 384 + 2 * n, f2.im, Negate(Reverse(r2.re)));
  }
}

// The two 256-point transforms of a block with block switching (A/52
// 7.9.4.2), `in` read completely before `out` is written.
inline void TransformShortBlocks(const float* in, const InverseTransformTables& t, float* out) {
  Work z1, z2, y1, y2;
  PreTwiddleShort(in, t, &z1, &z2);
  TwiddledFft(&z1, 64, t.xcos2, t.xsin2, t, &y1);
  TwiddledFft(&z2, 64, t.xcos2, t.xsin2, t, &y2);
  DeinterleaveShort(y1, y2, out);
}

}  // namespace
