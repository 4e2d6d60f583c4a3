#include "decoders/mpeg/mpeg_header.h"

namespace {

// Bit rates in kbit/s by index 1..14; entries 0 (free format) and 15
// (forbidden) are never used. MPEG-1: ISO/IEC 11172-3 section 2.4.2.3;
// MPEG-2 and MPEG-2.5 (lower sampling frequencies): ISO/IEC 13818-3
// section 2.4.2.3, where Layers II and III share one table.
const uint16_t kLayerIBitrates[16] = {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0};
const uint16_t kLayerIIBitrates[16] = {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0};
const uint16_t kLayerIIIBitrates[16] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
const uint16_t kLsfLayerIBitrates[16] = {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0};
const uint16_t kLsfLayerIIBitrates[16] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0};

// MPEG-1 sampling frequencies by sampling index; MPEG-2 halves them and
// MPEG-2.5 quarters them.
const uint32_t kSampleRates[3] = {44100, 48000, 32000};

const uint16_t* BitrateTable(uint8_t versionCode, uint8_t layerCode) {
  if (versionCode == kMpegVersion1) {
    return layerCode == kMpegLayerI ? kLayerIBitrates : layerCode == kMpegLayerII ? kLayerIIBitrates : kLayerIIIBitrates;
  }
  return layerCode == kMpegLayerI ? kLsfLayerIBitrates : kLsfLayerIIBitrates;
}

}  // namespace

bool ParseMpegAudioHeader(const uint8_t* bytes, MpegHeader* out) {
  const uint32_t word = (static_cast<uint32_t>(bytes[0]) << 24) | (static_cast<uint32_t>(bytes[1]) << 16) |
                        (static_cast<uint32_t>(bytes[2]) << 8) | bytes[3];
  const uint32_t syncWord = word >> 21;
  const uint8_t versionCode = static_cast<uint8_t>((word >> 19) & 3);
  const uint8_t layerCode = static_cast<uint8_t>((word >> 17) & 3);
  const uint8_t bitrateIndex = static_cast<uint8_t>((word >> 12) & 15);
  const uint8_t samplingIndex = static_cast<uint8_t>((word >> 10) & 3);

  if (syncWord != 0x7FF || versionCode == 1 || layerCode == 0) return false;
  if (bitrateIndex == 0 || bitrateIndex == 15 || samplingIndex == 3) return false;

  out->versionCode = versionCode;
  out->layerCode = layerCode;
  out->hasCrc = ((word >> 16) & 1) == 0;
  out->bitrateIndex = bitrateIndex;
  out->samplingIndex = samplingIndex;
  out->padding = ((word >> 9) & 1) != 0;
  out->mode = static_cast<uint8_t>((word >> 6) & 3);
  out->modeExtension = static_cast<uint8_t>((word >> 4) & 3);
  out->emphasis = static_cast<uint8_t>(word & 3);
  const uint32_t divisor = versionCode == kMpegVersion1 ? 1 : versionCode == kMpegVersion2 ? 2 : 4;
  out->sampleRate = kSampleRates[samplingIndex] / divisor;
  out->bitrateKbps = BitrateTable(versionCode, layerCode)[bitrateIndex];
  // A Layer III frame of the lower sampling frequencies holds half the
  // samples (576), so half the slots (ISO/IEC 13818-3 section 2.4.3.1).
  if (layerCode == kMpegLayerIII && versionCode != kMpegVersion1) {
    out->frameBytes = 72000u * out->bitrateKbps / out->sampleRate + (out->padding ? 1u : 0u);
  } else {
    out->frameBytes = MpegFrameBytes(layerCode, out->bitrateKbps, out->sampleRate, out->padding);
  }
  return true;
}

bool ParseMpegFrameHeader(const uint8_t* bytes, MpegHeader* out) {
  return ParseMpegAudioHeader(bytes, out) && out->emphasis != 2;
}

bool ParseMpegHeader(const uint8_t* bytes, MpegHeader* out) {
  return ParseMpegFrameHeader(bytes, out) && out->versionCode == kMpegVersion1 && out->layerCode != kMpegLayerIII;
}

uint32_t MpegFrameBytes(uint8_t layerCode, uint32_t bitrateKbps, uint32_t sampleRate, bool padding) {
  if (layerCode == kMpegLayerI) return (12000u * bitrateKbps / sampleRate + (padding ? 1u : 0u)) * 4u;
  return 144000u * bitrateKbps / sampleRate + (padding ? 1u : 0u);
}
