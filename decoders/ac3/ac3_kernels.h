#pragma once
// The AC-3 decoder's table of kernels: the loops that run per bin or per
// sample, behind function pointers, in a plain C++ and an SSE2 set. One
// table is filled per decoder from the processor probe (as libavcodec's
// ff_ac3dsp_init fills its context); tests and benchmarks build a table for
// any set. Every SSE2 kernel gives exactly what its plain counterpart gives
// where that one does not run on the x87 unit (it does the same operations,
// in the same order, on each value).
//
// Array arguments may lie anywhere unless a kernel says otherwise; counts
// may be any value from 0 unless a kernel says otherwise.

#include <cstdint>

#include "decoders/ac3/inverse_transform.h"
#include "platform/processor.h"

class CBitReader;
struct Ac3MantissaState;

// Bins of one call of the mantissa reader, sorted by class of bap: one bit
// a bin in words of the machine's width.
#if defined(__x86_64__)
using Ac3MaskWord = uint64_t;
#else
using Ac3MaskWord = uint32_t;
#endif
constexpr uint32_t kAc3MaskWordBits = sizeof(Ac3MaskWord) * 8;
constexpr uint32_t kAc3MaskWords = 256 / kAc3MaskWordBits;

// Classes of bins by bap, each decoded by a loop of its own.
enum Ac3BinClass : uint32_t {
  kAc3ClassZero,   // bap 0: dither or 0
  kAc3ClassWide,   // bap 6..15: a left-aligned code
  kAc3Class1,      // bap 1: 3-level groups of three
  kAc3Class2,      // bap 2: 5-level groups of three
  kAc3Class4,      // bap 4: 11-level groups of two
  kAc3ClassPlain,  // bap 3, 5 and above 15 (read as bap 3): a 7- or 15-level code
  kAc3BinClasses
};

enum class Ac3KernelSet { kScalar, kSse2 };

// One source of a downmix going to both outputs: a[n] (plus b[n] when b is
// not null, a sum of two channels) times toLeft and toRight.
struct Ac3PairTerm {
  const float* a;
  const float* b;
  float toLeft, toRight;
};

struct Ac3Kernels {
  Ac3KernelSet set;
  // The inverse transform this processor runs best alongside these kernels.
  InverseTransformKind transform;

  // Mantissas. The whole unpacking of one call of CAc3MantissaReader::Unpack
  // (its contract there), with the reader's caches and dither in `state`.
  // It converts codes and dither values to floats, which the plain build
  // of 32-bit x86 does on the x87 unit; the SSE2 one rounds as x86-64 does.
  uint32_t (*unpackMantissas)(Ac3MantissaState& state, CBitReader& bits, const uint8_t* baps, const uint8_t* exps,
                              float* out, uint32_t start, uint32_t end, bool dither);
  // Whether more than half of baps[0..n) are 0.
  bool (*mostlyZero)(const uint8_t* baps, uint32_t n);
  // For bins j = from..n-1 (n at most 256): sets bit j of mask[class of
  // baps[j]] (the masks cleared by the caller) and writes width[j], the bits
  // the bin takes by itself (bap 3, 5, 6..15, above 15 as bap 3; 0 for bap
  // 0, 1, 2 and 4). Returns non-zero when some bap is above 15.
  uint32_t (*classifyBins)(const uint8_t* baps, uint32_t from, uint32_t n, Ac3MaskWord (*mask)[kAc3MaskWords],
                           uint8_t* width);
  // offset[k] = width[0] + ... + width[k - 1] for k < n; returns the sum of
  // all n. `width` holds 16 readable entries of 0 past n, `offset` room for
  // n rounded up to 16; every sum below 65536.
  uint32_t (*sumOffsets)(const uint8_t* width, uint32_t n, uint16_t* offset);

  // Coupling, gain, downmix. dest[n] = src[n] * k (dest may equal src).
  void (*scale)(float* dest, const float* src, float k, uint32_t count);
  // dest[n] += k * src[n].
  void (*addScaled)(float* dest, const float* src, float k, uint32_t count);
  // dest[n] += src[n].
  void (*addInto)(float* dest, const float* src, uint32_t count);
  // left[n] += kl * src[n]; right[n] += kr * src[n].
  void (*addScaledPair)(float* left, float* right, const float* src, float kl, float kr, uint32_t count);
  // A frequency stage whose terms all go to both outputs, and the gain, in
  // one pass: for n < count, for each term t in order, v = t.a[n] (+ t.b[n])
  // and left[n] += t.toLeft * v, right[n] += t.toRight * v; then, when
  // `scale`, left[n] *= gain and right[n] *= gain. The same operations in the
  // same order as addInto, addScaledPair and scale; the sources are only read.
  // At most two terms, a sum only in the last; `count` a multiple of 4.
  void (*mixPairs)(float* left, float* right, const Ac3PairTerm* terms, uint32_t termCount, bool scale, float gain,
                   uint32_t count);
  // Rematrixing: (left, right) becomes (left + right, left - right).
  void (*sumDifference)(float* left, float* right, uint32_t count);

  // Output. 256 frames of 16-bit samples (left[n] * leftGain, right[n] *
  // rightGain): rounded to nearest even, limited to -32768..32767, NaN as
  // -32768.
  void (*convert)(const float* left, const float* right, float leftGain, float rightGain, int16_t* frames);
  // Window and overlap-add of one output signal (inverse_transform.h).
  void (*windowOverlap)(const float* s, float* delay, float* y);
  // Both output signals' window and overlap-add and their conversion in one
  // pass: exactly windowOverlap(left, leftDelay, yl), windowOverlap(right,
  // rightDelay, yr), then convert(yl, yr, leftGain, rightGain, frames).
  // `left` may equal `right` (one source for both outputs); the delays must
  // be apart from each other and from the signals.
  void (*windowConvert)(const float* left, const float* right, float* leftDelay, float* rightDelay, float leftGain,
                        float rightGain, int16_t* frames);
};

// The table of a set, with `transform` as the transform kind.
Ac3Kernels Ac3KernelsOf(Ac3KernelSet set, InverseTransformKind transform);
// The table for a processor: SSE2 kernels where it reports SSE2; the 3DNow!
// transform where ChooseTransformVariant says so, else AVX where it reports
// AVX (and the build has it), else SSE with SSE2, else the scalar one. With
// the AVX transform the window and conversion kernel is the AVX one
// (Ac3WindowConvertAvx, the same samples).
Ac3Kernels Ac3KernelsFor(const ProcessorFeatures& features);
// Ac3KernelsFor(HostProcessorFeatures()), built once.
const Ac3Kernels& Ac3HostKernels();

const char* Ac3KernelSetName(Ac3KernelSet set);  // "scalar", "sse2"

// The SSE2 table (ac3_kernels_sse2.cpp), for Ac3KernelsOf; its kernels run
// only where the processor reports SSE2.
Ac3Kernels Ac3Sse2Kernels(InverseTransformKind transform);

// windowConvert eight frames a step with AVX (ac3_kernels_avx.cpp), in builds
// with the AVX transform (kAvxTransform); only where the processor and the
// system report AVX.
void Ac3WindowConvertAvx(const float* left, const float* right, float* leftDelay, float* rightDelay, float leftGain,
                         float rightGain, int16_t* frames);

// The mantissa unpacking, built from one source for each set
// (ac3_mantissa_unpack.h).
uint32_t Ac3UnpackMantissasScalar(Ac3MantissaState& state, CBitReader& bits, const uint8_t* baps,
                                  const uint8_t* exps, float* out, uint32_t start, uint32_t end, bool dither);
uint32_t Ac3UnpackMantissasSse2(Ac3MantissaState& state, CBitReader& bits, const uint8_t* baps, const uint8_t* exps,
                                float* out, uint32_t start, uint32_t end, bool dither);

// The plain kernels the SSE2 ones finish with on short or unaligned spans.
namespace ac3_scalar {
bool MostlyZero(const uint8_t* baps, uint32_t n);
uint32_t ClassifyBins(const uint8_t* baps, uint32_t from, uint32_t n, Ac3MaskWord (*mask)[kAc3MaskWords],
                      uint8_t* width);
}  // namespace ac3_scalar
