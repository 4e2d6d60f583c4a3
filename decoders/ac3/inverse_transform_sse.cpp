// The SSE inverse transform: the steps of the scalar one (A/52 7.9.4.1 and
// 7.9.4.2) on four values at a time, with real and imaginary parts in
// separate arrays so that a complex product needs no shuffles. (The SSE
// window and overlap-add is with the other SSE2 kernels, ac3_kernels_sse2.cpp.)
//
// On 32-bit x86 this file alone is compiled with -msse2 and runs only where
// CPUID reports SSE2, so it defines nothing but the kernel: no inline
// function of a shared header is instantiated here (the linker could pick
// this copy for a processor without SSE2).

#include "decoders/ac3/inverse_transform.h"
#include "decoders/ac3/inverse_transform_sse_steps.h"
void CSseInverseTransform::Transform(const float* in, float* out, bool shortBlocks) {
  // The input is read completely (into the first pass's output) before out
  // is written: in == out is safe.
  if (shortBlocks) return TransformShortBlocks(in, tables, out);
  Work w;
  PreTwiddleAndFirstPassesLong(in, tables, &w);
  RadixFourPass(&w, 128, 16, tables);
  LastPassDeinterleaveLong(w, tables, out);
}
