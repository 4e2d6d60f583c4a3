// MPEG audio header checks, frame lengths, Layer II table selection and the
// constant tables (scale factors, synthesis window).

#include "decoders/mpeg/mpeg_header.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "decoders/mpeg/layer2_tables.h"
#include "decoders/mpeg/synthesis_window.h"

namespace {

struct HeaderCase {
  const char* what;
  uint8_t bytes[4];
  bool accepted;
  uint8_t layerCode;
  uint32_t sampleRate;
  uint32_t bitrateKbps;
  uint32_t frameBytes;
  bool hasCrc;
  uint8_t mode;
};

const HeaderCase kHeaderCases[] = {
    {"L2 48k 384 CRC", {0xFF, 0xFC, 0xE4, 0x00}, true, kMpegLayerII, 48000, 384, 1152, true, 0},
    {"L2 48k 384 no CRC", {0xFF, 0xFD, 0xE4, 0x00}, true, kMpegLayerII, 48000, 384, 1152, false, 0},
    // 44.1 kHz, 128 kbit/s: 417.96 slots, so 417 bytes unpadded, 418 padded.
    {"L2 44.1k 128 unpadded", {0xFF, 0xFD, 0x80, 0x40}, true, kMpegLayerII, 44100, 128, 417, false, 1},
    {"L2 44.1k 128 padded", {0xFF, 0xFD, 0x82, 0x40}, true, kMpegLayerII, 44100, 128, 418, false, 1},
    {"L2 32k 32 mono", {0xFF, 0xFD, 0x18, 0xC0}, true, kMpegLayerII, 32000, 32, 144, false, 3},
    {"L2 32k 384 padded (longest)", {0xFF, 0xFD, 0xEA, 0x80}, true, kMpegLayerII, 32000, 384, 1729, false, 2},
    // Layer I: slots of four bytes; 44.1 kHz at 128 kbit/s is 34.83 slots.
    {"L1 44.1k 128 unpadded", {0xFF, 0xFF, 0x40, 0x00}, true, kMpegLayerI, 44100, 128, 136, false, 0},
    {"L1 44.1k 128 padded", {0xFF, 0xFF, 0x42, 0x00}, true, kMpegLayerI, 44100, 128, 140, false, 0},
    {"L1 48k 448", {0xFF, 0xFE, 0xE4, 0x00}, true, kMpegLayerI, 48000, 448, 448, true, 0},
    {"emphasis 50/15 accepted", {0xFF, 0xFD, 0x84, 0x01}, true, kMpegLayerII, 48000, 128, 384, false, 0},
    {"emphasis CCITT accepted", {0xFF, 0xFD, 0x84, 0x03}, true, kMpegLayerII, 48000, 128, 384, false, 0},
    {"Layer III refused", {0xFF, 0xFB, 0x90, 0x00}, false, 0, 0, 0, 0, false, 0},
    {"reserved layer refused", {0xFF, 0xF9, 0x90, 0x00}, false, 0, 0, 0, 0, false, 0},
    {"MPEG-2 lower rate refused", {0xFF, 0xF5, 0x90, 0x00}, false, 0, 0, 0, 0, false, 0},
    {"free format refused", {0xFF, 0xFD, 0x04, 0x00}, false, 0, 0, 0, 0, false, 0},
    {"bit-rate index 15 refused", {0xFF, 0xFD, 0xF4, 0x00}, false, 0, 0, 0, 0, false, 0},
    {"sampling index 3 refused", {0xFF, 0xFD, 0x9C, 0x00}, false, 0, 0, 0, 0, false, 0},
    {"emphasis 2 refused", {0xFF, 0xFD, 0x94, 0x02}, false, 0, 0, 0, 0, false, 0},
    {"broken sync refused", {0xFF, 0x7D, 0x94, 0x00}, false, 0, 0, 0, 0, false, 0},
};

TEST(MpegHeader, ParsesAndRefusesAsTabled) {
  for (const HeaderCase& c : kHeaderCases) {
    SCOPED_TRACE(c.what);
    MpegHeader h;
    ASSERT_EQ(ParseMpegHeader(c.bytes, &h), c.accepted);
    if (!c.accepted) continue;
    EXPECT_EQ(h.layerCode, c.layerCode);
    EXPECT_EQ(h.sampleRate, c.sampleRate);
    EXPECT_EQ(h.bitrateKbps, c.bitrateKbps);
    EXPECT_EQ(h.frameBytes, c.frameBytes);
    EXPECT_EQ(h.hasCrc, c.hasCrc);
    EXPECT_EQ(h.mode, c.mode);
  }
}

// Every version and layer, as the decoder recognises them to step over and
// the tools name them; frame sizes as ffprobe reports them for streams of
// ffmpeg's encoders.
TEST(MpegHeader, AnyVersionAndLayerParsesAsTabled) {
  struct Case {
    const char* what;
    uint8_t bytes[4];
    bool accepted;
    uint8_t versionCode, layerCode;
    uint32_t sampleRate, bitrateKbps, frameBytes;
  };
  const Case cases[] = {
      {"MPEG-1 L2 48k 384", {0xFF, 0xFD, 0xE4, 0x00}, true, kMpegVersion1, kMpegLayerII, 48000, 384, 1152},
      {"MPEG-1 L3 44.1k 128", {0xFF, 0xFB, 0x90, 0x00}, true, kMpegVersion1, kMpegLayerIII, 44100, 128, 417},
      {"MPEG-2 L2 24k 160", {0xFF, 0xF5, 0xE4, 0x04}, true, kMpegVersion2, kMpegLayerII, 24000, 160, 960},
      {"MPEG-2 L2 22.05k 160 padded", {0xFF, 0xF5, 0xE2, 0x04}, true, kMpegVersion2, kMpegLayerII, 22050, 160, 1045},
      {"MPEG-2 L3 24k 64", {0xFF, 0xF3, 0x84, 0x00}, true, kMpegVersion2, kMpegLayerIII, 24000, 64, 192},
      {"MPEG-2 L1 16k 256", {0xFF, 0xF7, 0xE8, 0x00}, true, kMpegVersion2, kMpegLayerI, 16000, 256, 768},
      {"MPEG-2.5 L3 8k 24", {0xFF, 0xE3, 0x38, 0x00}, true, kMpegVersion25, kMpegLayerIII, 8000, 24, 216},
      {"MPEG-2.5 L2 8k 160 (longest)", {0xFF, 0xE5, 0xEA, 0x00}, true, kMpegVersion25, kMpegLayerII, 8000, 160, 2881},
      {"emphasis 2 is not judged here", {0xFF, 0xFD, 0x94, 0x02}, true, kMpegVersion1, kMpegLayerII, 48000, 160, 480},
      {"reserved version refused", {0xFF, 0xEB, 0x90, 0x00}, false, 0, 0, 0, 0, 0},
      {"reserved layer refused", {0xFF, 0xF1, 0x90, 0x00}, false, 0, 0, 0, 0, 0},
      {"free format refused", {0xFF, 0xF5, 0x04, 0x00}, false, 0, 0, 0, 0, 0},
      {"sampling index 3 refused", {0xFF, 0xE3, 0x3C, 0x00}, false, 0, 0, 0, 0, 0},
      {"11-bit sync broken", {0xFF, 0xC3, 0x38, 0x00}, false, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MpegHeader h;
    ASSERT_EQ(ParseMpegAudioHeader(c.bytes, &h), c.accepted);
    if (!c.accepted) continue;
    EXPECT_EQ(h.versionCode, c.versionCode);
    EXPECT_EQ(h.layerCode, c.layerCode);
    EXPECT_EQ(h.sampleRate, c.sampleRate);
    EXPECT_EQ(h.bitrateKbps, c.bitrateKbps);
    EXPECT_EQ(h.frameBytes, c.frameBytes);
    EXPECT_EQ(IsDecodedMpegFormat(h), c.versionCode == kMpegVersion1 && c.layerCode == kMpegLayerII);
  }
}

TEST(MpegHeader, ModeExtensionAndBitRateIndexAreKept) {
  const uint8_t bytes[4] = {0xFF, 0xFD, 0xA4, 0x60};  // 48 kHz, index 10, joint stereo, extension 2
  MpegHeader h;
  ASSERT_TRUE(ParseMpegHeader(bytes, &h));
  EXPECT_EQ(h.bitrateIndex, 10);
  EXPECT_EQ(h.samplingIndex, 1);
  EXPECT_EQ(h.mode, kMpegModeJointStereo);
  EXPECT_EQ(h.modeExtension, 2);
}

TEST(MpegHeader, SecondSyncByte) {
  // Every version and layer passes: FC/FD (MPEG-1 Layer II), FE/FF (Layer I),
  // FA/FB (Layer III), F4/F5/F3 (MPEG-2), E2/E5 (MPEG-2.5), and the reserved
  // layer code (F8/F9, refused by the header check). The reserved version
  // (E8 to EF) and anything without the last three sync bits do not.
  const uint8_t pass[] = {0xFC, 0xFD, 0xFE, 0xFF, 0xFA, 0xFB, 0xF5, 0xF4, 0xF3, 0xE5, 0xE2, 0xF8, 0xF9};
  const uint8_t refuse[] = {0xE8, 0xEB, 0xED, 0xEF, 0xDD, 0x7D, 0x00};
  for (uint8_t b : pass) EXPECT_TRUE(IsMpegAudioSyncSecondByte(b)) << std::hex << int(b);
  for (uint8_t b : refuse) EXPECT_FALSE(IsMpegAudioSyncSecondByte(b)) << std::hex << int(b);
}

TEST(MpegHeader, AverageFrameLengthMatchesTheBitRate) {
  // Over a second of frames with the padding slots an encoder inserts, the
  // bytes add up to the bit rate / 8 (within one frame's rounding).
  for (uint32_t rate : {44100u, 48000u, 32000u})
    for (uint32_t kbps : {32u, 128u, 192u, 384u}) {
      uint64_t bytes = 0, remainder = 0;
      const uint32_t frames = rate / 1152;
      for (uint32_t f = 0; f < frames; ++f) {
        remainder += 144000ull * kbps % rate;
        const bool pad = remainder >= rate;
        if (pad) remainder -= rate;
        bytes += MpegFrameBytes(kMpegLayerII, kbps, rate, pad);
      }
      const double expected = kbps * 1000.0 / 8 * frames * 1152.0 / rate;
      EXPECT_NEAR(static_cast<double>(bytes), expected, 1.0) << rate << " Hz " << kbps << " kbit/s";
    }
}

struct TableCase {
  const char* what;
  uint32_t samplingIndex, bitrateIndex, channels;
  uint32_t table;
  uint32_t sbLimit;
};

const TableCase kTableCases[] = {
    {"mono 48k 192", 1, 10, 1, 0, 27},
    {"stereo 48k 64 (32 per channel)", 1, 4, 2, 2, 8},
    {"stereo 48k 96 (48 per channel)", 1, 6, 2, 2, 8},
    {"stereo 48k 112 (56 per channel)", 1, 7, 2, 0, 27},
    {"stereo 48k 384", 1, 14, 2, 0, 27},
    {"stereo 44.1k 128 (64 per channel)", 0, 8, 2, 0, 27},
    {"stereo 44.1k 192 (96 per channel)", 0, 10, 2, 1, 30},
    {"stereo 32k 64", 2, 4, 2, 3, 12},
    {"stereo 32k 256", 2, 12, 2, 1, 30},
    {"mono 44.1k 32", 0, 1, 1, 2, 8},
    {"mono 32k 48", 2, 2, 1, 3, 12},
    {"mono 32k 80", 2, 5, 1, 0, 27},
    {"mono 44.1k 96", 0, 6, 1, 1, 30},
    // Above 192 kbit/s for one channel (not allowed): the table of 192.
    {"mono 48k 224", 1, 11, 1, 0, 27},
    {"mono 44.1k 384", 0, 14, 1, 1, 30},
    {"mono 32k 320", 2, 13, 1, 1, 30},
    // Two channels at 32, 48, 56 or 80 kbit/s in total (16 to 40 per
    // channel, not allowed): the low-rate tables, as encoders that write such
    // streams (ffmpeg's) and the reference decoders take them.
    {"stereo 48k 32", 1, 1, 2, 2, 8},
    {"stereo 44.1k 56", 0, 3, 2, 2, 8},
    {"stereo 48k 80", 1, 5, 2, 2, 8},
    {"stereo 32k 48", 2, 2, 2, 3, 12},
    {"stereo 32k 80", 2, 5, 2, 3, 12},
};

TEST(Layer2Tables, TableSelection) {
  for (const TableCase& c : kTableCases) {
    SCOPED_TRACE(c.what);
    const uint32_t table = Layer2TableNumber(c.samplingIndex, c.bitrateIndex, c.channels);
    EXPECT_EQ(table, c.table);
    EXPECT_EQ(Layer2Table(table).sbLimit, c.sbLimit);
  }
}

TEST(Layer2Tables, AllocationRowsOfTableB2) {
  // Levels of the last allocation code and the allocation bits of a few
  // subbands of each table (ISO/IEC 11172-3 Tables B.2a-d).
  struct Row {
    uint32_t table, sb, nbal, levelsCode1, levelsCode2, levelsLast;
  };
  const Row rows[] = {
      {0, 0, 4, 3, 7, 65535},  {0, 3, 4, 3, 5, 65535},  {0, 10, 4, 3, 5, 65535}, {0, 11, 3, 3, 5, 65535},
      {0, 22, 3, 3, 5, 65535}, {0, 23, 2, 3, 5, 65535}, {0, 26, 2, 3, 5, 65535}, {1, 29, 2, 3, 5, 65535},
      {2, 0, 4, 3, 5, 32767},  {2, 1, 4, 3, 5, 32767},  {2, 2, 3, 3, 5, 127},    {2, 7, 3, 3, 5, 127},
      {3, 11, 3, 3, 5, 127},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "table " << r.table << " subband " << r.sb);
    const Layer2AllocTable& t = Layer2Table(r.table);
    ASSERT_EQ(t.nbal[r.sb], r.nbal);
    EXPECT_EQ(t.classOf[r.sb][0], 0);
    EXPECT_EQ(Layer2Levels(t.classOf[r.sb][1]), r.levelsCode1);
    EXPECT_EQ(Layer2Levels(t.classOf[r.sb][2]), r.levelsCode2);
    EXPECT_EQ(Layer2Levels(t.classOf[r.sb][(1u << r.nbal) - 1]), r.levelsLast);
  }
  // Table B.2c's low subbands skip 7 levels: codes 3..15 are 9, 15, 31, ...
  EXPECT_EQ(Layer2Levels(Layer2Table(2).classOf[0][3]), 9u);
  EXPECT_EQ(Layer2Levels(Layer2Table(2).classOf[0][4]), 15u);
  // Table B.2a's first subbands skip 5 and 9 levels: 3, 7, 15, 31, ...
  EXPECT_EQ(Layer2Levels(Layer2Table(0).classOf[0][3]), 15u);
  EXPECT_EQ(Layer2Levels(Layer2Table(0).classOf[0][14]), 32767u);
  // Subbands past sbLimit take no bits.
  EXPECT_EQ(Layer2Table(0).nbal[27], 0);
  EXPECT_EQ(Layer2Table(2).nbal[8], 0);
}

TEST(Layer2Tables, ScaleFactorsAreTwoToTheOneMinusAThird) {
  for (uint32_t i = 0; i < 63; ++i)
    EXPECT_FLOAT_EQ(kLayer2ScaleFactors[i], static_cast<float>(std::pow(2.0, 1.0 - i / 3.0))) << i;
  EXPECT_EQ(kLayer2ScaleFactors[63], 0.0f);
}

TEST(SynthesisWindow, CoefficientsMatchTheStandardsTable) {
  // Entries of Table 3-B.3 as printed (nine decimals).
  struct Entry {
    uint32_t i;
    double d;
  };
  const Entry entries[] = {
      {0, 0.0},           {1, -0.000015259},  {31, -0.000396729}, {32, -0.000442505}, {63, -0.003173828},
      {64, 0.003250122},  {100, -0.010848999}, {128, 0.031082153}, {150, -0.025817871}, {192, 0.100311279},
      {200, 0.001068115}, {255, -1.144287109}, {256, 1.144989014}, {257, 1.144287109}, {320, 0.100311279},
      {384, 0.031082153}, {448, 0.003250122}, {480, 0.000442505}, {511, 0.000015259},
  };
  for (const Entry& e : entries)
    EXPECT_NEAR(SynthesisWindowCoefficient(e.i) / 65536.0, e.d, 6e-9) << "D[" << e.i << "]";
}

TEST(SynthesisWindow, ScaledGroupsUseMostOfTheSixteenBitRange) {
  // Largest magnitude per group of 64 after the shifts 9, 5, 3, 0, 0, 3, 5, 9.
  const int32_t expected[8] = {26624, 16696, 19932, 18748, 18760, 19932, 16696, 27264};
  const SynthesisWindow& w = GetSynthesisWindow();
  for (uint32_t j = 0; j < 8; ++j) {
    int32_t largest = 0;
    for (uint32_t i = 0; i < 16; ++i)
      for (uint32_t n = 0; n < 4; ++n) largest = std::max(largest, std::abs(static_cast<int32_t>(w.w[j][i][n])));
    EXPECT_EQ(largest, expected[j]) << "group " << j;
  }
  // The four values of a pair: D[64j+2i], D[64j+2i+32], D[64j+2i+1], D[64j+2i+33].
  const int32_t d = SynthesisWindowCoefficient(64 * 3 + 2 * 5 + 33);
  EXPECT_EQ(w.w[3][5][3], static_cast<int16_t>(std::floor(16384.0 * d / 65536.0 + 0.5)));
  const int32_t e = SynthesisWindowCoefficient(64 * 0 + 2 * 7 + 32);
  EXPECT_EQ(w.w[0][7][1], static_cast<int16_t>(std::floor(512.0 * 16384.0 * e / 65536.0 + 0.5)));
}

}  // namespace
