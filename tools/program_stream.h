#pragma once
// Reading MPEG program streams (DVD .vob, .mpg): pack headers, system
// headers and PES packets, in pieces of any size. Audio packets are handed
// on whole, with the elementary-stream payload located inside them.
//
// Both layers of ISO/IEC 11172-1 (MPEG-1 system streams) and ISO/IEC 13818-1
// (MPEG-2 program streams) are read; each PES header is recognised by its own
// layout, so a stream may mix them.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

struct AudioPacket {
  uint8_t streamId;   // 0xBD (private stream 1) or 0xC0..0xDF (MPEG audio)
  uint8_t audioId;    // private stream 1: its sub-stream id (0x80.. AC-3, 0x88.. DTS, 0xA0.. LPCM); else streamId
  bool hasPts;
  int64_t pts;        // 90 kHz units, when hasPts
  const uint8_t* pes; // the whole PES packet, from its start code
  uint32_t pesLength;
  // The bytes the decoder takes: after the PES header and, in private stream 1,
  // after the 4-byte sub-stream header (id, frame count, first access unit).
  // LPCM payloads therefore start with the 3-byte LPCM header.
  const uint8_t* payload;
  uint32_t payloadLength;
};

// What the demultiplexer has seen since construction or Reset.
struct ProgramStreamCounts {
  uint64_t packs;           // pack headers
  uint64_t audioPackets;    // packets handed on
  uint64_t skippedPackets;  // whole packets of other streams: video, padding,
                            // navigation, system headers, sub-pictures, ...
  uint64_t damagedPackets;  // audio packets whose header does not fit its
                            // length, or that the data ended inside
  uint64_t junkBytes;       // bytes dropped while looking for a start code
};

// Audio sub-stream ids of private stream 1 that are handed on.
inline bool IsAc3SubStream(uint8_t id) { return id >= 0x80 && id <= 0x87; }
inline bool IsDtsSubStream(uint8_t id) { return id >= 0x88 && id <= 0x8F; }
inline bool IsLpcmSubStream(uint8_t id) { return id >= 0xA0 && id <= 0xA7; }
inline bool IsMpegAudioStream(uint8_t id) { return id >= 0xC0 && id <= 0xDF; }

// Reads the 33-bit time stamp of ISO/IEC 13818-1 2.4.3.7 (PTS or DTS) from its
// 5 bytes: 4 prefix bits, then 3 + 15 + 15 bits with a marker bit after each.
// Marker bits are not checked.
int64_t ReadTimeStamp(const uint8_t* five);

// Locates the payload of one whole audio PES packet (`pes` from its start
// code, `length` = 6 + the packet-length field). Fills `out` and returns true
// when the header fits inside the packet and, for private stream 1, the
// sub-stream is an audio one with its 4-byte header present (an LPCM payload
// must also hold its 3-byte header). `skipped` is set instead of returning
// true for an intact packet of a sub-stream that is not handed on (sub-pictures
// and the like); it is false when the packet is damaged.
bool ParseAudioPes(const uint8_t* pes, uint32_t length, AudioPacket* out, bool* skipped);

// Appends `packet` to *out as MPEG-2 PES (ISO/IEC 13818-1 2.4.3.6), as a
// demultiplexer of MPEG-2 PES sends it: an MPEG-2 packet as it is; an MPEG-1
// packet with an MPEG-2 header of the same stream id and PTS before the same
// data (for private stream 1, from its sub-stream header on). When the
// longer header would pass the 16-bit length, the data goes on in a second
// packet without PTS.
void AppendAsMpeg2Pes(const AudioPacket& packet, std::vector<uint8_t>* out);

class CProgramStreamDemuxer {
 public:
  // Largest PES packet: 6 header bytes and a 16-bit length.
  static constexpr uint32_t kMaxPes = 6 + 65535;

  CProgramStreamDemuxer();

  // Takes the next `n` bytes of the stream (any split: a packet may arrive a
  // byte at a time) and calls `onPacket` once for each audio PES packet
  // (private stream 1 with an AC-3, DTS or LPCM sub-stream, or MPEG audio)
  // that the bytes complete, in stream order. The packet's pointers are valid
  // during the call only. Everything else is skipped by its length; bytes
  // that do not begin a start code are dropped until the next one (counted in
  // junkBytes). Never reads outside `data` or its own buffer.
  void Feed(const uint8_t* data, size_t n, const std::function<void(const AudioPacket&)>& onPacket);

  // End of the data: a packet that is still incomplete is dropped and counted
  // as damaged. The reader is then ready for a new stream (counts are kept).
  void Finish();

  // Forgets any partial packet and clears the counts.
  void Reset();

  const ProgramStreamCounts& Counts() const { return counts; }

 private:
  enum class State { kHeader, kSkip, kCollect };

  // Consumes header bytes one at a time until a unit's kind and size are known.
  void TakeHeaderByte(uint8_t byte);
  // Called when `head` holds a complete start of unit; decides what follows.
  void StartUnit();
  void DropHeadByte();
  void EmitPacket(const std::function<void(const AudioPacket&)>& onPacket);

  State state;
  uint32_t headLength;     // bytes in `head`
  uint32_t headNeeded;     // bytes `head` must hold before StartUnit
  uint32_t remaining;      // kSkip / kCollect: bytes still to come
  uint32_t packetLength;   // kCollect: bytes in `packet`
  ProgramStreamCounts counts;
  uint8_t head[16];
  uint8_t packet[kMaxPes];
};
