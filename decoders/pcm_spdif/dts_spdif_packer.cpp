#include "decoders/pcm_spdif/dts_spdif_packer.h"

#include "decoders/pcm_spdif/dts_header.h"

namespace {

// Frames that do not fit a 2048-byte period with the 8-byte preamble cannot
// be sent as a type I burst. One of exactly 2048 bytes (a 1536 kbit/s
// stream) is sent as the raw frame, byte-swapped and without preamble: DTS
// receivers detect the core sync word in the PCM, and ffmpeg's spdif muxer
// does the same for such frames. Anything else larger is dropped.
constexpr SpdifFormat kDtsFormat = {
    0x7F, 0xFE,                    // first half of the core sync word 0x7FFE8001
    iec61937::kDtsIPeriodBytes,    // 512 frames
    0,                             // no pause bursts
    true,                          // a 2048-byte frame goes out raw
};

constexpr uint32_t kSamplesPerBlock = 32;
constexpr uint32_t kSamplesPerPeriod = 512;
// ETSI TS 102 114 section 5.3.1: FSIZE values below 95 are invalid.
constexpr uint32_t kMinFrameSizeField = 95;

}  // namespace

CDtsSpdifPacker::CDtsSpdifPacker(IPcmSink* target) : CSpdifPackerBase(target, kDtsFormat) {}

void CDtsSpdifPacker::Interrupt(bool discontinuity) {
  SetInterrupted();
  YieldOnce();
  sink->FlushPending(discontinuity);
}

void CDtsSpdifPacker::SetOutputEnabled(bool enabled) { outputEnabled = enabled; }

bool CDtsSpdifPacker::OutputEnabled() const { return outputEnabled; }

// The frame header (dts_header.h); the last two bytes of the sync word are
// not checked, and only NBLKS and FSIZE are used.
bool CDtsSpdifPacker::CheckHeader(const uint8_t* header, SpdifFrame& parsed) const {
  const DtsFrameHeader h = ReadDtsFrameSize(header);
  if ((h.blocksField + 1) * kSamplesPerBlock != kSamplesPerPeriod || h.sizeField < kMinFrameSizeField) return false;
  parsed.frameBytes = h.sizeField + 1;
  parsed.dataType = iec61937::kTypeDtsI;
  parsed.lengthCode = static_cast<uint16_t>(parsed.frameBytes * 8);  // fits for every frame sent with a preamble
  parsed.sampleRate = 48000;
  return true;
}
