// Downmix coefficients, the split between the frequency and the time
// stage, and the LFE mix, end to end: a stream with one active channel is
// compared with a mono stream carrying the same coefficients (mono output is
// 0.707 times the channel).

#include "decoders/ac3/ac3_downmix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <string>

#include "decoders/ac3/ac3_bsi.h"
#include "decoders/ac3/ac3_dynamic_range.h"
#include "tests/support/ac3_frame_builder.h"
#include "tests/support/ac3_test_support.h"

namespace {

constexpr float kC = 0.707f;  // centre and surround level codes 0, and the SC coefficient
constexpr uint8_t kExponent = 9;

struct MixCase {
  std::string name;
  uint8_t acmod;
  uint8_t active;       // the only channel with content
  bool sc;              // "SurroundCompatible"
  bool activeShort;     // the active channel uses short blocks, the others long
  float left, right;    // expected output per unit of the active channel
  uint32_t longPerFrame, shortPerFrame;  // transform calls
  uint8_t cmixlev = 0, surmixlev = 0;
  uint32_t compressionMode = 1;
};

std::vector<uint8_t> Stream(uint8_t acmod, uint8_t active, bool activeShort, uint8_t cmixlev, uint8_t surmixlev) {
  Ac3BuildConfig c;
  c.acmod = acmod;
  c.cmixlev = cmixlev, c.surmixlev = surmixlev;
  c.csnroffst = 10;
  c.channel[active].exponent = kExponent;
  c.channel[active].blockSwitch = activeShort;
  return RepeatFrames(BuildAc3Frame(c), 2);
}

class Ac3Downmix : public ::testing::TestWithParam<MixCase> {};

TEST_P(Ac3Downmix, ActiveChannelReachesTheOutputsWithItsCoefficients) {
  const MixCase& m = GetParam();
  const std::vector<int16_t> mono = DecodeAll(Stream(1, 0, m.activeShort, 0, 0), PlainSettings());
  std::map<std::string, uint32_t> settings = PlainSettings();
  settings["SurroundCompatible"] = m.sc;
  settings["CompressionMode"] = m.compressionMode;
  Ac3Rig rig(settings);
  rig.Decode(Stream(m.acmod, m.active, m.activeShort, m.cmixlev, m.surmixlev));
  const std::vector<int16_t> out = rig.Samples();
  ASSERT_EQ(out.size(), mono.size());
  int peak = 0;
  for (size_t i = 0; i < out.size(); i += 2) {
    const float x = mono[i] / kC;  // the active channel, within half an LSB / 0.707
    peak = std::max(peak, std::abs(static_cast<int>(mono[i])));
    const float tolerance = 1.0f + 0.71f * (std::fabs(m.left) + std::fabs(m.right));
    ASSERT_NEAR(out[i], m.left * x, tolerance) << "left, value " << i;
    ASSERT_NEAR(out[i + 1], m.right * x, tolerance) << "right, value " << i;
  }
  EXPECT_GT(peak, 2000);  // the comparison saw a real signal
  EXPECT_EQ(rig.transform.longCalls, 2 * m.longPerFrame);
  EXPECT_EQ(rig.transform.shortCalls, 2 * m.shortPerFrame);
}

const float kSc3 = 0.58582306f, kSc4 = 0.4142502f, kSc5 = 0.32041013f;

const MixCase kCases[] = {
    {"DualMonoFirst", 0, 0, true, false, 1.0f, 0.0f, 12, 0},
    {"StereoRight", 2, 1, true, false, 0.0f, 1.0f, 12, 0},
    {"ThreeZeroCentreSc", 3, 1, true, false, kC * kSc3, kC * kSc3, 12, 0},
    {"ThreeZeroCentre", 3, 1, false, false, kC / (1 + kC), kC / (1 + kC), 12, 0},
    {"ThreeZeroCentreMinus6dB", 3, 1, false, false, 0.5f / 1.5f, 0.5f / 1.5f, 12, 0, 2, 0},
    {"ThreeZeroCentreLineMode", 3, 1, false, false, kC, kC, 12, 0, 0, 0, 2},
    {"TwoOneSurroundSc", 4, 2, true, false, -kC * kSc3, kC * kSc3, 12, 0},
    {"TwoOneSurround", 4, 2, false, false, kC * kC / (1 + kC * kC), kC * kC / (1 + kC * kC), 12, 0},
    {"ThreeOneCentreSc", 5, 1, true, false, kC * kSc4, kC * kSc4, 12, 0},
    {"ThreeOneSurround", 5, 3, false, false, kC * kC / (1 + kC + kC * kC), kC * kC / (1 + kC + kC * kC), 12, 0},
    {"TwoTwoLeftSurroundSc", 6, 2, true, false, -kC * kSc4, kC * kSc4, 12, 0},
    {"TwoTwoRightSurround", 6, 3, false, false, 0.0f, kC / (1 + kC), 12, 0},
    {"ThreeTwoCentreSc", 7, 1, true, false, kC * kSc5, kC * kSc5, 12, 0},
    {"ThreeTwoLeftSurround", 7, 3, false, false, kC / (1 + 2 * kC), 0.0f, 12, 0},
    {"ThreeTwoRightSurroundSc", 7, 4, true, false, -kC * kSc5, kC * kSc5, 12, 0},
    {"ThreeTwoSurroundMuted", 7, 3, false, false, 0.0f, 0.0f, 12, 0, 0, 2},
    // The active channel's block switching differs: it is transformed on
    // its own and mixed after the transforms.
    {"ShortCentreTimeDomain", 7, 1, false, true, kC / (1 + 2 * kC), kC / (1 + 2 * kC), 12, 6},
    {"ShortCentreScTimeDomain", 3, 1, true, true, kC * kSc3, kC * kSc3, 12, 6},
    {"ShortSurroundScTimeDomain", 4, 2, true, true, -kC * kSc3, kC * kSc3, 12, 6},
    {"ShortLeftSurroundScSumInTime", 7, 3, true, true, -kC * kSc5, kC * kSc5, 18, 6},
};

INSTANTIATE_TEST_SUITE_P(Modes, Ac3Downmix, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<MixCase>& info) { return info.param.name; });

std::vector<uint8_t> LfeStream() {
  Ac3BuildConfig c;
  c.lfeon = true;
  c.lfe.exponent = 4;
  c.csnroffst = 10;
  return RepeatFrames(BuildAc3Frame(c), 2);
}

TEST(Ac3LfeMix, EnabledLfeReachesBothOutputsEquallyAndIsTransformedOnlyThen) {
  std::map<std::string, uint32_t> settings = PlainSettings();
  settings["EnableLFE"] = 1;
  Ac3Rig on(settings), off(PlainSettings());
  on.Decode(LfeStream());
  off.Decode(LfeStream());
  const std::vector<int16_t> a = on.Samples(), b = off.Samples();
  int peak = 0;
  for (size_t i = 0; i < a.size(); i += 2) {
    ASSERT_EQ(a[i], a[i + 1]) << i;
    peak = std::max(peak, std::abs(static_cast<int>(a[i])));
    ASSERT_EQ(b[i], 0) << i;
  }
  EXPECT_GT(peak, 1000);
  EXPECT_EQ(on.transform.longCalls, 2u * 18);
  EXPECT_EQ(off.transform.longCalls, 2u * 12);
}

TEST(Ac3MixPlan, FoldsEveryChannelButTheOutputsWhenBlockSwitchingAgrees) {
  Ac3Bsi bsi{};
  bsi.acmod = 7, bsi.nfchans = 5;
  const bool same[5] = {false, false, false, false, false};
  Ac3MixPlan plan;
  Ac3PlanMix(bsi, same, true, true, plan);
  EXPECT_FALSE(plan.folded[0]);
  EXPECT_TRUE(plan.folded[1] && plan.folded[3] && plan.folded[4]);
  EXPECT_FALSE(plan.folded[2]);
  EXPECT_EQ(plan.leftGain, 0.32041013f);
  const bool rsShort[5] = {false, false, false, false, true};
  Ac3PlanMix(bsi, rsShort, true, false, plan);
  EXPECT_TRUE(plan.folded[1]);
  EXPECT_FALSE(plan.folded[3] || plan.folded[4]);  // S = Ls + Rs formed after the transforms
  EXPECT_EQ(plan.leftGain, 1.0f);                  // normalisation off
}

// The planner that keeps its last plan gives, block after block, what
// planning afresh gives, when any one input changes and when none does.
TEST(Ac3MixPlan, KeptPlanFollowsEveryInput) {
  struct Step {
    uint8_t acmod, cmixlev, surmixlev;
    bool blksw[5];
    bool sc, normalise;
  };
  const Step steps[] = {
      {7, 0, 0, {false, false, false, false, false}, true, true},
      {7, 0, 0, {false, false, false, false, false}, true, true},   // unchanged
      {7, 0, 0, {false, false, false, false, true}, true, true},    // Rs switches
      {7, 0, 0, {false, true, false, false, true}, true, true},     // and C
      {7, 0, 0, {false, true, false, false, true}, false, true},    // SC off
      {7, 1, 0, {false, true, false, false, true}, false, true},    // centre level
      {7, 1, 2, {false, true, false, false, true}, false, true},    // surround level
      {7, 1, 2, {false, true, false, false, true}, false, false},   // normalisation off
      {5, 1, 2, {false, true, false, false, true}, false, false},   // 3/1 (the fifth flag is not its)
      {5, 1, 2, {false, true, false, false, false}, false, false},
      {2, 0, 0, {true, false, false, false, false}, true, true},
      {7, 0, 0, {false, false, false, false, false}, true, true},
  };
  CAc3MixPlanner planner;
  for (size_t i = 0; i < sizeof steps / sizeof steps[0]; ++i) {
    const Step& s = steps[i];
    Ac3Bsi bsi{};
    bsi.acmod = s.acmod, bsi.nfchans = kAc3ChannelsOfMode[s.acmod];
    bsi.cmixlev = s.cmixlev, bsi.surmixlev = s.surmixlev;
    Ac3MixPlan want;
    Ac3PlanMix(bsi, s.blksw, s.sc, s.normalise, want);
    const Ac3MixPlan& got = planner.Plan(bsi, s.blksw, s.sc, s.normalise);
    EXPECT_EQ(got.leftSource, want.leftSource) << "step " << i;
    EXPECT_EQ(got.rightSource, want.rightSource) << "step " << i;
    EXPECT_EQ(got.leftGain, want.leftGain) << "step " << i;
    EXPECT_EQ(got.rightGain, want.rightGain) << "step " << i;
    EXPECT_EQ(got.sumSurrounds, want.sumSurrounds) << "step " << i;
    EXPECT_EQ(got.sumInFrequency, want.sumInFrequency) << "step " << i;
    for (uint32_t ch = 0; ch < bsi.nfchans; ++ch) EXPECT_EQ(got.folded[ch], want.folded[ch]) << "step " << i;
    ASSERT_EQ(got.termCount, want.termCount) << "step " << i;
    for (uint32_t t = 0; t < want.termCount; ++t) {
      EXPECT_EQ(got.terms[t].source, want.terms[t].source) << "step " << i << " term " << t;
      EXPECT_EQ(got.terms[t].dest, want.terms[t].dest) << "step " << i << " term " << t;
      EXPECT_EQ(got.terms[t].coefficient, want.terms[t].coefficient) << "step " << i << " term " << t;
      EXPECT_EQ(got.terms[t].frequency, want.terms[t].frequency) << "step " << i << " term " << t;
    }
  }
}

// The frequency stage with the gain against the stage followed by the gain
// on each channel that is not folded, for every mode with terms, with and
// without SC, with block switching that agrees and that splits the terms,
// gained or not: every channel that is transformed afterwards holds the same
// coefficients. Channels end at different bins, as in a stream.
TEST(Ac3MixPlan, MixWithGainGivesWhatTheMixAndThenTheGainGive) {
  std::mt19937 rng(21);
  const bool blockSwitching[][5] = {{false, false, false, false, false},
                                    {false, true, false, false, false},
                                    {false, false, false, false, true},
                                    {true, false, true, true, true}};
  for (uint8_t acmod = 3; acmod <= 7; ++acmod) {
    for (bool sc : {true, false}) {
      for (const bool* blksw : blockSwitching) {
        for (float g : {1.0f, 0.273031f}) {
          Ac3Bsi bsi{};
          bsi.acmod = acmod;
          bsi.nfchans = kAc3ChannelsOfMode[acmod];
          bsi.cmixlev = 1, bsi.surmixlev = 1;
          Ac3MixPlan plan;
          Ac3PlanMix(bsi, blksw, sc, true, plan);
          std::vector<float> want[5], got[5];
          uint16_t activeWant[5], activeGot[5];
          for (uint32_t ch = 0; ch < 5; ++ch) {
            activeWant[ch] = activeGot[ch] = static_cast<uint16_t>(100 + rng() % 157);
            want[ch].assign(512, 0.0f);
            std::uniform_real_distribution<float> d(-1.0f, 1.0f);
            for (uint32_t bin = 0; bin < activeWant[ch]; ++bin) want[ch][bin] = d(rng);
            got[ch] = want[ch];
          }
          float* w[5] = {want[0].data(), want[1].data(), want[2].data(), want[3].data(), want[4].data()};
          float* o[5] = {got[0].data(), got[1].data(), got[2].data(), got[3].data(), got[4].data()};
          Ac3MixFrequency(plan, w, activeWant);
          for (uint32_t ch = 0; ch < bsi.nfchans; ++ch)
            if (!plan.folded[ch] && Ac3GainMatters(g)) Ac3ApplyGain(w[ch], activeWant[ch], g);
          Ac3MixFrequencyAndGain(plan, bsi.nfchans, g, o, activeGot);
          for (uint32_t ch = 0; ch < bsi.nfchans; ++ch) {
            if (plan.folded[ch]) continue;
            for (uint32_t bin = 0; bin < 256; ++bin)
              ASSERT_EQ(got[ch][bin], want[ch][bin]) << "acmod " << int(acmod) << " sc " << sc << " blksw "
                                                     << blksw[1] << blksw[4] << " g " << g << " channel " << ch
                                                     << " bin " << bin;
          }
        }
      }
    }
  }
}

}  // namespace
