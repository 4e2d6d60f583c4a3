// The AC-3 kernel table: which set the decoder chooses here, and every SSE2
// kernel against its plain counterpart on random data, then whole decodes
// with each set. The plain float kernels run on the x87 unit in the 32-bit
// build, where they may differ from SSE in the last bit; everywhere else the
// two sets must agree exactly.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "decoders/ac3/ac3_kernels.h"
#include "tests/support/ac3_test_support.h"
#include "tests/support/media.h"

namespace {

#if defined(__i386__)
const bool kScalarOnX87 = true;
#else
const bool kScalarOnX87 = false;
#endif

const Ac3Kernels kScalar = Ac3KernelsOf(Ac3KernelSet::kScalar, InverseTransformKind::kFpu);
const Ac3Kernels kSse2 = Ac3KernelsOf(Ac3KernelSet::kSse2, InverseTransformKind::kSse);

bool HostHasSse2() { return HostProcessorFeatures().sse2; }

// The SSE2 table with the AVX window and conversion, as the host table is
// where the AVX transform runs; null where the build or the host has no AVX.
const Ac3Kernels* AvxTable() {
#if BRELLAN_AVX_TRANSFORM
  static Ac3Kernels table = [] {
    Ac3Kernels t = Ac3KernelsOf(Ac3KernelSet::kSse2, InverseTransformKind::kAvx);
    t.windowConvert = Ac3WindowConvertAvx;
    return t;
  }();
  return HostProcessorFeatures().avx ? &table : nullptr;
#else
  return nullptr;
#endif
}

#define REQUIRE_SSE2() \
  if (!HostHasSse2()) GTEST_SKIP() << "the processor reports no SSE2"

TEST(Ac3KernelTable, TheHostTableFollowsTheProcessor) {
  const ProcessorFeatures& f = HostProcessorFeatures();
  const Ac3Kernels& host = Ac3HostKernels();
  std::printf("AC-3 kernels here: %s, transform %d\n", Ac3KernelSetName(host.set), static_cast<int>(host.transform));
  EXPECT_EQ(host.set, f.sse2 ? Ac3KernelSet::kSse2 : Ac3KernelSet::kScalar);
  EXPECT_EQ(host.transform, BestInverseTransformKind(ChooseTransformVariant(f), f.sse2, f.avx));
  // Every x86-64 processor has SSE2, and so has every processor these tests
  // run on, in both builds.
  EXPECT_EQ(host.set, Ac3KernelSet::kSse2);
  EXPECT_EQ(host.windowOverlap, WindowOverlapSse);
  // With the AVX transform, the AVX window and conversion.
#if BRELLAN_AVX_TRANSFORM
  if (host.transform == InverseTransformKind::kAvx) {
    EXPECT_EQ(host.windowConvert, Ac3WindowConvertAvx);
  }
#endif
  // A decoder takes the host table, and a forced one when given.
  RecordingSink sink;
  CCountingTransform transform;
  CAc3Decoder decoder(&sink, &transform, nullptr);
  EXPECT_EQ(decoder.Kernels().set, host.set);
  decoder.UseKernels(kScalar);
  EXPECT_EQ(decoder.Kernels().set, Ac3KernelSet::kScalar);
  EXPECT_EQ(decoder.Kernels().convert, kScalar.convert);
}

TEST(Ac3KernelTable, TablesForProcessorsWithoutSse2AreScalar) {
  // A build without the 3DNow! transform (64-bit Windows) gives a 3DNow!
  // processor the general one.
  const InverseTransformKind withSse2 = kLegacyX86Kernels ? InverseTransformKind::k3DNow : InverseTransformKind::kSse;
  // AVX where the build has it (x86-64 outside Windows).
  const InverseTransformKind withAvx = kAvxTransform ? InverseTransformKind::kAvx : InverseTransformKind::kSse;
  const InverseTransformKind withoutSse2 = kLegacyX86Kernels ? InverseTransformKind::k3DNow : InverseTransformKind::kFpu;
  const struct {
    ProcessorFeatures f;
    Ac3KernelSet set;
    InverseTransformKind transform;
  } cases[] = {
      {{4, true, false, false, false}, Ac3KernelSet::kScalar, InverseTransformKind::kFpu},    // Pentium II
      {{6, true, true, false, false}, Ac3KernelSet::kScalar, InverseTransformKind::kFpu},     // Pentium III
      {{7, true, true, false, true}, Ac3KernelSet::kScalar, withoutSse2},                     // Athlon XP
      {{7, true, true, true, true}, Ac3KernelSet::kSse2, withSse2},                           // Athlon 64
      {{7, true, true, true, false}, Ac3KernelSet::kSse2, InverseTransformKind::kSse},        // current AMD
      {{7, true, true, true, false, true}, Ac3KernelSet::kSse2, withAvx},                     // ... with AVX
      {{8, true, true, true, false}, Ac3KernelSet::kSse2, InverseTransformKind::kSse},        // Pentium 4
      {{5, true, false, false, true}, Ac3KernelSet::kScalar, withoutSse2},                    // K6-2
  };
  for (const auto& c : cases) {
    const Ac3Kernels k = Ac3KernelsFor(c.f);
    EXPECT_EQ(k.set, c.set) << "class " << c.f.processorClass;
    EXPECT_EQ(k.transform, c.transform) << "class " << c.f.processorClass;
    EXPECT_EQ(k.convert, (c.set == Ac3KernelSet::kSse2 ? kSse2 : kScalar).convert);
  }
}

std::vector<float> RandomFloats(std::mt19937& rng, size_t n, float scale) {
  std::uniform_real_distribution<float> d(-scale, scale);
  std::vector<float> v(n);
  for (float& x : v) x = d(rng);
  return v;
}

void ExpectSame(const std::vector<float>& want, const std::vector<float>& got, const char* what, uint32_t count) {
  for (size_t i = 0; i < want.size(); ++i) {
    if (kScalarOnX87)
      ASSERT_NEAR(got[i], want[i], 1e-6f * (1.0f + std::fabs(want[i]))) << what << " count " << count << " at " << i;
    else
      ASSERT_EQ(got[i], want[i]) << what << " count " << count << " at " << i;
  }
}

// The float kernels over counts that are and are not multiples of 4, on
// arrays that start off a 16-byte boundary.
TEST(Ac3KernelTable, FloatKernelsMatchTheirPlainCounterparts) {
  REQUIRE_SSE2();
  std::mt19937 rng(12);
  for (uint32_t count : {0u, 1u, 3u, 4u, 12u, 13u, 37u, 253u, 256u}) {
    const std::vector<float> a = RandomFloats(rng, 300, 2.0f), b = RandomFloats(rng, 300, 2.0f),
                             c = RandomFloats(rng, 300, 2.0f);
    const float k1 = 0.707f, k2 = -0.596f;
    struct Out {
      std::vector<float> x, y;
    };
    auto run = [&](const Ac3Kernels& t, int which) {
      Out o{a, b};
      float* x = o.x.data() + 1;
      float* y = o.y.data() + 1;
      const float* src = c.data() + 1;
      switch (which) {
        case 0: t.scale(x, src, k1, count); break;
        case 1: t.scale(x, x, k2, count); break;
        case 2: t.addScaled(x, src, k1, count); break;
        case 3: t.addInto(x, src, count); break;
        case 4: t.addScaledPair(x, y, src, k1, k2, count); break;
        case 5: t.sumDifference(x, y, count); break;
      }
      return o;
    };
    const char* names[] = {"scale", "scale in place", "addScaled", "addInto", "addScaledPair", "sumDifference"};
    for (int which = 0; which < 6; ++which) {
      const Out want = run(kScalar, which), got = run(kSse2, which);
      ExpectSame(want.x, got.x, names[which], count);
      ExpectSame(want.y, got.y, names[which], count);
    }
  }
}

// The one-pass mix of pair terms against the kernels it stands for
// (addInto for a sum, addScaledPair per term, scale), in both sets: no term
// (the gain alone), one, two, the last a sum, with and without the gain.
TEST(Ac3KernelTable, PairMixMatchesTheSeparateKernels) {
  std::mt19937 rng(9);
  const struct {
    uint32_t terms;
    bool sumLast, scale;
  } cases[] = {{0, false, true}, {1, false, false}, {1, true, true}, {2, false, true}, {2, true, false}, {2, true, true}};
  for (const Ac3Kernels* k : {&kScalar, &kSse2}) {
    if (k == &kSse2 && !HostHasSse2()) continue;
    for (const auto& c : cases) {
      std::vector<float> l = RandomFloats(rng, 256, 2.0f), r = RandomFloats(rng, 256, 2.0f);
      std::vector<float> src[3] = {RandomFloats(rng, 256, 2.0f), RandomFloats(rng, 256, 2.0f),
                                   RandomFloats(rng, 256, 2.0f)};
      const float toLeft[2] = {0.707f, -0.707f}, toRight[2] = {0.707f, 0.707f}, gain = 0.273031f;
      const uint32_t count = 220;
      // The separate kernels, on copies.
      std::vector<float> wantL = l, wantR = r, summed = src[1];
      for (uint32_t t = 0; t < c.terms; ++t) {
        const float* v = src[t].data();
        if (c.sumLast && t + 1 == c.terms) {
          summed = src[t];
          kScalar.addInto(summed.data(), src[2].data(), count);
          v = summed.data();
        }
        kScalar.addScaledPair(wantL.data(), wantR.data(), v, toLeft[t], toRight[t], count);
      }
      if (c.scale) {
        kScalar.scale(wantL.data(), wantL.data(), gain, count);
        kScalar.scale(wantR.data(), wantR.data(), gain, count);
      }
      Ac3PairTerm pairs[2];
      for (uint32_t t = 0; t < c.terms; ++t)
        pairs[t] = {src[t].data(), c.sumLast && t + 1 == c.terms ? src[2].data() : nullptr, toLeft[t], toRight[t]};
      const std::vector<float> before[3] = {src[0], src[1], src[2]};
      k->mixPairs(l.data(), r.data(), pairs, c.terms, c.scale, gain, count);
      const std::string what = std::string(Ac3KernelSetName(k->set)) + " terms " + std::to_string(c.terms) +
                               (c.sumLast ? " sum" : "") + (c.scale ? " scaled" : "");
      ExpectSame(wantL, l, what.c_str(), count);
      ExpectSame(wantR, r, what.c_str(), count);
      for (int i = 0; i < 3; ++i) EXPECT_EQ(before[i], src[i]) << what << ": a source was written";
    }
  }
}

// Output conversion: rounding, both limits, NaN; the same 16-bit samples.
TEST(Ac3KernelTable, ConversionMatchesItsPlainCounterpart) {
  REQUIRE_SSE2();
  std::mt19937 rng(3);
  std::vector<float> left = RandomFloats(rng, 256, 1.5f), right = RandomFloats(rng, 256, 1.5f);
  const float special[] = {0.5f / 32767, 1.5f / 32767, 2.5f / 32767, -0.5f / 32767, 1.0f, -1.0f, 1e9f, -1e9f,
                           std::nanf(""), 32767.5f / 32767, -32768.5f / 32767};
  for (size_t i = 0; i < sizeof special / sizeof special[0]; ++i) left[i] = right[255 - i] = special[i];
  int16_t want[512], got[512];
  for (float gain : {1.0f, 0.5f, 2.0f}) {
    kScalar.convert(left.data(), right.data(), gain * 32767, gain * 32767, want);
    kSse2.convert(left.data(), right.data(), gain * 32767, gain * 32767, got);
    for (int n = 0; n < 512; ++n) ASSERT_EQ(got[n], want[n]) << "gain " << gain << " at " << n;
  }
}

// The fused window, overlap and conversion of both outputs against the
// separate kernels it stands for, in both sets: the same frames and the same
// delay lines, also with one signal feeding both outputs (mono).
TEST(Ac3KernelTable, WindowAndConversionInOnePassMatchTheSeparateKernels) {
  std::mt19937 rng(5);
  const std::vector<float> a = RandomFloats(rng, 512, 1.2f), b = RandomFloats(rng, 512, 1.2f);
  const std::vector<float> delays = RandomFloats(rng, 512, 0.6f);
  for (const Ac3Kernels* k : {&kScalar, &kSse2, AvxTable()}) {
    if (!k || (k == &kSse2 && !HostHasSse2())) continue;
    for (bool mono : {false, true}) {
      const float* left = a.data();
      const float* right = mono ? a.data() : b.data();
      alignas(16) float dlWant[256], drWant[256], dlGot[256], drGot[256], yl[256], yr[256];
      std::memcpy(dlWant, delays.data(), sizeof dlWant);
      std::memcpy(drWant, delays.data() + 256, sizeof drWant);
      std::memcpy(dlGot, dlWant, sizeof dlGot);
      std::memcpy(drGot, drWant, sizeof drGot);
      int16_t want[512], got[512];
      // Two blocks, so that the second one overlaps what the first left.
      for (int block = 0; block < 2; ++block) {
        k->windowOverlap(left, dlWant, yl);
        k->windowOverlap(right, drWant, yr);
        k->convert(yl, yr, 0.4142502f * 32767, 0.58582306f * 32767, want);
        k->windowConvert(left, right, dlGot, drGot, 0.4142502f * 32767, 0.58582306f * 32767, got);
        const char* set = Ac3KernelSetName(k->set);
        ASSERT_EQ(0, std::memcmp(want, got, sizeof want)) << set << " mono " << mono << " block " << block;
        ASSERT_EQ(0, std::memcmp(dlWant, dlGot, sizeof dlWant)) << set << " mono " << mono << " block " << block;
        ASSERT_EQ(0, std::memcmp(drWant, drGot, sizeof drWant)) << set << " mono " << mono << " block " << block;
      }
    }
  }
  if (!HostHasSse2()) return;
  // And the two sets alike (within the x87 bound where the plain one runs there).
  alignas(16) float d1[256] = {}, d2[256] = {}, d3[256] = {}, d4[256] = {};
  int16_t plain[512], sse2[512];
  kScalar.windowConvert(a.data(), b.data(), d1, d2, 32767, 32767, plain);
  kSse2.windowConvert(a.data(), b.data(), d3, d4, 32767, 32767, sse2);
  for (int n = 0; n < 512; ++n) ASSERT_LE(std::abs(plain[n] - sse2[n]), kScalarOnX87 ? 1 : 0) << n;
}

// The mantissa planning kernels are integer code: equal on every build.
TEST(Ac3KernelTable, MantissaPlanKernelsMatchTheirPlainCounterparts) {
  REQUIRE_SSE2();
  std::mt19937 rng(7);
  for (uint32_t n : {1u, 15u, 16u, 17u, 31u, 32u, 33u, 100u, 253u, 256u}) {
    for (int mix = 0; mix < 4; ++mix) {
      std::vector<uint8_t> baps(256 + 16);
      for (uint8_t& b : baps) {
        const uint32_t r = rng() % 100;
        b = static_cast<uint8_t>(mix == 0 ? rng() % 16 : mix == 1 ? (r < 70 ? 0 : rng() % 16)
                                : mix == 2 ? rng() % 256 : (r < 30 ? 0 : 1 + rng() % 5));
      }
      EXPECT_EQ(kSse2.mostlyZero(baps.data(), n), kScalar.mostlyZero(baps.data(), n)) << n;
      // From bin 0, and from 16 (bins below `from` stay untouched).
      for (uint32_t from : {0u, 16u}) {
        if (from > n) continue;
        Ac3MaskWord maskWant[kAc3BinClasses][kAc3MaskWords] = {}, maskGot[kAc3BinClasses][kAc3MaskWords] = {};
        uint8_t widthWant[256 + 16] = {}, widthGot[256 + 16] = {};
        const uint32_t badWant = kScalar.classifyBins(baps.data(), from, n, maskWant, widthWant);
        const uint32_t badGot = kSse2.classifyBins(baps.data(), from, n, maskGot, widthGot);
        EXPECT_EQ(badGot != 0, badWant != 0) << n << " from " << from;
        EXPECT_EQ(0, std::memcmp(maskWant, maskGot, sizeof maskWant)) << n << " from " << from;
        EXPECT_EQ(0, std::memcmp(widthWant, widthGot, sizeof widthWant)) << n << " from " << from;
      }
      Ac3MaskWord maskWant[kAc3BinClasses][kAc3MaskWords] = {};
      uint8_t widthWant[256 + 16] = {};
      kScalar.classifyBins(baps.data(), 0, n, maskWant, widthWant);
      uint16_t offWant[256 + 16], offGot[256 + 16];
      EXPECT_EQ(kSse2.sumOffsets(widthWant, n, offGot), kScalar.sumOffsets(widthWant, n, offWant)) << n;
      EXPECT_EQ(0, std::memcmp(offWant, offGot, n * sizeof(uint16_t))) << n;
    }
  }
}

std::vector<int16_t> DecodeWith(const std::vector<uint8_t>& stream, const Ac3Kernels& kernels) {
  RecordingSink sink;
  std::unique_ptr<CInverseTransform> transform(CreateInverseTransform(kernels.transform));
  CMemoryStore store;
  CAc3Decoder decoder(&sink, transform.get(), &store);
  decoder.UseKernels(kernels);
  decoder.Decode(stream.data(), static_cast<uint32_t>(stream.size()));
  return sink.AllSamples();
}

// Whole streams (5.1 with coupling and the LFE, and DVD 2/0 with
// rematrixing) decode alike with either set and the same transform.
TEST(Ac3KernelTable, StreamsDecodeAlikeWithEitherSet) {
  REQUIRE_SSE2();
  std::vector<std::string> paths = {TreePath("samples/bbb_short_5p1.ac3")};
  for (const char* m : {"ac3/fate_monsters_inc_2.0_192_small.ac3", "ac3/ac3forge_dee_5.1_448.ac3"})
    if (FileExists(MediaPath(m))) paths.push_back(MediaPath(m));
  for (const std::string& path : paths) {
    const std::vector<uint8_t> stream = ReadFileBytes(path);
    ASSERT_FALSE(stream.empty()) << path;
    const std::vector<int16_t> want =
        DecodeWith(stream, Ac3KernelsOf(Ac3KernelSet::kScalar, InverseTransformKind::kSse));
    const std::vector<int16_t> got = DecodeWith(stream, kSse2);
    ASSERT_EQ(want.size(), got.size()) << path;
    ASSERT_FALSE(want.empty()) << path;
    int worst = 0;
    for (size_t i = 0; i < want.size(); ++i) worst = std::max(worst, std::abs(want[i] - got[i]));
    EXPECT_LE(worst, kScalarOnX87 ? 1 : 0) << path;
  }
}

}  // namespace
