// The SSE inverse transform: the steps of the scalar one (A/52 7.9.4.1 and
// 7.9.4.2) on four values at a time, with real and imaginary parts in
// separate arrays so that a complex product needs no shuffles. (The SSE
// window and overlap-add is with the other SSE2 kernels, ac3_kernels_sse2.cpp.)
//
// On 32-bit x86 this file alone is compiled with -msse2 and runs only where
// CPUID reports SSE2, so it defines nothing but the kernel: no inline
// function of a shared header is instantiated here (the linker could pick
// this copy for a processor without SSE2).

#include <emmintrin.h>

#include "decoders/ac3/inverse_transform.h"
#include "decoders/ac3/inverse_transform_tables.h"

namespace {

struct Vec {
  __m128 re, im;
};

inline Vec Load(const float* re, const float* im) { return {_mm_load_ps(re), _mm_load_ps(im)}; }

inline void Store(Vec v, float* re, float* im) {
  _mm_store_ps(re, v.re);
  _mm_store_ps(im, v.im);
}

inline Vec Add(Vec a, Vec b) { return {_mm_add_ps(a.re, b.re), _mm_add_ps(a.im, b.im)}; }
inline Vec Sub(Vec a, Vec b) { return {_mm_sub_ps(a.re, b.re), _mm_sub_ps(a.im, b.im)}; }

inline Vec Multiply(Vec a, __m128 c, __m128 s) {
  return {_mm_sub_ps(_mm_mul_ps(a.re, c), _mm_mul_ps(a.im, s)),
          _mm_add_ps(_mm_mul_ps(a.re, s), _mm_mul_ps(a.im, c))};
}

inline __m128 Reverse(__m128 v) { return _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 1, 2, 3)); }

inline __m128 Negate(__m128 v) { return _mm_xor_ps(v, _mm_set1_ps(-0.0f)); }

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
  return Multiply({odd, even}, _mm_load_ps(t.xcos1 + j), _mm_load_ps(t.xsin1 + j));
}

// Step 2 of 7.9.4.2 for both halves at once: X1[i] = X[2i], X2[i] = X[2i + 1],
// Z1[k] = (X[254 - 4k] + j X[4k]) (xcos2[k] + j xsin2[k]) and
// Z2[k] = (X[255 - 4k] + j X[4k + 1]) (xcos2[k] + j xsin2[k]).
void PreTwiddleShort(const float* in, const InverseTransformTables& t, Work* z1, Work* z2) {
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
    Store(Multiply({odd1, even1}, c, s), z1->re + k, z1->im + k);
    Store(Multiply({odd2, even2}, c, s), z2->re + k, z2->im + k);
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
void FirstPass(const Work& z, int points, const uint8_t* reverse7, Work* w) {
  FirstPassWith([&z](int j) { return Load(z.re + j, z.im + j); }, points, reverse7, w);
}

// A radix-2 pass of half span `half` (at least 4) in place.
void RadixTwoPass(Work* w, int points, int half, const InverseTransformTables& t) {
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
// over groups of four values: the same operations in the same order as two
// RadixTwoPass calls, but each value is loaded and stored once. (Taking the
// second span's factor for m + half as j times the one for m saves
// multiplies, but gcc then spills and the pass runs no faster.)
void RadixFourPass(Work* w, int points, int half, const InverseTransformTables& t) {
  const float* c1 = t.passCos + half - 4;
  const float* s1 = t.passSin + half - 4;
  const float* c2 = t.passCos + 2 * half - 4;
  const float* s2 = t.passSin + 2 * half - 4;
  for (int base = 0; base < points; base += 4 * half) {
    for (int m = 0; m < half; m += 4) {
      float* re = w->re + base + m;
      float* im = w->im + base + m;
      const __m128 c = _mm_load_ps(c1 + m), s = _mm_load_ps(s1 + m);
      const Vec x0 = Load(re, im), x2 = Load(re + 2 * half, im + 2 * half);
      const Vec b1 = Multiply(Load(re + half, im + half), c, s);
      const Vec b3 = Multiply(Load(re + 3 * half, im + 3 * half), c, s);
      const Vec a0 = Add(x0, b1), a1 = Sub(x0, b1), a2 = Add(x2, b3), a3 = Sub(x2, b3);
      const Vec d2 = Multiply(a2, _mm_load_ps(c2 + m), _mm_load_ps(s2 + m));
      const Vec d3 = Multiply(a3, _mm_load_ps(c2 + half + m), _mm_load_ps(s2 + half + m));
      Store(Add(a0, d2), re, im);
      Store(Add(a1, d3), re + half, im + half);
      Store(Sub(a0, d2), re + 2 * half, im + 2 * half);
      Store(Sub(a1, d3), re + 3 * half, im + 3 * half);
    }
  }
}

// The last pass merged with the post-twiddle (step 3) for m = j..j+3:
// y[m] into `low`, y[points/2 + m] into `high`.
inline void LastPassFour(const Work& w, int points, const InverseTransformTables& t, const float* xcos,
                         const float* xsin, int j, Vec* low, Vec* high) {
  const int half = points / 2;
  const float* c = t.passCos + half - 4;
  const float* s = t.passSin + half - 4;
  const Vec a = Load(w.re + j, w.im + j);
  const Vec b = Multiply(Load(w.re + half + j, w.im + half + j), _mm_load_ps(c + j), _mm_load_ps(s + j));
  *low = Multiply(Add(a, b), _mm_load_ps(xcos + j), _mm_load_ps(xsin + j));
  *high = Multiply(Sub(a, b), _mm_load_ps(xcos + half + j), _mm_load_ps(xsin + half + j));
}

// The last pass and post-twiddle into y, in natural order.
void LastPassPostTwiddle(const Work& w, int points, const InverseTransformTables& t, const float* xcos,
                         const float* xsin, Work* y) {
  const int half = points / 2;
  for (int m = 0; m < half; m += 4) {
    Vec low, high;
    LastPassFour(w, points, t, xcos, xsin, m, &low, &high);
    Store(low, y->re + m, y->im + m);
    Store(high, y->re + half + m, y->im + half + m);
  }
}

// Steps 1 and 2 up to the last pass: the pre-twiddle read straight into the
// first pass, then the middle passes, in w.
void PreTwiddleAndPassesLong(const float* in, const InverseTransformTables& t, Work* w) {
  FirstPassWith([in, &t](int j) { return PreTwiddleFour(in, t, j); }, 128, t.bitReverse7, w);
  RadixFourPass(w, 128, 4, t);
  RadixFourPass(w, 128, 16, t);
}

void TwiddledFft(Work* z, int points, const float* xcos, const float* xsin, const InverseTransformTables& t,
                 Work* y) {
  Work w;
  FirstPass(*z, points, t.bitReverse7, &w);
  int half = 4;
  for (; 4 * half <= points / 2; half *= 4) RadixFourPass(&w, points, half, t);
  if (half < points / 2) RadixTwoPass(&w, points, half, t);
  LastPassPostTwiddle(w, points, t, xcos, xsin, y);
}

// Stores the pairs (a[0], b[0]), (a[1], b[1]) .. as 8 consecutive outputs.
inline void StorePairs(float* out, __m128 a, __m128 b) {
  _mm_store_ps(out, _mm_unpacklo_ps(a, b));
  _mm_store_ps(out + 4, _mm_unpackhi_ps(a, b));
}

// Step 4 of 7.9.4.1 for n = j..j+3 in each quarter: the forward runs
// f0 = y[n], f1 = y[64 + n] and the reversed ones r1 = y[63 - n],
// r0 = y[127 - n] (loaded from y[60 - j ..] and y[124 - j ..]).
inline void DeinterleaveFour(float* out, int j, Vec f0, Vec f1, Vec r1, Vec r0) {
  StorePairs(out + 2 * j, Negate(f1.im), Reverse(r1.re));
  StorePairs(out + 128 + 2 * j, Negate(f0.re), Reverse(r0.im));
  StorePairs(out + 256 + 2 * j, Negate(f1.re), Reverse(r1.im));
  StorePairs(out + 384 + 2 * j, f0.im, Negate(Reverse(r0.re)));
}

// The last pass, the post-twiddle and step 4 of the 512-point transform in
// one loop: the last pass at m gives y[m..m+3] and y[64 + m ..], and at
// 60 - m the reversed runs that step 4 pairs with them, so each two of its
// iterations give the outputs of n = m and n = 60 - m.
void LastPassDeinterleaveLong(const Work& w, const InverseTransformTables& t, float* out) {
  for (int m = 0; m < 32; m += 4) {
    Vec low, high, lowMirror, highMirror;
    LastPassFour(w, 128, t, t.xcos1, t.xsin1, m, &low, &high);
    LastPassFour(w, 128, t, t.xcos1, t.xsin1, 60 - m, &lowMirror, &highMirror);
    DeinterleaveFour(out, m, low, high, lowMirror, highMirror);
    DeinterleaveFour(out, 60 - m, lowMirror, highMirror, low, high);
  }
}

// Step 5 of 7.9.4.2: y1 into out[0..255], y2 into out[256..511].
void DeinterleaveShort(const Work& y1, const Work& y2, float* out) {
  for (int n = 0; n < 64; n += 4) {
    const Vec f1 = Load(y1.re + n, y1.im + n);
    const Vec r1 = Load(y1.re + 60 - n, y1.im + 60 - n);
    const Vec f2 = Load(y2.re + n, y2.im + n);
    const Vec r2 = Load(y2.re + 60 - n, y2.im + 60 - n);
    StorePairs(out + 2 * n, Negate(f1.im), Reverse(r1.re));
    StorePairs(out + 128 + 2 * n, Negate(f1.re), Reverse(r1.im));
    StorePairs(out + 256 + 2 * n, Negate(f2.re), Reverse(r2.im));
    StorePairs(out + 384 + 2 * n, f2.im, Negate(Reverse(r2.re)));
  }
}

}  // namespace

void CSseInverseTransform::Transform(const float* in, float* out, bool shortBlocks) {
  // The input is read completely (into the first pass's output or into z)
  // before out is written: in == out is safe.
  if (!shortBlocks) {
    Work w;
    PreTwiddleAndPassesLong(in, tables, &w);
    LastPassDeinterleaveLong(w, tables, out);
    return;
  }
  Work z1, z2, y1, y2;
  PreTwiddleShort(in, tables, &z1, &z2);
  TwiddledFft(&z1, 64, tables.xcos2, tables.xsin2, tables, &y1);
  TwiddledFft(&z2, 64, tables.xcos2, tables.xsin2, tables, &y2);
  DeinterleaveShort(y1, y2, out);
}
