#pragma once
// The time arithmetic of the output pin: durations of frame counts, the end
// stamp of a sample, the trimming of audio before time zero, and the frame
// capacity of an output buffer. Times are 100 ns units (REFERENCE_TIME).
// Pure functions, so the stamping rules are tested without a graph. Those
// that run for every sample are defined here, to be inlined.

#include <cstdint>

namespace output_timing {
const uint32_t kMinRate = 32000;
const uint32_t kMaxRate = 48000;
const uint32_t kDefaultRate = 48000;
const uint32_t kFallbackCapacity = 1536;  // one AC-3 frame
}  // namespace output_timing

// Rates the output accepts from a decoder: 32000..48000 Hz, multiples of 100.
inline bool IsAcceptedOutputRate(uint32_t hz) {
  return hz >= output_timing::kMinRate && hz <= output_timing::kMaxRate && hz % 100 == 0;
}

// The rate itself when within 32000..48000, else 48000.
inline uint32_t ClampOutputRate(uint32_t hz) {
  return hz >= output_timing::kMinRate && hz <= output_timing::kMaxRate ? hz : output_timing::kDefaultRate;
}

// trunc(frames * 10^7 / rate): 1536 frames at 48 kHz last 320000.
inline int64_t FramesDuration(uint32_t frames, uint32_t rate) {
  return static_cast<int64_t>(frames * 10000000.0 / rate);
}

// The end stamp of a sample of `frames` frames starting at `start`: the time of
// its last frame plus 100 (not the time after it); `start` for an empty one.
// 1536 frames at 48 kHz from T end at T + 319891.
inline int64_t SampleEndTime(int64_t start, uint32_t frames, uint32_t rate) {
  if (frames == 0) return start;
  return start + static_cast<int64_t>((frames - 1) * 10000000.0 / rate + 100.0);
}

// Drops audio before time zero from a block of `frames` frames that would
// start at *position. Returns how many frames to skip at the block's front and
// advances *position past them:
//   - a block that ends before zero is skipped whole, *position advancing by
//     its duration (-400000 and 1536 frames at 48 kHz give -80000);
//   - otherwise single frames are skipped, each advancing *position by the
//     duration of one frame, until *position is not negative (-10000 at 48 kHz
//     skips 49 frames and leaves 192).
// `rate` must be within 32000..48000.
uint32_t TrimBeforeZero(int64_t* position, uint32_t frames, uint32_t rate);

// Frames of `frameBytes` bytes (4 for stereo) an output buffer of
// `bufferBytes` takes: its size divided by the frame size, or 1536 when that
// exceeds `sampleSize` (the size set on the offered types, a byte count
// compared with the frame count as the filter always has). Never negative;
// 0 for a buffer smaller than one frame.
inline uint32_t SampleCapacityFrames(int32_t bufferBytes, uint32_t sampleSize, uint32_t frameBytes = 4) {
  const int32_t frames = bufferBytes / static_cast<int32_t>(frameBytes);
  if (frames <= 0) return 0;
  return static_cast<uint32_t>(frames) > sampleSize ? output_timing::kFallbackCapacity : static_cast<uint32_t>(frames);
}
