#pragma once
// The windowing stage of the polyphase synthesis (ISO/IEC 11172-3 section
// 2.4.3.3.5, windowing and summation) on 16-bit data.
//
// With V_m the 64 V values of the slot m slots back (m = 0 the newest), each
// value carrying a scale of 16384, output sample k = 0..31 is built in a
// signed 32-bit accumulator from eight pairwise products
//   P_j = w1 * V_2j[k] + w2 * V_2j+1[32 + k],   j = 0..7,
// (the standard's V[128 j + k] and V[128 j + 96 + k]), with w1, w2 the scaled
// D[64 j + k] and D[64 j + k + 32]:
//   acc = 2^21; acc += P0 + P7; acc >>= 4; acc += P6 + P1; acc >>= 2;
//   acc += P2 + P5; acc >>= 3; acc += P4 + P3; acc >>= 13;
// and saturated to -32768..32767. The start value rounds to nearest. No
// partial sum can leave the 32-bit range for any V values (the largest
// magnitude it can reach is about 1.62e9).
//
// The V history is kept as the pairs these products consume: a ring of 16
// blocks, block (newest + m) mod 16 holding for k = 0..31 the pair
// (V_m[k], V_m+1[32 + k]), 64 values. A pairwise multiply-add then takes two
// adjacent outputs' pairs straight from memory.
//
// Every kernel computes exactly this, so all give identical output.

#include <cstdint>

constexpr uint32_t kPairBlocks = 16;
constexpr uint32_t kPairBlockValues = 64;

struct VPairRing {
  alignas(16) int16_t pairs[kPairBlocks][kPairBlockValues];
};

// Window table: for group j = 0..7 and output pair i = 0..15 four values,
// in the order a pairwise multiply-add over (V[a], V[b], V[a+1], V[b+1])
// consumes them: D[64j + 2i], D[64j + 2i + 32], D[64j + 2i + 1],
// D[64j + 2i + 33], each floor(2^s_j * 16384 * D + 0.5) with the group shifts
// s_j = 9, 5, 3, 0, 0, 3, 5, 9 that let every group use most of the 16-bit
// range. The pairs of one group lie together, so four adjacent outputs take
// eight consecutive values.
struct SynthesisWindow {
  alignas(16) int16_t w[8][16][4];
};

// The table above, built once.
const SynthesisWindow& GetSynthesisWindow();

// D[i] of Table 3-B.3 for i = 0..511, in units of 2^-16 (every entry of the
// standard's table is such a multiple, to its nine decimals).
int32_t SynthesisWindowCoefficient(uint32_t i);

// Computes the 32 samples of one channel into out[0..31] from `ring`, whose
// newest block is `newest` (0..15). `ring` and `window` must be 16-byte
// aligned, as their types ask (the vector kernels load them aligned); `out`
// may lie anywhere.
using WindowKernel = void (*)(const VPairRing& ring, uint32_t newest, const SynthesisWindow& window, int16_t* out);

enum class WindowKernelKind { kScalar, kMmx, kSse2 };

// The portable version.
void WindowScalar(const VPairRing& ring, uint32_t newest, const SynthesisWindow& window, int16_t* out);

// The kernel of `kind`, or null when this build or this processor cannot
// run it (HostProcessorFeatures). The decoder takes its kernels from its
// table (mpeg_kernels.h), which picks the fastest.
WindowKernel GetWindowKernel(WindowKernelKind kind);

const char* WindowKernelName(WindowKernelKind kind);
