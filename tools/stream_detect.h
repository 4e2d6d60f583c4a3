#pragma once
// Recognising what an input file holds from its first bytes: an AC-3, DTS or
// MPEG audio elementary stream, or an MPEG program stream. Bare LPCM has no
// signature and is only ever chosen by the user.

#include <cstddef>
#include <cstdint>

#include "decoders/mpeg/mpeg_header.h"
#include "decoders/pcm_spdif/dts_header.h"

enum class StreamKind { kUnknown, kAc3, kDts, kMpegAudio, kLpcm, kProgramStream };

// How far into the input DetectStreamKind looks.
constexpr size_t kDetectWindow = 64 * 1024;

// Scans data[0, n) (the first n bytes of the input; n below kDetectWindow
// means the input ends there) for the earliest sync of a supported kind. A
// candidate counts when the frame (or pack) after it starts where its header
// says, and so does the one after that when the data reaches it. When nothing
// is confirmed, an input that ends right after one whole frame is taken as
// that frame's kind. Returns kUnknown when nothing fits. Pure.
StreamKind DetectStreamKind(const uint8_t* data, size_t n);

// Where in data[0, n) the first unit of `kind` lies that DetectStreamKind
// would take for that kind (confirmed as it confirms one); n when none.
// Pure.
size_t FindStreamStart(StreamKind kind, const uint8_t* data, size_t n);

// Header checks shared with the stream descriptions. Each looks at the bytes
// at `p` (at least the count named) and returns the frame size in bytes, or 0
// when they do not begin a frame of that kind.
constexpr size_t kAc3HeaderBytes = 8;   // sync info and the start of the bit stream information
constexpr size_t kDtsHeaderBytes = kDtsFrameHeaderBytes;  // ETSI TS 102 114 5.3.1, through the LFE flag
constexpr size_t kMpegSyncHeaderBytes = kMpegHeaderBytes;  // ISO/IEC 11172-3 2.4.2.3
uint32_t Ac3FrameBytes(const uint8_t* p);
uint32_t DtsFrameBytes(const uint8_t* p);
// Any MPEG audio frame (every version and layer), by the MPEG decoder's own
// header code.
uint32_t MpegAudioFrameBytes(const uint8_t* p);

// The frame-by-frame walk that DetectStreamKind makes, for AC-3, DTS, MPEG
// audio and program stream packs: the bytes a header check needs, the size
// of the unit (frame or pack) that begins at `p` (0 when none does), and
// whether what lies at `q` continues a stream of `kind` begun at `p` (the
// same version, layer and sampling rate; for a pack, another system start
// code). `p` and `q` must hold StreamHeaderBytes(kind) bytes.
size_t StreamHeaderBytes(StreamKind kind);
uint32_t StreamUnitBytes(StreamKind kind, const uint8_t* p);
bool StreamContinues(StreamKind kind, const uint8_t* p, const uint8_t* q);

// "AC-3", "DTS", "MPEG audio", "LPCM", "program stream".
const char* StreamKindName(StreamKind kind);
// The --type word: "ac3", "dts", "mpeg", "lpcm", "ps", in any case;
// kUnknown for others.
StreamKind StreamKindFromWord(const char* word);
