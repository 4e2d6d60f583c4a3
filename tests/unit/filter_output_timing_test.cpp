// The output side's time arithmetic: sample stamps, the running position,
// trimming before time zero, and buffer capacity.
#include <gtest/gtest.h>

#include <cstdint>

#include "filter/output_timing.h"

namespace {

TEST(FilterOutputTiming, StampsOfOneSample) {
  struct Case {
    uint32_t frames, rate;
    int64_t end, duration;  // from a start of 0
  } cases[] = {
      {1536, 48000, 319891, 320000}, {1536, 44100, 348172, 348299}, {1536, 32000, 479787, 480000},
      {1, 48000, 100, 208},          {1, 44100, 100, 226},          {1, 32000, 100, 312},
      {512, 48000, 106558, 106666},  {0, 48000, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SampleEndTime(0, c.frames, c.rate), c.end) << c.frames << " at " << c.rate;
    EXPECT_EQ(FramesDuration(c.frames, c.rate), c.duration) << c.frames << " at " << c.rate;
    EXPECT_EQ(SampleEndTime(5000000, c.frames, c.rate), 5000000 + c.end);
  }
}

TEST(FilterOutputTiming, TrimBeforeZero) {
  struct Case {
    int64_t position;
    uint32_t frames, rate;
    uint32_t skipped;
    int64_t after;
  } cases[] = {
      {-10000, 1536, 48000, 49, 192},         // 49 frames of 208
      {-400000, 1536, 48000, 1536, -80000},   // the whole block lies before zero
      {-320000, 1536, 48000, 1536, -512},     // ends at zero: frame by frame, 1536 x 208 fall short
      {-208, 1536, 48000, 1, 0},
      {-209, 1536, 48000, 2, 207},
      {-100, 1, 48000, 1, 108},               // the only frame dropped
      {-10000, 0, 48000, 0, -10000},
      {0, 1536, 48000, 0, 0},
      {7, 1536, 44100, 0, 7},
      {-10000, 1536, 44100, 45, 170},         // 45 frames of 226
  };
  for (const Case& c : cases) {
    int64_t position = c.position;
    EXPECT_EQ(TrimBeforeZero(&position, c.frames, c.rate), c.skipped) << c.position << ", " << c.frames;
    EXPECT_EQ(position, c.after) << c.position << ", " << c.frames;
  }
}

TEST(FilterOutputTiming, RatesAndCapacity) {
  for (uint32_t hz : {32000u, 44100u, 48000u, 47900u}) EXPECT_TRUE(IsAcceptedOutputRate(hz)) << hz;
  for (uint32_t hz : {0u, 22050u, 31900u, 44101u, 48100u, 96000u}) EXPECT_FALSE(IsAcceptedOutputRate(hz)) << hz;
  EXPECT_EQ(ClampOutputRate(44101), 44101u);
  EXPECT_EQ(ClampOutputRate(31999), 48000u);
  EXPECT_EQ(ClampOutputRate(96000), 48000u);

  EXPECT_EQ(SampleCapacityFrames(48000, 6144), 1536u);  // 12000 frames exceed 6144
  EXPECT_EQ(SampleCapacityFrames(6144 * 4, 6144), 6144u);
  EXPECT_EQ(SampleCapacityFrames(6144, 6144), 1536u);
  EXPECT_EQ(SampleCapacityFrames(100, 6144), 25u);
  EXPECT_EQ(SampleCapacityFrames(3, 6144), 0u);
  EXPECT_EQ(SampleCapacityFrames(-8, 6144), 0u);
}

}  // namespace
