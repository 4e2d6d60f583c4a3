#pragma once
// What the decoder filter makes of each kind of stream, as the run's summary
// tells it: decoded or passed through, and what it counts.

#include <cstdint>

#include "tools/stream_detect.h"

struct DecoderChoice {
  const char* unavailable;   // why the kind cannot be decoded, a full sentence, or null
  const char* action;        // for the summary: "decoded to 16-bit stereo", ...
  bool pcm;                  // delivers PCM (not IEC 61937 bursts)
  const char* unitName;      // what the summary counts: "frames", "sample frames"
  uint32_t framesPerUnit;    // delivered 4-byte frames per counted unit
};

// AC-3 is decoded, or passed through as IEC 61937 when `ac3Passthrough`;
// DTS is always passed through; MPEG audio is decoded; LPCM is unpacked.
// `unavailable` is set for any other kind.
DecoderChoice DescribeDecoderChoice(StreamKind kind, bool ac3Passthrough);
