#include "decoders/ac3/ac3_output.h"

#include <cmath>

namespace {

constexpr float kFullScale = 32767.0f;

}  // namespace

void Ac3ConvertBlock(const float* left, const float* right, float leftGain, float rightGain, int16_t* frames,
                     const Ac3Kernels& kernels) {
  kernels.convert(left, right, leftGain * kFullScale, rightGain * kFullScale, frames);
}

void Ac3WindowAndConvertBlock(const float* left, const float* right, float* leftDelay, float* rightDelay,
                              float leftGain, float rightGain, int16_t* frames, const Ac3Kernels& kernels) {
  kernels.windowConvert(left, right, leftDelay, rightDelay, leftGain * kFullScale, rightGain * kFullScale, frames);
}

PcmLayout Ac3OutputLayout(uint32_t acmod, bool lfe, uint8_t* sources) {
  // Per acmod: the A/52 indices of L, R, C and the surrounds (-1: absent).
  struct Mode {
    int8_t left, right, centre, surround0, surround1;
  };
  static const Mode kModes[8] = {
      {0, 1, -1, -1, -1},  // 1+1: Ch1, Ch2
      {-1, -1, 0, -1, -1}, // 1/0: C
      {0, 1, -1, -1, -1},  // 2/0: L R
      {0, 2, 1, -1, -1},   // 3/0: L C R
      {0, 1, -1, 2, -1},   // 2/1: L R S
      {0, 2, 1, 3, -1},    // 3/1: L C R S
      {0, 1, -1, 2, 3},    // 2/2: L R Ls Rs
      {0, 2, 1, 3, 4},     // 3/2: L C R Ls Rs
  };
  const Mode& m = kModes[acmod & 7];
  uint32_t mask = 0, n = 0;
  auto add = [&](int source, uint32_t speaker) {
    if (source < 0) return;
    sources[n++] = static_cast<uint8_t>(source);
    mask |= speaker;
  };
  add(m.left, kSpeakerFrontLeft);
  add(m.right, kSpeakerFrontRight);
  add(m.centre, kSpeakerFrontCenter);
  if (lfe) add(kAc3LfeSource, kSpeakerLowFrequency);
  if (m.surround1 < 0) {
    add(m.surround0, kSpeakerBackCenter);
  } else {
    add(m.surround0, kSpeakerBackLeft);
    add(m.surround1, kSpeakerBackRight);
  }
  return PcmLayout{n, mask};
}

void Ac3ConvertChannels(const float* const* signals, uint32_t channels, int16_t* frames) {
  for (uint32_t c = 0; c < channels; ++c) {
    const float* y = signals[c];
    int16_t* out = frames + c;
    for (uint32_t n = 0; n < 256; ++n, out += channels) {
      const float v = y[n] * kFullScale;
      if (!(v == v) || v <= -32768.0f) {
        *out = -32768;
      } else if (v >= 32767.0f) {
        *out = 32767;
      } else {
        *out = static_cast<int16_t>(std::lrintf(v));
      }
    }
  }
}
