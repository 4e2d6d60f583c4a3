#pragma once
// One-line descriptions of an elementary stream for the decoder's summary,
// from its first frame header: "AC-3 3/2+LFE 48 kHz", "DTS 3/2+LFE 48 kHz",
// "MPEG-1 Layer II 48 kHz stereo", "LPCM 24-bit 2 ch 48 kHz".

#include <cstddef>
#include <cstdint>
#include <string>

#include "tools/stream_detect.h"

// Describes the first frame of `kind` found in data[0, n). For LPCM, `data`
// starts with the 3-byte LPCM header unless `bareLpcm` (16-bit big-endian
// stereo at 48 kHz with no header). When no header is found, the bare kind
// name is returned.
std::string DescribeStream(StreamKind kind, const uint8_t* data, size_t n, bool bareLpcm);

// The name of the MPEG audio format whose header begins at `header` (4
// bytes) when it is one the decoder does not decode ("MPEG-1 Layer III",
// "MPEG-2 Layer II at 24 kHz", "MPEG-2.5 Layer III at 8 kHz"); empty for
// MPEG-1 Layer II and for bytes that begin no header.
std::string UndecodedMpegFormat(const uint8_t* header);
