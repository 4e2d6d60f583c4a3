#include "tools/stream_detect.h"

#include <cctype>
#include <cstring>

#include "decoders/common/ac3_sync.h"
#include "decoders/mpeg/mpeg_header.h"
#include "decoders/pcm_spdif/dts_header.h"

namespace {

// The bytes PackBytes reads: an MPEG-2 pack header up to its stuffing length.
constexpr size_t kPackHeaderBytes = 14;

// MPEG program stream pack header (ISO/IEC 11172-1 2.4.3.2, ISO/IEC 13818-1
// 2.5.3.3): its size including the MPEG-2 stuffing, or 0.
uint32_t PackBytes(const uint8_t* p) {
  if (p[0] != 0 || p[1] != 0 || p[2] != 1 || p[3] != 0xBA) return 0;
  if ((p[4] & 0xC4) == 0x44) return kPackHeaderBytes + (p[13] & 7u);
  if ((p[4] & 0xF1) == 0x21) return 12;
  return 0;
}

// Whatever may follow a pack header: another start code of the system layer.
bool FollowsPack(const uint8_t* p) { return p[0] == 0 && p[1] == 0 && p[2] == 1 && p[3] >= 0xB9; }

}  // namespace

size_t StreamHeaderBytes(StreamKind kind) {
  switch (kind) {
    case StreamKind::kAc3: return kAc3HeaderBytes;
    case StreamKind::kDts: return kDtsHeaderBytes;
    case StreamKind::kMpegAudio: return kMpegSyncHeaderBytes;
    default: return kPackHeaderBytes;
  }
}

uint32_t StreamUnitBytes(StreamKind kind, const uint8_t* p) {
  switch (kind) {
    case StreamKind::kAc3: return Ac3FrameBytes(p);
    case StreamKind::kDts: return DtsFrameBytes(p);
    case StreamKind::kMpegAudio: return MpegAudioFrameBytes(p);
    case StreamKind::kProgramStream: return PackBytes(p);
    default: return 0;
  }
}

bool StreamContinues(StreamKind kind, const uint8_t* p, const uint8_t* q) {
  switch (kind) {
    case StreamKind::kProgramStream: return FollowsPack(q);
    case StreamKind::kAc3: return Ac3FrameBytes(q) != 0 && (q[4] & 0xC0) == (p[4] & 0xC0);
    case StreamKind::kMpegAudio:
      // Same version, layer and sampling rate.
      return MpegAudioFrameBytes(q) != 0 && q[1] == p[1] && (q[2] & 0x0C) == (p[2] & 0x0C);
    case StreamKind::kDts:
      // A core frame, or the DTS-HD extension substream that follows a core.
      return DtsFrameBytes(q) != 0 || (q[0] == 0x64 && q[1] == 0x58 && q[2] == 0x20 && q[3] == 0x25);
    default: return false;
  }
}

namespace {

enum class Verdict { kNo, kConfirmed, kTooShort };

// Follows the chain of units from offset `at`: the next unit must continue
// the stream, and the one after it too when the data holds it.
Verdict Follow(StreamKind kind, const uint8_t* data, size_t n, size_t at) {
  const size_t need = StreamHeaderBytes(kind);
  if (at + need > n) return Verdict::kNo;
  const uint32_t first = StreamUnitBytes(kind, data + at);
  if (first == 0) return Verdict::kNo;
  const size_t second = at + first;
  if (second + need > n) return second <= n ? Verdict::kTooShort : Verdict::kNo;
  if (!StreamContinues(kind, data + at, data + second)) return Verdict::kNo;
  if (kind == StreamKind::kProgramStream) return Verdict::kConfirmed;
  const uint32_t secondBytes = StreamUnitBytes(kind, data + second);
  if (secondBytes == 0) return Verdict::kConfirmed;  // a DTS-HD substream: no size read here
  const size_t third = second + secondBytes;
  if (third + need > n) return Verdict::kConfirmed;
  return StreamContinues(kind, data + at, data + third) ? Verdict::kConfirmed : Verdict::kNo;
}

}  // namespace


uint32_t Ac3FrameBytes(const uint8_t* p) {
  const Ac3SyncInfo info = ParseAc3SyncInfo(p);
  // bsid (A/52 5.4.2.1): 8 and below is standard AC-3, 9 and 10 the
  // reduced-rate forms; 11 and up is another syntax (E-AC-3).
  if (!info.valid || (p[5] >> 3) > 10) return 0;
  return info.frameBytes;
}

uint32_t DtsFrameBytes(const uint8_t* p) {
  const DtsFrameHeader h = ReadDtsFrameHeader(p);
  // NBLKS below 5 and FSIZE below 95 are invalid (ETSI TS 102 114 5.3.1).
  if (!h.sync || h.blocksField < 5 || h.sizeField < 95 || h.sampleRate == 0) return 0;
  return h.sizeField + 1;
}

uint32_t MpegAudioFrameBytes(const uint8_t* p) {
  MpegHeader header;
  return ParseMpegAudioHeader(p, &header) ? header.frameBytes : 0;
}

namespace {

// DetectStreamKind over the given kinds; the offset of the unit found in
// *start.
StreamKind Detect(const StreamKind* kinds, size_t count, const uint8_t* data, size_t n, size_t* start) {
  // Only an input that ended inside the window may be too short to confirm.
  const bool whole = n < kDetectWindow;
  if (!whole) n = kDetectWindow;
  StreamKind fallback = StreamKind::kUnknown;
  for (size_t at = 0; at + 4 <= n; ++at) {
    const uint8_t b = data[at];
    if (b != 0x00 && b != 0x0B && b != 0x7F && b != 0xFF) continue;
    for (size_t k = 0; k < count; ++k) {
      const Verdict v = Follow(kinds[k], data, n, at);
      if (v == Verdict::kConfirmed) {
        *start = at;
        return kinds[k];
      }
      if (v == Verdict::kTooShort && whole && fallback == StreamKind::kUnknown) {
        fallback = kinds[k];
        *start = at;
      }
    }
  }
  return fallback;
}

}  // namespace

StreamKind DetectStreamKind(const uint8_t* data, size_t n) {
  static const StreamKind kKinds[] = {StreamKind::kProgramStream, StreamKind::kAc3, StreamKind::kDts,
                                      StreamKind::kMpegAudio};
  size_t start = 0;
  return Detect(kKinds, sizeof kKinds / sizeof kKinds[0], data, n, &start);
}

size_t FindStreamStart(StreamKind kind, const uint8_t* data, size_t n) {
  size_t start = 0;
  return Detect(&kind, 1, data, n, &start) == kind ? start : n;
}

const char* StreamKindName(StreamKind kind) {
  switch (kind) {
    case StreamKind::kAc3: return "AC-3";
    case StreamKind::kDts: return "DTS";
    case StreamKind::kMpegAudio: return "MPEG audio";
    case StreamKind::kLpcm: return "LPCM";
    case StreamKind::kProgramStream: return "program stream";
    default: return "unknown";
  }
}

StreamKind StreamKindFromWord(const char* word) {
  static const struct {
    const char* word;
    StreamKind kind;
  } kWords[] = {{"ac3", StreamKind::kAc3},   {"dts", StreamKind::kDts}, {"mpeg", StreamKind::kMpegAudio},
                {"lpcm", StreamKind::kLpcm}, {"ps", StreamKind::kProgramStream}};
  for (const auto& w : kWords) {
    size_t i = 0;
    while (w.word[i] && std::tolower(static_cast<unsigned char>(word[i])) == w.word[i]) ++i;
    if (!w.word[i] && !word[i]) return w.kind;
  }
  return StreamKind::kUnknown;
}
