// Exponent decoding and A/52 bit allocation against hand-checked values.

#include "decoders/ac3/ac3_bit_allocation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <vector>

#include "decoders/ac3/ac3_exponents.h"
#include "decoders/ac3/ac3_tables.h"

namespace {

// The parameters of the hand calculations below: sdcycod 2, fdcycod 1,
// sgaincod 1, dbpbcod 2 (knee 2304), floorcod 4 (floor 496), fast gain
// code 4 (640).
Ac3AllocParams HandParams(uint8_t csnroffst) {
  Ac3AllocParams p{};
  p.sdcycod = 2, p.fdcycod = 1, p.sgaincod = 1, p.dbpbcod = 2, p.floorcod = 4;
  p.csnroffst = csnroffst;
  return p;
}

std::vector<uint8_t> AllocateLfe(uint8_t exponent, uint8_t csnroffst, const Ac3DeltaAlloc* delta) {
  const Ac3AllocParams p = HandParams(csnroffst);
  Ac3AllocRequest r{};
  r.start = 0, r.end = 7, r.params = &p, r.fgaincod = 4, r.lfe = true, r.delta = delta;
  std::vector<uint8_t> exps(256, exponent), baps(256, 99);
  Ac3Allocate(r, exps.data(), baps.data());
  return std::vector<uint8_t>(baps.begin(), baps.begin() + 8);
}

// With every exponent 0 each LFE band holds one bin of PSD 3072: the
// excitation is PSD - fast gain = 2432 (above the knee and the hearing
// threshold), so the mask is 2432. SNR offset 0: (2432 - 496) & 0x1fe0 + 496
// = 2416, address (3072 - 2416) >> 5 = 20, bap 7. csnroffst 20 (offset 320):
// (2432 - 320 - 496) & 0x1fe0 + 496 = 2096, address 30, bap 9.
TEST(Ac3BitAllocation, LfeBandsMatchTheHandCalculation) {
  EXPECT_EQ(AllocateLfe(0, 15, nullptr), (std::vector<uint8_t>{7, 7, 7, 7, 7, 7, 7, 99}));
  EXPECT_EQ(AllocateLfe(0, 20, nullptr), (std::vector<uint8_t>{9, 9, 9, 9, 9, 9, 9, 99}));
}

// Exponent 24: PSD 0, below the mask everywhere: bap 0.
TEST(Ac3BitAllocation, QuietBinsGetNoBits) {
  EXPECT_EQ(AllocateLfe(24, 15, nullptr), (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 99}));
}

// A/52 7.2.2.6: codes 0..3 lower the mask by (4 - code) * 128, codes 4..7
// raise it by (code - 3) * 128; there is no neutral code. Value 4 (+128):
// (2560 - 496) & 0x1fe0 + 496 = 2544, address 16, bap 6. Value 0 (-512):
// (1920 - 496) & 0x1fe0 + 496 = 1904, address 36, bap 11.
TEST(Ac3BitAllocation, DeltaSegmentsMoveTheMaskOfTheirBands) {
  Ac3DeltaAlloc raise{kAc3DeltaNew, 1, {1}, {3}, {4}};
  EXPECT_EQ(AllocateLfe(0, 15, &raise), (std::vector<uint8_t>{7, 6, 6, 6, 7, 7, 7, 99}));
  Ac3DeltaAlloc lower{kAc3DeltaNew, 1, {1}, {3}, {0}};
  EXPECT_EQ(AllocateLfe(0, 15, &lower), (std::vector<uint8_t>{7, 11, 11, 11, 7, 7, 7, 99}));
  Ac3DeltaAlloc reused = lower;
  reused.mode = kAc3DeltaReuse;  // reuse applies the kept segments
  EXPECT_EQ(AllocateLfe(0, 15, &reused), AllocateLfe(0, 15, &lower));
  Ac3DeltaAlloc none = lower;
  none.mode = kAc3DeltaNone;
  EXPECT_EQ(AllocateLfe(0, 15, &none), AllocateLfe(0, 15, nullptr));
}

TEST(Ac3BitAllocation, WritesOnlyTheRequestedRange) {
  const Ac3AllocParams p = HandParams(15);
  Ac3AllocRequest r{};
  r.start = 37, r.end = 253, r.params = &p, r.fgaincod = 4;
  r.fastLeak = Ac3CouplingLeak(0), r.slowLeak = Ac3CouplingLeak(0);
  std::vector<uint8_t> exps(256, 3), baps(256, 99);
  Ac3Allocate(r, exps.data(), baps.data());
  for (uint32_t bin = 0; bin < 256; ++bin) {
    if (bin < 37 || bin >= 253) EXPECT_EQ(baps[bin], 99) << bin;
    else EXPECT_LE(baps[bin], 15) << bin;
  }
}

TEST(Ac3BitAllocation, BandTablesFollowTheStandardsBandStarts) {
  const Ac3BandTables& t = Ac3Bands();
  EXPECT_EQ(t.bandOfBin[27], 27);
  EXPECT_EQ(t.bandOfBin[28], 28);
  EXPECT_EQ(t.bandOfBin[30], 28);
  EXPECT_EQ(t.bandOfBin[37], 31);
  EXPECT_EQ(t.bandOfBin[252], 49);
  EXPECT_EQ(t.bandEnd[49], 253);
  EXPECT_EQ(t.bandEnd[45], 157);  // band 45: 133..156
}

// The allocation written out step by step as A/52 section 7.2.2 lays it
// out (per-bin PSD, band integration with logadd, excitation with the low
// bands' compensation, masking curve, delta, bap lookup), with none of the
// decoder's shortcuts: the oracle for the randomised comparison below.
std::vector<uint8_t> PlainAllocation(const Ac3AllocRequest& r, const std::vector<uint8_t>& exps) {
  const Ac3AllocParams& p = *r.params;
  const Ac3BandTables& t = Ac3Bands();
  int32_t psd[256] = {}, bndpsd[kAc3Bands] = {}, excite[kAc3Bands] = {}, mask[kAc3Bands] = {};
  for (uint32_t bin = r.start; bin < r.end; ++bin) psd[bin] = 3072 - (static_cast<int32_t>(exps[bin]) << 7);
  auto logadd = [](int32_t a, int32_t b) {
    const int32_t c = a - b;
    const int32_t address = std::min(std::abs(c) >> 1, 255);
    return (c >= 0 ? a : b) + kAc3LogAdd[address];
  };
  uint32_t j = r.start, k = t.bandOfBin[r.start], lastbin;
  do {
    lastbin = std::min<uint32_t>(t.bandEnd[k], r.end);
    bndpsd[k] = psd[j++];
    for (; j < lastbin; ++j) bndpsd[k] = logadd(bndpsd[k], psd[j]);
    ++k;
  } while (r.end > lastbin);
  auto lowcomp = [](int32_t a, int32_t b0, int32_t b1, uint32_t bin) {
    if (bin < 7) {
      if (b0 + 256 == b1) a = 384;
      else if (b0 > b1) a = std::max(0, a - 64);
    } else if (bin < 20) {
      if (b0 + 256 == b1) a = 320;
      else if (b0 > b1) a = std::max(0, a - 64);
    } else {
      a = std::max(0, a - 128);
    }
    return a;
  };
  const uint32_t bndstrt = t.bandOfBin[r.start], bndend = t.bandOfBin[r.end - 1] + 1u;
  const int32_t fgain = kAc3FastGain[r.fgaincod], sgain = kAc3SlowGain[p.sgaincod];
  const int32_t fdecay = kAc3FastDecay[p.fdcycod], sdecay = kAc3SlowDecay[p.sdcycod];
  int32_t fastleak = r.fastLeak, slowleak = r.slowLeak;
  uint32_t begin = bndstrt;
  if (bndstrt == 0) {
    int32_t lc = lowcomp(0, bndpsd[0], bndpsd[1], 0);
    excite[0] = bndpsd[0] - fgain - lc;
    lc = lowcomp(lc, bndpsd[1], bndpsd[2], 1);
    excite[1] = bndpsd[1] - fgain - lc;
    begin = 7;
    for (uint32_t bin = 2; bin < 7; ++bin) {
      if (bndend != 7 || bin != 6) lc = lowcomp(lc, bndpsd[bin], bndpsd[bin + 1], bin);
      fastleak = bndpsd[bin] - fgain;
      slowleak = bndpsd[bin] - sgain;
      excite[bin] = fastleak - lc;
      if ((bndend != 7 || bin != 6) && bndpsd[bin] <= bndpsd[bin + 1]) {
        begin = bin + 1;
        break;
      }
    }
    for (uint32_t bin = begin; bin < std::min<uint32_t>(bndend, 22); ++bin) {
      if (bndend != 7 || bin != 6) lc = lowcomp(lc, bndpsd[bin], bndpsd[bin + 1], bin);
      fastleak = std::max(fastleak - fdecay, bndpsd[bin] - fgain);
      slowleak = std::max(slowleak - sdecay, bndpsd[bin] - sgain);
      excite[bin] = std::max(fastleak - lc, slowleak);
    }
    begin = 22;
  }
  for (uint32_t bin = begin; bin < bndend; ++bin) {
    fastleak = std::max(fastleak - fdecay, bndpsd[bin] - fgain);
    slowleak = std::max(slowleak - sdecay, bndpsd[bin] - sgain);
    excite[bin] = std::max(fastleak, slowleak);
  }
  for (uint32_t bin = bndstrt; bin < bndend; ++bin) {
    if (bndpsd[bin] < kAc3DbPerBit[p.dbpbcod]) excite[bin] += (kAc3DbPerBit[p.dbpbcod] - bndpsd[bin]) >> 2;
    mask[bin] = std::max(excite[bin], kAc3HearingThreshold[r.sampleRateCode][bin]);
  }
  if (r.delta && (r.delta->mode == kAc3DeltaNew || r.delta->mode == kAc3DeltaReuse)) {
    uint32_t band = 0;
    for (uint32_t seg = 0; seg < r.delta->segments; ++seg) {
      band += r.delta->offset[seg];
      const int32_t v = r.delta->value[seg];
      const int32_t delta = v >= 4 ? (v - 3) * 128 : (v - 4) * 128;
      for (uint32_t n = 0; n < r.delta->length[seg]; ++n, ++band) {
        if (band < kAc3Bands) mask[band] += delta;
      }
    }
  }
  const int32_t snroffset = (static_cast<int32_t>(p.csnroffst) - 15) * 16 + r.fsnroffst;
  const int32_t floor = kAc3Floor[p.floorcod];
  std::vector<uint8_t> baps(256, 99);
  uint32_t i = r.start;
  j = t.bandOfBin[r.start];
  do {
    lastbin = std::min<uint32_t>(t.bandEnd[j], r.end);
    int32_t m = mask[j] - snroffset * 4 - floor;
    if (m < 0) m = 0;
    m = (m & 0x1fe0) + floor;
    for (; i < lastbin; ++i) {
      const int32_t address = std::min(63, std::max(0, (psd[i] - m) >> 5));
      baps[i] = kAc3BapTable[address];
    }
    ++j;
  } while (r.end > lastbin);
  return baps;
}

// Random exponents (smooth and rough), parameters and delta segments, over
// the three kinds of range (a full-bandwidth channel from bin 0, the
// coupling channel's, the LFE's): the same baps as the plain steps.
TEST(Ac3BitAllocation, MatchesThePlainStepsOnRandomInput) {
  std::mt19937 rng(16);
  auto pick = [&](uint32_t n) { return static_cast<uint8_t>(rng() % n); };
  for (int round = 0; round < 3000; ++round) {
    Ac3AllocParams p{};
    p.sdcycod = pick(4), p.fdcycod = pick(4), p.sgaincod = pick(4), p.dbpbcod = pick(4), p.floorcod = pick(8);
    p.csnroffst = pick(64);
    Ac3AllocRequest r{};
    r.params = &p;
    r.sampleRateCode = pick(3);
    r.fsnroffst = pick(16), r.fgaincod = pick(8);
    const int kind = round % 3;
    if (kind == 0) {
      r.start = 0, r.end = 37 + pick(217);  // 37 .. 253
    } else if (kind == 1) {
      r.start = 37 + 12 * pick(16);
      r.end = std::min<uint32_t>(253, r.start + 12 * (1 + pick(18)));
      r.fastLeak = Ac3CouplingLeak(pick(8)), r.slowLeak = Ac3CouplingLeak(pick(8));
    } else {
      r.start = 0, r.end = 7, r.lfe = true;
    }
    Ac3DeltaAlloc delta{};
    delta.mode = pick(4);
    delta.segments = static_cast<uint8_t>(1 + pick(8));
    for (uint32_t seg = 0, band = 0; seg < delta.segments; ++seg) {
      delta.offset[seg] = pick(std::min<uint32_t>(32, 51 - band));
      band += delta.offset[seg];
      delta.length[seg] = pick(std::min<uint32_t>(16, 51 - band));
      band += delta.length[seg];
      delta.value[seg] = pick(8);
    }
    r.delta = kind == 2 ? nullptr : &delta;
    // Exponents: a random walk, independent values, or a drop of two (the
    // PSD rising by 256) followed by a steady climb, which carries the low
    // bands' compensation through the first bands.
    std::vector<uint8_t> exps(256);
    const int mode = (round / 3) % 3;
    int e = 2 + pick(10);
    for (uint32_t bin = 0; bin < 256; ++bin) {
      if (mode == 0) e = std::min(24, std::max(0, e + static_cast<int>(pick(5)) - 2));
      if (mode == 1) e = pick(25);
      if (mode == 2) e = std::min(24, bin == 1 ? e - 2 : bin > 1 ? e + 1 : e);
      exps[bin] = static_cast<uint8_t>(e);
    }
    std::vector<uint8_t> baps(256, 99);
    Ac3Allocate(r, exps.data(), baps.data());
    ASSERT_EQ(baps, PlainAllocation(r, exps)) << "round " << round << " bins " << r.start << ".." << r.end;
  }
}

class Ac3Exponents : public ::testing::Test {
 protected:
  void SetUp() override { BuildAc3ExpDeltaTable(table); }
  Ac3ExpDeltaTable table;
};

TEST_F(Ac3Exponents, GroupCountsPerStrategy) {
  EXPECT_EQ(Ac3ChannelExpGroups(253, kAc3ExpD15), 84u);
  EXPECT_EQ(Ac3ChannelExpGroups(253, kAc3ExpD25), 42u);
  EXPECT_EQ(Ac3ChannelExpGroups(253, kAc3ExpD45), 21u);
  EXPECT_EQ(Ac3ChannelExpGroups(73, kAc3ExpD15), 24u);
  EXPECT_EQ(Ac3CouplingExpGroups(37, 253, kAc3ExpD45), 18u);
}

TEST_F(Ac3Exponents, D45WithEndBin253FillsBins0To252) {
  std::vector<uint8_t> codes(21, 62), dest(256, 0xEE);  // 62: three zero deltas
  ASSERT_TRUE(DecodeAc3Exponents(table, codes.data(), 21, kAc3ExpD45, 9, dest.data()));
  for (uint32_t bin = 0; bin <= 252; ++bin) EXPECT_EQ(dest[bin], 9) << bin;
  EXPECT_EQ(dest[253], 0xEE);
}

TEST_F(Ac3Exponents, D25WritesEachValueTwice) {
  const uint8_t code = 25 * 3 + 5 * 1 + 4;  // deltas +1, -1, +2
  std::vector<uint8_t> dest(8, 0);
  ASSERT_TRUE(DecodeAc3Exponents(table, &code, 1, kAc3ExpD25, 10, dest.data()));
  EXPECT_EQ(dest, (std::vector<uint8_t>{10, 11, 11, 10, 10, 12, 12, 0}));
}

TEST_F(Ac3Exponents, ValuesOutsideTheRangeFailAndAreNotStored) {
  const uint8_t down = 0;  // three deltas of -2
  std::vector<uint8_t> dest(4, 0xEE);
  EXPECT_FALSE(DecodeAc3Exponents(table, &down, 1, kAc3ExpD15, 1, dest.data()));
  EXPECT_EQ(dest[1], 0xEE);
  const uint8_t up = 124;  // +2 three times: 30, 32 fails
  dest.assign(4, 0xEE);
  EXPECT_FALSE(DecodeAc3Exponents(table, &up, 1, kAc3ExpD15, 28, dest.data()));
  EXPECT_EQ(dest[1], 30);
  EXPECT_EQ(dest[2], 0xEE);
  dest.assign(4, 0);
  EXPECT_TRUE(DecodeAc3Exponents(table, &up, 1, kAc3ExpD15, 25, dest.data()));  // 27, 29, 31 accepted
  EXPECT_EQ(dest[3], 31);
}

TEST_F(Ac3Exponents, UndefinedGroupCodesGiveZeroDeltas) {
  for (int code = 125; code < 128; ++code) {
    for (int i = 0; i < 3; ++i) EXPECT_EQ(table.delta[code][i], 0);
  }
  EXPECT_EQ(table.delta[0][0], -2);
  EXPECT_EQ(table.delta[124][2], 2);
  EXPECT_EQ(table.delta[87][0], 1);  // 87 = 25*3 + 5*2 + 2: +1, 0, 0
  EXPECT_EQ(table.delta[87][1], 0);
}

}  // namespace
