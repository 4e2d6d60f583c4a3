#pragma once
// Output conversion of one block: the two windowed signals into 256 frames
// of 16-bit little-endian stereo, or every channel unmixed in the standard
// speaker order.

#include <cstdint>

#include "decoders/ac3/ac3_kernels.h"
#include "decoders/common/pcm_layout.h"

// frames[2n] = left, frames[2n+1] = right for n = 0..255, each the value
// y * (gain * 32767) (the product of gain and 32767 taken first, in single
// precision) rounded to the nearest integer, ties to even, and saturated to
// -32768..32767 on every path: an out-of-range value is clipped, never
// wrapped (also when the dynamic-range gain pushes a block past full scale).
void Ac3ConvertBlock(const float* left, const float* right, float leftGain, float rightGain, int16_t* frames,
                     const Ac3Kernels& kernels = Ac3HostKernels());

// The window and overlap-add of both output signals (WindowOverlapScalar in
// inverse_transform.h; `leftDelay` and `rightDelay` updated) and then
// Ac3ConvertBlock of the results, in one pass. `left` may equal `right`.
void Ac3WindowAndConvertBlock(const float* left, const float* right, float* leftDelay, float* rightDelay,
                              float leftGain, float rightGain, int16_t* frames,
                              const Ac3Kernels& kernels = Ac3HostKernels());

// The unmixed output of a channel mode (A/52 Table 5.8) with or without the
// LFE: its speaker layout, and per output channel (in the layout's order:
// L, R, C, LFE, then the surrounds) the A/52 channel index it comes from,
// kAc3LfeSource for the LFE. 1+1 gives Ch1 and Ch2 as left and right, 1/0
// the centre alone; one surround is the back centre, two are back left and
// right.
constexpr uint8_t kAc3LfeSource = 5;
PcmLayout Ac3OutputLayout(uint32_t acmod, bool lfe, uint8_t* sources);

// 256 frames of `channels` interleaved 16-bit samples, channel c from
// signals[c]: y * 32767 rounded to nearest, ties to even, saturated to
// -32768..32767, NaN as -32768 (as the stereo conversion at gain 1).
void Ac3ConvertChannels(const float* const* signals, uint32_t channels, int16_t* frames);
