// The LPCM feeder: whatever the payload sizes, the decoder gets pieces of
// 16..2060 bytes, each behind the current header, in whole groups, with the
// sample bytes unchanged and in order; and the decoded output is the same as
// for well-sized payloads.

#include "tools/lpcm_feeder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "decoders/pcm_spdif/lpcm_decoder.h"
#include "tests/support/direct_target.h"
#include "tests/support/lpcm_packer.h"
#include "tests/support/recording_sink.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Records what it is fed.
class FeedRecorder : public CStreamDecoder {
 public:
  FeedRecorder() : CStreamDecoder(nullptr) {}
  uint32_t Decode(const uint8_t* data, uint32_t length) override {
    calls.emplace_back(data, data + length);
    return length;
  }
  void Interrupt(bool) override {}
  void Reset() override {}
  std::vector<Bytes> calls;
};

Bytes Pattern(size_t n, uint8_t seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i * 13 + (i >> 8));
  return b;
}

Bytes Headed(uint8_t byte1, const Bytes& data) {
  Bytes p(data.size() + 3);
  p[1] = byte1;
  p[2] = 0x80;
  std::copy(data.begin(), data.end(), p.begin() + 3);
  return p;
}

TEST(ToolLpcmFeederTest, HeadedPayloadsOfAnySizeArriveInWholeGroupsBehindTheHeader) {
  const uint8_t stereo16 = LpcmHeaderByte1(16, 48000, 2);  // 8-byte groups
  const uint8_t surround24 = LpcmHeaderByte1(24, 48000, 6);  // 36-byte groups
  const struct {
    uint8_t byte1;
    uint32_t group;
    size_t size;
  } payloads[] = {{stereo16, 8, 2004}, {stereo16, 8, 5},    {stereo16, 8, 3000}, {stereo16, 8, 13},
                  {stereo16, 8, 70000}, {stereo16, 8, 2057}, {stereo16, 8, 1},    {surround24, 36, 4000},
                  {surround24, 36, 7}};
  FeedRecorder decoder;
  CDecoderPieces feederPieces(&decoder);
  CLpcmFeeder feeder(&feederPieces, false);
  Bytes joined[2];
  for (const auto& p : payloads) {
    const Bytes data = Pattern(p.size, static_cast<uint8_t>(p.size));
    Bytes& into = joined[p.byte1 == stereo16 ? 0 : 1];
    into.insert(into.end(), data.begin(), data.end());
    feeder.Feed(Headed(p.byte1, data).data(), data.size() + 3);
  }
  feeder.Finish();
  EXPECT_EQ(feeder.DroppedBytes(), 0u);
  Bytes got[2];
  for (size_t i = 0; i < decoder.calls.size(); ++i) {
    const Bytes& c = decoder.calls[i];
    ASSERT_GE(c.size(), CLpcmDecoder::kMinPayload) << i;
    ASSERT_LE(c.size(), CLpcmDecoder::kDvdMaxPayload) << i;
    const int which = c[1] == stereo16 ? 0 : 1;
    ASSERT_TRUE(c[1] == stereo16 || c[1] == surround24) << i;
    const bool lastOfFormat = i + 1 == decoder.calls.size() || decoder.calls[i + 1][1] != c[1];
    if (!lastOfFormat) {
      EXPECT_EQ((c.size() - 3) % (which == 0 ? 8 : 36), 0u) << "call " << i;
    }
    got[which].insert(got[which].end(), c.begin() + 3, c.end());
  }
  EXPECT_TRUE(got[0] == joined[0]);
  EXPECT_TRUE(got[1] == joined[1]);
  // The format change came after every byte of the first format.
  size_t firstSurround = 0;
  while (decoder.calls[firstSurround][1] == stereo16) ++firstSurround;
  for (size_t i = firstSurround; i < decoder.calls.size(); ++i) EXPECT_EQ(decoder.calls[i][1], surround24);
}

TEST(ToolLpcmFeederTest, BareSamplesArriveInWholeGroupsOfAtMost2060Bytes) {
  for (size_t total : {size_t{16}, size_t{2056}, size_t{2064}, size_t{2072}, size_t{100000}}) {
    FeedRecorder decoder;
    CDecoderPieces feederPieces(&decoder);
    CLpcmFeeder feeder(&feederPieces, true);
    const Bytes data = Pattern(total, 7);
    // In pieces of 1, 999 and 4096 bytes.
    size_t at = 0;
    for (size_t k = 0; at < total; ++k) {
      const size_t n = std::min<size_t>(k % 3 == 0 ? 1 : k % 3 == 1 ? 999 : 4096, total - at);
      feeder.Feed(data.data() + at, n);
      at += n;
    }
    feeder.Finish();
    Bytes got;
    for (const Bytes& c : decoder.calls) {
      EXPECT_GE(c.size(), 16u) << total;
      EXPECT_LE(c.size(), 2060u) << total;
      EXPECT_EQ(c.size() % 8, 0u) << "two 16-bit stereo frames a group; " << total;
      got.insert(got.end(), c.begin(), c.end());
    }
    EXPECT_TRUE(got == data) << total;
    EXPECT_EQ(feeder.DroppedBytes(), 0u);
  }
}

TEST(ToolLpcmFeederTest, TooLittleToDecodeIsCountedAsDropped) {
  FeedRecorder decoder;
  CDecoderPieces barePieces(&decoder);
  CLpcmFeeder bare(&barePieces, true);
  const Bytes data = Pattern(12, 1);
  bare.Feed(data.data(), data.size());
  bare.Finish();
  EXPECT_TRUE(decoder.calls.empty());
  EXPECT_EQ(bare.DroppedBytes(), 12u);
  CDecoderPieces headedPieces(&decoder);
  CLpcmFeeder headed(&headedPieces, false);
  headed.Feed(data.data(), 2);  // shorter than the header
  headed.Finish();
  EXPECT_TRUE(decoder.calls.empty());
  EXPECT_EQ(headed.DroppedBytes(), 2u);
}

TEST(ToolLpcmFeederTest, DecodedOutputIsTheSameAsForWellSizedPayloads) {
  const uint32_t channels = 2, bits = 24;
  const std::vector<int32_t> tone = MakeLpcmTone(9600, channels, bits, 0.5);
  const Bytes groups = PackLpcmGroups(tone, channels, bits);
  const uint8_t byte1 = LpcmHeaderByte1(bits, 48000, channels);

  RecordingSink direct;
  CLpcmDecoder reference(&direct);
  for (const Bytes& p : MakeLpcmPayloads(groups, byte1, {2004})) reference.Decode(p.data(), static_cast<uint32_t>(p.size()));

  RecordingSink fed;
  CLpcmDecoder decoder(&fed);
  CDecoderPieces feederPieces(&decoder);
  CLpcmFeeder feeder(&feederPieces, false);
  size_t at = 0;
  for (size_t k = 0; at < groups.size(); ++k) {
    const size_t n = std::min<size_t>(k % 2 ? 5000 : 7, groups.size() - at);
    const Bytes payload = Headed(byte1, Bytes(groups.begin() + at, groups.begin() + at + n));
    feeder.Feed(payload.data(), payload.size());
    at += n;
  }
  feeder.Finish();
  ASSERT_FALSE(direct.deliveries.empty());
  EXPECT_EQ(fed.TotalFrames(), 9600u);
  EXPECT_TRUE(fed.AllBytes() == direct.AllBytes());
}

}  // namespace
