// AC-3 S/PDIF packer and the shared IEC 61937 burst writer: burst layout,
// pause bursts after Reset, sync search, input splits and interruption.

#include "decoders/pcm_spdif/ac3_spdif_packer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "decoders/pcm_spdif/iec61937_burst.h"
#include "tests/support/recording_sink.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kPeriod = 6144;

// Sync frame bytes from the nominal bit rate (A/52 Table 5.18).
uint32_t FrameBytes(uint32_t fscod, uint32_t code) {
  static const uint32_t kbps[19] = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160,
                                    192, 224, 256, 320, 384, 448, 512, 576, 640};
  const uint32_t r = kbps[code / 2];
  const uint32_t words = fscod == 0 ? r * 2 : fscod == 2 ? r * 3 : r * 1000 * 1536 / 44100 / 16 + (code & 1);
  return words * 2;
}

// A sync frame: syncword, a CRC word, fscod/frmsizecod, bsid 8, then a
// pattern free of 0x0B so that no sync byte hides inside.
Bytes MakeFrame(uint32_t fscod, uint32_t code, uint8_t seed) {
  Bytes f(FrameBytes(fscod, code));
  for (size_t i = 0; i < f.size(); ++i) {
    f[i] = static_cast<uint8_t>(i * 29 + seed);
    if (f[i] == 0x0B) f[i] = 0x0C;
  }
  f[0] = 0x0B;
  f[1] = 0x77;
  f[2] = 0xC3;
  f[3] = seed;
  f[4] = static_cast<uint8_t>((fscod << 6) | code);
  f[5] = 8 << 3;
  return f;
}

void Append(Bytes& to, const Bytes& from) { to.insert(to.end(), from.begin(), from.end()); }

// The period the receiver must see, written directly as little-endian words:
// stream byte k of the burst lands at byte k ^ 1.
Bytes ExpectedBurst(uint16_t pc, uint16_t pd, const Bytes& payload, uint32_t period = kPeriod) {
  Bytes out(period, 0);
  const uint16_t preamble[4] = {0xF872, 0x4E1F, pc, pd};
  for (int w = 0; w < 4; ++w) {
    out[2 * w] = static_cast<uint8_t>(preamble[w] & 0xFF);
    out[2 * w + 1] = static_cast<uint8_t>(preamble[w] >> 8);
  }
  for (size_t k = 0; k < payload.size(); ++k) out[8 + (k ^ 1)] = payload[k];
  return out;
}

const Bytes kPause = ExpectedBurst(3, 49088, {});

uint16_t Word(const Bytes& b, size_t index) { return static_cast<uint16_t>(b[2 * index] | (b[2 * index + 1] << 8)); }

// Three frames that fill the pause periods of a fresh packer.
Bytes Primer() {
  Bytes s;
  for (uint8_t i = 0; i < 3; ++i) Append(s, MakeFrame(0, 8, static_cast<uint8_t>(100 + i)));
  return s;
}

uint32_t Feed(CAc3SpdifPacker& packer, const Bytes& s) {
  return packer.Decode(s.data(), static_cast<uint32_t>(s.size()));
}

TEST(Ac3SpdifPacker, ThreePauseBurstsThenRealBurstsInSinkOrder) {
  RecordingSink sink;
  CAc3SpdifPacker packer(&sink);
  std::vector<Bytes> frames;
  Bytes stream;
  for (uint8_t i = 0; i < 5; ++i) {
    frames.push_back(MakeFrame(0, 8, i));
    Append(stream, frames.back());
  }
  EXPECT_EQ(Feed(packer, stream), stream.size());
  ASSERT_EQ(sink.deliveries.size(), 5u);
  for (size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(sink.deliveries[i].frames, 1536u);
    EXPECT_TRUE(sink.deliveries[i].passthrough);
    EXPECT_EQ(sink.deliveries[i].rate, 48000u);
    EXPECT_EQ(sink.deliveries[i].bytes, i < 3 ? kPause : ExpectedBurst(1, 2048, frames[i]));
  }
  std::vector<std::string> expectedCalls;
  for (int i = 0; i < 5; ++i) {
    expectedCalls.push_back("SetSampleRate(48000)");
    expectedCalls.push_back("Deliver(1536,true)");
  }
  EXPECT_EQ(sink.calls, expectedCalls);
}

TEST(Ac3SpdifPacker, RealBurstBeginsWithPreambleSyncwordAndCrc) {
  RecordingSink sink;
  CAc3SpdifPacker packer(&sink);
  Bytes stream = Primer();
  const Bytes frame = MakeFrame(0, 8, 0x42);  // CRC word 0xC342
  Append(stream, frame);
  Feed(packer, stream);
  ASSERT_EQ(sink.deliveries.size(), 4u);
  const Bytes& b = sink.deliveries[3].bytes;
  const uint16_t expected[6] = {0xF872, 0x4E1F, 0x0001, 2048, 0x0B77, 0xC342};
  for (size_t w = 0; w < 6; ++w) EXPECT_EQ(Word(b, w), expected[w]) << "word " << w;
  // Code 8 at 48 kHz: 128 words, 256 payload bytes, 5880 bytes of padding.
  EXPECT_EQ(std::count(b.begin() + 8 + 256, b.end(), 0), 5880);
}

TEST(Ac3SpdifPacker, LengthCodeAndRateFollowTheFrameSizeTable) {
  struct Case {
    uint32_t fscod, code, pd, rate;
  };
  const Case cases[] = {
      {0, 0, 1024, 48000},  {0, 8, 2048, 48000},  {0, 37, 20480, 48000},
      {1, 0, 1104, 44100},  {1, 1, 1120, 44100},  // the odd code is one word longer
      {1, 36, 22288, 44100}, {1, 37, 22304, 44100},
      {2, 0, 1536, 32000},  {2, 37, 30720, 32000},  // the largest frame, 3840 bytes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "fscod " << c.fscod << " frmsizecod " << c.code);
    RecordingSink sink;
    CAc3SpdifPacker packer(&sink);
    Bytes stream = Primer();
    const Bytes frame = MakeFrame(c.fscod, c.code, 7);
    Append(stream, frame);
    Feed(packer, stream);
    ASSERT_EQ(sink.deliveries.size(), 4u);
    EXPECT_EQ(frame.size() * 8, c.pd);
    EXPECT_EQ(sink.deliveries[3].bytes, ExpectedBurst(1, static_cast<uint16_t>(c.pd), frame));
    EXPECT_EQ(sink.deliveries[3].rate, c.rate);
  }
}

TEST(Ac3SpdifPacker, ShorterBurstsAfterLongerOnesCarryNothingStale) {
  RecordingSink sink;
  CAc3SpdifPacker packer(&sink);
  Feed(packer, Primer());
  const std::vector<Bytes> frames = {MakeFrame(2, 37, 1), MakeFrame(0, 0, 2), MakeFrame(1, 37, 3),
                                     MakeFrame(1, 10, 4), MakeFrame(0, 8, 5)};
  for (const Bytes& f : frames) Feed(packer, f);
  packer.Reset();  // pause bursts after a long burst must be clean too
  Feed(packer, MakeFrame(2, 37, 6));
  Feed(packer, Primer());
  ASSERT_EQ(sink.deliveries.size(), 3 + frames.size() + 4);
  for (size_t i = 0; i < frames.size(); ++i)
    EXPECT_EQ(sink.deliveries[3 + i].bytes, ExpectedBurst(1, static_cast<uint16_t>(frames[i].size() * 8), frames[i]))
        << i;
  for (size_t i = 3 + frames.size(); i < 3 + frames.size() + 3; ++i) EXPECT_EQ(sink.deliveries[i].bytes, kPause) << i;
}

TEST(Ac3SpdifPacker, AnySplitOfTheInputGivesTheSameBursts) {
  Bytes stream = {0x00, 0x0B, 0x12, 0x0B};  // junk with stray sync bytes
  for (uint8_t i = 0; i < 6; ++i) {
    Append(stream, MakeFrame(i % 3, static_cast<uint32_t>(i * 7 % 38), i));
    if (i == 3) Append(stream, {0x0B, 0x77, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x99});  // rejected header
  }
  RecordingSink whole;
  CAc3SpdifPacker reference(&whole);
  Feed(reference, stream);
  ASSERT_EQ(whole.deliveries.size(), 6u);

  const std::vector<std::vector<uint32_t>> pieceSizes = {{1}, {2}, {3, 5}, {7, 1, 800}, {4999}, {5, 3000, 1, 2}};
  for (const std::vector<uint32_t>& sizes : pieceSizes) {
    SCOPED_TRACE(testing::Message() << "first piece size " << sizes[0]);
    RecordingSink sink;
    CAc3SpdifPacker packer(&sink);
    size_t pos = 0;
    for (size_t k = 0; pos < stream.size(); ++k) {
      const uint32_t n = static_cast<uint32_t>(std::min<size_t>(sizes[k % sizes.size()], stream.size() - pos));
      ASSERT_EQ(packer.Decode(stream.data() + pos, n), n);
      pos += n;
    }
    EXPECT_EQ(sink.AllBytes(), whole.AllBytes());
    EXPECT_EQ(sink.calls, whole.calls);
  }
}

TEST(Ac3SpdifPacker, FrameSplitOverThreeCallsIsDeliveredDuringTheThird) {
  RecordingSink sink;
  CAc3SpdifPacker packer(&sink);
  Feed(packer, Primer());
  const Bytes frame = MakeFrame(1, 21, 9);
  const uint32_t cut1 = 5, cut2 = 700;  // inside the header, then inside the body
  packer.Decode(frame.data(), cut1);
  packer.Decode(frame.data() + cut1, cut2 - cut1);
  EXPECT_EQ(sink.deliveries.size(), 3u);
  packer.Decode(frame.data() + cut2, static_cast<uint32_t>(frame.size() - cut2));
  ASSERT_EQ(sink.deliveries.size(), 4u);
  EXPECT_EQ(sink.deliveries[3].bytes, ExpectedBurst(1, static_cast<uint16_t>(frame.size() * 8), frame));
}

TEST(Ac3SpdifPacker, SyncwordIsFoundAfterStrayAndRepeatedFirstBytes) {
  const std::vector<Bytes> prefixes = {
      {0x0B}, {0x0B, 0x0B}, {0x77, 0x0B, 0x0B}, {0x12, 0x0B, 0x00, 0x0B}, {0x0B, 0x76, 0x0B}, {}};
  for (const Bytes& prefix : prefixes) {
    SCOPED_TRACE(testing::Message() << "prefix of " << prefix.size() << " bytes");
    RecordingSink sink;
    CAc3SpdifPacker packer(&sink);
    Bytes stream = prefix;
    Append(stream, Primer());
    const Bytes frame = MakeFrame(0, 8, 1);
    Append(stream, frame);
    Feed(packer, stream);
    ASSERT_EQ(sink.deliveries.size(), 4u);
    EXPECT_EQ(sink.deliveries[3].bytes, ExpectedBurst(1, 2048, frame));
  }
}

TEST(Ac3SpdifPacker, RejectedHeaderIsDroppedAndScanResumesAfterIt) {
  struct Case {
    uint8_t codes;  // header byte 4
    const char* what;
  };
  const Case cases[] = {{0xC8, "sample-rate code 3"}, {0x26, "frame-size code 38"}, {0x67, "frame-size code 39"},
                        {0xBF, "frame-size code 63"}, {0xE6, "both"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecordingSink sink;
    CAc3SpdifPacker packer(&sink);
    Bytes stream = {0x0B, 0x77, 0x00, 0x00, c.codes, 0x40, 0x00, 0x00};
    Append(stream, Primer());
    const Bytes frame = MakeFrame(2, 3, 5);
    Append(stream, frame);
    Feed(packer, stream);
    ASSERT_EQ(sink.deliveries.size(), 4u);
    EXPECT_EQ(sink.deliveries[3].bytes, ExpectedBurst(1, static_cast<uint16_t>(frame.size() * 8), frame));
  }
  // The six bytes after a rejected syncword are not searched again: a frame
  // whose syncword lies among them is missed.
  RecordingSink sink;
  CAc3SpdifPacker packer(&sink);
  Bytes stream = {0x0B, 0x77, 0x00, 0x00, 0xC8, 0x00};
  Append(stream, MakeFrame(0, 8, 3));
  Append(stream, Primer());
  Feed(packer, stream);
  EXPECT_EQ(sink.deliveries.size(), 3u);
}

TEST(Ac3SpdifPacker, InterruptDuringDeliverStopsDecodeAndFlushes) {
  for (const bool discontinuity : {false, true}) {
    SCOPED_TRACE(discontinuity);
    RecordingSink sink;
    CAc3SpdifPacker packer(&sink);
    Feed(packer, Primer());
    sink.calls.clear();
    const Bytes first = MakeFrame(0, 8, 1), second = MakeFrame(0, 8, 2), third = MakeFrame(0, 8, 3);
    Bytes stream = first;
    Append(stream, second);
    sink.onDeliver = [&] { packer.Interrupt(discontinuity); };
    EXPECT_EQ(Feed(packer, stream), 0u);  // stops after the first burst: the second frame is not sent
    sink.onDeliver = nullptr;
    const std::vector<std::string> calls = {"SetSampleRate(48000)", "Deliver(1536,true)",
                                            discontinuity ? "FlushPending(true)" : "FlushPending(false)"};
    EXPECT_EQ(sink.calls, calls);
    // The next Decode starts afresh: one burst for the next frame, nothing resent.
    EXPECT_EQ(Feed(packer, third), third.size());
    ASSERT_EQ(sink.deliveries.size(), 5u);
    EXPECT_EQ(sink.deliveries[3].bytes, ExpectedBurst(1, 2048, first));
    EXPECT_EQ(sink.deliveries[4].bytes, ExpectedBurst(1, 2048, third));
  }
}

TEST(Ac3SpdifPacker, ResetAbandonsThePartialFrameAndRestartsPauseBursts) {
  RecordingSink sink;
  CAc3SpdifPacker packer(&sink);
  Bytes stream = Primer();
  Append(stream, MakeFrame(0, 8, 1));
  Feed(packer, stream);
  ASSERT_EQ(sink.deliveries.size(), 4u);
  const Bytes partial = MakeFrame(0, 30, 2);
  packer.Decode(partial.data(), 300);
  const size_t callsBefore = sink.calls.size();
  packer.Reset();
  EXPECT_EQ(sink.calls.size(), callsBefore);  // Reset does not call the sink

  // The rest of the abandoned frame is junk now; then four frames: three pauses and one burst.
  Bytes after(partial.begin() + 300, partial.end());
  Append(after, Primer());
  const Bytes frame = MakeFrame(0, 8, 4);
  Append(after, frame);
  Feed(packer, after);
  ASSERT_EQ(sink.deliveries.size(), 8u);
  for (size_t i = 4; i < 7; ++i) EXPECT_EQ(sink.deliveries[i].bytes, kPause) << i;
  EXPECT_EQ(sink.deliveries[7].bytes, ExpectedBurst(1, 2048, frame));
}

TEST(Ac3SpdifPacker, EmptyAndSyncFreeInputIsConsumedWithoutOutput) {
  RecordingSink sink;
  CAc3SpdifPacker packer(&sink);
  EXPECT_EQ(packer.Decode(nullptr, 0), 0u);
  const Bytes junk(5000, 0x77);
  EXPECT_EQ(Feed(packer, junk), junk.size());
  EXPECT_TRUE(sink.calls.empty());
}

TEST(Iec61937Burst, PauseBurstFillsThePeriod) {
  Bytes b(kPeriod, 0xEE);
  EXPECT_EQ(iec61937::WritePauseBurst(b.data(), kPeriod, kPeriod), 8u);
  iec61937::SwapBytePairs(b.data(), kPeriod);
  EXPECT_EQ(b, kPause);
}

TEST(Iec61937Burst, BeginBurstLaysOutStreamOrderAndPadsWithZeros) {
  Bytes b(64, 0xEE);
  const Bytes payload = {1, 2, 3, 4, 5};
  uint8_t* at = iec61937::BeginBurst(b.data(), 40, 0x000B, 40, 5, 40);
  EXPECT_EQ(at, b.data() + 8);
  std::copy(payload.begin(), payload.end(), at);
  const Bytes expected = {0xF8, 0x72, 0x4E, 0x1F, 0x00, 0x0B, 0x00, 40, 1, 2, 3, 4, 5};
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), b.begin()));
  EXPECT_TRUE(std::all_of(b.begin() + 13, b.begin() + 40, [](uint8_t v) { return v == 0; }));
  EXPECT_EQ(b[40], 0xEE);  // nothing past the period

  // BeginBurst leaves the payload to the caller and zeroes the padding up to
  // where the buffer is said to be dirty.
  for (const uint32_t dirtyEnd : {40u, 30u, 10u}) {
    Bytes c(64, 0xEE);
    EXPECT_EQ(iec61937::BeginBurst(c.data(), 40, 0x0001, 0x1234, 6, dirtyEnd), c.data() + 8);
    EXPECT_EQ(Bytes(c.begin(), c.begin() + 8), (Bytes{0xF8, 0x72, 0x4E, 0x1F, 0x00, 0x01, 0x12, 0x34}));
    EXPECT_TRUE(std::all_of(c.begin() + 8, c.begin() + 14, [](uint8_t v) { return v == 0xEE; }));
    const size_t zeroEnd = std::max<size_t>(14, dirtyEnd);
    EXPECT_TRUE(std::all_of(c.begin() + 14, c.begin() + zeroEnd, [](uint8_t v) { return v == 0; })) << dirtyEnd;
    EXPECT_TRUE(std::all_of(c.begin() + zeroEnd, c.end(), [](uint8_t v) { return v == 0xEE; })) << dirtyEnd;
  }
}

TEST(Iec61937Burst, FastSwapMatchesScalarForAnyLengthAndAlignment) {
  Bytes source(kPeriod + 64);
  for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>(i * 37 + (i >> 8));
  Bytes tiny = {1, 2, 3, 4};
  iec61937::SwapBytePairsScalar(tiny.data(), 4);
  EXPECT_EQ(tiny, (Bytes{2, 1, 4, 3}));
  for (uint32_t offset = 0; offset < 16; ++offset) {
    for (uint32_t bytes : {0u, 2u, 14u, 16u, 18u, 30u, 32u, 46u, 254u, 2048u, kPeriod}) {
      Bytes fast = source, scalar = source;
      iec61937::SwapBytePairs(fast.data() + offset, bytes);
      iec61937::SwapBytePairsScalar(scalar.data() + offset, bytes);
      ASSERT_EQ(fast, scalar) << "offset " << offset << " bytes " << bytes;
    }
  }
}

}  // namespace
