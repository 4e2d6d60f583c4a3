// The plain C++ kernels of the AC-3 decoder and the filling of its table.

#include "decoders/ac3/ac3_kernels.h"

#include <cmath>

namespace {

// Bits a bin takes by itself, by bap byte: bap 3, 5, 6..15 (A/52 Table 7.18)
// and above 15 (read as bap 3). The grouped baps take their group's code at
// the group's first bin, bap 0 takes none.
struct BinWidths {
  uint8_t bits[256];
};
constexpr BinWidths BuildBinWidths() {
  BinWidths t{};
  const uint8_t own[16] = {0, 0, 0, 3, 0, 4, 5, 6, 7, 8, 9, 10, 11, 12, 14, 16};
  for (int b = 0; b < 256; ++b) t.bits[b] = b < 16 ? own[b] : 3;
  return t;
}
constexpr BinWidths kBinWidths = BuildBinWidths();

// Rounded to nearest (the default rounding mode, ties to even) and limited
// to the 16-bit range; NaN gives -32768 like the vector path.
inline int16_t ToSample(float v) {
  if (!(v > -32768.0f)) return -32768;
  if (v > 32767.0f) return 32767;
  return static_cast<int16_t>(std::lrint(v));
}

}  // namespace

namespace ac3_scalar {

bool MostlyZero(const uint8_t* baps, uint32_t n) {
  uint32_t zeros = 0;
  for (uint32_t j = 0; j < n; ++j) zeros += baps[j] == 0;
  return 2 * zeros > n;
}

uint32_t ClassifyBins(const uint8_t* baps, uint32_t from, uint32_t n, Ac3MaskWord (*mask)[kAc3MaskWords],
                      uint8_t* width) {
  uint32_t bad = 0;
  for (uint32_t j = from; j < n; ++j) {
    const uint32_t bap = baps[j];
    uint32_t c = kAc3ClassWide;
    if (bap == 0) c = kAc3ClassZero;
    else if (bap == 1) c = kAc3Class1;
    else if (bap == 2) c = kAc3Class2;
    else if (bap == 4) c = kAc3Class4;
    else if (bap == 3 || bap == 5 || bap > 15) c = kAc3ClassPlain;
    bad |= bap > 15;
    mask[c][j / kAc3MaskWordBits] |= Ac3MaskWord{1} << (j % kAc3MaskWordBits);
    width[j] = kBinWidths.bits[bap];
  }
  return bad;
}

uint32_t SumOffsets(const uint8_t* width, uint32_t n, uint16_t* offset) {
  uint32_t at = 0;
  for (uint32_t k = 0; k < n; ++k) {
    offset[k] = static_cast<uint16_t>(at);
    at += width[k];
  }
  return at;
}

void Scale(float* dest, const float* src, float k, uint32_t count) {
  for (uint32_t n = 0; n < count; ++n) dest[n] = src[n] * k;
}

void AddScaled(float* dest, const float* src, float k, uint32_t count) {
  for (uint32_t n = 0; n < count; ++n) dest[n] += k * src[n];
}

void AddInto(float* dest, const float* src, uint32_t count) {
  for (uint32_t n = 0; n < count; ++n) dest[n] += src[n];
}

void AddScaledPair(float* left, float* right, const float* src, float kl, float kr, uint32_t count) {
  for (uint32_t n = 0; n < count; ++n) {
    left[n] += kl * src[n];
    right[n] += kr * src[n];
  }
}

void MixPairs(float* left, float* right, const Ac3PairTerm* terms, uint32_t termCount, bool scale, float gain,
              uint32_t count) {
  for (uint32_t n = 0; n < count; ++n) {
    float l = left[n], r = right[n];
    for (uint32_t t = 0; t < termCount; ++t) {
      const float v = terms[t].b ? terms[t].a[n] + terms[t].b[n] : terms[t].a[n];
      l += terms[t].toLeft * v;
      r += terms[t].toRight * v;
    }
    left[n] = scale ? l * gain : l;
    right[n] = scale ? r * gain : r;
  }
}

void SumDifference(float* left, float* right, uint32_t count) {
  for (uint32_t n = 0; n < count; ++n) {
    const float l = left[n], r = right[n];
    left[n] = l + r;
    right[n] = l - r;
  }
}

void Convert(const float* left, const float* right, float leftGain, float rightGain, int16_t* frames) {
  for (uint32_t n = 0; n < 256; ++n) {
    frames[2 * n] = ToSample(left[n] * leftGain);
    frames[2 * n + 1] = ToSample(right[n] * rightGain);
  }
}

void WindowConvert(const float* left, const float* right, float* leftDelay, float* rightDelay, float leftGain,
                   float rightGain, int16_t* frames) {
  // Through float arrays, so that the x87 build rounds each windowed value
  // to single precision before the gain as the separate kernels do.
  float yl[256], yr[256];
  WindowOverlapScalar(left, leftDelay, yl);
  WindowOverlapScalar(right, rightDelay, yr);
  Convert(yl, yr, leftGain, rightGain, frames);
}

}  // namespace ac3_scalar

Ac3Kernels Ac3KernelsOf(Ac3KernelSet set, InverseTransformKind transform) {
  if (set == Ac3KernelSet::kSse2) return Ac3Sse2Kernels(transform);
  return {set,
          transform,
          Ac3UnpackMantissasScalar,
          ac3_scalar::MostlyZero,
          ac3_scalar::ClassifyBins,
          ac3_scalar::SumOffsets,
          ac3_scalar::Scale,
          ac3_scalar::AddScaled,
          ac3_scalar::AddInto,
          ac3_scalar::AddScaledPair,
          ac3_scalar::MixPairs,
          ac3_scalar::SumDifference,
          ac3_scalar::Convert,
          WindowOverlapScalar,
          ac3_scalar::WindowConvert};
}

Ac3Kernels Ac3KernelsFor(const ProcessorFeatures& features) {
  const Ac3KernelSet set = features.sse2 ? Ac3KernelSet::kSse2 : Ac3KernelSet::kScalar;
  Ac3Kernels k = Ac3KernelsOf(set, BestInverseTransformKind(ChooseTransformVariant(features), features.sse2, features.avx));
#if BRELLAN_AVX_TRANSFORM
  if (k.transform == InverseTransformKind::kAvx) k.windowConvert = Ac3WindowConvertAvx;
#endif
  return k;
}

const Ac3Kernels& Ac3HostKernels() {
  static const Ac3Kernels kernels = Ac3KernelsFor(HostProcessorFeatures());
  return kernels;
}

const char* Ac3KernelSetName(Ac3KernelSet set) { return set == Ac3KernelSet::kSse2 ? "sse2" : "scalar"; }
