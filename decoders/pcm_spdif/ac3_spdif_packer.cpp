#include "decoders/pcm_spdif/ac3_spdif_packer.h"

#include "decoders/common/ac3_sync.h"

namespace {

constexpr SpdifFormat kAc3Format = {
    0x0B, 0x77,                   // syncword 0x0B77
    iec61937::kAc3PeriodBytes,    // 1536 frames
    3,                            // pause bursts after Reset
    false,                        // every AC-3 frame fits a period with its preamble
};

}  // namespace

CAc3SpdifPacker::CAc3SpdifPacker(IPcmSink* target) : CSpdifPackerBase(target, kAc3Format) {}

void CAc3SpdifPacker::Interrupt(bool discontinuity) {
  SetInterrupted();
  sink->FlushPending(discontinuity);
}

// The sample-rate and frame-size codes give the frame length; the CRC words
// and the bit-stream identification are not examined.
bool CAc3SpdifPacker::CheckHeader(const uint8_t* header, SpdifFrame& parsed) const {
  const Ac3SyncInfo info = ParseAc3SyncInfo(header);
  if (!info.valid) return false;
  parsed.frameBytes = info.frameBytes;
  parsed.dataType = iec61937::kTypeAc3;
  parsed.lengthCode = static_cast<uint16_t>(info.frameBits);
  parsed.sampleRate = info.sampleRate;
  return true;
}
