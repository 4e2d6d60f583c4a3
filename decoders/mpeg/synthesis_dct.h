#pragma once
// The matrixing's DCT, shared by the plain and the SSE2 version of the
// matrixing (synthesis_matrix.cpp, synthesis_matrix_sse2.cpp). Everything
// here has internal linkage, so that each of the two files keeps its own
// copy, compiled with its own instruction set.

#include <cmath>
#include <cstdint>

namespace {

// V from one DCT-II of size 32. With X[m] = sum S[i] cos((2i + 1) m pi / 64),
// m = 0..31, the cosine's symmetries give
//   V[k] = X[k + 16]    for k = 0..15,
//   V[16] = 0,
//   V[k] = -X[48 - k]   for k = 17..48,
//   V[k] = -X[k - 48]   for k = 49..63.
// The DCT-II is split recursively (B. G. Lee, 1984): the even outputs are the
// half-size DCT of x[i] + x[N-1-i], the odd outputs the sums of neighbouring
// outputs of the half-size DCT of (x[i] - x[N-1-i]) / (2 cos((2i + 1) pi / 2N)).
//
// The same template runs on plain floats (one slot) and on SSE vectors (the
// three slots side by side), with the same operations in the same order.

// 1 / (2 cos((2i + 1) pi / 2N)) for N = 32, 16, 8, 4, 2, each level's
// N/2 values one after the other.
struct DctCoefficients {
  float c[31];
  DctCoefficients() : c() {
    const double pi = 3.14159265358979323846;
    uint32_t at = 0;
    for (uint32_t n = 32; n >= 2; n /= 2)
      for (uint32_t i = 0; i < n / 2; ++i) c[at++] = static_cast<float>(0.5 / std::cos((2 * i + 1) * pi / (2 * n)));
  }
};

inline const DctCoefficients& Coefficients() {
  static const DctCoefficients table;
  return table;
}

// Offset of level N's coefficients in DctCoefficients::c.
constexpr uint32_t LevelOffset(uint32_t n) { return n == 32 ? 0 : LevelOffset(n * 2) + n; }

// T: float, or a vector type with +, - and *; C: its coefficient type.
template <typename T, uint32_t N, typename C = T>
struct Dct {
  static inline __attribute__((always_inline)) void Run(const T* in, T* out, const C* coef) {
    T even[N / 2], odd[N / 2], evenOut[N / 2], oddOut[N / 2];
    const C* c = coef + LevelOffset(N);
#pragma GCC unroll 16
    for (uint32_t i = 0; i < N / 2; ++i) {
      even[i] = in[i] + in[N - 1 - i];
      odd[i] = (in[i] - in[N - 1 - i]) * c[i];
    }
    Dct<T, N / 2, C>::Run(even, evenOut, coef);
    Dct<T, N / 2, C>::Run(odd, oddOut, coef);
#pragma GCC unroll 16
    for (uint32_t m = 0; m < N / 2; ++m) out[2 * m] = evenOut[m];
#pragma GCC unroll 16
    for (uint32_t m = 0; m + 1 < N / 2; ++m) out[2 * m + 1] = oddOut[m] + oddOut[m + 1];
    out[N - 1] = oddOut[N / 2 - 1];
  }
};

template <typename T, typename C>
struct Dct<T, 1, C> {
  static inline __attribute__((always_inline)) void Run(const T* in, T* out, const C*) { out[0] = in[0]; }
};

// V[k] from X (V[16] = 0, negations as above).
template <typename T>
inline __attribute__((always_inline)) T VFromX(const T* x, uint32_t k, T zero) {
  if (k < 16) return x[k + 16];
  if (k == 16) return zero;
  if (k <= 48) return zero - x[48 - k];
  return zero - x[k - 48];
}

inline int16_t RoundSaturate(float x) {
  // |x| stays far inside the 32-bit range: |V| <= 32 max |S|, and the
  // requantised samples stay below about 3.6 * 16384 even for damaged codes.
  const long r = std::lrint(x);
  return static_cast<int16_t>(r > 32767 ? 32767 : (r < -32768 ? -32768 : r));
}

}  // namespace
