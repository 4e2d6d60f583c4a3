#include "decoders/mpeg/synthesis_matrix.h"

#include <cmath>

#include "decoders/mpeg/synthesis_dct.h"

void SynthesisMatrixPlain(const float (*s)[4], int16_t* const block[3], int16_t* upper) {
  const float* coef = Coefficients().c;
  int16_t v[3][64];
  for (uint32_t slot = 0; slot < 3; ++slot) {
    float in[32], x[32];
    for (uint32_t sb = 0; sb < 32; ++sb) in[sb] = s[sb][slot];
    Dct<float, 32>::Run(in, x, coef);
    for (uint32_t k = 0; k < 64; ++k) v[slot][k] = RoundSaturate(VFromX(x, k, 0.0f));
  }
  for (uint32_t slot = 0; slot < 3; ++slot) {
    const int16_t* previous = slot == 0 ? upper : v[slot - 1] + 32;
    for (uint32_t k = 0; k < 32; ++k) {
      block[slot][2 * k] = v[slot][k];
      block[slot][2 * k + 1] = previous[k];
    }
  }
  for (uint32_t k = 0; k < 32; ++k) upper[k] = v[2][32 + k];
}

void SynthesisMatrixReference(const float* s, double* v) {
  const double pi = 3.14159265358979323846;
  for (uint32_t k = 0; k < 64; ++k) {
    double sum = 0.0;
    for (uint32_t i = 0; i < 32; ++i) sum += std::cos((16.0 + k) * (2.0 * i + 1.0) * pi / 64.0) * s[i];
    v[k] = sum;
  }
}
