#pragma once
// The vector windowing kernels, x86 only. Each computes exactly what
// WindowScalar computes (synthesis_window.h); callers pick one through
// GetWindowKernel, which checks that the processor has the instructions.

#include <cstdint>

#include "decoders/mpeg/synthesis_window.h"
#include "platform/processor.h"

#if BRELLAN_LEGACY_X86_KERNELS
// Two outputs per 64-bit multiply-add (pmaddwd on MMX registers).
void WindowMmx(const VPairRing& ring, uint32_t newest, const SynthesisWindow& window, int16_t* out);
#endif
#if defined(__i386__) || defined(__x86_64__)
// Four outputs per 128-bit multiply-add (pmaddwd on SSE2 registers).
void WindowSse2(const VPairRing& ring, uint32_t newest, const SynthesisWindow& window, int16_t* out);
#endif
