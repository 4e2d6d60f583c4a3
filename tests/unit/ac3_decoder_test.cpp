// The AC-3 frame driver: sync search across input splits, the CRC checks
// with concealment, Interrupt and Reset, and the sink contract.

#include "decoders/ac3/ac3_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>

#include "decoders/ac3/ac3_concealment.h"
#include "decoders/ac3/ac3_crc.h"
#include "decoders/ac3/ac3_output.h"
#include "decoders/common/ac3_sync.h"
#include "tests/support/ac3_frame_builder.h"
#include "tests/support/ac3_stream_editor.h"
#include "tests/support/ac3_test_support.h"
#include "tests/support/media.h"

namespace {

// The bundled 5.1 sample (11 frames of a DVD track), always in the tree.
std::vector<uint8_t> Sample() {
  std::vector<uint8_t> s = ReadFileBytes(TreePath("samples/bbb_short_5p1.ac3"));
  EXPECT_EQ(s.size(), 19712u) << "samples/bbb_short_5p1.ac3 missing";
  return s;
}

// A loud 2/0 frame of the builder (full-scale codes at exponent 6).
std::vector<uint8_t> LoudFrame() {
  Ac3BuildConfig c;
  c.channel[0].exponent = 6;
  c.channel[1].exponent = 7;
  c.channel[1].negative = true;
  c.csnroffst = 10;
  return BuildAc3Frame(c);
}

std::vector<uint8_t> SilentFrame() { return BuildAc3Frame(Ac3BuildConfig()); }

std::vector<int16_t> DecodeInPieces(const std::vector<uint8_t>& data, const std::vector<uint32_t>& pattern) {
  Ac3Rig rig;
  size_t pos = 0, k = 0;
  while (pos < data.size()) {
    const uint32_t n = static_cast<uint32_t>(std::min<size_t>(pattern[k++ % pattern.size()], data.size() - pos));
    EXPECT_EQ(rig.decoder->Decode(data.data() + pos, n), n);
    // An empty call, in whatever state the piece left, changes nothing.
    EXPECT_EQ(rig.decoder->Decode(nullptr, 0), 0u);
    pos += n;
  }
  return rig.Samples();
}

bool AllZero(const std::vector<int16_t>& s, size_t from, size_t to) {
  return std::all_of(s.begin() + from, s.begin() + to, [](int16_t v) { return v == 0; });
}

TEST(Ac3Decoder, AnySplitOfTheInputGivesTheSamePcm) {
  const std::vector<uint8_t> data = Sample();
  const std::vector<int16_t> whole = DecodeAll(data);
  ASSERT_EQ(whole.size(), 11u * 1536 * 2);
  EXPECT_FALSE(AllZero(whole, 0, whole.size()));
  EXPECT_EQ(DecodeInPieces(data, {1}), whole);
  EXPECT_EQ(DecodeInPieces(data, {8, 1, 3, 5}), whole);
  EXPECT_EQ(DecodeInPieces(data, {7, 4093, 2, 1791}), whole);
  std::mt19937 rng(7);
  std::vector<uint32_t> random(64);
  for (uint32_t& n : random) n = 1 + rng() % 3000;
  EXPECT_EQ(DecodeInPieces(data, random), whole);
}

TEST(Ac3Decoder, DeliversInSinkOrderWithTheFrameRate) {
  Ac3Rig rig;
  rig.Decode(Sample());
  ASSERT_EQ(rig.sink.deliveries.size(), 11u);
  for (size_t i = 0; i < 11; ++i) {
    EXPECT_EQ(rig.sink.calls[3 * i], "SetSurroundCompatible(true)");
    EXPECT_EQ(rig.sink.calls[3 * i + 1], "SetSampleRate(48000)");
    EXPECT_EQ(rig.sink.calls[3 * i + 2], "Deliver(1536,false)");
  }
  EXPECT_EQ(rig.decoder->FramesConcealed(), 0u);
}

TEST(Ac3Decoder, FindsTheSyncWordAfterARepeatedFirstByteAndAcrossJunk) {
  const std::vector<uint8_t> frame = LoudFrame();
  ASSERT_FALSE(frame.empty());
  const std::vector<int16_t> alone = DecodeAll(RepeatFrames(frame, 2));
  std::vector<uint8_t> data = {0x0B, 0x0B};  // "0B 0B 77": the syncword starts at the second 0B
  data.insert(data.end(), frame.begin(), frame.end());
  std::mt19937 rng(3);
  for (int i = 0; i < 777; ++i) {
    uint8_t b = static_cast<uint8_t>(rng());
    data.push_back(b == 0x0B ? 0x0C : b);  // junk without a syncword
  }
  data.insert(data.end(), frame.begin(), frame.end());
  EXPECT_EQ(DecodeAll(data), alone);
  EXPECT_EQ(DecodeInPieces(data, {1}), alone);
}

TEST(Ac3Decoder, SkipsHeadersWithInvalidRateOrSizeCodes) {
  const std::vector<uint8_t> good = LoudFrame();
  for (uint8_t byte4 : {static_cast<uint8_t>(0xC0 | 36), static_cast<uint8_t>(38), static_cast<uint8_t>(63)}) {
    std::vector<uint8_t> bad = good;
    bad[4] = byte4;  // fscod 3, frmsizecod 38, frmsizecod 63
    std::vector<uint8_t> data = bad;
    data.insert(data.end(), good.begin(), good.end());
    Ac3Rig rig;
    rig.Decode(data);
    EXPECT_EQ(rig.sink.deliveries.size(), 1u) << "byte 4 = " << int(byte4);
    EXPECT_EQ(rig.decoder->FramesConcealed(), 0u);
    EXPECT_EQ(rig.Samples(), DecodeAll(good));
  }
}

TEST(Ac3Decoder, DecodesTheLargestFramesAt32kHz) {
  for (uint8_t code : {34, 36, 37}) {  // 3456, 3840 and 3840 bytes
    Ac3BuildConfig c;
    c.fscod = 2;
    c.frmsizecod = code;
    c.channel[0].exponent = 6;
    c.channel[1].exponent = 6;
    c.csnroffst = 20;
    const std::vector<uint8_t> frame = BuildAc3Frame(c);
    ASSERT_EQ(frame.size(), kAc3FrameSizeBits[2][code] / 8u);
    Ac3Rig rig;
    rig.Decode(RepeatFrames(frame, 3));
    EXPECT_EQ(rig.sink.deliveries.size(), 3u);
    EXPECT_EQ(rig.decoder->FramesConcealed(), 0u) << "code " << int(code);
    EXPECT_EQ(rig.sink.rate, 32000u);
  }
}

// A frame whose CRC fails is concealed from the previous output and still
// delivered as 1536 frames: in the first five-eighths and in the rest.
TEST(Ac3Decoder, ConcealsFramesThatFailEitherCrc) {
  const std::vector<uint8_t> frame = LoudFrame();
  const uint32_t split = Ac3Crc1EndByte(static_cast<uint32_t>(frame.size() / 2));
  for (uint32_t flipAt : {10u, split - 1, split + 3, static_cast<uint32_t>(frame.size()) - 1}) {
    std::vector<uint8_t> bad = frame;
    bad[flipAt] ^= 0x10;
    Ac3Rig rig;
    rig.Decode(frame);
    rig.Decode(bad);
    EXPECT_EQ(rig.decoder->LastErrorFlags() & kAc3ErrCrc, static_cast<uint32_t>(kAc3ErrCrc)) << flipAt;
    rig.Decode(frame);
    ASSERT_EQ(rig.sink.deliveries.size(), 3u);
    for (const auto& d : rig.sink.deliveries) EXPECT_EQ(d.frames, 1536u);
    EXPECT_EQ(rig.decoder->FramesConcealed(), 1u);
    const std::vector<int16_t> s = rig.Samples();
    std::vector<int16_t> first(s.begin(), s.begin() + 3072), concealed(s.begin() + 3072, s.begin() + 6144);
    std::vector<int16_t> expected = first;
    Ac3ConcealOutput(expected.data());
    EXPECT_EQ(concealed, expected) << "flip at " << flipAt;
  }
}

// --- Every channel unmixed ---------------------------------------------------

TEST(Ac3Output, LayoutOfEveryChannelMode) {
  struct Case {
    uint32_t acmod;
    bool lfe;
    uint32_t mask;
    std::vector<uint8_t> sources;  // A/52 channel index per output channel, 5 the LFE
  };
  const Case cases[] = {
      {0, false, 0x3, {0, 1}},          {1, false, 0x4, {0}},          {1, true, 0xC, {0, 5}},
      {2, false, 0x3, {0, 1}},          {2, true, 0xB, {0, 1, 5}},     {3, false, 0x7, {0, 2, 1}},
      {4, false, 0x103, {0, 1, 2}},     {4, true, 0x10B, {0, 1, 5, 2}}, {5, false, 0x107, {0, 2, 1, 3}},
      {6, false, 0x33, {0, 1, 2, 3}},   {7, false, 0x37, {0, 2, 1, 3, 4}},
      {7, true, 0x3F, {0, 2, 1, 5, 3, 4}},
  };
  for (const Case& c : cases) {
    uint8_t sources[6] = {};
    const PcmLayout layout = Ac3OutputLayout(c.acmod, c.lfe, sources);
    EXPECT_EQ(layout.mask, c.mask) << c.acmod << (c.lfe ? "+LFE" : "");
    ASSERT_EQ(layout.channels, c.sources.size()) << c.acmod;
    EXPECT_EQ(std::vector<uint8_t>(sources, sources + layout.channels), c.sources) << c.acmod;
  }
}

TEST(Ac3Output, ChannelConversionRoundsToEvenAndSaturates) {
  const float a[256] = {0.5f / 32767, 1.5f / 32767, 2.0f, -2.0f, -0.25f};
  float b[256] = {};
  b[0] = std::nanf("");
  const float* signals[2] = {a, b};
  int16_t frames[512];
  Ac3ConvertChannels(signals, 2, frames);
  EXPECT_EQ(frames[0], 0);       // 0.5 to even
  EXPECT_EQ(frames[1], -32768);  // NaN
  EXPECT_EQ(frames[2], 2);       // 1.5 to even
  EXPECT_EQ(frames[4], 32767);
  EXPECT_EQ(frames[6], -32768);
  EXPECT_EQ(frames[8], -8192);   // -0.25 * 32767 = -8191.75
}

// A sink that takes the stream's layout gets every frame of the 5.1 sample
// as six channels, a concealed frame too; one that refuses it gets the
// stereo output bit for bit as before.
TEST(Ac3Decoder, DeliversTheStreamsChannelsWhereTheSinkTakesThem) {
  std::vector<uint8_t> s = Sample();
  const std::vector<int16_t> stereo = DecodeAll(s);
  Ac3Rig refused;
  refused.Decode(s);
  EXPECT_EQ(refused.Samples(), stereo);
  ASSERT_FALSE(refused.sink.asked.empty());
  EXPECT_TRUE(refused.sink.asked[0] == (PcmLayout{6, 0x3F}));

  s[1792 * 3 + 100] ^= 0x40;  // a bit error in the fourth frame
  Ac3Rig rig;
  rig.sink.takesLayouts = true;
  rig.Decode(s);
  EXPECT_EQ(rig.decoder->FramesConcealed(), 1u);
  ASSERT_EQ(rig.sink.deliveries.size(), 11u);
  for (const RecordingSink::Delivery& d : rig.sink.deliveries) {
    EXPECT_EQ(d.frames, 1536u);
    EXPECT_TRUE(d.layout == (PcmLayout{6, 0x3F}));
    EXPECT_EQ(d.bytes.size(), 1536u * 12);
  }
  EXPECT_EQ(std::count(rig.sink.calls.begin(), rig.sink.calls.end(), "DeliverLayout(1536,6)"), 11);
  // The concealed frame: stereo noise, each channel taking left or right.
  const std::vector<int16_t> all = rig.Samples();
  const size_t third = 3 * 1536 * 6;
  for (size_t f = 0; f < 1500; f += 97) {
    for (size_t c = 2; c < 6; ++c) EXPECT_EQ(all[third + f * 6 + c], all[third + f * 6 + (c & 1)]) << f << " " << c;
  }
}

TEST(Ac3Decoder, ConcealmentNoiseFollowsThePreviousLevelAndDecays) {
  std::vector<int16_t> quiet(3072, 0), loud(3072);
  for (size_t i = 0; i < loud.size(); ++i) loud[i] = static_cast<int16_t>(i % 2 ? -4096 : 4096);
  EXPECT_EQ(Ac3ConcealmentLevel(quiet.data()), 0);                   // 10 >> 4
  EXPECT_EQ(Ac3ConcealmentLevel(loud.data()), (10 + 3072 * 4) >> 4);  // every a = 1024 adds 4
  std::vector<int16_t> a = loud, b = loud;
  Ac3ConcealOutput(a.data());
  Ac3ConcealOutput(b.data());
  EXPECT_EQ(a, b);  // re-seeded: the same fill every time
  const int32_t level = Ac3ConcealmentLevel(loud.data());
  int peak = 0;
  for (size_t i = 0; i < 3000; i += 2) {
    EXPECT_EQ(a[i], a[i + 1]);  // left and right alike
    const int32_t bound = std::max<int32_t>(level - 3 * static_cast<int32_t>(i / 6), 0);
    EXPECT_LE(std::abs(a[i]), bound) << i;
    peak = std::max(peak, std::abs(static_cast<int>(a[i])));
  }
  EXPECT_GT(peak, level / 2);
  EXPECT_TRUE(std::equal(a.begin() + 3000, a.end(), loud.begin() + 3000));  // last 36 frames kept
  Ac3ConcealOutput(quiet.data());
  EXPECT_TRUE(AllZero(quiet, 0, quiet.size()));
}

TEST(Ac3Decoder, DamagedStreamsKeepTheOutputContinuous) {
  const std::vector<uint8_t> s = Sample();
  std::vector<uint8_t> data;
  const size_t f = 1792;  // frame size of the sample
  data.insert(data.end(), s.begin(), s.begin() + 2 * f);
  data.insert(data.end(), s.begin() + 2 * f, s.begin() + 2 * f + 700);  // a truncated frame
  data.insert(data.end(), s.begin() + 4 * f, s.end());
  std::mt19937 rng(11);
  for (size_t i = 0; i < 5000; ++i) data.push_back(static_cast<uint8_t>(rng()));
  data.insert(data.end(), s.begin(), s.begin() + f);
  Ac3Rig rig;
  rig.Decode(data);
  for (const auto& d : rig.sink.deliveries) EXPECT_EQ(d.frames, 1536u);
  EXPECT_GE(rig.sink.deliveries.size(), 9u);
  EXPECT_GE(rig.decoder->FramesConcealed(), 1u);
  EXPECT_EQ(rig.decoder->FramesDelivered(), rig.sink.deliveries.size());
}

TEST(Ac3Decoder, InterruptInsideDeliverReturnsZeroAndTheNextDecodeRunsNormally) {
  const std::vector<uint8_t> s = Sample();
  Ac3Rig rig;
  bool once = true;
  rig.sink.onDeliver = [&] {
    if (once) rig.decoder->Interrupt(false);
    once = false;
  };
  EXPECT_EQ(rig.decoder->Decode(s.data(), static_cast<uint32_t>(s.size())), 0u);
  EXPECT_EQ(rig.sink.deliveries.size(), 1u);  // stopped after the first frame
  const uint32_t rest = static_cast<uint32_t>(s.size() - 1792);
  EXPECT_EQ(rig.decoder->Decode(s.data() + 1792, rest), rest);
  EXPECT_EQ(rig.sink.deliveries.size(), 11u);
  EXPECT_EQ(rig.Samples(), DecodeAll(s));
}

TEST(Ac3Decoder, ResetClearsTheOverlapSoTheNextFrameStartsFromSilence) {
  const std::vector<uint8_t> loud = LoudFrame(), silent = SilentFrame();
  Ac3Rig plain, reset;
  plain.Decode(loud);
  plain.Decode(silent);
  reset.Decode(loud);
  reset.decoder->Reset();
  reset.Decode(silent);
  const std::vector<int16_t> a = plain.Samples(), b = reset.Samples();
  ASSERT_EQ(a.size(), 6144u);
  ASSERT_EQ(b.size(), 6144u);
  EXPECT_FALSE(AllZero(a, 3072, 3072 + 512));  // the loud frame's tail
  EXPECT_TRUE(AllZero(b, 3072, 6144));
}

TEST(Ac3Decoder, ResetDropsAPartlyCollectedFrameAndSearchesAgain) {
  const std::vector<uint8_t> frame = LoudFrame();
  Ac3Rig rig;
  rig.decoder->Decode(frame.data(), 100);
  rig.decoder->Reset();
  rig.Decode(frame);
  EXPECT_EQ(rig.sink.deliveries.size(), 1u);
  EXPECT_EQ(rig.decoder->FramesConcealed(), 0u);
}

}  // namespace

namespace {

// The CRC writer used by the stream editor: the real sample's CRCs are
// reproduced exactly, and a rewritten frame passes both checks.
TEST(Ac3Crc, WriterReproducesTheSamplesCrcsAndRepairsAnEditedFrame) {
  const std::vector<uint8_t> s = ReadFileBytes(TreePath("samples/bbb_short_5p1.ac3"));
  ASSERT_GE(s.size(), 1792u);
  std::vector<uint8_t> frame(s.begin(), s.begin() + 1792);
  ASSERT_TRUE(Ac3FrameCrcsPass(frame.data(), 1792));
  std::vector<uint8_t> rewritten = frame;
  Ac3WriteFrameCrcs(rewritten.data(), 1792);
  EXPECT_EQ(rewritten, frame);
  rewritten[100] ^= 0x40;
  rewritten[1500] ^= 0x01;
  EXPECT_FALSE(Ac3FrameCrcsPass(rewritten.data(), 1792));
  Ac3WriteFrameCrcs(rewritten.data(), 1792);
  EXPECT_TRUE(Ac3FrameCrcsPass(rewritten.data(), 1792));
}

}  // namespace
