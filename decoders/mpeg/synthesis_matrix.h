#pragma once
// The matrixing stage of the polyphase synthesis (ISO/IEC 11172-3 section
// 2.4.3.3.5): 32 subband samples to the 64 values
//   V[k] = sum over i = 0..31 of cos((16 + k)(2i + 1) pi / 64) * S[i],
// rounded to the nearest integer (ties to even) and saturated to the 16-bit
// range, so that loud material clips instead of wrapping.
//
// The subband samples carry the synthesis scale (16384 for a full-scale
// sample), so V values of up to +-2.0 in the standard's units fit.

#include <cstdint>

// V of the three sample slots of one channel, from s[sb][slot] (sb 0..31,
// slot 0..2; s[sb][3] is ignored), stored as the pairs the windowing reads
// (synthesis_window.h): for slot t and k = 0..31,
//   block[t][2k] = V_t[k],  block[t][2k + 1] = V_t-1[32 + k],
// where V_-1[32..63] is upper[0..31] on entry; upper[0..31] receives
// V_2[32..63]. Single precision; the SSE2 and the plain version give the
// same result (the same operations in the same order) where the plain one
// does not run on the x87 unit. The SSE2 one needs SSE2; the decoder calls
// the one its kernel table holds (mpeg_kernels.h).
using MatrixKernel = void (*)(const float (*s)[4], int16_t* const block[3], int16_t* upper);
void SynthesisMatrixPlain(const float (*s)[4], int16_t* const block[3], int16_t* upper);
void SynthesisMatrixSse2(const float (*s)[4], int16_t* const block[3], int16_t* upper);

// V[0..63] of one slot from the definition, in double precision, before
// rounding: the reference for the tests.
void SynthesisMatrixReference(const float* s, double* v);
