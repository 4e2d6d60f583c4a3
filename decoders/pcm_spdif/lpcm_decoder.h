#pragma once
// DVD-Video linear PCM to 16-bit stereo at 48 kHz.
//
// Payload layout (DVD-Video LPCM): a 3-byte header, then sample groups.
//   byte 0: ignored (emphasis, mute, frame number)
//   byte 1: bits 7-6 word-length code q (16 + 4q bits: 16, 20, 24, reserved 28),
//           bits 5-4 rate code f ((f + 1) * 48000 Hz), bits 2-0 channels - 1
//   byte 2: ignored (dynamic range)
// A group holds two consecutive samples of each of the N channels: the upper
// 16 bits (big-endian) of sample 0 for channels 0..N-1, the same for sample 1,
// then the remaining low-order bits, (word length - 16) * 2N / 8 bytes (for
// 24-bit: sample 0's low bytes for channels 0..N-1, then sample 1's). A group
// is 4N, 5N, 6N or 7N bytes.
//
// Output: channels 0 and 1 as left and right (mono is doubled, further
// channels dropped), 16-bit little-endian frames, always presented as 48 kHz.
// At 96 kHz every second group is dropped (keep two samples, drop two).
// 24-bit samples pass through an adaptive gain: divided by 64 at first, the
// divisor doubling (up to 256, never back) whenever a group overflows 16 bits.
//
// Packets split groups, so a group that is incomplete at the end of a payload
// is kept (up to 55 bytes) and completed from the next one; the drop phase at
// 96 kHz also runs on across payloads. Reset, Interrupt, a change of format
// in the header and a change of the bare-samples mode restart both.

#include <cstdint>

#include "decoders/common/stream_decoder.h"

// What byte 1 of the LPCM header describes.
struct LpcmFormat {
  uint8_t wordBits;  // 16, 20, 24 or 28
  uint8_t channels;  // 1..8
  uint32_t rate;     // 48000, 96000, 144000 or 192000 Hz
};

inline bool operator==(const LpcmFormat& a, const LpcmFormat& b) {
  return a.wordBits == b.wordBits && a.channels == b.channels && a.rate == b.rate;
}
inline bool operator!=(const LpcmFormat& a, const LpcmFormat& b) { return !(a == b); }

// Decodes header byte 1. Every value is accepted (nothing is validated).
LpcmFormat LpcmFormatFromHeader(uint8_t byte1);

// Bytes in one group of `format`: 4N, 5N, 6N or 7N.
inline uint32_t LpcmGroupBytes(const LpcmFormat& format) {
  return static_cast<uint32_t>(format.wordBits / 4u) * format.channels;
}

class CLpcmDecoder : public CStreamDecoder {
 public:
  static constexpr uint32_t kMinPayload = 16;
  static constexpr uint32_t kMaxPayload = 2060;
  static constexpr uint32_t kHeaderBytes = 3;
  static constexpr uint32_t kScratchFrames = 1040;
  static constexpr uint32_t kMaxGroupBytes = 7 * 8;  // 28-bit, 8 channels
  static constexpr int16_t kInitialGainDivisor = 64;
  static constexpr int16_t kMaxGainDivisor = 256;

  // Gain divisor 64, bare samples off, nothing carried.
  explicit CLpcmDecoder(IPcmSink* sink);

  // Decodes one packet payload (3-byte LPCM header, then sample groups; or,
  // with bare samples, big-endian 16-bit stereo from the first byte).
  // A length outside 16..2060 returns 0 and changes nothing. Otherwise the
  // payload is taken whole and `length` is returned: the bytes carried from
  // the previous payload are completed first, every whole group is converted,
  // the trailing partial group is carried, and the frames produced (at most
  // 1030) are handed to the sink in one Deliver(scratch, frames, false). When
  // the payload completes no kept group nothing is delivered. All state is
  // updated before Deliver, so a Reset or Interrupt arriving while the sink
  // blocks applies to the next payload. Never calls SetSampleRate and never
  // tests the interrupted flag.
  uint32_t Decode(const uint8_t* data, uint32_t length) override;

  // Drops the carried bytes and restarts the 96 kHz phase, then calls the
  // sink's FlushPending(discontinuity).
  void Interrupt(bool discontinuity) override;

  // Drops the carried bytes and restarts the 96 kHz phase, then calls the
  // sink's ResetOutput(). The gain divisor is kept.
  void Reset() override;

  // True: payloads carry no LPCM header (big-endian 16-bit stereo, 48 kHz).
  // A change of mode drops the carried bytes.
  void SetBareSamples(bool bare);
  bool BareSamples() const { return bareSamples; }
  int16_t GainDivisor() const { return gainDivisor; }
  // Bytes of an incomplete group held for the next payload (0..55).
  uint32_t CarriedBytes() const { return carryLength; }
  // Decode calls that delivered frames, since construction (Reset does not
  // clear it): the packets of a DVD stream.
  uint64_t PacketsDecoded() const { return packetsDecoded; }

 private:
  void DropCarry();
  // Moves bytes from `src` (at most `available`) into the carried group until
  // it is whole; returns the bytes moved (0 when nothing is carried).
  uint32_t CompleteCarriedGroup(const uint8_t* src, uint32_t available);
  // Converts `groups` whole groups at `src` into frames at `out`, applying the
  // 96 kHz phase. Returns the frames written.
  uint32_t ConvertGroups(const uint8_t* src, uint32_t groups, uint8_t* out);
  // The kernels: `count` kept groups, the first at `src`, `stride` bytes apart.
  uint32_t ConvertMono(const uint8_t* src, uint32_t count, uint32_t stride, uint8_t* out) const;
  uint32_t ConvertUpper(const uint8_t* src, uint32_t count, uint32_t stride, uint8_t* out) const;
  uint32_t Convert24(const uint8_t* src, uint32_t count, uint32_t stride, uint8_t* out);

  int16_t gainDivisor;
  uint8_t gainShift;        // log2(gainDivisor)
  bool bareSamples;
  bool haveFormat;          // `format` describes the carried bytes and phase
  bool dropNext;            // at 96 kHz: the next group is dropped
  LpcmFormat format;        // format of the previous payload
  uint32_t carryLength;     // bytes in `carry`, always below the group size
  uint8_t carry[kMaxGroupBytes];
  uint8_t scratch[kScratchFrames * 4];
  uint64_t packetsDecoded = 0;
};
