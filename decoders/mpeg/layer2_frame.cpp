#include "decoders/mpeg/layer2_frame.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif


namespace {

// Step per class: kSubbandScale * 2 / L, so that value * step is the
// requantised sample (section 2.4.3.3.4: inverting the MSB, adding D and
// multiplying by C equals value * 2 / L for L = 2^n - 1 and for the grouped
// 3, 5 and 9 levels alike).
//
// Grouped codes (classes 1, 2 and 4: 3, 5 and 9 levels, section 2.4.3.3.4)
// are split by table: for each code, its three base-L digits, least
// significant first, centred on zero, as floats (fourth entry 0).
struct Layer2Lookup {
  float step[kLayer2Classes];
  alignas(16) float grouped3[32][4];
  alignas(16) float grouped5[128][4];
  alignas(16) float grouped9[1024][4];

  Layer2Lookup() : step(), grouped3(), grouped5(), grouped9() {
    for (uint32_t c = 1; c < kLayer2Classes; ++c)
      step[c] = static_cast<float>(2.0 * kSubbandScale / Layer2Levels(c));
    Fill(grouped3, 32, 3);
    Fill(grouped5, 128, 5);
    Fill(grouped9, 1024, 9);
  }
  // Codes beyond L^3 - 1 (damaged streams) give a top digit beyond the range,
  // as the division rule does.
  static void Fill(float (*t)[4], uint32_t codes, uint32_t levels) {
    const int32_t half = static_cast<int32_t>(levels / 2);
    for (uint32_t v = 0; v < codes; ++v) {
      t[v][0] = static_cast<float>(static_cast<int32_t>(v % levels) - half);
      t[v][1] = static_cast<float>(static_cast<int32_t>((v / levels) % levels) - half);
      t[v][2] = static_cast<float>(static_cast<int32_t>(v / (levels * levels)) - half);
      t[v][3] = 0.0f;
    }
  }
};

const Layer2Lookup& Lookup() {
  static const Layer2Lookup table;
  return table;
}

// Scale-factor indices for the three parts as selected by `scfsi`
// (section 2.4.2.7): 0 three indices, 1 parts 0+1 then 2, 2 one for all,
// 3 part 0 then parts 1+2.
void ReadScaleFactors(CBitReader& reader, uint32_t scfsi, uint8_t index[3]) {
  switch (scfsi) {
    case 0:
      index[0] = static_cast<uint8_t>(reader.GetBits(6));
      index[1] = static_cast<uint8_t>(reader.GetBits(6));
      index[2] = static_cast<uint8_t>(reader.GetBits(6));
      break;
    case 1:
      index[0] = index[1] = static_cast<uint8_t>(reader.GetBits(6));
      index[2] = static_cast<uint8_t>(reader.GetBits(6));
      break;
    case 2:
      index[0] = index[1] = index[2] = static_cast<uint8_t>(reader.GetBits(6));
      break;
    default:
      index[0] = static_cast<uint8_t>(reader.GetBits(6));
      index[1] = index[2] = static_cast<uint8_t>(reader.GetBits(6));
      break;
  }
}

// Three n-bit codes fetched with one read of 3n bits, first code on top,
// centred on zero.
inline void SplitPacked(uint32_t v, uint32_t n, int32_t values[3]) {
  const uint32_t mask = (1u << n) - 1;
  const int32_t half = static_cast<int32_t>(mask >> 1);
  values[0] = static_cast<int32_t>(v >> (2 * n)) - half;
  values[1] = static_cast<int32_t>((v >> n) & mask) - half;
  values[2] = static_cast<int32_t>(v & mask) - half;
}

// The three codes of class c as signed values; with the grouped classes the
// table of digits answers.
template <typename Reader>
inline __attribute__((always_inline)) void ReadValues(Reader& reader, uint32_t c, int32_t values[3],
                                                      const Layer2Lookup& lookup) {
  switch (c) {
    case 1:
    case 2:
    case 4: {
      const float* digits = c == 1   ? lookup.grouped3[reader.GetBits(5)]
                            : c == 2 ? lookup.grouped5[reader.GetBits(7)]
                                     : lookup.grouped9[reader.GetBits(10)];
      for (uint32_t i = 0; i < 3; ++i) values[i] = static_cast<int32_t>(digits[i]);
      return;
    }
    case 3: SplitPacked(reader.GetBits(9), 3, values); return;
    case 5: SplitPacked(reader.GetBits(12), 4, values); return;
    case 6: SplitPacked(reader.GetBits(15), 5, values); return;
    case 7: SplitPacked(reader.GetBits(18), 6, values); return;
    default: {
      // Classes 8..17: three codes of c - 1 bits, centred on zero; up to
      // class 11 the three fit one read.
      const uint32_t n = c - 1;
      if (n <= 10) {
        SplitPacked(reader.GetBits(3 * n), n, values);
        return;
      }
      const int32_t half = static_cast<int32_t>((1u << n) - 1) >> 1;
      values[0] = static_cast<int32_t>(reader.GetBits(n)) - half;
      values[1] = static_cast<int32_t>(reader.GetBits(n)) - half;
      values[2] = static_cast<int32_t>(reader.GetBits(n)) - half;
      return;
    }
  }
}

// The grouped classes take their digits from the table as floats, ready to
// multiply. Digits kept as bytes make the nine-level table 4 KB instead of
// 16 KB, and miss the first-level cache far less, but the conversion they
// need per triple costs more than those misses, with or without SSE2.
//
// Where SSE2 is there, a triple is one vector of four floats (the fourth 0):
// one load from the table, one multiply and one aligned store per channel,
// the store also writing the granule's padding slot with 0 * factor = 0
// (the factors are finite and never negative).
#if defined(__SSE2__)
using Triple = __m128;
inline Triple TripleOf(const float* digits) { return _mm_load_ps(digits); }
inline Triple TripleOf(const int32_t v[3]) { return _mm_cvtepi32_ps(_mm_setr_epi32(v[0], v[1], v[2], 0)); }
inline void StoreScaled(Triple t, float f, float* dst) { _mm_store_ps(dst, _mm_mul_ps(t, _mm_set1_ps(f))); }
#else
struct Triple {
  float v[3];
};
inline Triple TripleOf(const float* digits) { return Triple{{digits[0], digits[1], digits[2]}}; }
inline Triple TripleOf(const int32_t v[3]) {
  return Triple{{static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2])}};
}
inline void StoreScaled(const Triple& t, float f, float* dst) {
  dst[0] = t.v[0] * f;
  dst[1] = t.v[1] * f;
  dst[2] = t.v[2] * f;
}
#endif

template <typename Reader>
inline Triple ReadTriple(Reader& reader, uint32_t c, const Layer2Lookup& lookup) {
  switch (c) {
    case 1: return TripleOf(lookup.grouped3[reader.GetBits(5)]);
    case 2: return TripleOf(lookup.grouped5[reader.GetBits(7)]);
    case 4: return TripleOf(lookup.grouped9[reader.GetBits(10)]);
    default: {
      int32_t v[3];
      ReadValues(reader, c, v, lookup);
      return TripleOf(v);
    }
  }
}

}  // namespace

void ReadLayer2Codes(CBitReader& reader, uint32_t c, int32_t values[3]) { ReadValues(reader, c, values, Lookup()); }

void ReadLayer2SideInfo(CBitReader& reader, const MpegHeader& header, Layer2SideInfo* side) {
  const uint32_t channels = header.mode == kMpegModeSingleChannel ? 1 : 2;
  const Layer2AllocTable& table = Layer2Table(Layer2TableNumber(header.samplingIndex, header.bitrateIndex, channels));
  side->channels = channels;
  side->sbLimit = table.sbLimit;
  side->bound = header.mode == kMpegModeJointStereo ? 4u * header.modeExtension + 4u : table.sbLimit;
  if (side->bound > side->sbLimit) side->bound = side->sbLimit;

  // Bit allocation (section 2.4.1.6): per channel below the bound, one code
  // for both channels from the bound up. The coded triples of every granule
  // follow the same order.
  uint32_t n = 0;
  for (uint32_t sb = 0; sb < kLayer2Subbands; ++sb) side->allocClass[0][sb] = side->allocClass[1][sb] = 0;
  for (uint32_t sb = 0; sb < side->bound; ++sb)
    for (uint32_t ch = 0; ch < channels; ++ch) {
      const uint8_t c = table.classOf[sb][reader.GetBits(table.nbal[sb])];
      side->allocClass[ch][sb] = c;
      if (c) side->codes[n++] = Layer2Code{static_cast<uint8_t>(sb), static_cast<uint8_t>(ch), c};
    }
  for (uint32_t sb = side->bound; sb < side->sbLimit; ++sb) {
    const uint8_t c = table.classOf[sb][reader.GetBits(table.nbal[sb])];
    side->allocClass[0][sb] = side->allocClass[1][sb] = c;
    if (c) side->codes[n++] = Layer2Code{static_cast<uint8_t>(sb), 2, c};
  }
  side->codeCount = n;

  // Scale-factor selection, then the scale factors.
  uint8_t scfsi[2][kLayer2Subbands] = {};
  for (uint32_t sb = 0; sb < side->sbLimit; ++sb)
    for (uint32_t ch = 0; ch < channels; ++ch)
      if (side->allocClass[ch][sb]) scfsi[ch][sb] = static_cast<uint8_t>(reader.GetBits(2));
  for (uint32_t sb = 0; sb < side->sbLimit; ++sb)
    for (uint32_t ch = 0; ch < channels; ++ch)
      if (side->allocClass[ch][sb]) ReadScaleFactors(reader, scfsi[ch][sb], side->scaleIndex[ch][sb]);
}

void ClearUnallocated(const Layer2SideInfo& side, Layer2Granule* granule) {
  for (uint32_t ch = 0; ch < 2; ++ch)
    for (uint32_t sb = 0; sb < kLayer2Subbands; ++sb)
      if (side.allocClass[ch][sb] == 0)
        for (uint32_t slot = 0; slot < 4; ++slot) granule->samples[ch][sb][slot] = 0.0f;
}

void ComputeLayer2Factors(const Layer2SideInfo& side, uint32_t part, Layer2Factors* factors) {
  const float* steps = Lookup().step;
  for (uint32_t i = 0; i < side.codeCount; ++i) {
    const Layer2Code code = side.codes[i];
    const float step = steps[code.c];
    const uint32_t first = code.ch == 2 ? 0 : code.ch;
    factors->f[i][0] = kLayer2ScaleFactors[side.scaleIndex[first][code.sb][part] & 63] * step;
    factors->f[i][1] = code.ch == 2 ? kLayer2ScaleFactors[side.scaleIndex[1][code.sb][part] & 63] * step : 0.0f;
  }
}

void ReadLayer2Granule(CCodeReader& reader, const Layer2SideInfo& side, const Layer2Factors& factors,
                       Layer2Granule* granule) {
  const Layer2Lookup& lookup = Lookup();
  const uint32_t count = side.codeCount;
  // A local cursor keeps the read position in a register across the stores.
  CCodeReader local = reader;
  for (uint32_t i = 0; i < count; ++i) {
    const Layer2Code code = side.codes[i];
    const Triple t = ReadTriple(local, code.c, lookup);
    if (code.ch < 2) {
      StoreScaled(t, factors.f[i][0], granule->samples[code.ch][code.sb]);
    } else {
      // Above the bound one triple serves both channels, each scaled by its
      // own scale factor.
      StoreScaled(t, factors.f[i][0], granule->samples[0][code.sb]);
      StoreScaled(t, factors.f[i][1], granule->samples[1][code.sb]);
    }
  }
  reader = local;
}
