// The mantissa unpacking of the SSE2 kernel set (ac3_mantissa_unpack.h):
// the same source built with SSE2 in the 32-bit build, so that its float
// conversions round as on x86-64 instead of on the x87 unit. The table calls
// it only where the processor reports SSE2.

#include "decoders/ac3/ac3_mantissa_unpack.h"

uint32_t Ac3UnpackMantissasSse2(Ac3MantissaState& state, CBitReader& bits, const uint8_t* baps, const uint8_t* exps,
                                float* out, uint32_t start, uint32_t end, bool dither) {
  return unpack::Unpack(state, bits, baps, exps, out, start, end, dither);
}
