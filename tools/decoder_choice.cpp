/*
 * Maps a stream kind to fixed summary words and a divisor, keeping no state: 15360 delivered AC-3
 * frames count as 15360 / 1536 = 10.
 */
#include "tools/decoder_choice.h"

namespace {

const char kPassedThrough[] = "passed through as IEC 61937";
const char kDecoded[] = "decoded to 16-bit stereo";

}  // namespace

DecoderChoice DescribeDecoderChoice(StreamKind kind, bool ac3Passthrough) {
  switch (kind) {
    case StreamKind::kAc3:
      return {nullptr, ac3Passthrough ? kPassedThrough : kDecoded, !ac3Passthrough, "frames", 1536};
    case StreamKind::kDts:
      return {nullptr, kPassedThrough, false, "frames", 512};
    case StreamKind::kMpegAudio:
      return {nullptr, kDecoded, true, "frames", 1152};
    case StreamKind::kLpcm:
      return {nullptr, kDecoded, true, "sample frames", 1};
    // The divisor stays 1 here, so dividing by it remains defined.
    default:
      return {"no decoder for this kind of stream", "", false, "frames", 1};
  }
}
