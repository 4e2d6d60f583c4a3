#include "decoders/pcm_spdif/lpcm_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "tests/support/lpcm_packer.h"
#include "tests/support/recording_sink.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A payload: LPCM header with `byte1`, then `data`.
Bytes Payload(uint8_t byte1, const Bytes& data) {
  Bytes p(3 + data.size());
  p[1] = byte1;
  p[2] = 0x80;
  std::copy(data.begin(), data.end(), p.begin() + 3);
  return p;
}

// `n` bytes counting up from `first` (wrapping).
Bytes Counting(uint32_t n, uint8_t first) {
  Bytes b(n);
  for (uint32_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(first + i);
  return b;
}

std::vector<int16_t> Samples16(const std::vector<uint16_t>& bits) {
  return std::vector<int16_t>(bits.begin(), bits.end());
}

uint32_t DecodeAll(CLpcmDecoder& decoder, const Bytes& payload) {
  return decoder.Decode(payload.data(), static_cast<uint32_t>(payload.size()));
}

// --- Payload lengths -------------------------------------------------------

// Under 16 bytes nothing happens; from 16 bytes on every length is decoded
// whole, in several deliveries where the scratch needs them.
TEST(LpcmDecoder, RefusesPayloadsUnder16BytesAndDecodesLongOnesWhole) {
  struct Case { uint32_t length; bool accepted; size_t deliveries; };
  const Case cases[] = {{0, false, 0},    {15, false, 0},   {16, true, 1},    {2060, true, 1},
                        {2061, true, 1},  {4165, true, 1},  {4166, true, 2},  {8192, true, 2},
                        {65536, true, 16}};
  for (const Case& c : cases) {
    SCOPED_TRACE("length " + std::to_string(c.length));
    RecordingSink sink;
    CLpcmDecoder decoder(&sink);
    // Leave 5 bytes carried (stereo 16-bit: one group of 8 and 5 over).
    ASSERT_EQ(16u, DecodeAll(decoder, Payload(0x01, Counting(13, 0x10))));
    ASSERT_EQ(5u, decoder.CarriedBytes());
    Bytes p = Counting(c.length, 0x21);
    if (c.length >= 2) p[1] = 0x01;
    sink.calls.clear();
    sink.deliveries.clear();
    const uint32_t taken = decoder.Decode(p.data(), c.length);
    EXPECT_EQ(c.accepted ? c.length : 0u, taken);
    EXPECT_EQ(c.deliveries, sink.deliveries.size());
    if (!c.accepted) {
      EXPECT_TRUE(sink.calls.empty());
      EXPECT_EQ(5u, decoder.CarriedBytes());
      continue;
    }
    const uint32_t bytes = 5 + c.length - 3;
    EXPECT_EQ(bytes / 8 * 2, sink.TotalFrames()) << "every whole group is delivered";
    EXPECT_EQ(bytes % 8, decoder.CarriedBytes());
    for (const RecordingSink::Delivery& d : sink.deliveries) EXPECT_LE(d.frames, CLpcmDecoder::kScratchFrames);
  }
}

// Payloads of other muxers (8 KB packets, 4 KB bare samples) give what the
// same bytes give in DVD-sized payloads, for every output form.
TEST(LpcmDecoder, LongPayloadsGiveWhatDvdSizedPayloadsGive) {
  struct Case {
    const char* name;
    uint32_t wordBits, channels, rate;
    bool bare, takesLayouts;
    uint32_t longPayload;  // sample bytes of each long payload
  };
  const Case cases[] = {
      {"PES 16-bit stereo, 8 KB packets", 16, 2, 48000, false, false, 8189},
      {"PES 24-bit 6 ch mixed down", 24, 6, 48000, false, false, 8189},
      {"PES 24-bit 6 ch unmixed", 24, 6, 48000, false, true, 8189},
      {"PES 20-bit 8 ch 96 kHz unmixed", 20, 8, 96000, false, true, 8189},
      {"PES 16-bit mono", 16, 1, 48000, false, false, 8189},
      {"bare samples, 4 KB", 16, 2, 48000, true, false, 4096},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<int32_t> samples = MakeLpcmTone(24000, c.channels, c.wordBits, 0.95, c.rate);
    const Bytes data = PackLpcmGroups(samples, c.channels, c.wordBits);
    const uint8_t byte1 = LpcmHeaderByte1(c.wordBits, c.rate, c.channels);
    auto decode = [&](uint32_t size) {
      RecordingSink sink;
      sink.takesLayouts = c.takesLayouts;
      CLpcmDecoder decoder(&sink);
      decoder.SetBareSamples(c.bare);
      for (size_t pos = 0; pos < data.size(); pos += size) {
        const Bytes piece(data.begin() + static_cast<std::ptrdiff_t>(pos),
                          data.begin() + static_cast<std::ptrdiff_t>(std::min(data.size(), pos + size)));
        const Bytes p = c.bare ? piece : Payload(byte1, piece);
        EXPECT_EQ(p.size(), DecodeAll(decoder, p));
      }
      for (const RecordingSink::Delivery& d : sink.deliveries)
        EXPECT_EQ(d.layout.channels, c.takesLayouts ? c.channels : 2u);
      return sink.AllSamples();
    };
    int32_t divisor = 64;
    LpcmOutputMode mode;
    mode.unmixed = c.takesLayouts;
    const std::vector<int16_t> expected = ExpectedLpcmOutput(samples, c.channels, c.wordBits, c.rate, divisor, mode);
    EXPECT_EQ(expected, decode(c.bare ? 2000 : 2004));
    EXPECT_EQ(expected, decode(c.longPayload));
  }
}

// A flush or a stop (Reset) or Interrupt while the sink blocks in the first
// delivery of a long payload: the rest of that payload is not delivered.
TEST(LpcmDecoder, ResetWhileALongPayloadIsDeliveredDropsItsRest) {
  for (bool reset : {true, false}) {
    SCOPED_TRACE(reset ? "Reset" : "Interrupt");
    RecordingSink sink;
    CLpcmDecoder decoder(&sink);
    const Bytes p = Payload(0x01, Counting(8189, 0));
    sink.onDeliver = [&]() {
      if (sink.deliveries.size() == 1) reset ? decoder.Reset() : decoder.Interrupt(false);
    };
    EXPECT_EQ(0u, DecodeAll(decoder, p));
    EXPECT_EQ(1u, sink.deliveries.size());
    EXPECT_EQ(0u, decoder.CarriedBytes());
    // The next payload decodes as on a fresh decoder.
    sink.onDeliver = nullptr;
    sink.deliveries.clear();
    const Bytes next = Payload(0x01, Counting(16, 0x40));
    EXPECT_EQ(next.size(), DecodeAll(decoder, next));
    EXPECT_EQ(4u, sink.TotalFrames());
  }
}

// --- Layouts, one payload each -------------------------------------------

struct LayoutCase {
  const char* name;
  uint8_t byte1;
  uint32_t dataBytes;  // counting up from `first`
  uint8_t first;
  std::vector<uint16_t> expected;  // left, right, left, ...
  uint32_t carried;
};

TEST(LpcmDecoder, UnpacksEachLayoutOfOneOrTwoChannels) {
  const LayoutCase cases[] = {
      // 4-byte groups; each sample on both sides; 1 byte left over.
      {"mono 16-bit", 0x00, 13, 0xF0,
       {0xF0F1, 0xF0F1, 0xF2F3, 0xF2F3, 0xF4F5, 0xF4F5, 0xF6F7, 0xF6F7, 0xF8F9, 0xF8F9, 0xFAFB, 0xFAFB}, 1},
      // Two 8-byte groups: the first kept, the second dropped.
      {"stereo 16-bit 96 kHz", 0x11, 16, 0x10, {0x1011, 0x1213, 0x1415, 0x1617}, 0},
      // 10-byte groups: 8 bytes of upper bits, 2 of low nibbles skipped.
      {"stereo 20-bit", 0x41, 20, 0x10,
       {0x1011, 0x1213, 0x1415, 0x1617, 0x1A1B, 0x1C1D, 0x1E1F, 0x2021}, 0},
      // Reserved code 3 reads as 28-bit: 14-byte groups.
      {"stereo 28-bit", 0xC1, 28, 0x10,
       {0x1011, 0x1213, 0x1415, 0x1617, 0x1E1F, 0x2021, 0x2223, 0x2425}, 0},
      // Mono 24-bit: 6-byte groups, low bytes skipped, no gain.
      {"mono 24-bit", 0x80, 18, 0x10,
       {0x1011, 0x1011, 0x1213, 0x1213, 0x1617, 0x1617, 0x1819, 0x1819, 0x1C1D, 0x1C1D, 0x1E1F, 0x1E1F}, 0},
      // 144 and 192 kHz are not decimated.
      {"stereo 16-bit 144 kHz", 0x21, 16, 0x10, {0x1011, 0x1213, 0x1415, 0x1617, 0x1819, 0x1A1B, 0x1C1D, 0x1E1F}, 0},
      {"stereo 16-bit 192 kHz", 0x31, 16, 0x10, {0x1011, 0x1213, 0x1415, 0x1617, 0x1819, 0x1A1B, 0x1C1D, 0x1E1F}, 0},
      // Header bits outside the format fields (byte 1 bit 3) are ignored.
      {"stereo 16-bit, bit 3 set", 0x09, 13, 0x10, {0x1011, 0x1213, 0x1415, 0x1617}, 5},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingSink sink;
    CLpcmDecoder decoder(&sink);
    const Bytes p = Payload(c.byte1, Counting(c.dataBytes, c.first));
    EXPECT_EQ(p.size(), DecodeAll(decoder, p));
    EXPECT_EQ(Samples16(c.expected), sink.AllSamples());
    EXPECT_EQ(c.carried, decoder.CarriedBytes());
    const std::vector<std::string> calls = {"Deliver(" + std::to_string(c.expected.size() / 2) + ",false)"};
    EXPECT_EQ(calls, sink.calls);
    EXPECT_EQ(64, decoder.GainDivisor());
    EXPECT_TRUE(sink.asked.empty()) << "one or two channels are never offered unmixed";
  }
}

// --- More than two channels ------------------------------------------------

// The mix-down: fronts straight, centre and surrounds at -3 dB (23170 in
// Q15, so 10000 gives 7071), the LFE only with mixLfe, saturated.
TEST(LpcmDecoder, MixDownLevels) {
  struct Case {
    const char* name;
    uint32_t channels;
    std::vector<int32_t> values;  // one sample of each channel, stream order
    bool mixLfe;
    int16_t left, right;
  };
  const Case cases[] = {
      {"3 ch: fronts straight", 3, {1234, -4321, 0}, false, 1234, -4321},
      {"3 ch: centre into both at -3 dB", 3, {0, 0, 10000}, false, 7071, 7071},
      {"4 ch: left surround into the left", 4, {0, 0, 10000, 0}, false, 7071, 0},
      {"4 ch: right surround into the right", 4, {0, 0, 0, -10000}, false, 0, -7071},
      {"5 ch: centre and surrounds", 5, {100, 200, 10000, 1000, -1000}, false, 100 + 7071 + 707, 200 + 7071 - 707},
      {"6 ch: LFE dropped", 6, {0, 0, 0, 20000, 0, 0}, false, 0, 0},
      {"6 ch: LFE with EnableLFE at -3 dB", 6, {0, 0, 0, 20000, 0, 0}, true, 14142, 14142},
      {"6 ch: surrounds", 6, {0, 0, 0, 0, 10000, 20000}, false, 7071, 14142},
      {"7 ch: back centre into both", 7, {0, 0, 0, 0, 0, 0, 10000}, false, 7071, 7071},
      {"8 ch: side channels into their side", 8, {0, 0, 0, 0, 0, 0, 10000, -20000}, false, 7071, -14142},
      {"6 ch: saturated high", 6, {32767, 32767, 32767, 32767, 32767, 32767}, true, 32767, 32767},
      {"6 ch: saturated low", 6, {-32768, -32768, -32768, 0, -32768, -32768}, false, -32768, -32768},
      {"6 ch: half an LSB rounds up", 6, {0, 0, 0, 0, 1, -1}, false, 1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int16_t l = 0, r = 0;
    LpcmMixDown(c.values.data(), LpcmLayout(c.channels), c.mixLfe, &l, &r);
    EXPECT_EQ(c.left, l);
    EXPECT_EQ(c.right, r);
  }
}

TEST(LpcmDecoder, StandardLayoutsByChannelCount) {
  const uint32_t masks[9] = {0, 0x4, 0x3, 0x7, 0x33, 0x37, 0x3F, 0x13F, 0x63F};
  for (uint32_t n = 1; n <= 8; ++n) {
    EXPECT_EQ(n, LpcmLayout(n).channels) << n;
    EXPECT_EQ(masks[n], LpcmLayout(n).mask) << n;
  }
}

// Six 16-bit channels, one group (sample 0 at bytes 0..11, sample 1 at
// 12..23): the sink is asked for the stream's layout; it gets every channel
// in stream order when it takes it, the mix-down otherwise.
TEST(LpcmDecoder, MoreThanTwoChannelsGoOutWholeWhereTheSinkTakesThemElseMixedDown) {
  const Bytes data = {0x01, 0x00, 0x02, 0x00, 0x27, 0x10, 0x4E, 0x20, 0x27, 0x10, 0x00, 0x00,
                      0xFF, 0xFF, 0x00, 0x05, 0x00, 0x00, 0x00, 0x00, 0xD8, 0xF0, 0x27, 0x10};
  const std::vector<int16_t> channels = {256, 512, 10000, 20000, 10000, 0, -1, 5, 0, 0, -10000, 10000};
  struct Case {
    bool takes, mixLfe;
    std::vector<int16_t> expected;
    const char* call;
  };
  const Case cases[] = {
      {true, false, channels, "DeliverLayout(2,6)"},
      {true, true, channels, "DeliverLayout(2,6)"},
      {false, false, {256 + 7071 + 7071, 512 + 7071, -1 - 7071, 5 + 7071}, "Deliver(2,false)"},
      {false, true, {256 + 7071 + 14142 + 7071, 512 + 7071 + 14142, -1 - 7071, 5 + 7071}, "Deliver(2,false)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.takes ? "unmixed" : "mixed down") + (c.mixLfe ? ", EnableLFE" : ""));
    RecordingSink sink;
    sink.takesLayouts = c.takes;
    CLpcmDecoder decoder(&sink);
    decoder.SetMixLfe(c.mixLfe);
    EXPECT_TRUE(decoder.MixLfe() == c.mixLfe);
    const Bytes p = Payload(0x05, data);
    EXPECT_EQ(p.size(), DecodeAll(decoder, p));
    ASSERT_EQ(1u, sink.asked.size());
    EXPECT_TRUE(sink.asked[0] == (PcmLayout{6, 0x3F}));
    EXPECT_EQ(std::vector<std::string>{c.call}, sink.calls);
    EXPECT_EQ(c.expected, sink.AllSamples());
    const PcmLayout delivered = c.takes ? PcmLayout{6, 0x3F} : kStereoLayout;
    EXPECT_TRUE(sink.deliveries[0].layout == delivered);
  }
}

// --- 24-bit adaptive gain ------------------------------------------------

TEST(LpcmDecoder, TwentyFourBitGainStepsFrom64To256AndStays) {
  RecordingSink sink;
  CLpcmDecoder decoder(&sink);
  // Stereo groups, each {L0, R0, L1, R1}.
  const std::vector<int32_t> samples = {
      // Below 1/4 of full scale: divisor 64. -257/64 truncates to -4.
      0x1FFF00, -0x1FFF00, -257, 0x40,
      // Each quotient fits 16 bits, but 16384 | 16383 = 32767 > 32766.
      16384 * 64, 16383 * 64, 0, 0,
      // Divisor 128 now: the full-scale pair saturates, then 256.
      0x7FFFFF, -0x800000, 1000 * 128, -128,
      // Divisor 256 (the upper 16 bits, truncated toward zero); stays.
      0x7FFFFF, -0x800000, -1, 0x123456,
      0x7FFFFF, -0x800000, 0x100, -0x100,
  };
  const std::vector<int16_t> expected = {
      32764, -32764, -4, 1,
      16384, 16383, 0, 0,
      32767, -32768, 1000, -1,
      32767, -32768, 0, 0x1234,
      32767, -32768, 1, -1,
  };
  const std::vector<int16_t> divisorAfter = {64, 128, 256, 256, 256};
  const Bytes groups = PackLpcmGroups(samples, 2, 24);
  ASSERT_EQ(60u, groups.size());
  // One group per call, padded with a spare byte to the 13-byte minimum (and
  // dropped by Reset), so the divisor can be watched group by group.
  std::vector<int16_t> seen;
  for (size_t g = 0; g < 5; ++g) {
    const Bytes one(groups.begin() + static_cast<std::ptrdiff_t>(g * 12),
                    groups.begin() + static_cast<std::ptrdiff_t>(g * 12 + 12));
    Bytes data = one;
    data.push_back(0);  // 13 bytes: the group and one byte carried
    sink.deliveries.clear();
    ASSERT_EQ(16u, DecodeAll(decoder, Payload(0x81, data)));
    decoder.Reset();  // drops the extra byte; the divisor survives
    const std::vector<int16_t> got = sink.AllSamples();
    seen.insert(seen.end(), got.begin(), got.end());
    EXPECT_EQ(divisorAfter[g], decoder.GainDivisor()) << "after group " << g;
  }
  EXPECT_EQ(expected, seen);
  decoder.Interrupt(true);
  EXPECT_EQ(256, decoder.GainDivisor());
}

TEST(LpcmDecoder, GainIgnoresMonoAndDroppedGroups) {
  struct Case { const char* name; uint8_t byte1; uint32_t channels; };
  const Case cases[] = {{"mono 24-bit", 0x80, 1}, {"stereo 24-bit 96 kHz, peak in the dropped group", 0x91, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingSink sink;
    CLpcmDecoder decoder(&sink);
    // Four frames: the first group quiet, the second at full scale.
    std::vector<int32_t> samples;
    for (uint32_t f = 0; f < 4; ++f)
      for (uint32_t ch = 0; ch < c.channels; ++ch) samples.push_back(f < 2 ? 0x1000 : 0x7FFFFF);
    Bytes data = PackLpcmGroups(samples, c.channels, 24);
    while (data.size() < 13) data.push_back(0);
    DecodeAll(decoder, Payload(c.byte1, data));
    EXPECT_EQ(64, decoder.GainDivisor());
  }
}

// --- Bare samples ---------------------------------------------------------

TEST(LpcmDecoder, BareSamplesAreBigEndianStereoFromTheFirstByte) {
  RecordingSink sink;
  CLpcmDecoder decoder(&sink);
  EXPECT_FALSE(decoder.BareSamples());
  decoder.SetBareSamples(true);
  EXPECT_TRUE(decoder.BareSamples());
  // Byte 1 = 0xC7 would read as 28-bit, 8 channels, 192 kHz in a header.
  Bytes p(2060);
  for (size_t i = 0; i < p.size(); ++i) p[i] = static_cast<uint8_t>(i * 7 + 0xC0);
  ASSERT_EQ(2060u, DecodeAll(decoder, p));
  ASSERT_EQ(1u, sink.deliveries.size());
  EXPECT_EQ(514u, sink.deliveries[0].frames);  // 257 whole 8-byte groups
  EXPECT_EQ(4u, decoder.CarriedBytes());
  const std::vector<int16_t> s = sink.AllSamples();
  for (size_t i = 0; i < s.size(); ++i)
    ASSERT_EQ(static_cast<int16_t>((p[2 * i] << 8) | p[2 * i + 1]), s[i]) << "sample " << i;

  // The 4 carried bytes open the next payload's first group.
  const Bytes next = Counting(16, 0x30);
  sink.deliveries.clear();
  ASSERT_EQ(16u, DecodeAll(decoder, next));
  const std::vector<int16_t> expected = Samples16({static_cast<uint16_t>((p[2056] << 8) | p[2057]),
                                                   static_cast<uint16_t>((p[2058] << 8) | p[2059]), 0x3031,
                                                   0x3233, 0x3435, 0x3637, 0x3839, 0x3A3B});
  EXPECT_EQ(expected, sink.AllSamples());
  EXPECT_EQ(4u, decoder.CarriedBytes());
}

// --- Groups split across payloads -----------------------------------------

struct StreamFormat {
  const char* name;
  uint32_t wordBits, channels, rate;
  double peak;
};

const StreamFormat kSplitFormats[] = {
    {"16-bit mono", 16, 1, 48000, 0.8},
    {"16-bit stereo 96 kHz", 16, 2, 96000, 0.8},
    {"16-bit 6 ch", 16, 6, 48000, 0.8},
    {"20-bit 6 ch 96 kHz", 20, 6, 96000, 0.8},
    {"24-bit stereo, gain steps", 24, 2, 48000, 0.95},
    {"24-bit 6 ch 96 kHz, gain steps", 24, 6, 96000, 0.95},
    {"24-bit 3 ch 144 kHz", 24, 3, 144000, 0.3},
    {"24-bit mono 96 kHz", 24, 1, 96000, 0.95},
    {"28-bit 8 ch (56-byte groups)", 28, 8, 48000, 0.8},
};

// Decodes `payloads` with a fresh decoder; every call must take its payload,
// and no delivery may be empty.
std::vector<int16_t> DecodeFresh(const std::vector<Bytes>& payloads, uint32_t* carriedAtEnd = nullptr) {
  RecordingSink sink;
  CLpcmDecoder decoder(&sink);
  for (const Bytes& p : payloads) {
    EXPECT_EQ(p.size(), DecodeAll(decoder, p));
  }
  for (const RecordingSink::Delivery& d : sink.deliveries) EXPECT_GT(d.frames, 0u);
  if (carriedAtEnd) *carriedAtEnd = decoder.CarriedBytes();
  return sink.AllSamples();
}

TEST(LpcmDecoder, AnySplitIntoPayloadsGivesTheOutputOfOneDecode) {
  for (const StreamFormat& f : kSplitFormats) {
    SCOPED_TRACE(f.name);
    const uint32_t groupBytes = (f.wordBits / 4) * f.channels;
    const uint32_t groups = 2057 / groupBytes;
    const std::vector<int32_t> samples = MakeLpcmTone(groups * 2, f.channels, f.wordBits, f.peak, f.rate);
    const Bytes data = PackLpcmGroups(samples, f.channels, f.wordBits);
    const uint8_t byte1 = LpcmHeaderByte1(f.wordBits, f.rate, f.channels);

    const std::vector<int16_t> whole = DecodeFresh({Payload(byte1, data)});
    int32_t divisor = 64;
    ASSERT_EQ(ExpectedLpcmOutput(samples, f.channels, f.wordBits, f.rate, divisor), whole);

    // Two payloads, cut at every possible point (each holds at least 13
    // sample bytes), so the cut falls at every offset inside a group.
    const uint32_t total = static_cast<uint32_t>(data.size());
    for (uint32_t cut = 13; cut + 13 <= total; ++cut) {
      uint32_t carried = 99;
      ASSERT_EQ(whole, DecodeFresh(MakeLpcmPayloads(data, byte1, {cut, total - cut}), &carried)) << "cut " << cut;
      ASSERT_EQ(0u, carried);
    }
    // Many small payloads: with large groups several complete nothing.
    EXPECT_EQ(whole, DecodeFresh(MakeLpcmPayloads(data, byte1, {13})));
    EXPECT_EQ(whole, DecodeFresh(MakeLpcmPayloads(data, byte1, {13, 14, 15, 17, 19, 23, 29, 31, 37})));
    std::mt19937 random(groupBytes);
    for (int trial = 0; trial < 20; ++trial) {
      std::vector<uint32_t> sizes(64);
      for (uint32_t& s : sizes) s = 13 + random() % 300;
      ASSERT_EQ(whole, DecodeFresh(MakeLpcmPayloads(data, byte1, sizes))) << "trial " << trial;
    }
  }
}

TEST(LpcmDecoder, LongSplitStreamMatchesTheSourceSamples) {
  // Several thousand groups, more than one payload can hold, in DVD-sized
  // payloads that cut groups.
  for (const StreamFormat& f : kSplitFormats) {
    SCOPED_TRACE(f.name);
    const std::vector<int32_t> samples = MakeLpcmTone(9600, f.channels, f.wordBits, f.peak, f.rate);
    const Bytes data = PackLpcmGroups(samples, f.channels, f.wordBits);
    const uint8_t byte1 = LpcmHeaderByte1(f.wordBits, f.rate, f.channels);
    int32_t divisor = 64;
    const std::vector<int16_t> expected = ExpectedLpcmOutput(samples, f.channels, f.wordBits, f.rate, divisor);
    EXPECT_EQ(expected, DecodeFresh(MakeLpcmPayloads(data, byte1, {2004, 2010, 1998, 2057})));
  }
}

// --- Reset, Interrupt and format changes drop the carry ---------------------

TEST(LpcmDecoder, ResetInterruptAndFormatChangesDropTheCarryAndRestartThePhase) {
  // Payload A, stereo 16-bit 96 kHz: one group (kept) and 5 bytes carried;
  // the next group would be dropped. Payload B starts on a group boundary.
  const Bytes a = Payload(0x11, Counting(13, 0x10));
  struct Case {
    const char* name;
    std::function<void(CLpcmDecoder&)> between;  // after A, before B
    bool bare;                                   // B is bare samples
    uint8_t byte1;                               // B's header
    std::vector<std::string> betweenCalls;
    bool dropsAtOnce;  // the carry is gone before B arrives
  };
  const Case cases[] = {
      {"Reset", [](CLpcmDecoder& d) { d.Reset(); }, false, 0x11, {"ResetOutput()"}, true},
      {"Interrupt(false)", [](CLpcmDecoder& d) { d.Interrupt(false); }, false, 0x11, {"FlushPending(false)"}, true},
      {"Interrupt(true)", [](CLpcmDecoder& d) { d.Interrupt(true); }, false, 0x11, {"FlushPending(true)"}, true},
      {"rate change in B's header", [](CLpcmDecoder&) {}, false, 0x01, {}, false},
      {"word-length change in B's header", [](CLpcmDecoder&) {}, false, 0x51, {}, false},
      {"channel change in B's header", [](CLpcmDecoder&) {}, false, 0x13, {}, false},
      {"switch to bare samples", [](CLpcmDecoder& d) { d.SetBareSamples(true); }, true, 0, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes bData = Counting(40, 0x40);
    const Bytes b = c.bare ? bData : Payload(c.byte1, bData);

    RecordingSink freshSink;
    CLpcmDecoder fresh(&freshSink);
    fresh.SetBareSamples(c.bare);
    DecodeAll(fresh, b);

    RecordingSink sink;
    CLpcmDecoder decoder(&sink);
    DecodeAll(decoder, a);
    ASSERT_EQ(5u, decoder.CarriedBytes());
    sink.calls.clear();
    sink.deliveries.clear();
    c.between(decoder);
    EXPECT_EQ(c.betweenCalls, sink.calls);
    EXPECT_EQ(c.dropsAtOnce ? 0u : 5u, decoder.CarriedBytes());
    DecodeAll(decoder, b);
    EXPECT_EQ(freshSink.AllSamples(), sink.AllSamples());
    EXPECT_EQ(fresh.CarriedBytes(), decoder.CarriedBytes());
  }
  // Control: with nothing in between, B continues A's group and phase.
  RecordingSink freshSink, sink;
  CLpcmDecoder fresh(&freshSink), decoder(&sink);
  const Bytes b = Payload(0x11, Counting(40, 0x40));
  DecodeAll(fresh, b);
  DecodeAll(decoder, a);
  sink.deliveries.clear();
  DecodeAll(decoder, b);
  EXPECT_NE(freshSink.AllSamples(), sink.AllSamples());
}

// --- The scratch bound ----------------------------------------------------

TEST(LpcmDecoder, LargestCarryWithA2060BytePayloadFitsOneDelivery) {
  // 16-bit mono: 3 bytes carried plus 2057 sample bytes make 515 groups,
  // 1030 frames, the most one call can produce.
  const std::vector<int32_t> samples = MakeLpcmTone(1036, 1, 16, 0.9);
  const Bytes data = PackLpcmGroups(samples, 1, 16);  // 2072 bytes
  RecordingSink sink;
  CLpcmDecoder decoder(&sink);
  const std::vector<Bytes> payloads = MakeLpcmPayloads(data, 0x00, {15, 2057});
  ASSERT_EQ(2060u, payloads[1].size());
  DecodeAll(decoder, payloads[0]);
  ASSERT_EQ(3u, decoder.CarriedBytes());
  DecodeAll(decoder, payloads[1]);
  ASSERT_EQ(2u, sink.deliveries.size());
  EXPECT_EQ(1030u, sink.deliveries[1].frames);
  EXPECT_EQ(0u, decoder.CarriedBytes());
  int32_t divisor = 64;
  EXPECT_EQ(ExpectedLpcmOutput(samples, 1, 16, 48000, divisor), sink.AllSamples());
}

TEST(LpcmDecoder, NoFormatAndCarryExceedTheScratch) {
  // Every header format, every carry length, then a full 2060-byte payload.
  for (uint32_t byte1 = 0; byte1 < 256; ++byte1) {
    if (byte1 & 0x08) continue;  // ignored bit
    const LpcmFormat f = LpcmFormatFromHeader(static_cast<uint8_t>(byte1));
    const uint32_t groupBytes = LpcmGroupBytes(f);
    for (uint32_t carry = 0; carry < groupBytes; ++carry) {
      RecordingSink sink;
      CLpcmDecoder decoder(&sink);
      uint32_t first = carry;
      while (first < 13) first += groupBytes;
      DecodeAll(decoder, Payload(static_cast<uint8_t>(byte1), Bytes(first, 0x7F)));
      ASSERT_EQ(carry, decoder.CarriedBytes());
      sink.deliveries.clear();
      DecodeAll(decoder, Payload(static_cast<uint8_t>(byte1), Bytes(2057, 0x7F)));
      const uint32_t frames = static_cast<uint32_t>(sink.TotalFrames());
      ASSERT_LE(frames, 1030u) << "byte1 " << byte1 << " carry " << carry;
      if (f.rate != 96000) {
        ASSERT_EQ(2 * ((carry + 2057) / groupBytes), frames);
      }
    }
  }
}

}  // namespace
