#include "tools/stream_info.h"

#include <cstdio>

#include "decoders/common/ac3_sync.h"
#include "decoders/mpeg/mpeg_header.h"
#include "decoders/pcm_spdif/dts_header.h"
#include "decoders/pcm_spdif/lpcm_decoder.h"

namespace {

// Channel layouts as front/rear counts. A/52 Table 5.8 (acmod).
const char* const kAc3Layouts[8] = {"1+1", "1/0", "2/0", "3/0", "2/1", "3/1", "2/2", "3/2"};
// ETSI TS 102 114 Table 5.4 (AMODE) for the codes 0 to 9.
const char* const kDtsLayouts[10] = {"1/0",         "1+1", "2/0", "2/0 sum-difference", "2/0 Lt/Rt",
                                     "3/0",         "2/1", "3/1", "2/2",                "3/2"};
const char* const kMpegModes[4] = {"stereo", "joint stereo", "dual channel", "mono"};

// "48 kHz", "44.1 kHz", "22.05 kHz", "11.025 kHz".
std::string Khz(uint32_t hz) {
  char text[24];
  std::snprintf(text, sizeof text, "%u.%03u", static_cast<unsigned>(hz / 1000), static_cast<unsigned>(hz % 1000));
  std::string digits = text;
  while (digits.back() == '0') digits.pop_back();
  if (digits.back() == '.') digits.pop_back();
  return digits + " kHz";
}

// A/52 5.4.2: the LFE flag follows acmod and the mix-level fields it implies.
bool Ac3LfeOn(const uint8_t* p, uint32_t acmod) {
  uint32_t bit = 3;  // bits of byte 6 already used by acmod
  if ((acmod & 1) && acmod != 1) bit += 2;  // cmixlev
  if (acmod & 4) bit += 2;                  // surmixlev
  if (acmod == 2) bit += 2;                 // dsurmod
  const uint32_t byte = 6 + bit / 8;
  return (p[byte] >> (7 - bit % 8)) & 1;
}

std::string DescribeAc3(const uint8_t* data, size_t n) {
  for (size_t at = 0; at + kAc3HeaderBytes <= n; ++at) {
    if (Ac3FrameBytes(data + at) == 0) continue;
    const uint8_t* p = data + at;
    const uint32_t acmod = p[6] >> 5;
    const Ac3SyncInfo info = ParseAc3SyncInfo(p);
    return std::string("AC-3 ") + kAc3Layouts[acmod] + (Ac3LfeOn(p, acmod) ? "+LFE " : " ") + Khz(info.sampleRate);
  }
  return "AC-3";
}

std::string DescribeDts(const uint8_t* data, size_t n) {
  for (size_t at = 0; at + kDtsHeaderBytes <= n; ++at) {
    if (DtsFrameBytes(data + at) == 0) continue;
    const DtsFrameHeader h = ReadDtsFrameHeader(data + at);
    std::string layout = h.amode < 10 ? kDtsLayouts[h.amode] : "AMODE " + std::to_string(h.amode);
    return "DTS " + layout + (h.lfe ? "+LFE " : " ") + Khz(h.sampleRate);
  }
  return "DTS";
}

// "MPEG-2 Layer II": the version and the layer.
std::string MpegVersionAndLayer(const MpegHeader& h) {
  static const char* const kLayers[4] = {"", "III", "II", "I"};  // by layer code
  const char* version = h.versionCode == kMpegVersion1 ? "MPEG-1" : h.versionCode == kMpegVersion2 ? "MPEG-2" : "MPEG-2.5";
  return std::string(version) + " Layer " + kLayers[h.layerCode];
}

std::string DescribeMpeg(const uint8_t* data, size_t n) {
  MpegHeader h;
  for (size_t at = 0; at + kMpegSyncHeaderBytes <= n; ++at) {
    if (!ParseMpegAudioHeader(data + at, &h)) continue;
    return MpegVersionAndLayer(h) + " " + Khz(h.sampleRate) + " " + kMpegModes[h.mode];
  }
  return "MPEG audio";
}

std::string DescribeLpcm(const uint8_t* data, size_t n, bool bare) {
  if (bare) return "LPCM 16-bit 2 ch 48 kHz (bare samples)";
  if (n < 2) return "LPCM";
  const LpcmFormat format = LpcmFormatFromHeader(data[1]);
  return "LPCM " + std::to_string(format.wordBits) + "-bit " + std::to_string(format.channels) + " ch " +
         Khz(format.rate);
}

}  // namespace

std::string UndecodedMpegFormat(const uint8_t* header) {
  MpegHeader h;
  if (!ParseMpegAudioHeader(header, &h) || IsDecodedMpegFormat(h)) return "";
  // MPEG-1 has the rates the decoder takes; the others' are named.
  if (h.versionCode == kMpegVersion1) return MpegVersionAndLayer(h);
  return MpegVersionAndLayer(h) + " at " + Khz(h.sampleRate);
}

std::string DescribeStream(StreamKind kind, const uint8_t* data, size_t n, bool bareLpcm) {
  switch (kind) {
    case StreamKind::kAc3: return DescribeAc3(data, n);
    case StreamKind::kDts: return DescribeDts(data, n);
    case StreamKind::kMpegAudio: return DescribeMpeg(data, n);
    case StreamKind::kLpcm: return DescribeLpcm(data, n, bareLpcm);
    default: return StreamKindName(kind);
  }
}
