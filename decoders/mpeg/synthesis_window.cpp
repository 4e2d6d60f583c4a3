#include "decoders/mpeg/synthesis_window.h"

#include "decoders/mpeg/synthesis_window_vector.h"
#include "platform/processor.h"

namespace {

// D[0..256] of ISO/IEC 11172-3 Table 3-B.3 times 65536. The rest follows
// from the table's symmetry: D[512 - i] = D[i] when i is a multiple of 64,
// -D[i] otherwise.
const int32_t kWindowHalf[257] = {
    0,      -1,     -1,     -1,     -1,     -1,     -1,     -2,     -2,     -2,     -2,     -3,     -3,
    -4,     -4,     -5,     -5,     -6,     -7,     -7,     -8,     -9,     -10,    -11,    -13,    -14,
    -16,    -17,    -19,    -21,    -24,    -26,    -29,    -31,    -35,    -38,    -41,    -45,    -49,
    -53,    -58,    -63,    -68,    -73,    -79,    -85,    -91,    -97,    -104,   -111,   -117,   -125,
    -132,   -139,   -147,   -154,   -161,   -169,   -176,   -183,   -190,   -196,   -202,   -208,   213,
    218,    222,    225,    227,    228,    228,    227,    224,    221,    215,    208,    200,    189,
    177,    163,    146,    127,    106,    83,     57,     29,     -2,     -36,    -72,    -111,   -153,
    -197,   -244,   -294,   -347,   -401,   -459,   -519,   -581,   -645,   -711,   -779,   -848,   -919,
    -991,   -1064,  -1137,  -1210,  -1283,  -1356,  -1428,  -1498,  -1567,  -1634,  -1698,  -1759,  -1817,
    -1870,  -1919,  -1962,  -2001,  -2032,  -2057,  -2075,  -2085,  -2087,  -2080,  -2063,  2037,   2000,
    1952,   1893,   1822,   1739,   1644,   1535,   1414,   1280,   1131,   970,    794,    605,    402,
    185,    -45,    -288,   -545,   -814,   -1095,  -1388,  -1692,  -2006,  -2330,  -2663,  -3004,  -3351,
    -3705,  -4063,  -4425,  -4788,  -5153,  -5517,  -5879,  -6237,  -6589,  -6935,  -7271,  -7597,  -7910,
    -8209,  -8491,  -8755,  -8998,  -9219,  -9416,  -9585,  -9727,  -9838,  -9916,  -9959,  -9966,  -9935,
    -9863,  -9750,  -9592,  -9389,  -9139,  -8840,  -8492,  -8092,  -7640,  -7134,  6574,   5959,   5288,
    4561,   3776,   2935,   2037,   1082,   70,     -998,   -2122,  -3300,  -4533,  -5818,  -7154,  -8540,
    -9975,  -11455, -12980, -14548, -16155, -17799, -19478, -21189, -22929, -24694, -26482, -28289, -30112,
    -31947, -33791, -35640, -37489, -39336, -41176, -43006, -44821, -46617, -48390, -50137, -51853, -53534,
    -55178, -56778, -58333, -59838, -61289, -62684, -64019, -65290, -66494, -67629, -68692, -69679, -70590,
    -71420, -72169, -72835, -73415, -73908, -74313, -74630, -74856, -74992, 75038,
};

// Shift per group of 64 coefficients.
const uint32_t kGroupShift[8] = {9, 5, 3, 0, 0, 3, 5, 9};

int16_t Scaled(uint32_t i) {
  // floor(2^s * 16384 * D + 0.5) with D = coefficient / 65536; exact in
  // integers: floor((coefficient * 2^s + 2) / 4).
  const int32_t scaled = SynthesisWindowCoefficient(i) * (1 << kGroupShift[i / 64]);
  const int32_t q = scaled + 2;
  return static_cast<int16_t>(q >= 0 ? q / 4 : -((-q + 3) / 4));
}

SynthesisWindow BuildWindow() {
  SynthesisWindow t;
  for (uint32_t j = 0; j < 8; ++j)
    for (uint32_t i = 0; i < 16; ++i) {
      t.w[j][i][0] = Scaled(64 * j + 2 * i);
      t.w[j][i][1] = Scaled(64 * j + 2 * i + 32);
      t.w[j][i][2] = Scaled(64 * j + 2 * i + 1);
      t.w[j][i][3] = Scaled(64 * j + 2 * i + 33);
    }
  return t;
}

inline int32_t Saturate16(int32_t v) { return v > 32767 ? 32767 : (v < -32768 ? -32768 : v); }

}  // namespace

int32_t SynthesisWindowCoefficient(uint32_t i) {
  i &= 511;
  if (i <= 256) return kWindowHalf[i];
  return (i % 64 == 0) ? kWindowHalf[512 - i] : -kWindowHalf[512 - i];
}

const SynthesisWindow& GetSynthesisWindow() {
  static const SynthesisWindow window = BuildWindow();
  return window;
}

void WindowScalar(const VPairRing& ring, uint32_t newest, const SynthesisWindow& window, int16_t* out) {
  const int16_t* block[8];
  for (uint32_t j = 0; j < 8; ++j) block[j] = ring.pairs[(newest + 2 * j) & (kPairBlocks - 1)];
  for (uint32_t k = 0; k < 32; ++k) {
    const uint32_t i = k >> 1, odd = (k & 1) * 2;
    int32_t p[8];
    for (uint32_t j = 0; j < 8; ++j)
      p[j] = window.w[j][i][odd] * block[j][2 * k] + window.w[j][i][odd + 1] * block[j][2 * k + 1];
    int32_t acc = 1 << 21;
    acc += p[0] + p[7];
    acc >>= 4;
    acc += p[6] + p[1];
    acc >>= 2;
    acc += p[2] + p[5];
    acc >>= 3;
    acc += p[4] + p[3];
    acc >>= 13;
    out[k] = static_cast<int16_t>(Saturate16(acc));
  }
}

WindowKernel GetWindowKernel(WindowKernelKind kind) {
  const ProcessorFeatures& f = HostProcessorFeatures();
  switch (kind) {
    case WindowKernelKind::kScalar:
      return WindowScalar;
#if BRELLAN_LEGACY_X86_KERNELS
    case WindowKernelKind::kMmx:
      return f.mmx ? WindowMmx : nullptr;
#endif
#if defined(__i386__) || defined(__x86_64__)
    case WindowKernelKind::kSse2:
      return f.sse2 ? WindowSse2 : nullptr;
#endif
    default:
      (void)f;
      return nullptr;
  }
}

const char* WindowKernelName(WindowKernelKind kind) {
  switch (kind) {
    case WindowKernelKind::kMmx: return "mmx";
    case WindowKernelKind::kSse2: return "sse2";
    default: return "scalar";
  }
}
