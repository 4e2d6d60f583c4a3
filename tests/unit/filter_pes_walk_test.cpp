// The walk over the PES packets of an input sample: payloads, PTS times, the
// rewriting of the sample flags between packets, and packets cut short by the
// end of the sample.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "filter/pes_walk.h"

namespace {

using Bytes = std::vector<uint8_t>;

const int64_t kNoTime = -1;

// Byte by byte: GCC 12 warns falsely about vector::insert of one vector into
// another here.
void Append(Bytes& to, const Bytes& from) {
  for (uint8_t b : from) to.push_back(b);
}

// The 5-byte PTS field of a PES header ('0010' prefix, marker bits set).
Bytes PtsField(uint64_t pts) {
  return {static_cast<uint8_t>(0x21 | ((pts >> 29) & 0x0E)), static_cast<uint8_t>(pts >> 22),
          static_cast<uint8_t>(0x01 | ((pts >> 14) & 0xFE)), static_cast<uint8_t>(pts >> 7),
          static_cast<uint8_t>(0x01 | ((pts << 1) & 0xFE))};
}

// One PES packet of `streamId` with an optional PTS; private stream 1 gets
// the four DVD sub-stream bytes (0x80, 1, 0, 1) before the payload.
Bytes Packet(uint8_t streamId, const Bytes& payload, int64_t pts = kNoTime) {
  Bytes header;
  if (pts != kNoTime) header = PtsField(static_cast<uint64_t>(pts));
  Bytes p = {0, 0, 1, streamId, 0, 0, 0x81, static_cast<uint8_t>(pts != kNoTime ? 0x80 : 0),
             static_cast<uint8_t>(header.size())};
  Append(p, header);
  if (streamId == 0xBD) Append(p, {0x80, 1, 0, 1});
  Append(p, payload);
  const size_t length = p.size() - 6;
  p[4] = static_cast<uint8_t>(length >> 8);
  p[5] = static_cast<uint8_t>(length);
  return p;
}

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& b : parts) Append(all, b);
  return all;
}

struct Call {
  uint32_t flags;
  int64_t start;  // kNoTime unless time-valid
  Bytes data;
  bool operator==(const Call& o) const { return flags == o.flags && start == o.start && data == o.data; }
};

std::ostream& operator<<(std::ostream& os, const Call& c) {
  os << "{flags " << c.flags << ", start " << c.start << ", " << c.data.size() << " bytes:";
  for (uint8_t b : c.data) os << ' ' << int(b);
  return os << '}';
}

class Recorder : public IPesPacketHandler {
 public:
  int32_t ProcessPacket(uint32_t flags, int64_t start, const uint8_t* data, uint32_t length) override {
    EXPECT_EQ(data == nullptr, length == 0);
    calls.push_back({flags, (flags & kSampleTimeValid) ? start : kNoTime, Bytes(data, data + length)});
    return static_cast<int32_t>(calls.size());  // distinct results show which one the walk returns
  }
  std::vector<Call> calls;
};

// Walks `sample` from a heap block of exactly its size, so that a read past
// its end is caught by AddressSanitizer.
std::vector<Call> Walk(const Bytes& sample, uint32_t flags = 0, int64_t start = 0, int32_t* result = nullptr) {
  std::unique_ptr<uint8_t[]> exact(new uint8_t[sample.size() ? sample.size() : 1]);
  std::copy(sample.begin(), sample.end(), exact.get());
  Recorder r;
  const int32_t hr = WalkPesSample(exact.get(), static_cast<uint32_t>(sample.size()), flags, start, &r);
  if (result) *result = hr;
  return r.calls;
}

const uint32_t kValid = kSampleTimeValid;

TEST(FilterPesWalk, PtsTimes) {
  struct Case {
    uint64_t pts;
    int64_t time;
  } cases[] = {
      {0, 0},
      {1, 0},                       // the lowest bit is dropped
      {90000, 10000000},            // one second
      {90001, 10000000},
      {3003, 333555},               // 1501 ticks of 45 kHz, truncated
      {0x1FFFFFFFFull, 954437176666},  // the largest PTS: 2^32 - 1 ticks of 45 kHz
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PtsToTime(c.pts), c.time) << c.pts;
    PesPacket p;
    const Bytes packet = Packet(0xC0, {1, 2}, static_cast<int64_t>(c.pts));
    ASSERT_TRUE(ReadPesPacket(packet.data(), static_cast<uint32_t>(packet.size()), &p));
    EXPECT_TRUE(p.hasPts);
    EXPECT_EQ(p.ptsTime, c.time) << c.pts;
  }
}

TEST(FilterPesWalk, EachPacketGetsItsOwnPtsUnlessTheSampleHasATime) {
  const Bytes sample = Join({Packet(0xC0, {1}, 90000), Packet(0xC0, {2, 2}, 180000), Packet(0xC0, {3}, 270000)});
  int32_t result = 0;
  EXPECT_EQ(Walk(sample, 0, 0, &result),
            (std::vector<Call>{{kValid, 10000000, {1}}, {kValid, 20000000, {2, 2}}, {kValid, 30000000, {3}}}));
  EXPECT_EQ(result, 3);  // the last packet's result

  EXPECT_EQ(Walk(sample, kValid, 1234),
            (std::vector<Call>{{kValid, 1234, {1}}, {kValid, 20000000, {2, 2}}, {kValid, 30000000, {3}}}));

  // Without PTS after the first packet, only the first one carries a time.
  const Bytes mixed = Join({Packet(0xC0, {1}, 90000), Packet(0xC0, {2}), Packet(0xC0, {3})});
  EXPECT_EQ(Walk(mixed), (std::vector<Call>{{kValid, 10000000, {1}}, {0, kNoTime, {2}}, {0, kNoTime, {3}}}));
}

TEST(FilterPesWalk, SampleFlagsAcrossPackets) {
  const Bytes sample = Join({Packet(0xC0, {1}), Packet(0xC0, {2})});
  const uint32_t data = kSampleDataDiscontinuity, type = kSampleTypeChanged, time = kSampleTimeDiscontinuity;
  // Data discontinuity on the first packet only; a type change on every one;
  // the time discontinuity after all of them, in a call of its own.
  int32_t result = 0;
  EXPECT_EQ(Walk(sample, data | type | time, 0, &result),
            (std::vector<Call>{{data | type, kNoTime, {1}}, {type, kNoTime, {2}}, {type | time, kNoTime, {}}}));
  EXPECT_EQ(result, 3);
}

TEST(FilterPesWalk, PrivateStream1PayloadStartsAfterTheSubstreamHeader) {
  const Bytes lpcmHeader = {0xA0, 1, 0, 4, 0x01, 0x80};
  const Bytes sample = Packet(0xBD, Join({lpcmHeader, {9, 9, 9, 9}}), 90000);
  EXPECT_EQ(Walk(sample), (std::vector<Call>{{kValid, 10000000, Join({lpcmHeader, {9, 9, 9, 9}})}}));
}

TEST(FilterPesWalk, NotAPacketAtTheStart) {
  const Bytes samples[] = {{}, {0, 0}, {0, 0, 2, 0xC0, 0, 3, 0x81, 0, 0, 1, 2, 3}, {0xFF, 0, 0, 1, 0xC0}};
  for (const Bytes& s : samples) {
    int32_t result = -1;
    EXPECT_TRUE(Walk(s, kValid, 5, &result).empty());
    EXPECT_EQ(result, 0);
    // Only the held-back time discontinuity is reported.
    EXPECT_EQ(Walk(s, kSampleTimeDiscontinuity), (std::vector<Call>{{kSampleTimeDiscontinuity, kNoTime, {}}}));
  }
  // Rubbish after a packet ends the walk.
  EXPECT_EQ(Walk(Join({Packet(0xC0, {1}), {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, Packet(0xC0, {2})})),
            (std::vector<Call>{{0, kNoTime, {1}}}));
}

// Packets whose lengths do not fit the sample: never read past it.
TEST(FilterPesWalk, PacketsCutAtTheEndOfTheSample) {
  Bytes longer = Packet(0xC0, {1, 2, 3, 4});
  longer[5] += 100;  // declares 100 bytes more than the sample holds
  EXPECT_EQ(Walk(longer), (std::vector<Call>{{0, kNoTime, {1, 2, 3, 4}}}));
  EXPECT_EQ(Walk(Join({Packet(0xC0, {7}), longer})), (std::vector<Call>{{0, kNoTime, {7}}, {0, kNoTime, {1, 2, 3, 4}}}));

  Bytes header = Packet(0xC0, {1, 2, 3, 4});
  header[8] = 4;  // header data length takes all but 0 payload bytes
  EXPECT_EQ(Walk(header), (std::vector<Call>{{0, kNoTime, {}}}));
  header[8] = 200;  // header runs past the packet and the sample
  EXPECT_EQ(Walk(Join({header, Packet(0xC0, {5})})), (std::vector<Call>{{0, kNoTime, {}}, {0, kNoTime, {5}}}));

  Bytes privateHeader = Packet(0xBD, {});  // the sub-stream bytes only
  privateHeader.resize(privateHeader.size() - 2);
  EXPECT_EQ(Walk(privateHeader), (std::vector<Call>{{0, kNoTime, {}}}));

  // The sample ends inside the PES header, or inside its PTS.
  Bytes withPts = Packet(0xC0, {1}, 90000);
  for (size_t keep = 3; keep < 9; ++keep) EXPECT_TRUE(Walk(Bytes(withPts.begin(), withPts.begin() + keep)).empty()) << keep;
  EXPECT_EQ(Walk(Bytes(withPts.begin(), withPts.begin() + 12)), (std::vector<Call>{{0, kNoTime, {}}}));
  EXPECT_EQ(Walk(Bytes(withPts.begin(), withPts.begin() + 14)), (std::vector<Call>{{kValid, 10000000, {}}}));

  // A zero declared length still moves the walk on by the 6 bytes it covers.
  const Bytes empty = {0, 0, 1, 0xC0, 0, 0, 0x81, 0, 0};
  EXPECT_EQ(Walk(empty), (std::vector<Call>{{0, kNoTime, {}}}));
}

TEST(FilterPesWalk, NullBufferIsEmpty) {
  Recorder r;
  EXPECT_EQ(WalkPesSample(nullptr, 100, kSampleTimeDiscontinuity, 0, &r), 1);
  EXPECT_EQ(r.calls, (std::vector<Call>{{kSampleTimeDiscontinuity, kNoTime, {}}}));
}

}  // namespace
