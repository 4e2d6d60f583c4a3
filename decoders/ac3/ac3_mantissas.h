#pragma once
// Mantissa unpacking and dither (ATSC A/52 sections 7.3.1 to 7.3.5): the
// quantised mantissas of one channel, with the exponents, into float
// transform coefficients.

#include <cstddef>
#include <cstdint>

#include "decoders/ac3/ac3_kernels.h"

class CBitReader;

// A/52 Tables 7.19 to 7.23 as used here. Each decoder builds its own copy.
// The grouped baps (1, 2, 4) are read through Ac3PackedGroups.
struct Ac3QuantTables {
  float level7[8];        // bap 3: the 7 levels; the reserved code 7 reads -14/15
  float level15[16];      // bap 5: the 15 levels; the reserved code 15 reads as 14
};
void BuildAc3QuantTables(Ac3QuantTables& tables);

// Process-wide power-of-two scales, compile-time constants:
// pow2[k] = 2^-k, left[k] = 2^-(31 + k) for left-aligned mantissas,
// dither[k] = 2^-(31 + k) * 0.70710677 for generator values.
struct Ac3ScaleTables {
  float pow2[64];
  float left[64];
  float dither[64];
};
const Ac3ScaleTables& Ac3Scales();

// The same scales indexed by a whole exponent byte (entry i is entry i & 63),
// so that the unpacking loops index them without masking the exponent.
struct Ac3ByteScales {
  float pow2[256];
  float left[256];
  float dither[256];
};
extern const Ac3ByteScales kAc3ByteScales;

// The dither generator: three 32-bit words, all 0 at construction, each
// decoder owning one (so two decoders on two threads never share it).
class CAc3Dither {
 public:
  // The next value, a signed 32-bit integer: with all arithmetic modulo
  // 2^32, t = 0x13312414 - B, B += 0x53242413, c' = C + t,
  // A += P[c' mod 16] + B, C = c' + (A << 16) + (A >> 16 as a signed 16-bit
  // number); the result is C. P is a fixed permutation of 0x0000..0xF000
  // in steps of 0x1000. The unpacking loops step the same words in a
  // rearranged form that gives the same values (ac3_mantissa_unpack.h).
  inline int32_t Next();

  // The permutation P.
  static constexpr uint32_t kSteps[16] = {0x3000, 0x5000, 0x9000, 0xB000, 0x2000, 0x7000, 0x8000, 0x4000,
                                          0xD000, 0xF000, 0x1000, 0x0000, 0xC000, 0x6000, 0xA000, 0xE000};

  // The words; the unpacking loops step copies of them in locals.
  uint32_t a = 0, b = 0, c = 0;
};

int32_t CAc3Dither::Next() {
  const uint32_t next = (c - b) + 0x13312414u;  // c + t with t = 0x13312414 - B
  b += 0x53242413u;
  a += kSteps[next & 15] + b;
  const uint32_t upper = static_cast<uint32_t>(static_cast<int32_t>(a) >> 16);  // arithmetic: sign-extended
  c = next + (a << 16) + upper;
  return static_cast<int32_t>(c);
}

// The grouped quantisers in the form the unpacking loop uses: for each group
// code its quantiser indices packed `k` bits each (first value lowest) above a
// marker bit, so that a group cache is one integer that is empty once only
// the marker (or nothing) is left; and the levels by index. Codes that A/52
// leaves undefined give the index of the zero level.
struct Ac3PackedGroups {
  uint16_t group3[32];    // bap 1: 3 x 2 bits, marker bit 6
  uint16_t group5[128];   // bap 2: 3 x 3 bits, marker bit 9
  uint16_t group11[128];  // bap 4: 2 x 4 bits, marker bit 8
  float level3[4];        // index 3 unused (0)
  float level5[8];        // indices 5..7 unused (0)
  float level11[16];      // indices 11..15 unused (0)
};
void BuildAc3PackedGroups(Ac3PackedGroups& groups);

// What the unpacking kernel (Ac3Kernels::unpackMantissas) reads and updates.
struct Ac3MantissaState {
  const Ac3Kernels* kernels = nullptr;  // for the classification kernels
  Ac3QuantTables tables;
  Ac3PackedGroups groups;
  uint32_t cache1 = 0, cache2 = 0, cache4 = 0;  // packed indices still to use, with their marker
  CAc3Dither dither;
};

// Unpacks mantissas; holds the quantiser tables, the three group caches
// (bap 1, 2 and 4) and the dither generator.
class CAc3MantissaReader {
 public:
  CAc3MantissaReader();
  CAc3MantissaReader(const CAc3MantissaReader&) = delete;
  CAc3MantissaReader& operator=(const CAc3MantissaReader&) = delete;

  // Empties the three group caches; called at the start of every block's
  // mantissa pass (a cache carries from channel to channel inside a block).
  void BeginBlock();

  // Reads the mantissas of bins start..end-1 (end at most 256) and writes
  // out[bin] = mantissa * 2^-exps[bin]. Zero-bit bins (bap 0) get dither
  // scaled by 0.7071 when `dither`, else 0. Returns 0, or kAc3ErrBap when
  // some bap was above 15 (read as bap 3).
  uint32_t Unpack(CBitReader& bits, const uint8_t* baps, const uint8_t* exps, float* out, uint32_t start,
                  uint32_t end, bool dither) {
    return kernels.unpackMantissas(state, bits, baps, exps, out, start, end, dither);
  }

  const Ac3QuantTables& Tables() const { return state.tables; }

  // The kernels it runs; the decoder passes its own table.
  void UseKernels(const Ac3Kernels& table);

 private:
  Ac3Kernels kernels = Ac3HostKernels();
  Ac3MantissaState state;
};
