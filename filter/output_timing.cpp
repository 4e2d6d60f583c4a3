#include "filter/output_timing.h"

namespace {
const uint32_t kMinRate = 32000;
const uint32_t kMaxRate = 48000;
const uint32_t kDefaultRate = 48000;
const uint32_t kFallbackCapacity = 1536;  // one AC-3 frame
}  // namespace

bool IsAcceptedOutputRate(uint32_t hz) { return hz >= kMinRate && hz <= kMaxRate && hz % 100 == 0; }

uint32_t ClampOutputRate(uint32_t hz) { return hz >= kMinRate && hz <= kMaxRate ? hz : kDefaultRate; }

int64_t FramesDuration(uint32_t frames, uint32_t rate) {
  return static_cast<int64_t>(frames * 10000000.0 / rate);
}

int64_t SampleEndTime(int64_t start, uint32_t frames, uint32_t rate) {
  if (frames == 0) return start;
  return start + static_cast<int64_t>((frames - 1) * 10000000.0 / rate + 100.0);
}

uint32_t TrimBeforeZero(int64_t* position, uint32_t frames, uint32_t rate) {
  if (*position >= 0) return 0;
  const int64_t whole = FramesDuration(frames, rate);
  if (*position + whole < 0) {
    *position += whole;
    return frames;
  }
  // Frame by frame, each with the truncated duration of one frame; computed
  // in one step.
  const int64_t step = FramesDuration(1, rate);
  int64_t skip = (-*position + step - 1) / step;
  if (skip > frames) skip = frames;
  *position += skip * step;
  return static_cast<uint32_t>(skip);
}

uint32_t SampleCapacityFrames(int32_t bufferBytes, uint32_t sampleSize, uint32_t frameBytes) {
  const int32_t frames = bufferBytes / static_cast<int32_t>(frameBytes);
  if (frames <= 0) return 0;
  return static_cast<uint32_t>(frames) > sampleSize ? kFallbackCapacity : static_cast<uint32_t>(frames);
}
