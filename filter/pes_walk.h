#pragma once
// The walk over the MPEG-2 PES packets of one input sample (ISO/IEC 13818-1,
// section 2.4.3.6), and the DVD private-stream-1 sub-stream header that
// follows the PES header of stream 0xBD (four bytes: sub-stream number,
// frame-header count, first-access-unit pointer).
//
// Pure functions over bytes: no COM, so the walk is tested on its own. The
// input pin feeds each packet's payload to the filter's per-sample step.

#include <cstdint>

// The sample flags the walk reads and rewrites (AM_SAMPLE_* of the platform).
const uint32_t kSampleDataDiscontinuity = 0x04;
const uint32_t kSampleTypeChanged = 0x08;
const uint32_t kSampleTimeValid = 0x10;
const uint32_t kSampleTimeDiscontinuity = 0x40;

// One packet found at the start of a byte range.
struct PesPacket {
  const uint8_t* payload;  // the bytes after the PES (and sub-stream) header
  uint32_t payloadLength;  // 0 when the header takes the whole packet
  bool hasPts;             // a PTS was present and inside the range
  int64_t ptsTime;         // the PTS in 100 ns units (valid with hasPts)
  uint32_t packetLength;   // bytes from this packet's start to the next one
};

// Reads the packet at data[0 .. available). Returns false, and leaves *out
// alone, when the range does not open with the start-code prefix 00 00 01 or
// holds fewer than the 9 bytes of a PES header. A packet whose declared length
// or header length runs past the range is cut at its end: payload and
// packetLength never reach beyond data + available, and a PTS whose bytes lie
// outside it is not read.
bool ReadPesPacket(const uint8_t* data, uint32_t available, PesPacket* out);

// The time of a 33-bit PTS (90 kHz ticks) in 100 ns units, computed as the
// filter has always done: the lowest PTS bit dropped, then 45 kHz ticks
// times 10000 / 45. PTS 90000 gives 10000000.
int64_t PtsToTime(uint64_t pts33);

// The per-packet step of the walk.
class IPesPacketHandler {
 public:
  virtual ~IPesPacketHandler() {}
  // `flags` and `start` are the sample's properties as rewritten for this
  // packet; data is null when length is 0. Returns an HRESULT.
  virtual int32_t ProcessPacket(uint32_t flags, int64_t start, const uint8_t* data, uint32_t length) = 0;
};

// Walks the packets of one sample whose properties are `flags` and `start`:
//   - the sample's time discontinuity is held back until after the last packet,
//     then reported by one more call with no data;
//   - a packet with a PTS gives the start time unless the properties already
//     carry a valid one; the sample's own time serves the first packet only,
//     since time-valid is cleared after each packet;
//   - time-valid and data-discontinuity are cleared after each packet; a type
//     change stays set, so it is repeated for every packet.
// The walk stops at the first range that is not a packet. Returns the last
// handler result, or 0 (S_OK) when the handler was never called.
int32_t WalkPesSample(const uint8_t* data, uint32_t length, uint32_t flags, int64_t start,
                      IPesPacketHandler* handler);
