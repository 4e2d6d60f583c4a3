#include "decoders/ac3/ac3_mantissas.h"


namespace {

constexpr Ac3ScaleTables BuildScales() {
  Ac3ScaleTables t{};
  float p = 1.0f;
  for (int k = 0; k < 64; ++k) {
    t.pow2[k] = p;
    p *= 0.5f;
  }
  const float leftAlign = 1.0f / 2147483648.0f;  // 2^-31
  for (int k = 0; k < 64; ++k) {
    t.left[k] = t.pow2[k] * leftAlign;
    t.dither[k] = t.left[k] * 0.70710677f;
  }
  return t;
}

constexpr Ac3ScaleTables kScales = BuildScales();

constexpr Ac3ByteScales BuildByteScales() {
  Ac3ByteScales t{};
  for (int i = 0; i < 256; ++i) {
    t.pow2[i] = kScales.pow2[i & 63];
    t.left[i] = kScales.left[i & 63];
    t.dither[i] = kScales.dither[i & 63];
  }
  return t;
}

// A/52 Table 7.17 ff.: level i of an n-level symmetric quantiser, (2i - (n - 1)) / n.
inline float Level(int i, int n) { return static_cast<float>(2 * i - (n - 1)) / static_cast<float>(n); }

}  // namespace

const Ac3ScaleTables& Ac3Scales() { return kScales; }

constexpr Ac3ByteScales kAc3ByteScales = BuildByteScales();

void BuildAc3QuantTables(Ac3QuantTables& t) {
  for (int i = 0; i < 7; ++i) t.level7[i] = Level(i, 7);
  t.level7[7] = Level(0, 15);  // reserved code: the entry a 15-level table starts with
  for (int i = 0; i < 15; ++i) t.level15[i] = Level(i, 15);
  t.level15[15] = Level(14, 15);  // reserved code 15 reads as 14
}

void BuildAc3PackedGroups(Ac3PackedGroups& g) {
  // Index of the zero level in each quantiser: what undefined codes give.
  constexpr uint32_t kZero3 = 1, kZero5 = 2, kZero11 = 5;
  for (uint32_t code = 0; code < 32; ++code) {
    const bool defined = code < 27;
    const uint32_t i0 = defined ? code / 9 : kZero3, i1 = defined ? (code / 3) % 3 : kZero3;
    const uint32_t i2 = defined ? code % 3 : kZero3;
    g.group3[code] = static_cast<uint16_t>(1u << 6 | i2 << 4 | i1 << 2 | i0);
  }
  for (uint32_t code = 0; code < 128; ++code) {
    const bool defined5 = code < 125;
    const uint32_t i0 = defined5 ? code / 25 : kZero5, i1 = defined5 ? (code / 5) % 5 : kZero5;
    const uint32_t i2 = defined5 ? code % 5 : kZero5;
    g.group5[code] = static_cast<uint16_t>(1u << 9 | i2 << 6 | i1 << 3 | i0);
    const bool defined11 = code < 121;
    const uint32_t j0 = defined11 ? code / 11 : kZero11, j1 = defined11 ? code % 11 : kZero11;
    g.group11[code] = static_cast<uint16_t>(1u << 8 | j1 << 4 | j0);
  }
  for (float& v : g.level3) v = 0.0f;
  for (float& v : g.level5) v = 0.0f;
  for (float& v : g.level11) v = 0.0f;
  for (int i = 0; i < 3; ++i) g.level3[i] = Level(i, 3);
  for (int i = 0; i < 5; ++i) g.level5[i] = Level(i, 5);
  for (int i = 0; i < 11; ++i) g.level11[i] = Level(i, 11);
}

CAc3MantissaReader::CAc3MantissaReader() {
  BuildAc3QuantTables(state.tables);
  BuildAc3PackedGroups(state.groups);
  state.kernels = &kernels;
}

void CAc3MantissaReader::UseKernels(const Ac3Kernels& table) { kernels = table; }

void CAc3MantissaReader::BeginBlock() { state.cache1 = state.cache2 = state.cache4 = 0; }
