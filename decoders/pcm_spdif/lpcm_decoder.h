#pragma once
// DVD-Video linear PCM to 16-bit PCM at 48 kHz: stereo, or the stream's own
// channels where the sink takes them.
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
// Channels in the stream's order take the standard speaker layout of their
// count (LpcmLayout): 3 L R C, 4 L R Ls Rs, 5 L R C Ls Rs, 6 L R C LFE Ls Rs,
// 7 adds a back centre, 8 L R C LFE Ls Rs and two side channels.
//
// Output, 16-bit little-endian frames always presented as 48 kHz:
//  - one or two channels: channels 0 and 1 as left and right, mono doubled;
//  - more than two, where the sink takes the stream's layout: every channel,
//    unmixed (DeliverLayout);
//  - more than two otherwise: mixed down to stereo (LpcmMixDown): front
//    channels straight, centre and surrounds at -3 dB into both sides (or
//    their own), the LFE at -3 dB into both only when mixLfe is set (the
//    "EnableLFE" setting), each output saturated to 16 bits.
// At 96 kHz every second group is dropped (keep two samples, drop two).
// 24-bit samples pass through an adaptive gain: divided by 64 at first, the
// divisor doubling (up to 256, never back) whenever a group overflows 16 bits
// (channels 0 and 1 of a group for stereo streams, every channel otherwise).
//
// Packets split groups, so a group that is incomplete at the end of a payload
// is kept (up to 55 bytes) and completed from the next one; the drop phase at
// 96 kHz also runs on across payloads. Reset, Interrupt, a change of format
// in the header and a change of the bare-samples mode restart both.

#include <cstdint>

#include "decoders/common/pcm_layout.h"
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

// The speaker layout of `channels` stream channels (1..8), in stream order.
PcmLayout LpcmLayout(uint32_t channels);

// Bytes in one group of `format`: 4N, 5N, 6N or 7N.
inline uint32_t LpcmGroupBytes(const LpcmFormat& format) {
  return static_cast<uint32_t>(format.wordBits / 4u) * format.channels;
}

// Stereo from the 16-bit values of one sample of every channel of `layout`
// (an LpcmLayout): the front channels straight into their side, centre,
// surrounds (and the LFE when `mixLfe`) at -3 dB (23170 / 32768) into both
// sides or their own, rounded, each output saturated to -32768..32767.
void LpcmMixDown(const int32_t* values, const PcmLayout& layout, bool mixLfe, int16_t* left, int16_t* right);

class CLpcmDecoder : public CStreamDecoder {
 public:
  static constexpr uint32_t kMinPayload = 16;
  // The largest payload of a DVD's 2048-byte sectors; longer ones (other
  // muxers write 4 KB and 8 KB packets, bare samples come in any size) are
  // decoded as well, in several deliveries.
  static constexpr uint32_t kDvdMaxPayload = 2060;
  static constexpr uint32_t kHeaderBytes = 3;
  static constexpr uint32_t kScratchBytes = 1040 * 4;
  // The most stereo frames one delivery holds.
  static constexpr uint32_t kScratchFrames = kScratchBytes / 4;
  static constexpr uint32_t kMaxGroupBytes = 7 * 8;  // 28-bit, 8 channels
  static constexpr int16_t kInitialGainDivisor = 64;
  static constexpr int16_t kMaxGainDivisor = 256;

  // Gain divisor 64, bare samples off, nothing carried.
  explicit CLpcmDecoder(IPcmSink* target);

  // Decodes one packet payload (3-byte LPCM header, then sample groups; or,
  // with bare samples, big-endian 16-bit stereo from the first byte), of
  // any length from 16 bytes; a shorter one returns 0 and changes nothing.
  // Otherwise the bytes carried from the previous payload are completed
  // first, every whole group is converted, the trailing partial group is
  // carried, and the frames are handed to the sink in as few deliveries as
  // the scratch allows (one for any payload of a DVD's size): Deliver(scratch,
  // frames, false) for stereo, DeliverLayout for the stream's layout when
  // the sink takes it (asked once per payload). When the payload completes
  // no kept group nothing is delivered. Returns `length`, or 0 when a Reset
  // or Interrupt arrived while the sink blocked: the rest of that payload is
  // dropped (a flush or a stop wants no more of it). The carried bytes are
  // updated before the first delivery. Never calls SetSampleRate.
  uint32_t Decode(const uint8_t* data, uint32_t length) override;

  // Drops the carried bytes and restarts the 96 kHz phase, marks a Decode in
  // progress interrupted, then calls the sink's FlushPending(discontinuity).
  void Interrupt(bool discontinuity) override;

  // Drops the carried bytes and restarts the 96 kHz phase, marks a Decode in
  // progress interrupted, then calls the sink's ResetOutput(). The gain
  // divisor is kept.
  void Reset() override;

  // Whether a mix-down to stereo includes the LFE channel ("EnableLFE");
  // off at construction. Set by the filter when streaming starts.
  void SetMixLfe(bool on) { mixLfe = on; }
  bool MixLfe() const { return mixLfe; }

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
  // Converts and delivers `groups` whole groups at `src` after the `frames`
  // frames already in the scratch. False when interrupted meanwhile.
  bool ConvertAndDeliver(const uint8_t* src, uint32_t groups, uint32_t frames);
  void DeliverScratch(uint32_t frames);
  // The kernels: `count` kept groups, the first at `src`, `stride` bytes apart.
  uint32_t ConvertMono(const uint8_t* src, uint32_t count, uint32_t stride, uint8_t* out) const;
  uint32_t ConvertUpper(const uint8_t* src, uint32_t count, uint32_t stride, uint8_t* out) const;
  uint32_t Convert24(const uint8_t* src, uint32_t count, uint32_t stride, uint8_t* out);
  // More than two channels: every channel's 16-bit value of both samples of
  // each group, then mixed down or written as they are.
  uint32_t ConvertChannels(const uint8_t* src, uint32_t count, uint32_t stride, uint8_t* out);
  // The 16-bit values of sample `s` (0 or 1) of the group at `src` for every
  // channel; 24-bit values go through the gain and add to *peak.
  void GroupSample(const uint8_t* src, uint32_t s, int32_t* values, int32_t* peak) const;

  int16_t gainDivisor;
  uint8_t gainShift;        // log2(gainDivisor)
  bool bareSamples;
  bool mixLfe;
  bool unmixed;             // this payload goes out in the stream's layout
  bool haveFormat;          // `format` describes the carried bytes and phase
  bool dropNext;            // at 96 kHz: the next group is dropped
  LpcmFormat format;        // format of the previous payload
  uint32_t carryLength;     // bytes in `carry`, always below the group size
  uint8_t carry[kMaxGroupBytes];
  uint8_t scratch[kScratchBytes];
  uint64_t packetsDecoded = 0;
};
