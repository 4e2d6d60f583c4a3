// The program-stream reader: PES header layouts of both system layers, time
// stamps, packets split anywhere, private-stream sub-stream headers, streams
// that are skipped and packets whose lengths do not add up.

#include "tools/program_stream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/media.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The two vectors must be different objects, because a vector cannot insert a range of its own
// elements.
void Append(Bytes* to, const Bytes& bytes) { to->insert(to->end(), bytes.begin(), bytes.end()); }

// The 5-byte time stamp field with its 4-bit prefix and marker bits.
Bytes TimeStamp(uint8_t prefix, int64_t ts) {
  // The 33 bits are spread as 3, 8, 7, 8 and 7 bits, and the first, third and fifth bytes end in a
  // marker bit of 1. With prefix 2, 90000 (0x15F90) becomes 21 00 05 BF 21.
  return {static_cast<uint8_t>((prefix << 4) | (((ts >> 30) & 7) << 1) | 1), static_cast<uint8_t>(ts >> 22),
          static_cast<uint8_t>(((ts >> 15) & 0x7F) << 1 | 1), static_cast<uint8_t>(ts >> 7),
          static_cast<uint8_t>((ts & 0x7F) << 1 | 1)};
}

// Neighbouring bytes always differ by 7 modulo 256, so a payload never holds the two equal zeros
// of a start code, and a shifted or shortened copy does not compare equal by accident.
Bytes Sequence(size_t n, uint8_t first) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(first + i * 7);
  return b;
}

// A PES packet: start code, id, the length field, then `body`.
Bytes Packet(uint8_t id, const Bytes& body) {
  // The length is big-endian and counts only the bytes after it: 980 bytes give 03 D4. A body over
  // 65535 bytes would have its length cut to 16 bits.
  Bytes p = {0, 0, 1, id, static_cast<uint8_t>(body.size() >> 8), static_cast<uint8_t>(body.size())};
  Append(&p, body);
  return p;
}

// ISO/IEC 13818-1 PES header: '10' flags byte, PTS flag, header data length.
Bytes Mpeg2Pes(uint8_t id, const Bytes& payload, int64_t pts = -1, size_t stuffing = 0) {
  // A negative pts means no time stamp, so 0 stays usable as a real one. The third byte is a
  // placeholder until the header is complete.
  Bytes body = {0x81, static_cast<uint8_t>(pts >= 0 ? 0x80 : 0x00), 0};
  if (pts >= 0) Append(&body, TimeStamp(0x2, pts));
  body.insert(body.end(), stuffing, 0xFF);
  // Must run after the time stamp and stuffing are in and before the payload is added. With a PTS
  // and 7 stuffing bytes the body is 15 bytes long, which gives 12. The value has to fit in one
  // byte.
  body[2] = static_cast<uint8_t>(body.size() - 3);
  Append(&body, payload);
  return Packet(id, body);
}

// ISO/IEC 11172-1 PES header: stuffing, optional STD buffer field, time stamps.
Bytes Mpeg1Pes(uint8_t id, const Bytes& payload, int64_t pts = -1, size_t stuffing = 0, bool std = false,
               bool dts = false) {
  // The order of stuffing, buffer field and time stamps is fixed by the layout. A reader tells
  // them apart only by the top bits of each next byte.
  Bytes body(stuffing, 0xFF);
  if (std) Append(&body, {0x60, 0x2E});
  if (pts < 0) {
    // With no time stamp the header still has to end in this one byte.
    body.push_back(0x0F);
  } else {
    Append(&body, TimeStamp(dts ? 0x3 : 0x2, pts));
    // The DTS is 3000 below the PTS, so a reader that took the wrong field would report 87000
    // instead of 90000. With dts set, pts must be at least 3000.
    if (dts) Append(&body, TimeStamp(0x1, pts - 3000));
  }
  Append(&body, payload);
  return Packet(id, body);
}

// Private stream 1 payload: sub-stream id, frame count, first access unit.
Bytes Private(uint8_t subId, const Bytes& data) {
  // The reader removes these four bytes for AC-3, DTS and LPCM alike. For LPCM the three header
  // bytes that follow are the first three of data and stay in the payload.
  Bytes b = {subId, 0x02, 0x00, 0x01};
  Append(&b, data);
  return b;
}

Bytes Mpeg2Pack(uint8_t stuffing) {
  // The low three bits of the last fixed byte hold the stuffing count, so it must be 0 to 7. A
  // count of 3 gives 0xFB and a pack of 17 bytes.
  Bytes p = {0, 0, 1, 0xBA, 0x44, 0x00, 0x04, 0x00, 0x04, 0x01, 0x01, 0x89, 0xC3,
             static_cast<uint8_t>(0xF8 | stuffing)};
  p.insert(p.end(), stuffing, 0xFF);
  return p;
}

// Twelve bytes without stuffing. The byte after the id starts with the bits 0010, where an MPEG-2
// pack has 01, and this tells a reader which length to expect.
Bytes Mpeg1Pack() { return {0, 0, 1, 0xBA, 0x21, 0x00, 0x01, 0x00, 0x01, 0x80, 0x00, 0x01}; }

// Has the same start code and length form as a PES packet, so the reader can step over it by its
// length and count it as skipped.
Bytes SystemHeader() { return Packet(0xBB, {0x80, 0x01, 0x01, 0x04, 0xE1, 0xFF}); }

// What a packet handed on looked like, copied out of the callback.
struct Seen {
  uint8_t streamId;
  uint8_t audioId;
  bool hasPts;
  int64_t pts;
  Bytes pes;
  Bytes payload;
  // Without the flag the pts value has no meaning, so it is left out of the comparison.
  bool operator==(const Seen& o) const {
    return streamId == o.streamId && audioId == o.audioId && hasPts == o.hasPts && (!hasPts || pts == o.pts) &&
           pes == o.pes && payload == o.payload;
  }
};

struct DemuxResult {
  std::vector<Seen> packets;
  ProgramStreamCounts counts;
};

// Feeds `stream` in pieces whose sizes cycle through `pieces` (whole when empty).
DemuxResult Demux(const Bytes& stream, const std::vector<size_t>& pieces = {}) {
  CProgramStreamDemuxer demuxer;
  DemuxResult run;
  // The bytes must be copied here, since the piece they may point into is freed at the end of each
  // round of the loop.
  auto record = [&run](const AudioPacket& p) {
    EXPECT_GE(p.payload, p.pes);
    EXPECT_LE(p.payload + p.payloadLength, p.pes + p.pesLength);
    run.packets.push_back({p.streamId, p.audioId, p.hasPts, p.pts, Bytes(p.pes, p.pes + p.pesLength),
                           Bytes(p.payload, p.payload + p.payloadLength)});
  };
  size_t at = 0;
  for (size_t k = 0; at < stream.size(); ++k) {
    // Sizes of 3, 1, 7 and 2 repeat in that order and the last piece is cut to what remains. At
    // least one size must be above zero or the loop would not end.
    const size_t n = pieces.empty() ? stream.size() : std::min(pieces[k % pieces.size()], stream.size() - at);
    // Each piece in its own heap block, so that ASan sees any read past it.
    Bytes piece(stream.begin() + at, stream.begin() + at + n);
    demuxer.Feed(piece.data(), piece.size(), record);
    at += n;
  }
  // Comes before the counts are read, so that a packet still incomplete at the end of the data is
  // included as damaged.
  demuxer.Finish();
  run.counts = demuxer.Counts();
  return run;
}

TEST(ProgramStreamTest, TimeStampsReadAll33Bits) {
  // The last two values need bit 32, so they fail if the reader works in 32 bits. The last is the
  // largest time stamp there is.
  for (int64_t ts : {int64_t{0}, int64_t{90000}, int64_t{0x123456789}, int64_t{0x1FFFFFFFF}}) {
    const Bytes field = TimeStamp(0x2, ts);
    EXPECT_EQ(ReadTimeStamp(field.data()), ts) << ts;
  }
}

TEST(ProgramStreamTest, HeaderLayoutsOfBothLayers) {
  const Bytes data = Sequence(40, 3);
  struct Case {
    const char* what;
    Bytes pes;
    uint8_t audioId;
    bool hasPts;
    Bytes payload;
  };
  // For MPEG audio the expected audioId is the stream id itself; for private stream 1 it is the
  // sub-stream id. Both system layers must follow this rule.
  const Case cases[] = {
      {"MPEG-2 AC-3 with PTS", Mpeg2Pes(0xBD, Private(0x80, data), 90000), 0x80, true, data},
      {"MPEG-2 DTS, header stuffing", Mpeg2Pes(0xBD, Private(0x89, data), 90000, 7), 0x89, true, data},
      {"MPEG-2 LPCM keeps its 3-byte header", Mpeg2Pes(0xBD, Private(0xA1, data), 90000), 0xA1, true, data},
      {"MPEG-2 MPEG audio without PTS", Mpeg2Pes(0xC3, data), 0xC3, false, data},
      {"MPEG-1 PTS only", Mpeg1Pes(0xC0, data, 90000), 0xC0, true, data},
      {"MPEG-1 stuffing, STD, PTS and DTS", Mpeg1Pes(0xC0, data, 90000, 5, true, true), 0xC0, true, data},
      {"MPEG-1 no time stamps", Mpeg1Pes(0xDF, data, -1, 2, true), 0xDF, false, data},
      {"MPEG-1 private stream 1", Mpeg1Pes(0xBD, Private(0xA0, data), 90000), 0xA0, true, data},
      {"empty MPEG audio payload", Mpeg2Pes(0xC0, {}), 0xC0, false, {}},
  };
  for (const Case& c : cases) {
    AudioPacket p;
    // Starts as true so that the check below shows that the parser clears it.
    bool skipped = true;
    ASSERT_TRUE(ParseAudioPes(c.pes.data(), static_cast<uint32_t>(c.pes.size()), &p, &skipped)) << c.what;
    EXPECT_FALSE(skipped) << c.what;
    EXPECT_EQ(p.streamId, c.pes[3]) << c.what;
    EXPECT_EQ(p.audioId, c.audioId) << c.what;
    EXPECT_EQ(p.hasPts, c.hasPts) << c.what;
    // All rows with a time stamp use 90000, so the literal serves them all.
    if (c.hasPts) {
      EXPECT_EQ(p.pts, 90000) << c.what;
    }
    // Compares addresses: the packet must refer to the caller's buffer and not to a copy.
    EXPECT_EQ(p.pes, c.pes.data()) << c.what;
    EXPECT_EQ(p.pesLength, c.pes.size()) << c.what;
    EXPECT_EQ(Bytes(p.payload, p.payload + p.payloadLength), c.payload) << c.what;
  }
}

// What the tool's source filter sends for MPEG-2 PES media: every packet in
// the MPEG-2 layout, with its stream, sub-stream, PTS and payload as they were.
TEST(ProgramStreamTest, PacketsAreSentAsMpeg2Pes) {
  const Bytes data = Sequence(40, 3);
  const Bytes cases[] = {
      Mpeg2Pes(0xBD, Private(0x80, data), 90000, 7), Mpeg2Pes(0xC3, data),
      Mpeg1Pes(0xC0, data, 90000),                   Mpeg1Pes(0xC0, data, 90000, 5, true, true),
      Mpeg1Pes(0xDF, data, -1, 2, true),             Mpeg1Pes(0xBD, Private(0xA0, data), 90000),
  };
  for (const Bytes& pes : cases) {
    AudioPacket in, out;
    bool skipped = false;
    ASSERT_TRUE(ParseAudioPes(pes.data(), static_cast<uint32_t>(pes.size()), &in, &skipped));
    Bytes sent;
    AppendAsMpeg2Pes(in, &sent);
    ASSERT_TRUE(ParseAudioPes(sent.data(), static_cast<uint32_t>(sent.size()), &out, &skipped));
    // The top two bits 10 mark the MPEG-2 header. Parsing alone would not show this, since the
    // parser accepts both layouts.
    EXPECT_EQ(sent[6] & 0xC0, 0x80) << "MPEG-2 layout";
    EXPECT_EQ(out.streamId, in.streamId);
    EXPECT_EQ(out.audioId, in.audioId);
    EXPECT_EQ(out.hasPts, in.hasPts);
    // When there is no PTS the value is compared with itself, which leaves it unchecked.
    EXPECT_EQ(out.pts, in.hasPts ? in.pts : out.pts);
    EXPECT_EQ(Bytes(out.payload, out.payload + out.payloadLength), Bytes(in.payload, in.payload + in.payloadLength));
  }
  // An MPEG-1 packet of the largest size cannot take the longer header: its
  // data goes on in a second packet, without PTS.
  const Bytes big = Sequence(65535 - 5, 1);
  // The MPEG-1 header is 5 bytes here, which fills the packet to exactly 65535. The MPEG-2 header
  // with a PTS takes 8, so at most 65527 of the 65530 data bytes fit in the first packet.
  const Bytes pes = Mpeg1Pes(0xC0, big, 90000);
  AudioPacket in, first, second;
  bool skipped = false;
  ASSERT_TRUE(ParseAudioPes(pes.data(), static_cast<uint32_t>(pes.size()), &in, &skipped));
  Bytes sent;
  AppendAsMpeg2Pes(in, &sent);
  // The size comes from the packet's own length field, so that the parser is given the first
  // packet alone and not the second one behind it.
  ASSERT_TRUE(ParseAudioPes(sent.data(), 6 + (sent[4] << 8 | sent[5]), &first, &skipped));
  const uint32_t firstLength = first.pesLength;
  ASSERT_TRUE(ParseAudioPes(sent.data() + firstLength, static_cast<uint32_t>(sent.size() - firstLength), &second,
                            &skipped));
  EXPECT_TRUE(first.hasPts);
  EXPECT_EQ(first.pts, 90000);
  EXPECT_FALSE(second.hasPts);
  Bytes joined(first.payload, first.payload + first.payloadLength);
  joined.insert(joined.end(), second.payload, second.payload + second.payloadLength);
  // Shows that no byte is lost or repeated where the data was divided.
  EXPECT_TRUE(joined == big);
}

// A DVD-like stream: every kind of unit a program stream holds.
Bytes MixedStream(std::vector<Seen>* expected) {
  // Each payload has its own length and starting value, so swapped or merged packets cannot pass
  // for each other.
  const Bytes ac3 = Sequence(100, 1), lpcm = Sequence(63, 9), mpa = Sequence(31, 5), dts = Sequence(17, 2);
  Bytes s = Mpeg2Pack(3);
  Append(&s, SystemHeader());
  Append(&s, Packet(0xBF, Sequence(980, 0)));              // navigation
  Append(&s, Mpeg2Pes(0xE0, Sequence(500, 4), 3000));      // video
  Append(&s, Mpeg2Pes(0xBD, Private(0x80, ac3), 0x1FFFFFFF0));
  // Shares stream id 0xBD with the AC-3 packets, so only the sub-stream id tells the reader to
  // skip it.
  Append(&s, Mpeg2Pes(0xBD, Private(0x20, Sequence(50, 8)), 3600));  // sub-picture
  Append(&s, Mpeg2Pack(0));
  Append(&s, Mpeg2Pes(0xBD, Private(0xA0, lpcm), 7200, 2));
  Append(&s, Packet(0xBE, Bytes(200, 0xFF)));              // padding
  Append(&s, Mpeg2Pes(0xC0, mpa));
  Append(&s, Mpeg1Pack());
  // An MPEG-1 packet after MPEG-2 ones: the layout has to be recognised for each packet and not
  // once for the stream.
  Append(&s, Mpeg1Pes(0xBD, Private(0x88, dts), 10800, 1, true));
  Append(&s, Mpeg2Pes(0xBD, Private(0x21, Sequence(9, 1))));  // sub-picture
  // Has no length field. It is expected to count neither as a skipped packet nor as junk.
  Append(&s, {0, 0, 1, 0xB9});                              // end code
  *expected = {{0xBD, 0x80, true, 0x1FFFFFFF0, {}, ac3},
               {0xBD, 0xA0, true, 7200, {}, lpcm},
               {0xC0, 0xC0, false, 0, {}, mpa},
               {0xBD, 0x88, true, 10800, {}, dts}};
  return s;
}

TEST(ProgramStreamTest, AudioPacketsOfAMixedStreamComeOutInOrder) {
  std::vector<Seen> expected;
  const DemuxResult run = Demux(MixedStream(&expected));
  ASSERT_EQ(run.packets.size(), expected.size());
  // Compared field by field, because the expected entries leave pes empty and operator== would
  // reject them.
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(run.packets[i].audioId, expected[i].audioId) << i;
    EXPECT_EQ(run.packets[i].streamId, expected[i].streamId) << i;
    EXPECT_EQ(run.packets[i].hasPts, expected[i].hasPts) << i;
    if (expected[i].hasPts) {
      EXPECT_EQ(run.packets[i].pts, expected[i].pts) << i;
    }
    EXPECT_EQ(run.packets[i].payload, expected[i].payload) << i;
  }
  EXPECT_EQ(run.counts.packs, 3u);
  EXPECT_EQ(run.counts.audioPackets, 4u);
  // System header, navigation, video, two sub-pictures, padding.
  EXPECT_EQ(run.counts.skippedPackets, 6u);
  EXPECT_EQ(run.counts.damagedPackets, 0u);
  EXPECT_EQ(run.counts.junkBytes, 0u);
}

TEST(ProgramStreamTest, AnySplitGivesTheSamePackets) {
  std::vector<Seen> expected;
  const Bytes stream = MixedStream(&expected);
  const DemuxResult whole = Demux(stream);
  // Makes sure that the reference run found the packets, since two empty results would also be
  // equal.
  ASSERT_EQ(whole.packets.size(), 4u);
  for (size_t cut = 1; cut < stream.size(); ++cut) {
    // The second size is cut to the rest of the stream, so there are exactly two pieces, and every
    // position inside a start code, length, header or payload gets its turn as the cut.
    const DemuxResult split = Demux(stream, {cut, stream.size()});
    ASSERT_EQ(split.packets, whole.packets) << "split at " << cut;
    ASSERT_EQ(split.counts.skippedPackets, whole.counts.skippedPackets) << "split at " << cut;
  }
  EXPECT_EQ(Demux(stream, {1}).packets, whole.packets);
  EXPECT_EQ(Demux(stream, {3, 1, 7, 2}).packets, whole.packets);
}

TEST(ProgramStreamTest, DamagedPacketsAreCountedAndTheNextOneIsFound) {
  const Bytes good = Mpeg2Pes(0xBD, Private(0x81, Sequence(20, 1)), 900);
  Bytes headerTooLong = Mpeg2Pes(0xC0, Sequence(10, 0));
  // Byte 8 is the header data length. Only 10 bytes follow it in this packet.
  headerTooLong[8] = 40;  // header data length beyond the packet
  Bytes ptsWithoutRoom = Mpeg2Pes(0xC0, Sequence(10, 0));
  ptsWithoutRoom[7] = 0x80;  // PTS flagged, header data length 0
  Bytes badMpeg1Marker = Mpeg1Pes(0xC0, Sequence(10, 0));
  // The value is 0x15. It takes the place of the 0x0F byte that Mpeg1Pes wrote.
  badMpeg1Marker[6] = 0x55 & 0x3F;  // neither stuffing, STD, time stamp nor 0x0F
  struct Case {
    const char* what;
    Bytes pes;
  };
  // The length field is right in every row and only the contents are bad, so the reader can step
  // over the packet and find the good one. The LPCM row has the four sub-stream bytes but only two
  // of the three header bytes.
  const Case cases[] = {
      {"header data length beyond the packet", headerTooLong},
      {"PTS flag with no room for it", ptsWithoutRoom},
      {"MPEG-1 header with no valid marker", badMpeg1Marker},
      {"only stuffing", Packet(0xC0, Bytes(12, 0xFF))},
      {"private stream without sub-stream id", Mpeg2Pes(0xBD, {})},
      {"AC-3 sub-stream header cut short", Mpeg2Pes(0xBD, {0x80, 0x01})},
      {"LPCM without its header", Mpeg2Pes(0xBD, {0xA0, 0x01, 0x00, 0x04, 0x00, 0x80})},
      {"packet length 0", Packet(0xC0, {})},
      {"packet length 2", Packet(0xBD, {0x81, 0x00})},
  };
  for (const Case& c : cases) {
    Bytes stream = Mpeg2Pack(0);
    Append(&stream, c.pes);
    Append(&stream, good);
    for (size_t piece : {stream.size(), size_t{1}}) {
      const DemuxResult run = Demux(stream, {piece});
      EXPECT_EQ(run.counts.damagedPackets, 1u) << c.what;
      ASSERT_EQ(run.packets.size(), 1u) << c.what;
      EXPECT_EQ(run.packets[0].pes, good) << c.what;
    }
  }
}

TEST(ProgramStreamTest, JunkBetweenUnitsIsDroppedUntilTheNextStartCode) {
  const Bytes good = Mpeg2Pes(0xC0, Sequence(30, 2), 1234);
  // Near-misses: short prefixes, a prefix cut by another zero, an id below
  // the system range and a pack header with a bad marker byte.
  const Bytes junk = {0x12, 0x00, 0x00, 0x02, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00,
                      0x00, 0x00, 0x01, 0xBA, 0x00, 0x47, 0x00, 0x00};
  // The junk ends in two zeros and a start code follows, which makes four zeros before the 01. The
  // reader has to keep the last two as the prefix and count the first two as junk.
  Bytes stream = junk;
  Append(&stream, good);
  Append(&stream, junk);
  Append(&stream, Mpeg2Pack(0));
  Append(&stream, good);
  for (size_t piece : {stream.size(), size_t{1}, size_t{5}}) {
    const DemuxResult run = Demux(stream, {piece});
    ASSERT_EQ(run.packets.size(), 2u) << piece;
    EXPECT_EQ(run.packets[0].pes, good);
    EXPECT_EQ(run.packets[1].pes, good);
    // Both runs of junk are 19 bytes, so 38 are expected: every byte outside a unit is counted
    // once, however the data is split.
    EXPECT_EQ(run.counts.junkBytes, 2 * junk.size()) << piece;
    // The pack header with the bad marker is not counted as a pack.
    EXPECT_EQ(run.counts.packs, 1u);
  }
}

TEST(ProgramStreamTest, PacketCutByTheEndOfDataIsDamagedAndNotHandedOn) {
  const Bytes full = Mpeg2Pes(0xBD, Private(0x80, Sequence(3000, 1)), 0);
  for (size_t keep : {size_t{4}, size_t{6}, size_t{20}, full.size() - 1}) {
    Bytes stream = Mpeg2Pack(0);
    stream.insert(stream.end(), full.begin(), full.begin() + keep);
    const DemuxResult run = Demux(stream, {777});
    EXPECT_TRUE(run.packets.empty()) << keep;
    // With 4 bytes the length field has not arrived, so there is no packet to call damaged. From 6
    // bytes on the length is known and the missing data makes it one.
    EXPECT_EQ(run.counts.damagedPackets, keep >= 6 ? 1u : 0u) << keep;
  }
  // After Finish the same reader starts afresh.
  CProgramStreamDemuxer demuxer;
  int handed = 0;
  // Only 100 of the 3018 bytes are given. If they were still held after Finish, the start of the
  // next packet would be taken for the rest of this one.
  demuxer.Feed(full.data(), 100, [&](const AudioPacket&) { ++handed; });
  demuxer.Finish();
  demuxer.Feed(full.data(), full.size(), [&](const AudioPacket&) { ++handed; });
  EXPECT_EQ(handed, 1);
  EXPECT_EQ(demuxer.Counts().damagedPackets, 1u);
  // The damaged count outlived Finish and a further Feed. Reset is what clears the counts.
  demuxer.Reset();
  EXPECT_EQ(demuxer.Counts().audioPackets, 0u);
}

// Real DVD and MPEG files: which streams come out, and their bytes.
struct MediaCase {
  const char* file;
  uint8_t audioId;
  size_t packets;       // packets of that stream
  const char* elementary;  // the same stream demultiplexed by ffmpeg, or null
};

class ProgramStreamMediaTest : public ::testing::TestWithParam<MediaCase> {};

TEST_P(ProgramStreamMediaTest, YieldsTheAudioStream) {
  const MediaCase& c = GetParam();
  REQUIRE_MEDIA(c.file);
  const Bytes stream = ReadFileBytes(MediaPath(c.file));
  // The second list repeats every 4111 bytes, which is no multiple of the 2048-byte DVD sector, so
  // the cuts drift through the packs.
  for (const std::vector<size_t>& pieces : {std::vector<size_t>{}, std::vector<size_t>{4093, 1, 17}}) {
    const DemuxResult run = Demux(stream, pieces);
    Bytes joined;
    size_t count = 0;
    for (const Seen& p : run.packets) {
      EXPECT_EQ(p.audioId, c.audioId) << "only the audio stream is handed on";
      // A packet of another stream has already failed the test. Leaving it out keeps the count and
      // the joined bytes about one stream.
      if (p.audioId != c.audioId) continue;
      ++count;
      Append(&joined, p.payload);
    }
    EXPECT_EQ(count, c.packets);
    EXPECT_EQ(run.counts.damagedPackets, 0u);
    EXPECT_EQ(run.counts.junkBytes, 0u);
    // These files hold more than audio, so a count of zero would mean that the other packets went
    // unnoticed.
    EXPECT_GT(run.counts.skippedPackets, 0u);
    // Without a reference file only the packet and error counts are checked. They come first, so
    // they have already run for this split if the reference is absent and the test is skipped.
    if (c.elementary) {
      if (!FileExists(MediaPath(c.elementary))) GTEST_SKIP() << MediaPath(c.elementary) << " is absent";
      EXPECT_TRUE(joined == ReadFileBytes(MediaPath(c.elementary))) << "payloads differ from " << c.elementary;
    }
  }
}

// The rows cover AC-3 (0x80), MPEG audio (0xC0) and LPCM (0xA0). The packet count is exact, so a
// file that is replaced needs a new number here.
INSTANTIATE_TEST_SUITE_P(
    Files, ProgramStreamMediaTest,
    ::testing::Values(MediaCase{"ps/fate_dvd_still_frame.vob", 0x80, 364, "ac3/fate_dvd_still_frame.ac3"},
                      MediaCase{"ps/fate_cavs.mpg", 0xC0, 63, "mp2/fate_cavs.mp2"},
                      MediaCase{"ps/fate_coolitnow-partial.vob", 0xA0, 123, nullptr},
                      MediaCase{"ps/fate_pcm_aud.mpg", 0xA0, 44, nullptr},
                      MediaCase{"ps/fate_roundup1414.mpg", 0x80, 3, nullptr}));

TEST(ProgramStreamMediaDetailTest, DvdLpcmPacketsStartWithTheLpcmHeader) {
  REQUIRE_MEDIA("ps/fate_coolitnow-partial.vob");
  const DemuxResult run = Demux(ReadFileBytes(MediaPath("ps/fate_coolitnow-partial.vob")));
  ASSERT_FALSE(run.packets.empty());
  for (const Seen& p : run.packets) {
    // Has to stop the test before the second byte is read from a payload that is too short.
    ASSERT_GE(p.payload.size(), 3u);
    // In bits this is 10 00 0 001: sample size, sampling rate, a reserved bit, and the channel
    // count minus one.
    EXPECT_EQ(p.payload[1], 0x81) << "24-bit, 48 kHz, 2 channels";
    EXPECT_TRUE(p.hasPts);
  }
}

TEST(ProgramStreamMediaDetailTest, SubPicturesOfADvdAreSkipped) {
  REQUIRE_MEDIA("ps/fate_dvd_still_frame.vob");
  const Bytes stream = ReadFileBytes(MediaPath("ps/fate_dvd_still_frame.vob"));
  // Count the sub-picture packets directly, to know the reader skipped them.
  size_t subPictures = 0;
  // The header data length can be as much as 255, so the bound keeps the sub-stream id inside the
  // file for any value. The last bytes of the file are therefore not searched.
  for (size_t i = 0; i + 9 + 255 < stream.size(); ++i) {
    // Byte 8 of the packet is its header data length, so the sub-stream id is that many bytes
    // after byte 9. The mask accepts 0x20 to 0x3F: 0x25 gives 0x20, while 0x80 stays 0x80.
    if (stream[i] == 0 && stream[i + 1] == 0 && stream[i + 2] == 1 && stream[i + 3] == 0xBD &&
        (stream[i + 9 + stream[i + 8]] & 0xE0) == 0x20)
      ++subPictures;
  }
  // Without a sub-picture in the file the checks below would prove nothing about skipping them.
  ASSERT_GT(subPictures, 0u);
  const DemuxResult run = Demux(stream);
  for (const Seen& p : run.packets) EXPECT_EQ(p.audioId, 0x80);
  // Not an equality, because video, system headers and padding are counted as skipped too.
  EXPECT_GE(run.counts.skippedPackets, subPictures);
}

}  // namespace
