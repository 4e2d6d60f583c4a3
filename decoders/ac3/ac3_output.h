#pragma once
// Output conversion of one block: the two windowed signals into 256 frames
// of 16-bit little-endian stereo.

#include <cstdint>

#include "decoders/ac3/ac3_kernels.h"

// frames[2n] = left, frames[2n+1] = right for n = 0..255, each the value
// y * (gain * 32767) (the product of gain and 32767 taken first, in single
// precision) rounded to the nearest integer, ties to even, and saturated to
// -32768..32767 on every path: an out-of-range value is clipped, never
// wrapped (also when the dynamic-range gain pushes a block past full scale).
void Ac3ConvertBlock(const float* left, const float* right, float leftGain, float rightGain, int16_t* frames,
                     const Ac3Kernels& kernels = Ac3HostKernels());
