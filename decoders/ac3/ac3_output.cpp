#include "decoders/ac3/ac3_output.h"

namespace {

constexpr float kFullScale = 32767.0f;

}  // namespace

void Ac3ConvertBlock(const float* left, const float* right, float leftGain, float rightGain, int16_t* frames,
                     const Ac3Kernels& kernels) {
  kernels.convert(left, right, leftGain * kFullScale, rightGain * kFullScale, frames);
}
