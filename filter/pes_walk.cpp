#include "filter/pes_walk.h"

namespace {

const uint32_t kPesHeaderBytes = 9;       // prefix, stream id, length, two flag bytes, header length
const uint8_t kPrivateStream1 = 0xBD;
const uint32_t kSubstreamHeaderBytes = 4;  // DVD private stream 1
const uint32_t kPtsBytes = 5;

uint32_t Min(uint32_t a, uint32_t b) { return a < b ? a : b; }

// The 33-bit PTS at p: 3 + 15 + 15 bits, each group followed by a marker bit
// (ISO/IEC 13818-1, 2.4.3.7).
uint64_t ReadPts(const uint8_t* p) {
  return (static_cast<uint64_t>((p[0] >> 1) & 0x07) << 30) | (static_cast<uint64_t>(p[1]) << 22) |
         (static_cast<uint64_t>(p[2] >> 1) << 15) | (static_cast<uint64_t>(p[3]) << 7) | (p[4] >> 1);
}

}  // namespace

int64_t PtsToTime(uint64_t pts33) {
  const uint32_t ticks45k = static_cast<uint32_t>((pts33 & 0x1FFFFFFFFull) >> 1);
  return static_cast<int64_t>(ticks45k) * 10000 / 45;
}

bool ReadPesPacket(const uint8_t* data, uint32_t available, PesPacket* out) {
  if (available < kPesHeaderBytes || data[0] != 0 || data[1] != 0 || data[2] != 1) return false;
  const uint32_t declared = 6u + ((static_cast<uint32_t>(data[4]) << 8) | data[5]);
  uint32_t headerEnd = kPesHeaderBytes + data[8];
  if (data[3] == kPrivateStream1) headerEnd += kSubstreamHeaderBytes;

  const uint32_t packetEnd = Min(declared, available);
  out->packetLength = packetEnd;
  out->hasPts = (data[7] & 0x80) != 0 && kPesHeaderBytes + kPtsBytes <= available;
  out->ptsTime = out->hasPts ? PtsToTime(ReadPts(data + kPesHeaderBytes)) : 0;
  if (headerEnd < packetEnd) {
    out->payload = data + headerEnd;
    out->payloadLength = packetEnd - headerEnd;
  } else {
    out->payload = nullptr;
    out->payloadLength = 0;
  }
  return true;
}

int32_t WalkPesSample(const uint8_t* data, uint32_t length, uint32_t flags, int64_t start,
                      IPesPacketHandler* handler) {
  const bool timeDiscontinuity = (flags & kSampleTimeDiscontinuity) != 0;
  flags &= ~kSampleTimeDiscontinuity;
  int32_t result = 0;

  PesPacket packet;
  uint32_t offset = 0;
  while (data && offset < length && ReadPesPacket(data + offset, length - offset, &packet)) {
    if (packet.hasPts && !(flags & kSampleTimeValid)) {
      flags |= kSampleTimeValid;
      start = packet.ptsTime;
    }
    result = handler->ProcessPacket(flags, start, packet.payload, packet.payloadLength);
    flags &= ~(kSampleTimeValid | kSampleDataDiscontinuity);
    offset += packet.packetLength;
  }

  if (timeDiscontinuity) result = handler->ProcessPacket(flags | kSampleTimeDiscontinuity, start, nullptr, 0);
  return result;
}
