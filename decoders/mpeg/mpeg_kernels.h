#pragma once
// The MPEG audio decoder's table of kernels: matrixing, windowing and the
// interleaving of the two channels' samples, in a plain, an MMX (windowing
// only) and an SSE2 set. Each decoder fills one table from the processor
// probe; tests force any set the processor runs.

#include <cstdint>

#include "decoders/mpeg/synthesis_matrix.h"
#include "decoders/mpeg/synthesis_window.h"
#include "platform/processor.h"

// frames[2k] = left[k], frames[2k + 1] = right[k] for k = 0..31.
using InterleaveKernel = void (*)(const int16_t* left, const int16_t* right, int16_t* frames);

struct MpegKernels {
  WindowKernelKind set;  // names the set: kScalar, kMmx or kSse2
  MatrixKernel matrix;
  WindowKernel window;
  InterleaveKernel interleave;
};

// The table of a set, whether or not this processor runs it; the plain set
// for one this build does not carry (MMX where kLegacyX86Kernels is false).
MpegKernels MpegKernelsOf(WindowKernelKind set);
// The fastest set a processor runs: SSE2, else MMX (where built), else plain.
WindowKernelKind MpegKernelSetFor(const ProcessorFeatures& features);
// MpegKernelsOf(MpegKernelSetFor(HostProcessorFeatures())), built once.
const MpegKernels& MpegHostKernels();

void InterleavePlain(const int16_t* left, const int16_t* right, int16_t* frames);
void InterleaveSse2(const int16_t* left, const int16_t* right, int16_t* frames);
