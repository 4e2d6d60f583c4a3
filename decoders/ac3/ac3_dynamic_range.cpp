#include "decoders/ac3/ac3_dynamic_range.h"

#include <cmath>


namespace {

constexpr uint32_t kFullScale = 256;  // cut and boost of 256 apply the stream's word in full
constexpr uint8_t kNeutralDialnorm = 31;

Ac3GainTables BuildGains() {
  Ac3GainTables t{};
  for (int d = 0; d < 31; ++d) t.dialnorm[d] = static_cast<float>(std::pow(10.0, (d - 31) / 20.0));
  t.dialnorm[31] = 1.0f;
  t.rfOffset = static_cast<float>(std::pow(static_cast<double>(1.2589254f), 5.5));
  return t;
}

// 2^k for k in -15..8 as a float, exact.
inline float Pow2(int k) { return std::ldexp(1.0f, k); }

}  // namespace

const Ac3GainTables& Ac3Gains() {
  static const Ac3GainTables tables = BuildGains();  // initialised once, thread-safe
  return tables;
}

float Ac3DynrngGain(int8_t dynrng, uint32_t cut, uint32_t boost, uint8_t dialnorm, bool dialnormOn) {
  const float n = Ac3Gains().dialnorm[dialnorm & 31];
  const int64_t scale = dynrng >= 0 ? boost : cut;
  int64_t scaled = (static_cast<int64_t>(dynrng) * scale) >> 8;
  // A scale above 256 (the settings are not clamped) can take the word past
  // its 8 bits; it saturates at the largest cut or boost instead of wrapping
  // into an unrelated code.
  if (scaled > 127) scaled = 127;
  if (scaled < -128) scaled = -128;
  const uint32_t c = static_cast<uint32_t>(scaled) & 0xFF;
  if (c == 0) return (dialnormOn && (dialnorm & 31) != kNeutralDialnorm) ? n : 1.0f;
  const int x = static_cast<int>(c >> 5);
  const float mantissa = static_cast<float>((c & 31) + 32) / 64.0f;
  const float g = dynrng >= 0 ? Pow2(x + 1) * mantissa : mantissa / Pow2(7 - x);
  return dialnormOn ? g * n : g;
}

float Ac3ComprGain(uint8_t compr, uint8_t dialnorm, bool dialnormOn) {
  const int x = compr >> 4;
  const float mantissa = static_cast<float>((compr & 15) + 16) / 32.0f;
  const float g = compr < 128 ? Pow2(x + 1) * mantissa : mantissa / Pow2(15 - x);
  return dialnormOn ? g * Ac3Gains().dialnorm[dialnorm & 31] : g;
}

float Ac3BlockGain(const Ac3Settings& s, const Ac3Bsi& bsi, int8_t dynrng) {
  const bool dialnormOn = s.DialnormOn();
  const bool dialnormActs = dialnormOn && bsi.dialnorm != kNeutralDialnorm;
  if (dynrng == 0 && s.compressionMode != 3 && !dialnormActs) return 1.0f;
  switch (s.compressionMode) {
    case 0:
    case 1:
      return Ac3DynrngGain(dynrng, s.hdr, s.ldr, bsi.dialnorm, dialnormOn);
    case 2:
      return Ac3DynrngGain(dynrng, bsi.acmod <= 2 ? s.hdr : kFullScale, s.ldr, bsi.dialnorm, dialnormOn);
    case 3:
      if (!bsi.compre) return Ac3DynrngGain(dynrng, kFullScale, kFullScale, bsi.dialnorm, dialnormOn);
      if (bsi.compr != 0) return Ac3ComprGain(bsi.compr, bsi.dialnorm, dialnormOn) * Ac3Gains().rfOffset;
      return Ac3DynrngGain(dynrng, kFullScale, kFullScale, bsi.dialnorm, dialnormOn) * Ac3Gains().rfOffset;
    default:
      return 1.0f;
  }
}

void Ac3ApplyGain(float* coefs, uint32_t count, float g, const Ac3Kernels& kernels) {
  kernels.scale(coefs, coefs, g, count);
}
