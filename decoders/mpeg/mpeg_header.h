#pragma once
// MPEG audio frame header (ISO/IEC 11172-3 section 2.4.2.3; the lower
// sampling frequencies of ISO/IEC 13818-3 section 2.4.2.3 and the MPEG-2.5
// extension): the sync test on the first two bytes, the checks on the whole
// 32-bit header and the frame length.
//
// The decoder decodes MPEG-1 Layer II. It recognises every other header
// (MPEG-1 Layer I and III, MPEG-2 and MPEG-2.5 at any layer) as a frame to
// step over, so that it follows such a stream frame by frame instead of
// finding false headers inside its frames. Free format (bit-rate index 0),
// bit-rate index 15, sampling index 3, the reserved version and layer codes
// and emphasis 2 are refused by the header check.

#include <cstdint>

struct MpegHeader {
  uint8_t versionCode;    // the header's version bits: 3 = MPEG-1, 2 = MPEG-2, 0 = MPEG-2.5
  uint8_t layerCode;      // 3 = Layer I, 2 = Layer II, 1 = Layer III (the header's own code)
  bool hasCrc;            // protection bit 0: a 16-bit CRC word follows
  uint8_t bitrateIndex;   // 1..14
  uint8_t samplingIndex;  // 0..2: 44100, 48000, 32000 Hz in MPEG-1, halved in MPEG-2, quartered in MPEG-2.5
  bool padding;           // one extra slot in this frame
  uint8_t mode;           // 0 stereo, 1 joint stereo, 2 dual channel, 3 single channel
  uint8_t modeExtension;  // joint-stereo bound code
  uint8_t emphasis;       // 0, 1 or 3 (not applied)
  uint32_t sampleRate;    // Hz
  uint32_t bitrateKbps;   // total bit rate
  uint32_t frameBytes;    // whole frame, header and padding slot included
};

constexpr uint8_t kMpegVersion1 = 3;
constexpr uint8_t kMpegVersion2 = 2;
constexpr uint8_t kMpegVersion25 = 0;
constexpr uint8_t kMpegLayerI = 3;
constexpr uint8_t kMpegLayerII = 2;
constexpr uint8_t kMpegLayerIII = 1;
constexpr uint8_t kMpegModeJointStereo = 1;
constexpr uint8_t kMpegModeSingleChannel = 3;

// Bytes of the header that the decoder gathers before checking it.
constexpr uint32_t kMpegHeaderBytes = 4;

// True when `byte1` may follow a 0xFF byte as the second byte of an MPEG
// audio header: the last three sync bits set (MPEG-2.5 has an 11-bit sync)
// and the version code not the reserved 01. Reserved layer code 00 passes
// here and is refused by the header check.
inline bool IsMpegAudioSyncSecondByte(uint8_t byte1) {
  return (byte1 & 0xE0) == 0xE0 && (byte1 & 0x18) != 0x08;
}

// Parses the four header bytes at `bytes` as any MPEG audio header. Returns
// true and fills `out` for sync 0xFFE, a version and layer that are not
// reserved, bit-rate index 1..14 and sampling index 0..2. Emphasis is not
// checked. `out` is left unspecified when it returns false. Pure.
bool ParseMpegAudioHeader(const uint8_t* bytes, MpegHeader* out);

// The headers the decoder starts a frame at: ParseMpegAudioHeader's, with
// emphasis not 2.
bool ParseMpegFrameHeader(const uint8_t* bytes, MpegHeader* out);

// Parses the four header bytes at `bytes`. Returns true and fills `out` when
// the header is MPEG-1 Layer I or II: sync 0xFFF, ID 1, bit-rate index 1..14,
// sampling index 0..2, emphasis not 2. `out` is left unspecified when it
// returns false.
bool ParseMpegHeader(const uint8_t* bytes, MpegHeader* out);

// The one format the decoder decodes to PCM: MPEG-1 Layer II.
inline bool IsDecodedMpegFormat(const MpegHeader& h) {
  return h.versionCode == kMpegVersion1 && h.layerCode == kMpegLayerII;
}

// Bytes in an MPEG-1 frame (ISO/IEC 11172-3 section 2.4.3.1): slots of 4
// bytes in Layer I (12 * bit rate / rate slots), of 1 byte in Layers II and
// III (144 * bit rate / rate), truncated, plus one slot when `padding` is set.
uint32_t MpegFrameBytes(uint8_t layerCode, uint32_t bitrateKbps, uint32_t sampleRate, bool padding);
