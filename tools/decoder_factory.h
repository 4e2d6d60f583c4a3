#pragma once
// The one place that picks a stream decoder for a kind of stream.

#include <cstdint>

#include "decoders/common/stream_decoder.h"
#include "settings/settings_store.h"
#include "tools/stream_detect.h"

struct DecoderChoice {
  CStreamDecoder* decoder;   // owned by the caller (delete it); null when unavailable
  const char* unavailable;   // why there is no decoder, a full sentence, or null
  const char* action;        // for the summary: "decoded to 16-bit stereo", ...
  bool pcm;                  // delivers PCM (not IEC 61937 bursts)
  const char* unitName;      // what the summary counts: "frames", "sample frames"
  uint32_t framesPerUnit;    // delivered 4-byte frames per counted unit
  // Frames the decoder concealed so far; null for decoders that never conceal.
  uint64_t (*concealedFrames)(const CStreamDecoder* decoder);
};

// A decoder for `kind` that delivers into `sink`: AC-3 is decoded, or packed
// into IEC 61937 bursts when `ac3Passthrough`; DTS is always packed (its
// output enabled); MPEG audio is decoded; LPCM is unpacked, with
// `bareLpcm` payloads that are big-endian 16-bit stereo without header.
// Decoders with settings read them from `settings` (not owned; may be null
// for the defaults). `decoder` is null with `unavailable` set when this
// build lacks the decoder or memory ran out.
DecoderChoice CreateDecoder(StreamKind kind, bool ac3Passthrough, bool bareLpcm, IPcmSink* sink,
                            CSettingsStore* settings);

// What CreateDecoder would choose, without a decoder: the summary's words
// and counts, `decoder` null and `unavailable` null for a supported kind.
// concealedFrames is null: through the filter, its statistics interface
// gives the count.
DecoderChoice DescribeDecoderChoice(StreamKind kind, bool ac3Passthrough);
