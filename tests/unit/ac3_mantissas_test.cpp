// Mantissa unpacking, grouping tables and caches, dither, coupling
// coordinates and rematrixing bands.

#include "decoders/ac3/ac3_mantissas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "decoders/ac3/ac3_coupling.h"
#include "decoders/ac3/ac3_rematrix.h"
#include "decoders/ac3/ac3_state.h"
#include "decoders/common/bit_reader.h"

namespace {

// A generator value times its scale as SSE computes it: the value rounded
// to a float, then the product rounded. Each step is stored through a
// volatile float, so that the x87 unit of a 32-bit build rounds there too.
float DitherValue(int32_t value, float scale) {
  volatile float rounded = static_cast<float>(value);
  volatile float product = rounded * scale;
  return product;
}

// The kernel sets whose unpacking gives exactly these values: both on
// x86-64; in the 32-bit build the plain set converts dither on the x87 unit
// (one rounding of the exact product where SSE rounds the value first), so
// there only the SSE2 set, where the processor has it.
std::vector<Ac3Kernels> ExactKernelSets() {
  std::vector<Ac3Kernels> sets;
#if !defined(__i386__)
  sets.push_back(Ac3KernelsOf(Ac3KernelSet::kScalar, InverseTransformKind::kFpu));
#endif
  if (HostProcessorFeatures().sse2) sets.push_back(Ac3KernelsOf(Ac3KernelSet::kSse2, InverseTransformKind::kSse));
  return sets;
}

// A reader over `bits` given as a string of '0' and '1'.
struct BitSource {
  explicit BitSource(const std::string& s) : reader(static_cast<uint32_t>(s.size() / 8 + 64)) {
    std::vector<uint8_t> bytes((s.size() + 7) / 8, 0);
    for (size_t i = 0; i < s.size(); ++i) {
      if (s[i] == '1') bytes[i / 8] |= static_cast<uint8_t>(0x80 >> (i % 8));
    }
    reader.Append(bytes.data(), static_cast<uint32_t>(bytes.size()));
    reader.PadToEightBytes();
  }
  CBitReader reader;
};

// A/52 Tables 7.19 to 7.21, from their formula: the values of each grouped
// code, most significant digit first; codes past the last defined one give
// zeros.
struct GroupingTables {
  float group3[32][3];
  float group5[128][3];
  float group11[128][2];
  GroupingTables() {
    auto level = [](int i, int n) { return static_cast<float>(2 * i - (n - 1)) / static_cast<float>(n); };
    for (int g = 0; g < 32; ++g)
      for (int k = 0; k < 3; ++k) group3[g][k] = g < 27 ? level(g / (k == 0 ? 9 : k == 1 ? 3 : 1) % 3, 3) : 0.0f;
    for (int g = 0; g < 128; ++g) {
      for (int k = 0; k < 3; ++k) group5[g][k] = g < 125 ? level(g / (k == 0 ? 25 : k == 1 ? 5 : 1) % 5, 5) : 0.0f;
      for (int k = 0; k < 2; ++k) group11[g][k] = g < 121 ? level(g / (k == 0 ? 11 : 1) % 11, 11) : 0.0f;
    }
  }
};

TEST(Ac3QuantTables, GroupsAndReservedCodes) {
  Ac3QuantTables q;
  BuildAc3QuantTables(q);
  const GroupingTables t;
  EXPECT_FLOAT_EQ(t.group3[26][0], 2.0f / 3);
  EXPECT_FLOAT_EQ(t.group3[5][0], -2.0f / 3);  // 5 = 0*9 + 1*3 + 2
  EXPECT_FLOAT_EQ(t.group3[5][1], 0.0f);
  EXPECT_FLOAT_EQ(t.group3[5][2], 2.0f / 3);
  EXPECT_FLOAT_EQ(t.group5[124][2], 4.0f / 5);
  EXPECT_FLOAT_EQ(t.group5[7][1], -2.0f / 5);  // 7 = 0*25 + 1*5 + 2
  EXPECT_FLOAT_EQ(t.group11[120][0], 10.0f / 11);
  EXPECT_FLOAT_EQ(t.group11[13][0], -8.0f / 11);  // 13 = 1*11 + 2
  EXPECT_FLOAT_EQ(t.group11[13][1], -6.0f / 11);
  for (int g = 27; g < 32; ++g) EXPECT_EQ(t.group3[g][0] + t.group3[g][1] + t.group3[g][2], 0.0f);
  for (int g = 125; g < 128; ++g) EXPECT_EQ(t.group5[g][0], 0.0f);
  for (int g = 121; g < 128; ++g) EXPECT_EQ(t.group11[g][1], 0.0f);
  EXPECT_FLOAT_EQ(q.level7[6], 6.0f / 7);
  EXPECT_FLOAT_EQ(q.level7[7], -14.0f / 15);  // reserved 7-level code: a defined entry
  EXPECT_FLOAT_EQ(q.level15[14], 14.0f / 15);
  EXPECT_FLOAT_EQ(q.level15[15], 14.0f / 15);  // reserved 15-level code reads as 14
}

// The packed group form the unpacking loop uses must give, for every code,
// the same values in the same order as the grouping tables, and leave only
// the marker once the group is used up.
TEST(Ac3PackedGroups, AgreeWithTheGroupingTablesForEveryCode) {
  const GroupingTables t;
  Ac3PackedGroups g;
  BuildAc3PackedGroups(g);
  struct Case {
    const char* name;
    uint32_t codes, values, bits;
    const uint16_t* packed;
    const float* levels;
    const float* table;  // codes x values
  };
  const Case cases[] = {
      {"bap 1", 32, 3, 2, g.group3, g.level3, &t.group3[0][0]},
      {"bap 2", 128, 3, 3, g.group5, g.level5, &t.group5[0][0]},
      {"bap 4", 128, 2, 4, g.group11, g.level11, &t.group11[0][0]},
  };
  for (const Case& c : cases) {
    for (uint32_t code = 0; code < c.codes; ++code) {
      uint32_t p = c.packed[code];
      for (uint32_t i = 0; i < c.values; ++i) {
        ASSERT_GE(p, 2u) << c.name << " code " << code << " ran out at value " << i;
        const float v = c.levels[p & ((1u << c.bits) - 1)];
        const float want = c.table[code * c.values + i];
        EXPECT_EQ(std::memcmp(&v, &want, sizeof v), 0) << c.name << " code " << code << " value " << i;
        p >>= c.bits;
      }
      EXPECT_EQ(p, 1u) << c.name << " code " << code;
    }
  }
}

// Three channels of one block read in calls that take both ways through the
// unpacker (bins sorted by bap where few are 0, one at a time where most are,
// and through the reader's checked reads where the position lies past the
// storage), each case with and without dither, against a direct bin-by-bin
// reading: every value, the group caches carried from call to call and from
// one way to the other, the dither sequence and the final bit position;
// with each kernel set.
TEST(Ac3Mantissas, CallsMatchADirectReading) {
  const uint8_t kWidths[16] = {0, 5, 7, 3, 7, 4, 5, 6, 7, 8, 9, 10, 11, 12, 14, 16};
  struct Case {
    const char* name;
    uint32_t zeroPercent[3];  // share of runs of bap 0, per channel
    uint32_t startBit;        // where reading starts
  } cases[] = {
      {"few zeros", {6, 6, 6}, 0},
      {"mostly zeros", {85, 85, 85}, 3},
      {"ways alternate", {85, 10, 85}, 17},
      {"past the storage", {10, 85, 10}, 1u << 20},
  };
  const std::vector<Ac3Kernels> sets = ExactKernelSets();
  ASSERT_FALSE(sets.empty());
  for (const Ac3Kernels& set : sets) {
    for (const Case& c : cases) {
      std::vector<uint8_t> baps[3], exps[3];
      uint32_t seed = 7;
      auto next = [&seed]() { return seed = seed * 1103515245u + 12345u, seed >> 16; };
      for (int ch = 0; ch < 3; ++ch) {
        while (baps[ch].size() < 253) {
          const uint8_t bap = next() % 100 < c.zeroPercent[ch] ? 0 : static_cast<uint8_t>(1 + next() % 15);
          for (uint32_t n = next() % 6 + 1; n > 0 && baps[ch].size() < 253; --n) {
            baps[ch].push_back(bap);
            exps[ch].push_back(static_cast<uint8_t>(next() % 25));
          }
        }
        baps[ch].resize(256, 0);
        exps[ch].resize(256, 0);
      }
      std::string bitsText;
      for (int k = 0; k < 3 * 253 * 16 + 64; ++k) bitsText += (next() & 1) ? '1' : '0';
      for (const bool dither : {false, true}) {
        SCOPED_TRACE(std::string(c.name) + (dither ? ", dither, " : ", no dither, ") + Ac3KernelSetName(set.set));
        BitSource src(bitsText), ref(bitsText);
        src.reader.SetBitPosition(c.startBit);
        ref.reader.SetBitPosition(c.startBit);
        CAc3MantissaReader m;
        m.UseKernels(set);
        CAc3Dither gen;
        const Ac3QuantTables& t = m.Tables();
        const GroupingTables groups;
        const float* cache[3] = {};
        uint32_t left[3] = {};
        m.BeginBlock();
        for (int ch = 0; ch < 3; ++ch) {
          std::vector<float> out(256, 9.0f);
          const uint32_t end = ch == 1 ? 101 : 253;  // a short call too
          EXPECT_EQ(m.Unpack(src.reader, baps[ch].data(), exps[ch].data(), out.data(), 0, end, dither), 0u);
          // The reference: A/52's reading with the grouping tables.
          for (uint32_t bin = 0; bin < end; ++bin) {
            const uint32_t bap = baps[ch][bin];
            const float scale = std::ldexp(1.0f, -exps[ch][bin]);
            float want = 0.0f;
            if (bap == 0 && dither) {
              volatile float ditherScale = std::ldexp(scale, -31) * 0.70710677f;
              want = DitherValue(gen.Next(), ditherScale);
            } else if (bap == 1 || bap == 2 || bap == 4) {
              const int k = bap == 1 ? 0 : bap == 2 ? 1 : 2;
              if (left[k] == 0) {
                const uint32_t code = ref.reader.GetBits(kWidths[bap]);
                cache[k] = k == 0 ? groups.group3[code] : k == 1 ? groups.group5[code] : groups.group11[code];
                left[k] = k == 2 ? 2 : 3;
              }
              --left[k];
              want = *cache[k]++ * scale;
            } else if (bap == 3) {
              want = t.level7[ref.reader.GetBits(3)] * scale;
            } else if (bap == 5) {
              want = t.level15[ref.reader.GetBits(4)] * scale;
            } else if (bap >= 6) {
              want = static_cast<float>(ref.reader.GetBitsLeftAligned(kWidths[bap])) * std::ldexp(scale, -31);
            }
            EXPECT_EQ(out[bin], want) << "channel " << ch << " bin " << bin << " bap " << bap;
          }
          EXPECT_EQ(out[end], 9.0f);
          EXPECT_EQ(src.reader.BitPosition(), ref.reader.BitPosition()) << "channel " << ch;
        }
      }
    }
  }
}

TEST(Ac3Mantissas, OneGroupServesBinsOfThreeChannels) {
  // One 5-bit group (code 5: -2/3, 0, 2/3) and then a 3-bit code 7.
  BitSource src("00101" "111");
  CAc3MantissaReader m;
  m.BeginBlock();
  const uint8_t bap1 = 1, bap3 = 3, exp0 = 0, exp1 = 1;
  float a = 9, b = 9, c = 9, d = 9;
  m.Unpack(src.reader, &bap1, &exp0, &a, 0, 1, false);  // channel 0
  m.Unpack(src.reader, &bap1, &exp1, &b, 0, 1, false);  // channel 1
  m.Unpack(src.reader, &bap1, &exp1, &c, 0, 1, false);  // channel 2
  m.Unpack(src.reader, &bap3, &exp0, &d, 0, 1, false);
  EXPECT_FLOAT_EQ(a, -2.0f / 3);
  EXPECT_FLOAT_EQ(b, 0.0f);
  EXPECT_FLOAT_EQ(c, (2.0f / 3) / 2);
  EXPECT_FLOAT_EQ(d, -14.0f / 15);
  EXPECT_EQ(src.reader.BitPosition(), 8u);
}

TEST(Ac3Mantissas, CachesDoNotCarryIntoTheNextBlock) {
  BitSource src("0011001" "1111100");  // two bap-2 groups: 25*0+5*2+... code 25 and 124
  CAc3MantissaReader m;
  const uint8_t bap2 = 2, e = 0;
  float v = 0;
  m.BeginBlock();
  m.Unpack(src.reader, &bap2, &e, &v, 0, 1, false);
  m.BeginBlock();
  m.Unpack(src.reader, &bap2, &e, &v, 0, 1, false);  // a new group, not the cached value
  EXPECT_FLOAT_EQ(v, 4.0f / 5);
  EXPECT_EQ(src.reader.BitPosition(), 14u);
}

TEST(Ac3Mantissas, LeftAlignedWidthsAndScale) {
  // bap 15: 16 bits 0x8000 = -1; bap 6: 5 bits 01111 = 15/16.
  BitSource src("1000000000000000" "01111");
  CAc3MantissaReader m;
  m.BeginBlock();
  const uint8_t baps[2] = {15, 6}, exps[2] = {3, 0};
  float out[2];
  EXPECT_EQ(m.Unpack(src.reader, baps, exps, out, 0, 2, false), 0u);
  EXPECT_FLOAT_EQ(out[0], -1.0f / 8);
  EXPECT_FLOAT_EQ(out[1], 15.0f / 16);
  const uint8_t bad = 16;  // above 15: flagged, read as bap 3
  BitSource src2("110");
  m.BeginBlock();
  EXPECT_EQ(m.Unpack(src2.reader, &bad, exps + 1, out, 0, 1, false), static_cast<uint32_t>(kAc3ErrBap));
  EXPECT_FLOAT_EQ(out[0], 6.0f / 7);
}

// Exponent bytes above 63 scale as their low six bits, with and without
// dither, for every kind of bap.
TEST(Ac3Mantissas, ExponentBytesAboveSixBitsScaleAsTheirLowBits) {
  std::vector<uint8_t> baps, low, high;
  for (uint32_t bin = 0; bin < 200; ++bin) {
    baps.push_back(static_cast<uint8_t>((bin * 7 + bin / 16) % 16));
    low.push_back(static_cast<uint8_t>(bin % 40));
    high.push_back(static_cast<uint8_t>(bin % 40 + 64 * (1 + bin % 3)));
  }
  std::string bitsText;
  for (uint32_t k = 0; k < 200 * 16; ++k) bitsText += ((k * 2654435761u) >> 7) & 1 ? '1' : '0';
  for (const bool dither : {false, true}) {
    SCOPED_TRACE(dither ? "dither" : "no dither");
    std::vector<float> want(200), got(200);
    BitSource a(bitsText), b(bitsText);
    CAc3MantissaReader ma, mb;
    ma.BeginBlock(), mb.BeginBlock();
    ma.Unpack(a.reader, baps.data(), low.data(), want.data(), 0, 200, dither);
    mb.Unpack(b.reader, baps.data(), high.data(), got.data(), 0, 200, dither);
    for (uint32_t bin = 0; bin < 200; ++bin) EXPECT_EQ(got[bin], want[bin]) << "bin " << bin;
    EXPECT_EQ(a.reader.BitPosition(), b.reader.BitPosition());
  }
}

TEST(Ac3Mantissas, DitherFillsZeroBitBinsWithinItsBound) {
  BitSource src("");
  CAc3MantissaReader m;
  m.BeginBlock();
  std::vector<uint8_t> baps(256, 0), exps(256, 2);
  std::vector<float> out(256, 9.0f);
  m.Unpack(src.reader, baps.data(), exps.data(), out.data(), 0, 256, true);
  float peak = 0;
  for (float v : out) peak = std::max(peak, std::fabs(v));
  EXPECT_LE(peak, 0.70710677f / 4);
  EXPECT_GT(peak, 0.5f * 0.70710677f / 4);
  m.Unpack(src.reader, baps.data(), exps.data(), out.data(), 0, 256, false);
  for (float v : out) EXPECT_EQ(v, 0.0f);
  EXPECT_EQ(src.reader.BitPosition(), 0u);
}

// A long run of the generator through both ways of the unpacker (all bins
// bap 0; every other bin bap 0, between 16-bit codes), with each kernel
// set: every dither value is CAc3Dither::Next's, in order.
TEST(Ac3Dither, UnpackingKeepsTheSequenceOverLongRuns) {
  constexpr uint32_t kCalls = 200;
  std::string bitsText(kCalls * 128 * 16 + 64, '0');
  for (size_t k = 0; k < bitsText.size(); ++k) bitsText[k] = ((k * 2654435761u) >> 9) & 1 ? '1' : '0';
  for (const Ac3Kernels& set : ExactKernelSets()) {
    for (const bool interleaved : {false, true}) {
      SCOPED_TRACE(std::string(Ac3KernelSetName(set.set)) + (interleaved ? ", between codes" : ", all bap 0"));
      std::vector<uint8_t> baps(256, 0), exps(256);
      for (uint32_t bin = 0; bin < 256; ++bin) {
        if (interleaved && bin % 2) baps[bin] = 15;
        exps[bin] = static_cast<uint8_t>(bin % 25);
      }
      BitSource src(bitsText);
      CAc3MantissaReader m;
      m.UseKernels(set);
      CAc3Dither gen;
      std::vector<float> out(256);
      uint32_t mismatches = 0;
      for (uint32_t call = 0; call < kCalls; ++call) {
        m.BeginBlock();
        m.Unpack(src.reader, baps.data(), exps.data(), out.data(), 0, 256, true);
        for (uint32_t bin = 0; bin < 256; ++bin) {
          if (baps[bin] != 0) continue;
          volatile float scale = std::ldexp(1.0f, -31 - exps[bin]) * 0.70710677f;
          mismatches += out[bin] != DitherValue(gen.Next(), scale);
        }
      }
      EXPECT_EQ(mismatches, 0u);
    }
  }
}

TEST(Ac3Dither, SequenceFromTheZeroStateAndPerObject) {
  CAc3Dither a, b;
  const uint32_t expected[4] = {0x57447738u, 0x938a70a6u, 0x08e53f6eu, 0xab6836b4u};
  for (uint32_t v : expected) {
    EXPECT_EQ(static_cast<uint32_t>(a.Next()), v);
    EXPECT_EQ(static_cast<uint32_t>(b.Next()), v);  // interleaved: each keeps its own sequence
  }
}

TEST(Ac3Coupling, CoordinatesFromExponentMantissaAndMaster) {
  EXPECT_EQ(Ac3CouplingCoordinate(15, 0, 0), 0.0f);
  EXPECT_EQ(Ac3CouplingCoordinate(0, 15, 0), 31.0f / 32);
  EXPECT_EQ(Ac3CouplingCoordinate(15, 8, 0), 0.5f / 32768);
  EXPECT_EQ(Ac3CouplingCoordinate(2, 0, 3), 0.5f / 2048);  // 2 + 3 * 3 = 11
}

TEST(Ac3Coupling, DecouplesBandsOfSubbandsIntoCoupledChannels) {
  Ac3Coupling cpl{};
  cpl.inUse = true;
  cpl.channel[1] = true;
  cpl.beginFreq = 1, cpl.endFreq = 0, cpl.subbands = 2;  // sub-bands 1 and 2: bins 49..72
  cpl.bandStructure[1] = true;                           // one band over both
  cpl.coordExp[1][0] = 0, cpl.coordMant[1][0] = 0;       // 16/32
  std::vector<float> cplCoefs(256, 1.0f), ch0(512, 7.0f), ch1(512, 7.0f);
  float* channels[5] = {ch0.data(), ch1.data(), nullptr, nullptr, nullptr};
  Ac3Decouple(cpl, 2, cplCoefs.data(), channels);
  EXPECT_EQ(ch1[48], 7.0f);
  EXPECT_EQ(ch1[49], 4.0f);  // 1 * 0.5 * 8
  EXPECT_EQ(ch1[72], 4.0f);
  EXPECT_EQ(ch1[73], 7.0f);
  EXPECT_EQ(ch0[60], 7.0f);
  // Three bands over four sub-bands (the first two joined), each with its
  // own coordinate, in a second coupled channel: each bin takes its band's.
  cpl.channel[0] = true;
  cpl.subbands = 4;  // sub-bands 1..4: bins 49..96
  cpl.bandStructure[1] = true, cpl.bandStructure[2] = false, cpl.bandStructure[3] = false;
  const uint8_t mantissas[3] = {0, 15, 8};  // 16/32, 31/32, 24/32
  for (int b = 0; b < 3; ++b) cpl.coordExp[0][b] = 0, cpl.coordMant[0][b] = mantissas[b];
  for (uint32_t bin = 0; bin < 256; ++bin) cplCoefs[bin] = 1.0f + bin;
  Ac3Decouple(cpl, 2, cplCoefs.data(), channels);
  for (uint32_t bin = 40; bin < 110; ++bin) {
    const float want = bin < 49 || bin > 96 ? 7.0f : (1.0f + bin) * (bin < 73 ? 4.0f : bin < 85 ? 7.75f : 6.0f);
    EXPECT_EQ(ch0[bin], want) << bin;
  }
}

TEST(Ac3Rematrix, BandsWithAndWithoutCoupling) {
  uint32_t first, end;
  Ac3RematrixBandRange(3, false, 0, &first, &end);
  EXPECT_EQ(first, 61u);
  EXPECT_EQ(end, 253u);
  EXPECT_EQ(Ac3RematrixBands(true, 0), 2u);
  Ac3RematrixBandRange(1, true, 0, &first, &end);
  EXPECT_EQ(end, 37u);
  EXPECT_EQ(Ac3RematrixBands(true, 2), 3u);
  Ac3RematrixBandRange(2, true, 1, &first, &end);
  EXPECT_EQ(end, 49u);
  Ac3RematrixBandRange(3, true, 5, &first, &end);
  EXPECT_EQ(end, 97u);
  std::vector<float> l(256, 3.0f), r(256, 1.0f);
  const bool flags[4] = {false, false, false, true};
  Ac3Rematrix(flags, false, 0, l.data(), r.data());
  EXPECT_EQ(l[60], 3.0f);
  EXPECT_EQ(l[61], 4.0f);
  EXPECT_EQ(r[61], 2.0f);
  EXPECT_EQ(l[252], 4.0f);
  EXPECT_EQ(l[253], 3.0f);
}

}  // namespace
