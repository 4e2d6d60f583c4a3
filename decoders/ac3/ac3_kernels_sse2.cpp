// The SSE2 kernels of the AC-3 decoder (contracts in ac3_kernels.h). The
// 32-bit build compiles this file alone with SSE2 enabled; the table calls
// it only where the processor reports SSE2. It uses no inline code that
// other files share, so that no SSE2 copy of such code can stand in for
// theirs at link time.

#include <emmintrin.h>

#include "decoders/ac3/ac3_kernels.h"
#include "decoders/ac3/inverse_transform_tables.h"

namespace {

bool MostlyZero(const uint8_t* baps, uint32_t n) {
  if (n < 16) return ac3_scalar::MostlyZero(baps, n);
  // 16 baps at a time, the last 16 overlapping the ones before as far as
  // needed, with the lanes counted twice masked off.
  __m128i counts = _mm_setzero_si128();  // per byte lane, minus the zeros seen
  uint32_t j = 0;
  for (; j + 16 <= n; j += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(baps + j));
    counts = _mm_add_epi8(counts, _mm_cmpeq_epi8(v, _mm_setzero_si128()));
  }
  if (j < n) {
    static const uint8_t kLanes[32] = {0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
                                       0,    0,    0,    0,    0,    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                       0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    // The last n - j lanes are the new ones.
    const __m128i fresh = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kLanes + (n - j)));
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(baps + n - 16));
    counts = _mm_add_epi8(counts, _mm_and_si128(_mm_cmpeq_epi8(v, _mm_setzero_si128()), fresh));
  }
  const __m128i sums = _mm_sad_epu8(_mm_sub_epi8(_mm_setzero_si128(), counts), _mm_setzero_si128());
  const uint32_t zeros = static_cast<uint32_t>(_mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4));
  return 2 * zeros > n;
}

// The classes and widths of 16 baps (contract of Ac3Kernels::classifyBins):
// a lane mask per class (bit k: lane k) and the widths.
struct Lanes16 {
  uint32_t zero, wide, one, two, four, plain, above15;
  __m128i bits;
};
inline Lanes16 Classify16(__m128i v) {
  auto equal = [&v](int k) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(k))); };
  const __m128i e0 = equal(0), e1 = equal(1), e2 = equal(2), e3 = equal(3), e4 = equal(4), e5 = equal(5);
  const __m128i e14 = equal(14), e15 = equal(15);
  const __m128i above15 = _mm_cmpeq_epi8(_mm_max_epu8(v, _mm_set1_epi8(16)), v);
  // bap 6..13: bap - 1 bits; 14: 14; 15: 16; 3 and above 15: 3; 5: 4.
  const __m128i sixTo13 = _mm_and_si128(_mm_cmpeq_epi8(_mm_max_epu8(v, _mm_set1_epi8(6)), v),
                                        _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(13)), v));
  Lanes16 r;
  r.bits = _mm_and_si128(sixTo13, _mm_sub_epi8(v, _mm_set1_epi8(1)));
  r.bits = _mm_or_si128(r.bits, _mm_and_si128(e14, _mm_set1_epi8(14)));
  r.bits = _mm_or_si128(r.bits, _mm_and_si128(e15, _mm_set1_epi8(16)));
  r.bits = _mm_or_si128(r.bits, _mm_and_si128(_mm_or_si128(e3, above15), _mm_set1_epi8(3)));
  r.bits = _mm_or_si128(r.bits, _mm_and_si128(e5, _mm_set1_epi8(4)));
  auto lanes = [](__m128i m) { return static_cast<uint32_t>(_mm_movemask_epi8(m)); };
  r.zero = lanes(e0), r.one = lanes(e1), r.two = lanes(e2), r.four = lanes(e4);
  r.plain = lanes(_mm_or_si128(_mm_or_si128(e3, e5), above15));
  r.above15 = lanes(above15);
  r.wide = ~(r.zero | r.one | r.two | r.four | r.plain) & 0xFFFFu;
  return r;
}

uint32_t ClassifyBins(const uint8_t* baps, uint32_t from, uint32_t n, Ac3MaskWord (*mask)[kAc3MaskWords],
                      uint8_t* width) {
  uint32_t j = from, bad = 0;
  // Records lanes shift.. of `c` (those `keep` leaves after the shift) as
  // the bins from `at`, a multiple of 16, so that they lie in one mask word.
  auto record = [&](uint32_t at, const Lanes16& c, uint32_t keep, uint32_t shift) {
    const uint32_t w = at / kAc3MaskWordBits, s = at % kAc3MaskWordBits;
    auto put = [&](uint32_t cls, uint32_t lanes) {
      mask[cls][w] |= static_cast<Ac3MaskWord>((lanes >> shift) & keep) << s;
    };
    put(kAc3ClassZero, c.zero), put(kAc3ClassWide, c.wide), put(kAc3Class1, c.one);
    put(kAc3Class2, c.two), put(kAc3Class4, c.four), put(kAc3ClassPlain, c.plain);
    bad |= (c.above15 >> shift) & keep;
  };
  // 16 bins a step; `from` is a multiple of 16 where the decoder calls this.
  for (; j + 16 <= n && j % 16 == 0; j += 16) {
    const Lanes16 c = Classify16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(baps + j)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(width + j), c.bits);
    record(j, c, 0xFFFFu, 0);
  }
  // The last 1..15 bins: the 16 that end at n, read again where they
  // overlap bins already done (their widths are stored again, the same),
  // and only the new lanes recorded.
  if (j < n && j % 16 == 0 && n >= from + 16) {
    const uint32_t fresh = n - j;
    const Lanes16 c = Classify16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(baps + n - 16)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(width + n - 16), c.bits);
    record(j, c, (1u << fresh) - 1, 16 - fresh);
    return bad;
  }
  return bad | ac3_scalar::ClassifyBins(baps, j, n, mask, width);
}

uint32_t SumOffsets(const uint8_t* width, uint32_t n, uint16_t* offset) {
  uint32_t at = 0;
  for (uint32_t k = 0; k < n; k += 16) {
    const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(width + k));
    auto sums = [](__m128i x) {  // running sums over eight 16-bit lanes
      x = _mm_add_epi16(x, _mm_slli_si128(x, 2));
      x = _mm_add_epi16(x, _mm_slli_si128(x, 4));
      return _mm_add_epi16(x, _mm_slli_si128(x, 8));
    };
    const __m128i low = _mm_unpacklo_epi8(w, _mm_setzero_si128());
    const __m128i high = _mm_unpackhi_epi8(w, _mm_setzero_si128());
    const __m128i lowSums = sums(low), highSums = sums(high);
    const uint32_t mid = at + static_cast<uint32_t>(_mm_extract_epi16(lowSums, 7));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(offset + k),
                     _mm_add_epi16(_mm_sub_epi16(lowSums, low), _mm_set1_epi16(static_cast<int16_t>(at))));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(offset + k + 8),
                     _mm_add_epi16(_mm_sub_epi16(highSums, high), _mm_set1_epi16(static_cast<int16_t>(mid))));
    at = mid + static_cast<uint32_t>(_mm_extract_epi16(highSums, 7));
  }
  return at;
}

// The float kernels: four values a step, the rest one at a time with the
// same operations.

void Scale(float* dest, const float* src, float k, uint32_t count) {
  uint32_t n = 0;
  const __m128 vk = _mm_set1_ps(k);
  for (; n + 4 <= count; n += 4) _mm_storeu_ps(dest + n, _mm_mul_ps(_mm_loadu_ps(src + n), vk));
  for (; n < count; ++n) dest[n] = src[n] * k;
}

void AddScaled(float* dest, const float* src, float k, uint32_t count) {
  uint32_t n = 0;
  const __m128 vk = _mm_set1_ps(k);
  for (; n + 4 <= count; n += 4) {
    _mm_storeu_ps(dest + n, _mm_add_ps(_mm_loadu_ps(dest + n), _mm_mul_ps(vk, _mm_loadu_ps(src + n))));
  }
  for (; n < count; ++n) dest[n] += k * src[n];
}

void AddInto(float* dest, const float* src, uint32_t count) {
  uint32_t n = 0;
  for (; n + 4 <= count; n += 4) _mm_storeu_ps(dest + n, _mm_add_ps(_mm_loadu_ps(dest + n), _mm_loadu_ps(src + n)));
  for (; n < count; ++n) dest[n] += src[n];
}

void AddScaledPair(float* left, float* right, const float* src, float kl, float kr, uint32_t count) {
  uint32_t n = 0;
  const __m128 vl = _mm_set1_ps(kl), vr = _mm_set1_ps(kr);
  for (; n + 4 <= count; n += 4) {
    const __m128 v = _mm_loadu_ps(src + n);
    _mm_storeu_ps(left + n, _mm_add_ps(_mm_loadu_ps(left + n), _mm_mul_ps(vl, v)));
    _mm_storeu_ps(right + n, _mm_add_ps(_mm_loadu_ps(right + n), _mm_mul_ps(vr, v)));
  }
  for (; n < count; ++n) {
    left[n] += kl * src[n];
    right[n] += kr * src[n];
  }
}

// MixPairs for `Terms` terms, the last one a sum when `SumLast`, with every
// pointer and coefficient in registers.
template <uint32_t Terms, bool SumLast>
void MixPairsOf(float* left, float* right, const Ac3PairTerm* terms, bool scale, float gain, uint32_t count) {
  const float* a[Terms + 1];
  __m128 kl[Terms + 1], kr[Terms + 1];
  for (uint32_t t = 0; t < Terms; ++t) {
    a[t] = terms[t].a;
    kl[t] = _mm_set1_ps(terms[t].toLeft);
    kr[t] = _mm_set1_ps(terms[t].toRight);
  }
  const float* b = SumLast ? terms[Terms - 1].b : nullptr;
  const __m128 g = _mm_set1_ps(gain);
  for (uint32_t n = 0; n < count; n += 4) {
    __m128 l = _mm_loadu_ps(left + n), r = _mm_loadu_ps(right + n);
    for (uint32_t t = 0; t < Terms; ++t) {
      __m128 v = _mm_loadu_ps(a[t] + n);
      if (SumLast && t == Terms - 1) v = _mm_add_ps(v, _mm_loadu_ps(b + n));
      l = _mm_add_ps(l, _mm_mul_ps(kl[t], v));
      r = _mm_add_ps(r, _mm_mul_ps(kr[t], v));
    }
    if (scale) {
      l = _mm_mul_ps(l, g);
      r = _mm_mul_ps(r, g);
    }
    _mm_storeu_ps(left + n, l);
    _mm_storeu_ps(right + n, r);
  }
}

void MixPairs(float* left, float* right, const Ac3PairTerm* terms, uint32_t termCount, bool scale, float gain,
              uint32_t count) {
  const bool sum = termCount > 0 && terms[termCount - 1].b;
  switch (termCount) {
    case 0: return MixPairsOf<0, false>(left, right, terms, scale, gain, count);
    case 1: return sum ? MixPairsOf<1, true>(left, right, terms, scale, gain, count)
                       : MixPairsOf<1, false>(left, right, terms, scale, gain, count);
    default: return sum ? MixPairsOf<2, true>(left, right, terms, scale, gain, count)
                        : MixPairsOf<2, false>(left, right, terms, scale, gain, count);
  }
}

void SumDifference(float* left, float* right, uint32_t count) {
  uint32_t n = 0;
  for (; n + 4 <= count; n += 4) {
    const __m128 l = _mm_loadu_ps(left + n), r = _mm_loadu_ps(right + n);
    _mm_storeu_ps(left + n, _mm_add_ps(l, r));
    _mm_storeu_ps(right + n, _mm_sub_ps(l, r));
  }
  for (; n < count; ++n) {
    const float l = left[n], r = right[n];
    left[n] = l + r;
    right[n] = l - r;
  }
}

// Four frames of the output conversion: limited in float first (cvtps2dq
// turns anything beyond 32 bits into INT_MIN, whatever its sign; maxps gives
// the lower limit for NaN), then rounded to nearest even by cvtps2dq and
// packed with 16-bit saturation.
inline void ConvertFour(__m128 left, __m128 right, __m128 leftGain, __m128 rightGain, int16_t* frames) {
  const __m128 lo = _mm_set1_ps(-32768.0f), hi = _mm_set1_ps(32767.0f);
  const __m128 fl = _mm_min_ps(_mm_max_ps(_mm_mul_ps(left, leftGain), lo), hi);
  const __m128 fr = _mm_min_ps(_mm_max_ps(_mm_mul_ps(right, rightGain), lo), hi);
  const __m128i l = _mm_cvtps_epi32(fl);
  const __m128i r = _mm_cvtps_epi32(fr);
  const __m128i l16 = _mm_packs_epi32(l, l);  // l0 l1 l2 l3 (twice)
  const __m128i r16 = _mm_packs_epi32(r, r);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(frames), _mm_unpacklo_epi16(l16, r16));
}

void Convert(const float* left, const float* right, float leftGain, float rightGain, int16_t* frames) {
  const __m128 vl = _mm_set1_ps(leftGain), vr = _mm_set1_ps(rightGain);
  for (uint32_t n = 0; n < 256; n += 4) ConvertFour(_mm_loadu_ps(left + n), _mm_loadu_ps(right + n), vl, vr, frames + 2 * n);
}

// Window and overlap-add of values n..n+3 of one signal, with the window's
// rising values W[n..n+3] and falling ones W[255 - n] down.
inline __m128 WindowFour(const float* s, float* delay, uint32_t n, __m128 rising, __m128 falling) {
  const __m128 tail = _mm_mul_ps(_mm_loadu_ps(s + 256 + n), falling);
  const __m128 y = _mm_add_ps(_mm_mul_ps(_mm_loadu_ps(s + n), rising), _mm_loadu_ps(delay + n));
  _mm_storeu_ps(delay + n, tail);
  return y;
}

}  // namespace

void WindowOverlapSse(const float* s, float* delay, float* y) {
  const float* window = GetInverseTransformTables().window;
  for (uint32_t n = 0; n < 256; n += 4) {
    const __m128 down = _mm_load_ps(window + 252 - n);
    _mm_storeu_ps(y + n, WindowFour(s, delay, n, _mm_load_ps(window + n), _mm_shuffle_ps(down, down, _MM_SHUFFLE(0, 1, 2, 3))));
  }
}

namespace {

void WindowConvert(const float* left, const float* right, float* leftDelay, float* rightDelay, float leftGain,
                   float rightGain, int16_t* frames) {
  const float* window = GetInverseTransformTables().window;
  const __m128 vl = _mm_set1_ps(leftGain), vr = _mm_set1_ps(rightGain);
  for (uint32_t n = 0; n < 256; n += 4) {
    const __m128 rising = _mm_load_ps(window + n);
    const __m128 down = _mm_load_ps(window + 252 - n);
    const __m128 falling = _mm_shuffle_ps(down, down, _MM_SHUFFLE(0, 1, 2, 3));
    const __m128 yl = WindowFour(left, leftDelay, n, rising, falling);
    const __m128 yr = WindowFour(right, rightDelay, n, rising, falling);
    ConvertFour(yl, yr, vl, vr, frames + 2 * n);
  }
}

}  // namespace

Ac3Kernels Ac3Sse2Kernels(InverseTransformKind transform) {
  return {Ac3KernelSet::kSse2, transform, Ac3UnpackMantissasSse2, MostlyZero, ClassifyBins, SumOffsets, Scale, AddScaled, AddInto,
          AddScaledPair, MixPairs, SumDifference, Convert, WindowOverlapSse, WindowConvert};
}
