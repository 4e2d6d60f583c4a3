#include "tools/program_stream.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint8_t kEndCode = 0xB9;
constexpr uint8_t kPackStart = 0xBA;
constexpr uint8_t kPrivateStream1 = 0xBD;
constexpr uint32_t kMpeg1PackBytes = 12;  // ISO/IEC 11172-1 2.4.3.2
constexpr uint32_t kMpeg2PackBytes = 14;  // ISO/IEC 13818-1 2.5.3.3, before stuffing
constexpr uint32_t kPrivateHeaderBytes = 4;
constexpr uint32_t kLpcmHeaderBytes = 3;

bool IsAudioStreamId(uint8_t id) { return id == kPrivateStream1 || IsMpegAudioStream(id); }

bool IsAudioSubStream(uint8_t id) { return IsAc3SubStream(id) || IsDtsSubStream(id) || IsLpcmSubStream(id); }

// ISO/IEC 13818-1 2.4.3.6: '10' starts the MPEG-2 PES header extension
// (flags, header data length). Returns the payload offset, or 0 when the
// header does not fit the packet.
uint32_t Mpeg2HeaderEnd(const uint8_t* pes, uint32_t length, AudioPacket* out) {
  if (length < 9) return 0;
  const uint32_t end = 9u + pes[8];
  if (end > length) return 0;
  if (pes[7] & 0x80) {
    if (pes[8] < 5) return 0;
    out->hasPts = true;
    out->pts = ReadTimeStamp(pes + 9);
  }
  return end;
}

// ISO/IEC 11172-1 2.4.3.3: up to 16 stuffing bytes 0xFF, an optional STD
// buffer field ('01'), then '0010' + PTS, '0011' + PTS + DTS or 0x0F.
uint32_t Mpeg1HeaderEnd(const uint8_t* pes, uint32_t length, AudioPacket* out) {
  uint32_t pos = 6;
  for (int stuffing = 0; pos < length && pes[pos] == 0xFF && stuffing < 16; ++stuffing) ++pos;
  if (pos < length && (pes[pos] & 0xC0) == 0x40) pos += 2;
  if (pos >= length) return 0;
  const uint8_t marker = pes[pos] & 0xF0;
  if (marker == 0x20 || marker == 0x30) {
    const uint32_t bytes = marker == 0x20 ? 5 : 10;
    if (pos + bytes > length) return 0;
    out->hasPts = true;
    out->pts = ReadTimeStamp(pes + pos);
    return pos + bytes;
  }
  return pes[pos] == 0x0F ? pos + 1 : 0;
}

}  // namespace

int64_t ReadTimeStamp(const uint8_t* five) {
  return (static_cast<int64_t>((five[0] >> 1) & 0x07) << 30) | (static_cast<int64_t>(five[1]) << 22) |
         (static_cast<int64_t>(five[2] >> 1) << 15) | (static_cast<int64_t>(five[3]) << 7) |
         static_cast<int64_t>(five[4] >> 1);
}

bool ParseAudioPes(const uint8_t* pes, uint32_t length, AudioPacket* out, bool* skipped) {
  *skipped = false;
  if (length < 6 || pes[0] != 0 || pes[1] != 0 || pes[2] != 1 || !IsAudioStreamId(pes[3])) return false;
  if (length != 6u + ((static_cast<uint32_t>(pes[4]) << 8) | pes[5])) return false;
  AudioPacket packet = {};
  packet.streamId = pes[3];
  packet.audioId = pes[3];
  packet.pes = pes;
  packet.pesLength = length;
  const bool mpeg2 = length > 6 && (pes[6] & 0xC0) == 0x80;
  uint32_t start = mpeg2 ? Mpeg2HeaderEnd(pes, length, &packet) : Mpeg1HeaderEnd(pes, length, &packet);
  if (start == 0) return false;
  if (packet.streamId == kPrivateStream1) {
    if (start >= length) return false;
    packet.audioId = pes[start];
    if (!IsAudioSubStream(packet.audioId)) {
      *skipped = true;
      return false;
    }
    if (start + kPrivateHeaderBytes > length) return false;
    start += kPrivateHeaderBytes;
    if (IsLpcmSubStream(packet.audioId) && length - start < kLpcmHeaderBytes) return false;
  }
  packet.payload = pes + start;
  packet.payloadLength = length - start;
  *out = packet;
  return true;
}

namespace {

// One MPEG-2 PES packet: '10' flags, PTS_DTS_flags '10' with the PTS.
void AppendMpeg2Packet(uint8_t streamId, const int64_t* pts, const uint8_t* data, uint32_t n,
                       std::vector<uint8_t>* out) {
  const uint32_t headerData = pts ? 5 : 0;
  const uint32_t length = 3 + headerData + n;
  const uint8_t head[9] = {0, 0, 1, streamId, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length),
                           0x81, static_cast<uint8_t>(pts ? 0x80 : 0), static_cast<uint8_t>(headerData)};
  out->insert(out->end(), head, head + 9);
  if (pts) {
    const uint64_t t = static_cast<uint64_t>(*pts);
    const uint8_t stamp[5] = {static_cast<uint8_t>(0x21 | ((t >> 29) & 0x0E)), static_cast<uint8_t>(t >> 22),
                              static_cast<uint8_t>(0x01 | ((t >> 14) & 0xFE)), static_cast<uint8_t>(t >> 7),
                              static_cast<uint8_t>(0x01 | ((t << 1) & 0xFE))};
    out->insert(out->end(), stamp, stamp + 5);
  }
  out->insert(out->end(), data, data + n);
}

}  // namespace

void AppendAsMpeg2Pes(const AudioPacket& packet, std::vector<uint8_t>* out) {
  const bool mpeg2 = packet.pesLength > 6 && (packet.pes[6] & 0xC0) == 0x80;
  if (mpeg2) {
    out->insert(out->end(), packet.pes, packet.pes + packet.pesLength);
    return;
  }
  const uint8_t* data = packet.payload - (packet.streamId == kPrivateStream1 ? kPrivateHeaderBytes : 0);
  const uint32_t n = static_cast<uint32_t>(packet.pes + packet.pesLength - data);
  const uint32_t first = std::min<uint32_t>(n, 0xFFFF - 8);
  AppendMpeg2Packet(packet.streamId, packet.hasPts ? &packet.pts : nullptr, data, first, out);
  if (first < n) AppendMpeg2Packet(packet.streamId, nullptr, data + first, n - first, out);
}

CProgramStreamDemuxer::CProgramStreamDemuxer() { Reset(); }

void CProgramStreamDemuxer::Reset() {
  state = State::kHeader;
  headLength = 0;
  headNeeded = 4;
  remaining = 0;
  packetLength = 0;
  counts = ProgramStreamCounts();
}

void CProgramStreamDemuxer::Finish() {
  if (state == State::kCollect) ++counts.damagedPackets;
  state = State::kHeader;
  headLength = 0;
  headNeeded = 4;
  remaining = 0;
  packetLength = 0;
}

void CProgramStreamDemuxer::Feed(const uint8_t* data, size_t n,
                                 const std::function<void(const AudioPacket&)>& onPacket) {
  while (n > 0) {
    if (state == State::kHeader) {
      TakeHeaderByte(*data);
      ++data;
      --n;
    } else {
      const uint32_t take = static_cast<uint32_t>(std::min<size_t>(remaining, n));
      if (state == State::kCollect) {
        std::memcpy(packet + packetLength, data, take);
        packetLength += take;
      }
      data += take;
      n -= take;
      remaining -= take;
      if (remaining == 0 && state == State::kSkip) state = State::kHeader;
    }
    if (state == State::kCollect && remaining == 0) EmitPacket(onPacket);
  }
}

// Drops the first byte of `head` as junk and takes the rest again, which
// drops further bytes until what is kept can still begin a start code.
// `head` holds at most 5 bytes here, so the bytes taken again can complete
// nothing longer than an end code.
void CProgramStreamDemuxer::DropHeadByte() {
  ++counts.junkBytes;
  const uint32_t kept = headLength - 1;
  uint8_t rest[sizeof head];
  std::memcpy(rest, head + 1, kept);
  headLength = 0;
  headNeeded = 4;
  for (uint32_t i = 0; i < kept; ++i) TakeHeaderByte(rest[i]);
}

void CProgramStreamDemuxer::TakeHeaderByte(uint8_t byte) {
  head[headLength++] = byte;
  const uint32_t at = headLength - 1;
  if (at < 3) {
    if (byte != (at == 2 ? 1 : 0)) DropHeadByte();
    return;
  }
  if (at == 3) {
    if (byte < kEndCode) return DropHeadByte();
    if (byte == kEndCode) {
      headLength = 0;
      return;
    }
    headNeeded = byte == kPackStart ? 5 : 6;
  } else if (at == 4 && head[3] == kPackStart) {
    // The marker bits after the pack start code tell the two layers apart.
    if ((byte & 0xC4) == 0x44) {
      headNeeded = kMpeg2PackBytes;
    } else if ((byte & 0xF1) == 0x21) {
      headNeeded = kMpeg1PackBytes;
    } else {
      return DropHeadByte();
    }
  }
  if (headLength == headNeeded) StartUnit();
}

void CProgramStreamDemuxer::StartUnit() {
  const uint8_t id = head[3];
  headLength = 0;
  headNeeded = 4;
  if (id == kPackStart) {
    ++counts.packs;
    remaining = head[4] & 0x40 ? head[13] & 0x07u : 0u;  // MPEG-2 pack stuffing
    state = remaining > 0 ? State::kSkip : State::kHeader;
    return;
  }
  remaining = (static_cast<uint32_t>(head[4]) << 8) | head[5];
  if (IsAudioStreamId(id)) {
    std::memcpy(packet, head, 6);
    packetLength = 6;
    state = State::kCollect;
  } else {
    ++counts.skippedPackets;
    state = remaining > 0 ? State::kSkip : State::kHeader;
  }
}

void CProgramStreamDemuxer::EmitPacket(const std::function<void(const AudioPacket&)>& onPacket) {
  state = State::kHeader;
  AudioPacket audio;
  bool skipped = false;
  if (ParseAudioPes(packet, packetLength, &audio, &skipped)) {
    ++counts.audioPackets;
    onPacket(audio);
  } else if (skipped) {
    ++counts.skippedPackets;
  } else {
    ++counts.damagedPackets;
  }
  packetLength = 0;
}
