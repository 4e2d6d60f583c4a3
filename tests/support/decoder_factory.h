#pragma once
// The decoder filter's decoders made for a kind of stream, to be fed
// directly: what the filter must deliver for the same stream.

#include <cstdint>

#include "decoders/common/stream_decoder.h"
#include "settings/settings_store.h"
#include "tools/stream_detect.h"

struct DirectDecoder {
  CStreamDecoder* decoder;  // owned by the caller (delete it); null when out of memory
  // Frames the decoder concealed so far; null for decoders that never conceal.
  uint64_t (*concealedFrames)(const CStreamDecoder* decoder);
};

// A decoder for `kind` that delivers into `sink`: AC-3 is decoded, or packed
// into IEC 61937 bursts when `ac3Passthrough`; DTS is always packed (its
// output enabled); MPEG audio is decoded; LPCM is unpacked, with
// `bareLpcm` payloads that are big-endian 16-bit stereo without header.
// Decoders with settings read them from `settings` (not owned; may be null
// for the defaults). `kind` is one DescribeDecoderChoice takes.
DirectDecoder CreateDecoder(StreamKind kind, bool ac3Passthrough, bool bareLpcm, IPcmSink* sink,
                            CSettingsStore* settings);
