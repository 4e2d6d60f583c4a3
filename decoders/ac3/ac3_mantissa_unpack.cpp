// The mantissa unpacking of the plain kernel set (ac3_mantissa_unpack.h).

#include "decoders/ac3/ac3_mantissa_unpack.h"

uint32_t Ac3UnpackMantissasScalar(Ac3MantissaState& state, CBitReader& bits, const uint8_t* baps,
                                  const uint8_t* exps, float* out, uint32_t start, uint32_t end, bool dither) {
  return unpack::Unpack(state, bits, baps, exps, out, start, end, dither);
}
