#include "filter/output_timing.h"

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
