// Polyphase synthesis: the windowing kernels against each other, the
// matrixing against its definition, and the whole filterbank against a
// double-precision model of ISO/IEC 11172-3's synthesis, including loud
// material that drives V beyond the 16-bit range.

#include "decoders/mpeg/mpeg_synthesis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "decoders/mpeg/synthesis_matrix.h"
#include "decoders/mpeg/synthesis_window.h"

namespace {

const WindowKernelKind kAllKinds[] = {WindowKernelKind::kScalar, WindowKernelKind::kMmx, WindowKernelKind::kSse2};

TEST(WindowKernels, AllAvailableKernelsGiveIdenticalOutput) {
  std::mt19937 rng(7);
  const SynthesisWindow& w = GetSynthesisWindow();
  uint32_t compared = 0;
  for (int round = 0; round < 200; ++round) {
    VPairRing ring;
    for (auto& block : ring.pairs)
      for (int16_t& v : block) {
        // Mostly full-range noise, with the extremes well represented.
        const uint32_t pick = rng() % 8;
        v = pick == 0 ? int16_t(-32768) : pick == 1 ? int16_t(32767) : static_cast<int16_t>(rng());
      }
    for (uint32_t newest = 0; newest < kPairBlocks; ++newest) {
      int16_t expected[32];
      WindowScalar(ring, newest, w, expected);
      for (WindowKernelKind kind : kAllKinds) {
        const WindowKernel kernel = GetWindowKernel(kind);
        if (!kernel) continue;
        int16_t got[32];
        kernel(ring, newest, w, got);
        ASSERT_EQ(0, std::memcmp(expected, got, sizeof(got)))
            << WindowKernelName(kind) << " round " << round << " newest " << newest;
        ++compared;
      }
    }
  }
  EXPECT_GT(compared, 200u * kPairBlocks) << "at least one vector kernel should run here";
}

TEST(WindowKernels, ChoiceIsAvailable) {
  const WindowKernelKind kind = MpegHostKernels().set;
  std::printf("MPEG kernels here: %s\n", WindowKernelName(kind));
  EXPECT_NE(GetWindowKernel(kind), nullptr);
  EXPECT_NE(GetWindowKernel(WindowKernelKind::kScalar), nullptr);
  EXPECT_EQ(MpegHostKernels().window, GetWindowKernel(kind));
  // Every processor these tests run on has SSE2, in both builds.
  EXPECT_EQ(kind, WindowKernelKind::kSse2);
  EXPECT_EQ(MpegHostKernels().matrix, SynthesisMatrixSse2);
  // The set for a processor: the best it runs (the plain one instead of MMX
  // in a build without the MMX kernel, 64-bit Windows).
  const WindowKernelKind mmx = kLegacyX86Kernels ? WindowKernelKind::kMmx : WindowKernelKind::kScalar;
  const struct {
    ProcessorFeatures f;
    WindowKernelKind want;
  } cases[] = {{{0, false, false, false, false}, WindowKernelKind::kScalar},
               {{4, true, false, false, false}, mmx},
               {{6, true, true, false, false}, mmx},
               {{8, true, true, true, false}, WindowKernelKind::kSse2}};
  for (const auto& c : cases) EXPECT_EQ(MpegKernelSetFor(c.f), c.want) << "class " << c.f.processorClass;
  EXPECT_EQ(MpegKernelsOf(WindowKernelKind::kMmx).matrix, SynthesisMatrixPlain);
}

// V_t[0..63] of slot t (0..2) out of SynthesisMatrix's pair blocks and upper half.
void VOfSlot(int16_t (*blocks)[64], const int16_t* upper, uint32_t t, int16_t* v) {
  for (uint32_t k = 0; k < 32; ++k) {
    v[k] = blocks[t][2 * k];
    v[32 + k] = t < 2 ? blocks[t + 1][2 * k + 1] : upper[k];
  }
}

TEST(SynthesisMatrix, MatchesTheDefinitionAndSaturates) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  for (int round = 0; round < 100; ++round) {
    // Round 0..49 moderate (V within range), 50..99 loud (V far beyond it).
    const float gain = round < 50 ? 1500.0f : 40000.0f;
    alignas(16) float s[32][4] = {};
    for (uint32_t sb = 0; sb < 32; ++sb)
      for (uint32_t slot = 0; slot < 3; ++slot) s[sb][slot] = u(rng) * gain;
    alignas(16) int16_t blocks[3][64], plainBlocks[3][64];
    alignas(16) int16_t upper[32], plainUpper[32], previous[32];
    for (uint32_t k = 0; k < 32; ++k) previous[k] = upper[k] = plainUpper[k] = static_cast<int16_t>(rng());
    int16_t* const out[3] = {blocks[0], blocks[1], blocks[2]};
    int16_t* const plainOut[3] = {plainBlocks[0], plainBlocks[1], plainBlocks[2]};
    MpegHostKernels().matrix(s, out, upper);
    SynthesisMatrixPlain(s, plainOut, plainUpper);
#if defined(__i386__)
    // The plain version runs on the x87 unit here: a value may round the
    // other way.
    for (uint32_t t = 0; t < 3; ++t)
      for (uint32_t k = 0; k < 64; ++k) ASSERT_NEAR(blocks[t][k], plainBlocks[t][k], 1) << "slot " << t << " " << k;
    for (uint32_t k = 0; k < 32; ++k) ASSERT_NEAR(upper[k], plainUpper[k], 1) << k;
#else
    ASSERT_EQ(0, std::memcmp(blocks, plainBlocks, sizeof(blocks))) << "vector and plain versions differ";
    ASSERT_EQ(0, std::memcmp(upper, plainUpper, sizeof(upper)));
#endif
    // Slot 0 pairs with the upper half it was given.
    for (uint32_t k = 0; k < 32; ++k) ASSERT_EQ(blocks[0][2 * k + 1], previous[k]);
    for (uint32_t slot = 0; slot < 3; ++slot) {
      float column[32];
      for (uint32_t sb = 0; sb < 32; ++sb) column[sb] = s[sb][slot];
      double ref[64];
      SynthesisMatrixReference(column, ref);
      int16_t v[64];
      VOfSlot(blocks, upper, slot, v);
      for (uint32_t k = 0; k < 64; ++k) {
        const double clipped = std::fmax(-32768.0, std::fmin(32767.0, ref[k]));
        ASSERT_NEAR(v[k], clipped, 1.0) << "round " << round << " slot " << slot << " k " << k;
      }
    }
  }
}

// The standard's synthesis (section 2.4.3.3.5) in double precision, on
// samples in the standard's units, with V optionally clipped to +-2.0.
class ReferenceSynthesis {
 public:
  explicit ReferenceSynthesis(bool clipV) : clip(clipV), v(16, std::vector<double>(64, 0.0)) {}
  void Slot(const double* s, int16_t* out) {
    v.pop_back();
    v.insert(v.begin(), std::vector<double>(64, 0.0));
    const double pi = 3.14159265358979323846;
    for (uint32_t k = 0; k < 64; ++k) {
      double sum = 0.0;
      for (uint32_t i = 0; i < 32; ++i) sum += std::cos((16.0 + k) * (2.0 * i + 1.0) * pi / 64.0) * s[i];
      v[0][k] = clip ? std::fmax(-2.0, std::fmin(32767.0 / 16384.0, sum)) : sum;
    }
    for (uint32_t k = 0; k < 32; ++k) {
      double sum = 0.0;
      for (uint32_t j = 0; j < 8; ++j) {
        sum += v[2 * j][k] * SynthesisWindowCoefficient(64 * j + k) / 65536.0;
        sum += v[2 * j + 1][32 + k] * SynthesisWindowCoefficient(64 * j + 32 + k) / 65536.0;
      }
      out[k] = static_cast<int16_t>(std::lrint(std::fmax(-32768.0, std::fmin(32767.0, sum * 32768.0))));
    }
  }

 private:
  bool clip;
  std::vector<std::vector<double>> v;  // v[m]: V of the slot m slots back
};

struct Comparison {
  int maxDiff = 0;
  double signal = 0.0, noise = 0.0;
  double SnrDb() const { return 10.0 * std::log10(signal / (noise > 0 ? noise : 1e-9)); }
};

// Runs `granules` granules of random subband samples (amplitude `level` in
// the standard's units, decaying with frequency as music does) through
// CMpegSynthesis with `kind` and through the reference.
Comparison CompareWithReference(WindowKernelKind kind, uint32_t channels, double level, bool clipReference,
                                int granules, std::vector<int16_t>* pcm = nullptr) {
  CMpegSynthesis synthesis(kind);
  ReferenceSynthesis ref[2] = {ReferenceSynthesis(clipReference), ReferenceSynthesis(clipReference)};
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  Comparison c;
  for (int g = 0; g < granules; ++g) {
    Layer2Granule granule = {};
    double s[2][3][32];
    for (uint32_t ch = 0; ch < 2; ++ch)
      for (uint32_t slot = 0; slot < 3; ++slot)
        for (uint32_t sb = 0; sb < 32; ++sb) {
          const double x = ch < channels ? u(rng) * level / (1.0 + sb) : 0.0;
          granule.samples[ch][sb][slot] = static_cast<float>(x * kSubbandScale);
          s[ch][slot][sb] = static_cast<float>(x * kSubbandScale) / kSubbandScale;
        }
    int16_t out[192];
    synthesis.Synthesize(granule, channels, out);
    if (pcm) pcm->insert(pcm->end(), out, out + 192);
    for (uint32_t slot = 0; slot < 3; ++slot) {
      int16_t expected[2][32];
      for (uint32_t ch = 0; ch < channels; ++ch) ref[ch].Slot(s[ch][slot], expected[ch]);
      for (uint32_t k = 0; k < 32; ++k)
        for (uint32_t side = 0; side < 2; ++side) {
          const int e = expected[channels == 1 ? 0 : side][k];
          const int d = out[slot * 64 + 2 * k + side] - e;
          c.maxDiff = std::max(c.maxDiff, std::abs(d));
          c.signal += double(e) * e;
          c.noise += double(d) * d;
        }
    }
  }
  return c;
}

TEST(MpegSynthesis, MatchesTheStandardsFilterbank) {
  for (WindowKernelKind kind : kAllKinds) {
    if (!GetWindowKernel(kind)) continue;
    SCOPED_TRACE(WindowKernelName(kind));
    const Comparison c = CompareWithReference(kind, 2, 0.5, false, 40);
    // The 16-bit V history and window leave a few units of noise.
    EXPECT_LE(c.maxDiff, 4);
    EXPECT_GT(c.SnrDb(), 60.0);
  }
}

TEST(MpegSynthesis, LoudMaterialClipsInsteadOfWrapping) {
  // Subband samples near full scale in every band drive V well beyond +-2.0.
  // Saturated V keeps the output close to a filterbank whose V is clipped the
  // same way; wrapped V would throw samples to the opposite sign.
  const Comparison c = CompareWithReference(MpegHostKernels().set, 2, 1.9 * 8, true, 40);
  EXPECT_LE(c.maxDiff, 8);
  EXPECT_GT(c.SnrDb(), 50.0);
}

TEST(MpegSynthesis, SilenceIsExactAndMonoIsCopied) {
  CMpegSynthesis synthesis(MpegHostKernels().set);
  const Layer2Granule silent = {};
  int16_t out[192];
  for (int g = 0; g < 20; ++g) {
    synthesis.Synthesize(silent, 2, out);
    for (int16_t s : out) ASSERT_EQ(s, 0);
  }
  std::vector<int16_t> pcm;
  CompareWithReference(MpegHostKernels().set, 1, 0.5, false, 10, &pcm);
  for (size_t i = 0; i < pcm.size(); i += 2) ASSERT_EQ(pcm[i], pcm[i + 1]) << "frame " << i / 2;
}

TEST(MpegSynthesis, ResetForgetsTheHistory) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> u(-8000.0f, 8000.0f);
  Layer2Granule a = {}, b = {};
  for (uint32_t ch = 0; ch < 2; ++ch)
    for (uint32_t sb = 0; sb < 32; ++sb)
      for (uint32_t slot = 0; slot < 3; ++slot) {
        a.samples[ch][sb][slot] = u(rng);
        b.samples[ch][sb][slot] = u(rng);
      }
  CMpegSynthesis fresh(MpegHostKernels().set), used(MpegHostKernels().set);
  int16_t expected[192], got[192];
  for (int g = 0; g < 7; ++g) used.Synthesize(a, 2, got);
  used.Reset();
  fresh.Synthesize(b, 2, expected);
  used.Synthesize(b, 2, got);
  EXPECT_EQ(0, std::memcmp(expected, got, sizeof(got)));
}

}  // namespace
