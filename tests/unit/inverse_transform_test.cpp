// The AC-3 inverse transforms against a direct evaluation of A/52's transform
// equation, against each other, and the window and overlap-add.
//
// The 3DNow! variant runs only where CPUID reports 3DNow!; ctest also runs
// this executable under qemu-x86_64 -cpu phenom with BRELLAN_REQUIRE_3DNOW=1,
// where a missing 3DNow! is a failure rather than a skip.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "decoders/ac3/ac3_kernels.h"
#include "decoders/ac3/inverse_transform.h"
#include "decoders/ac3/inverse_transform_tables.h"

// Names the kind in test names and messages (found by argument-dependent
// lookup, so it stays outside the unnamed namespace).
static void PrintTo(InverseTransformKind kind, std::ostream* os) {
  *os << (kind == InverseTransformKind::kFpu   ? "Fpu"
          : kind == InverseTransformKind::kSse ? "Sse"
          : kind == InverseTransformKind::kAvx ? "Avx"
                                               : "ThreeDNow");
}

namespace {

const double kPi = 3.14159265358979323846;

// Kept first in the file: under Wine all tests share one process, and this
// one must be the first to touch the tables.
TEST(InverseTransformTables, BuiltOnceWhenManyThreadsAskAtOnce) {
  const int kThreads = 8;
  std::atomic<int> waiting(kThreads);
  std::vector<const InverseTransformTables*> seen(kThreads, nullptr);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      waiting.fetch_sub(1);
      while (waiting.load() > 0) {
      }
      InitInverseTransformTables();
      seen[i] = &GetInverseTransformTables();
    });
  }
  for (std::thread& t : threads) t.join();
  for (int i = 1; i < kThreads; ++i) EXPECT_EQ(seen[0], seen[i]);

  // Complete and equal to the formulas in every layout.
  const InverseTransformTables& t = *seen[0];
  const float kUlp = 1.2e-7f;
  for (int k = 0; k < 128; ++k) {
    const double angle = (8 * k + 1) * kPi / 2048;
    ASSERT_NEAR(t.twiddle1[2 * k], -std::cos(angle), kUlp) << k;
    ASSERT_NEAR(t.twiddle1[2 * k + 1], -std::sin(angle), kUlp) << k;
    ASSERT_EQ(t.xcos1[k], t.twiddle1[2 * k]);
    ASSERT_EQ(t.xsin1[k], t.twiddle1[2 * k + 1]);
    const float pair[4] = {t.twiddle1[2 * k], -t.twiddle1[2 * k + 1], t.twiddle1[2 * k + 1], t.twiddle1[2 * k]};
    ASSERT_EQ(0, std::memcmp(pair, t.twiddle1Pair + 4 * k, sizeof pair)) << k;
  }
  for (int k = 0; k < 64; ++k) {
    const double angle = (8 * k + 1) * kPi / 1024;
    ASSERT_NEAR(t.twiddle2[2 * k], -std::cos(angle), kUlp) << k;
    ASSERT_NEAR(t.twiddle2[2 * k + 1], -std::sin(angle), kUlp) << k;
    ASSERT_EQ(t.xcos2[k], t.twiddle2[2 * k]);
    ASSERT_EQ(t.xsin2[k], t.twiddle2[2 * k + 1]);
    ASSERT_EQ(t.twiddle2Pair[4 * k + 2], t.twiddle2[2 * k + 1]);
    const double rotation = 2 * kPi * k / 128;
    ASSERT_NEAR(t.rotation[2 * k], std::cos(rotation), kUlp) << k;
    ASSERT_NEAR(t.rotation[2 * k + 1], std::sin(rotation), kUlp) << k;
    ASSERT_EQ(t.rotationPair[4 * k + 1], -t.rotation[2 * k + 1]);
  }
  for (int half = 4; half <= 64; half *= 2)
    for (int m = 0; m < half; ++m) {
      ASSERT_NEAR(t.passCos[half - 4 + m], std::cos(kPi * m / half), kUlp) << half << " " << m;
      ASSERT_NEAR(t.passSin[half - 4 + m], std::sin(kPi * m / half), kUlp) << half << " " << m;
    }
  for (int i = 0; i < 128; ++i) ASSERT_EQ(i, t.bitReverse7[t.bitReverse7[i]]);
  EXPECT_EQ(64, t.bitReverse7[1]);
  EXPECT_EQ(0x4C, t.bitReverse7[0x19]);
}

// A/52 Table 7.33, the transform window w[n] as printed (five decimals).
const float kTable733[256] = {
    0.00014f, 0.00024f, 0.00037f, 0.00051f, 0.00067f, 0.00086f, 0.00107f, 0.00130f, 0.00157f, 0.00187f, 0.00220f,
    0.00256f, 0.00297f, 0.00341f, 0.00390f, 0.00443f, 0.00501f, 0.00564f, 0.00632f, 0.00706f, 0.00785f, 0.00871f,
    0.00962f, 0.01061f, 0.01166f, 0.01279f, 0.01399f, 0.01526f, 0.01662f, 0.01806f, 0.01959f, 0.02121f, 0.02292f,
    0.02472f, 0.02662f, 0.02863f, 0.03073f, 0.03294f, 0.03527f, 0.03770f, 0.04025f, 0.04292f, 0.04571f, 0.04862f,
    0.05165f, 0.05481f, 0.05810f, 0.06153f, 0.06508f, 0.06878f, 0.07261f, 0.07658f, 0.08069f, 0.08495f, 0.08935f,
    0.09389f, 0.09859f, 0.10343f, 0.10842f, 0.11356f, 0.11885f, 0.12429f, 0.12988f, 0.13563f, 0.14152f, 0.14757f,
    0.15376f, 0.16011f, 0.16661f, 0.17325f, 0.18005f, 0.18699f, 0.19407f, 0.20130f, 0.20867f, 0.21618f, 0.22382f,
    0.23161f, 0.23952f, 0.24757f, 0.25574f, 0.26404f, 0.27246f, 0.28100f, 0.28965f, 0.29841f, 0.30729f, 0.31626f,
    0.32533f, 0.33450f, 0.34376f, 0.35311f, 0.36253f, 0.37204f, 0.38161f, 0.39126f, 0.40096f, 0.41072f, 0.42054f,
    0.43040f, 0.44030f, 0.45023f, 0.46020f, 0.47019f, 0.48020f, 0.49022f, 0.50025f, 0.51028f, 0.52031f, 0.53033f,
    0.54033f, 0.55031f, 0.56026f, 0.57019f, 0.58007f, 0.58991f, 0.59970f, 0.60944f, 0.61912f, 0.62873f, 0.63827f,
    0.64774f, 0.65713f, 0.66643f, 0.67564f, 0.68476f, 0.69377f, 0.70269f, 0.71150f, 0.72019f, 0.72877f, 0.73723f,
    0.74557f, 0.75378f, 0.76186f, 0.76981f, 0.77762f, 0.78530f, 0.79283f, 0.80022f, 0.80747f, 0.81457f, 0.82151f,
    0.82831f, 0.83496f, 0.84145f, 0.84779f, 0.85398f, 0.86001f, 0.86588f, 0.87160f, 0.87716f, 0.88257f, 0.88782f,
    0.89291f, 0.89785f, 0.90264f, 0.90728f, 0.91176f, 0.91610f, 0.92028f, 0.92432f, 0.92822f, 0.93197f, 0.93558f,
    0.93906f, 0.94240f, 0.94560f, 0.94867f, 0.95162f, 0.95444f, 0.95713f, 0.95971f, 0.96217f, 0.96451f, 0.96674f,
    0.96887f, 0.97089f, 0.97281f, 0.97463f, 0.97635f, 0.97799f, 0.97953f, 0.98099f, 0.98236f, 0.98366f, 0.98488f,
    0.98602f, 0.98710f, 0.98811f, 0.98905f, 0.98994f, 0.99076f, 0.99153f, 0.99225f, 0.99291f, 0.99353f, 0.99411f,
    0.99464f, 0.99513f, 0.99558f, 0.99600f, 0.99639f, 0.99674f, 0.99706f, 0.99736f, 0.99763f, 0.99788f, 0.99811f,
    0.99831f, 0.99850f, 0.99867f, 0.99882f, 0.99895f, 0.99908f, 0.99919f, 0.99929f, 0.99938f, 0.99946f, 0.99953f,
    0.99959f, 0.99965f, 0.99969f, 0.99974f, 0.99978f, 0.99981f, 0.99984f, 0.99986f, 0.99988f, 0.99990f, 0.99992f,
    0.99993f, 0.99994f, 0.99995f, 0.99996f, 0.99997f, 0.99998f, 0.99998f, 0.99998f, 0.99999f, 0.99999f, 0.99999f,
    0.99999f, 1.00000f, 1.00000f, 1.00000f, 1.00000f, 1.00000f, 1.00000f, 1.00000f, 1.00000f, 1.00000f, 1.00000f,
    1.00000f, 1.00000f, 1.00000f,
};

TEST(InverseTransformTables, WindowIsTheStandardsWindowTimesTwo) {
  const float* window = GetInverseTransformTables().window;
  for (int n = 0; n < 256; ++n) {
    // Half a unit in the table's last digit, plus float rounding.
    EXPECT_NEAR(window[n] / 2, kTable733[n], 0.5e-5 + 1e-7) << "w[" << n << "]";
    // Power complementary, so that the overlap-add reconstructs.
    const double a = window[n] / 2.0, b = window[255 - n] / 2.0;
    EXPECT_NEAR(a * a + b * b, 1.0, 1e-6) << n;
  }
}

// --- A/52's transform equations, evaluated directly in double precision ---

// cos(2 pi m / (4N)) for m = 0 .. 4N-1.
std::vector<double> CosineTable(int n4) {
  std::vector<double> table(n4);
  for (int m = 0; m < n4; ++m) table[m] = std::cos(2 * kPi * m / n4);
  return table;
}

// One N-point transform pair term: cos(2 pi / (4N) (2n + 1)(2k + 1) + pi / 4 (2k + 1)(1 + alpha)),
// with pi / 4 = 2 pi / (4N) * N / 2, so the angle is an integer multiple of 2 pi / (4N).
double Basis(const std::vector<double>& cosine, int size, int n, int k, int alpha) {
  const long m = static_cast<long>(2 * k + 1) * (2 * n + 1 + size / 2 * (1 + alpha));
  return cosine[m % (4 * size)];
}

// The inverse of A/52's transform equation (sections 7.9.4, 8.2.3):
// x[n] = -sum_k X[k] cos(...), the unwindowed sequence that Transform
// produces. Long: N = 512, alpha = 0. Short: the even coefficients give
// x[0..255] (N = 256, alpha = -1), the odd ones x[256..511] (alpha = +1).
std::vector<double> DirectInverse(const std::vector<float>& X, bool shortBlocks) {
  std::vector<double> x(512, 0.0);
  if (!shortBlocks) {
    static const std::vector<double> cosine = CosineTable(2048);
    for (int n = 0; n < 512; ++n)
      for (int k = 0; k < 256; ++k) x[n] -= X[k] * Basis(cosine, 512, n, k, 0);
    return x;
  }
  static const std::vector<double> cosine = CosineTable(1024);
  for (int half = 0; half < 2; ++half)
    for (int n = 0; n < 256; ++n)
      for (int k = 0; k < 128; ++k) x[256 * half + n] -= X[2 * k + half] * Basis(cosine, 256, n, k, 2 * half - 1);
  return x;
}

// A/52's forward transform of one windowed 512-sample segment:
// X[k] = -(2/N) sum_n x[n] cos(...), for a long block or the two short ones.
std::vector<float> DirectForward(const std::vector<double>& windowed, bool shortBlocks) {
  std::vector<float> X(256);
  if (!shortBlocks) {
    static const std::vector<double> cosine = CosineTable(2048);
    for (int k = 0; k < 256; ++k) {
      double sum = 0;
      for (int n = 0; n < 512; ++n) sum += windowed[n] * Basis(cosine, 512, n, k, 0);
      X[k] = static_cast<float>(-2.0 / 512 * sum);
    }
    return X;
  }
  static const std::vector<double> cosine = CosineTable(1024);
  for (int half = 0; half < 2; ++half)
    for (int k = 0; k < 128; ++k) {
      double sum = 0;
      for (int n = 0; n < 256; ++n) sum += windowed[256 * half + n] * Basis(cosine, 256, n, k, 2 * half - 1);
      X[2 * k + half] = static_cast<float>(-2.0 / 256 * sum);
    }
  return X;
}

// --- Helpers ---

struct alignas(16) Block {
  float v[512];
};

bool Has3DNow() { return HostProcessorFeatures().threeDNow; }

std::vector<float> RandomCoefficients(unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> value(-1.0f, 1.0f);
  std::vector<float> X(256);
  for (float& x : X) x = value(rng);
  return X;
}

std::vector<float> Apply(CInverseTransform* transform, const std::vector<float>& X, bool shortBlocks) {
  Block in, out;
  std::copy(X.begin(), X.end(), in.v);
  std::fill(out.v, out.v + 512, 12345.0f);
  transform->Transform(in.v, out.v, shortBlocks);
  return std::vector<float>(out.v, out.v + 512);
}

template <typename A, typename B>
double MaxDifference(const A& a, const B& b) {
  double worst = 0;
  for (size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::fabs(double(a[i]) - double(b[i])));
  return worst;
}

template <typename A>
double MaxMagnitude(const A& a) {
  double worst = 0;
  for (double v : a) worst = std::max(worst, std::fabs(v));
  return worst;
}

// Single-precision agreement: the float transforms stay within about 3 units
// of 2^-24 of the largest output value; 1e-6 of it is about 17 such units.
const double kRelativeTolerance = 1e-6;

// --- Tests of each implementation ---

class InverseTransformKindTest : public ::testing::TestWithParam<InverseTransformKind> {
 protected:
  void SetUp() override {
    if (GetParam() == InverseTransformKind::k3DNow && !kLegacyX86Kernels) {
      EXPECT_EQ(nullptr, CreateInverseTransform(GetParam()));
      GTEST_SKIP() << "this build (64-bit Windows) carries no 3DNow! transform";
    }
    if (GetParam() == InverseTransformKind::k3DNow && !Has3DNow()) {
      if (std::getenv("BRELLAN_REQUIRE_3DNOW")) FAIL() << "BRELLAN_REQUIRE_3DNOW is set but CPUID reports no 3DNow!";
      GTEST_SKIP() << "CPUID reports no 3DNow! here; the 3DNow! transform runs under qemu-x86_64 -cpu phenom";
    }
    if (GetParam() == InverseTransformKind::kAvx && !kAvxTransform) {
      EXPECT_EQ(nullptr, CreateInverseTransform(GetParam()));
      GTEST_SKIP() << "this build carries no AVX transform";
    }
    if (GetParam() == InverseTransformKind::kAvx && !HostProcessorFeatures().avx)
      GTEST_SKIP() << "the processor or the operating system reports no AVX";
    transform.reset(CreateInverseTransform(GetParam()));
    ASSERT_NE(nullptr, transform);
  }
  std::unique_ptr<CInverseTransform> transform;
};

TEST_P(InverseTransformKindTest, SingleCoefficientsGiveTheStandardsImpulseResponse) {
  for (bool shortBlocks : {false, true}) {
    for (int k : {0, 1, 2, 37, 127, 128, 200, 254, 255}) {
      std::vector<float> X(256, 0.0f);
      X[k] = 1.0f;
      const std::vector<float> got = Apply(transform.get(), X, shortBlocks);
      const std::vector<double> want = DirectInverse(X, shortBlocks);
      EXPECT_LE(MaxDifference(got, want), kRelativeTolerance * MaxMagnitude(want))
          << "X[" << k << "] = 1, " << (shortBlocks ? "short" : "long");
    }
  }
}

TEST_P(InverseTransformKindTest, RandomCoefficientsMatchTheDirectFormula) {
  for (bool shortBlocks : {false, true}) {
    for (unsigned seed : {1u, 2u, 3u}) {
      const std::vector<float> X = RandomCoefficients(seed);
      const std::vector<double> want = DirectInverse(X, shortBlocks);
      EXPECT_LE(MaxDifference(Apply(transform.get(), X, shortBlocks), want), kRelativeTolerance * MaxMagnitude(want))
          << "seed " << seed << (shortBlocks ? " short" : " long");
    }
  }
}

TEST_P(InverseTransformKindTest, AgreesWithTheScalarTransform) {
  std::unique_ptr<CInverseTransform> scalar(CreateInverseTransform(InverseTransformKind::kFpu));
  for (bool shortBlocks : {false, true}) {
    for (unsigned seed : {11u, 12u, 13u, 14u}) {
      std::vector<float> X = RandomCoefficients(seed);
      // Coefficients of real streams span many octaves.
      for (size_t k = 0; k < X.size(); ++k) X[k] = std::ldexp(X[k], -static_cast<int>((k * seed) % 24));
      const std::vector<float> want = Apply(scalar.get(), X, shortBlocks);
      EXPECT_LE(MaxDifference(Apply(transform.get(), X, shortBlocks), want), kRelativeTolerance * MaxMagnitude(want))
          << "seed " << seed << (shortBlocks ? " short" : " long");
    }
  }
}

TEST_P(InverseTransformKindTest, InPlaceEqualsOutOfPlace) {
  for (bool shortBlocks : {false, true}) {
    const std::vector<float> X = RandomCoefficients(shortBlocks ? 21 : 22);
    const std::vector<float> separate = Apply(transform.get(), X, shortBlocks);
    Block work;
    std::fill(work.v, work.v + 512, 0.0f);
    std::copy(X.begin(), X.end(), work.v);
    transform->Transform(work.v, work.v, shortBlocks);
    EXPECT_EQ(0, std::memcmp(separate.data(), work.v, sizeof work.v)) << (shortBlocks ? "short" : "long");
  }
}

TEST_P(InverseTransformKindTest, ZeroCoefficientsGiveZero) {
  for (bool shortBlocks : {false, true}) {
    const std::vector<float> got = Apply(transform.get(), std::vector<float>(256, 0.0f), shortBlocks);
    for (int n = 0; n < 512; ++n) ASSERT_EQ(0.0f, got[n]) << n << (shortBlocks ? " short" : " long");
  }
}

// Decoding A/52's forward transform of a signal, block after block with a
// mix of long and short blocks, reconstructs the signal one block late: the
// transform, the window and the overlap-add fit together.
TEST_P(InverseTransformKindTest, WindowedOverlapReconstructsTheSignal) {
  const float* window = GetInverseTransformTables().window;
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> value(-1.0, 1.0);
  const int kBlocks = 7;
  std::vector<double> signal(256 * (kBlocks + 1));
  for (double& v : signal) v = value(rng);
  const bool shortBlock[kBlocks] = {false, true, false, true, true, false, false};
  alignas(16) float delay[256] = {};
  for (int b = 0; b < kBlocks; ++b) {
    std::vector<double> windowed(512);
    for (int n = 0; n < 512; ++n) windowed[n] = signal[256 * b + n] * (n < 256 ? window[n] : window[511 - n]) / 2;
    const std::vector<float> X = DirectForward(windowed, shortBlock[b]);
    Block s;
    std::copy(X.begin(), X.end(), s.v);
    transform->Transform(s.v, s.v, shortBlock[b]);
    alignas(16) float y[256];
    Ac3HostKernels().windowOverlap(s.v, delay, y);
    if (b == 0) continue;  // the first block overlaps nothing
    double worst = 0;
    for (int n = 0; n < 256; ++n) worst = std::max(worst, std::fabs(y[n] - signal[256 * b + n]));
    EXPECT_LT(worst, 1e-5) << "block " << b << (shortBlock[b] ? " short" : " long") << " after "
                           << (shortBlock[b - 1] ? "short" : "long");
  }
}

// The AVX transform gives the SSE one's bits (the same operations on each
// value), so that the output does not depend on which of the two runs.
TEST(InverseTransformAvx, GivesTheSseBits) {
  if (!kAvxTransform || !HostProcessorFeatures().avx) GTEST_SKIP() << "no AVX transform in this build or here";
  std::unique_ptr<CInverseTransform> transform(CreateInverseTransform(InverseTransformKind::kAvx));
  std::unique_ptr<CInverseTransform> sse(CreateInverseTransform(InverseTransformKind::kSse));
  ASSERT_TRUE(transform && sse);
  for (bool shortBlocks : {false, true}) {
    for (unsigned seed : {41u, 42u, 43u}) {
      std::vector<float> X = RandomCoefficients(seed);
      for (size_t k = 0; k < X.size(); ++k) X[k] = std::ldexp(X[k], -static_cast<int>((k * seed) % 24));
      const std::vector<float> want = Apply(sse.get(), X, shortBlocks);
      EXPECT_EQ(0, std::memcmp(want.data(), Apply(transform.get(), X, shortBlocks).data(), 512 * sizeof(float)))
          << "seed " << seed << (shortBlocks ? " short" : " long");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, InverseTransformKindTest,
                         ::testing::Values(InverseTransformKind::kFpu, InverseTransformKind::kSse,
                                           InverseTransformKind::k3DNow, InverseTransformKind::kAvx),
                         [](const ::testing::TestParamInfo<InverseTransformKind>& info) {
                           return ::testing::PrintToString(info.param);
                         });

// --- Creation ---

// Runs on every processor: where CPUID reports no 3DNow! the 3DNow! variant
// falls back to the scalar transform instead of faulting.
TEST(InverseTransformCreation, EveryVariantAndTheBestChoiceRunHere) {
  std::unique_ptr<CInverseTransform> scalar(CreateInverseTransform(InverseTransformKind::kFpu));
  const std::vector<float> X = RandomCoefficients(31);
  const std::vector<float> want = Apply(scalar.get(), X, false);
  std::unique_ptr<CInverseTransform> general(CreateInverseTransform(TransformVariant::kGeneral));
  std::unique_ptr<CInverseTransform> amd(CreateInverseTransform(TransformVariant::k3DNow));
  std::unique_ptr<CInverseTransform> best(CreateBestInverseTransform());
  ASSERT_TRUE(general && amd && best);
  EXPECT_EQ(0, std::memcmp(want.data(), Apply(general.get(), X, false).data(), 512 * sizeof(float)));
  EXPECT_LE(MaxDifference(Apply(amd.get(), X, false), want), kRelativeTolerance * MaxMagnitude(want));
  EXPECT_LE(MaxDifference(Apply(best.get(), X, false), want), kRelativeTolerance * MaxMagnitude(want));
}

// --- Window and overlap-add ---

TEST(WindowOverlap, AppliesTheWindowAndCarriesTheSecondHalf) {
  typedef void (*Function)(const float*, float*, float*);
  const struct {
    const char* name;
    Function function;
  } versions[] = {{"scalar", WindowOverlapScalar}, {"SSE", WindowOverlapSse}, {"chosen", Ac3HostKernels().windowOverlap}};
  const float* W = GetInverseTransformTables().window;
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> value(-1.0f, 1.0f);
  Block before;
  alignas(16) float oldDelay[256];
  for (float& v : before.v) v = value(rng);
  for (float& v : oldDelay) v = value(rng);
  for (const auto& version : versions) {
    for (bool aliased : {false, true}) {
      Block s = before;
      alignas(16) float delay[256], y[256];
      std::copy(oldDelay, oldDelay + 256, delay);
      float* out = aliased ? s.v : y;  // y may be the transform output itself
      version.function(s.v, delay, out);
      for (int n = 0; n < 256; ++n) {
        ASSERT_NEAR(out[n], before.v[n] * W[n] + oldDelay[n], 1e-6) << version.name << " " << n << (aliased ? " in place" : "");
        ASSERT_NEAR(delay[n], before.v[256 + n] * W[255 - n], 1e-6) << version.name << " " << n;
      }
    }
  }
}

// After a nonzero block, a zero long block and a zero short block: the first
// gives exactly the previous block's windowed tail, the second silence.
TEST(WindowOverlap, ZeroBlocksCarryOnlyThePreviousTail) {
  std::unique_ptr<CInverseTransform> transform(CreateInverseTransform(InverseTransformKind::kFpu));
  const std::vector<float> X = RandomCoefficients(41);
  Block s;
  std::copy(X.begin(), X.end(), s.v);
  transform->Transform(s.v, s.v, false);
  alignas(16) float delay[256] = {};
  alignas(16) float y[256];
  Ac3HostKernels().windowOverlap(s.v, delay, y);
  const std::vector<float> tail(delay, delay + 256);
  ASSERT_GT(MaxMagnitude(tail), 0.1);
  for (bool shortBlocks : {false, true}) {
    Block zero;
    std::fill(zero.v, zero.v + 512, 0.0f);
    transform->Transform(zero.v, zero.v, shortBlocks);
    Ac3HostKernels().windowOverlap(zero.v, delay, y);
    for (int n = 0; n < 256; ++n) {
      ASSERT_EQ(shortBlocks ? 0.0f : tail[n], y[n]) << n << (shortBlocks ? " short" : " long");
      ASSERT_EQ(0.0f, delay[n]) << n;
    }
  }
}

}  // namespace
