#include "decoders/pcm_spdif/spdif_packer_base.h"

#include <cstring>

CSpdifPackerBase::CSpdifPackerBase(IPcmSink* target, const SpdifFormat& codec)
    : CStreamDecoder(target),
      outputEnabled(true),
      burstBuffer{},
      format(codec),
      frame{},
      sync(codec.sync0, codec.sync1),
      dirtyBytes(0) {
  Reset();
}

void CSpdifPackerBase::Reset() {
  ClearInterrupted();
  searching = true;
  discarding = false;
  sync.Clear();
  writePos = 0;
  frameRemaining = 0;
  frame = SpdifFrame{};
  burstCount = 0;
}

uint32_t CSpdifPackerBase::Decode(const uint8_t* data, uint32_t length) {
  ClearInterrupted();
  if (length == 0) return 0;
  const uint8_t* p = data;
  const uint8_t* const end = data + length;
  while (p < end) {
    if (IsInterrupted()) return 0;
    if (searching) {
      p = MatchHeader(p, end);
      continue;
    }
    p = CollectBody(p, end);
    if (frameRemaining > 0) break;  // the rest of the frame comes in a later call
    if (!FinishFrame()) return 0;
  }
  return length;
}

// One step of the sync match; with all eight header bytes held, the codec
// judges them.
const uint8_t* CSpdifPackerBase::MatchHeader(const uint8_t* p, const uint8_t* end) {
  p = sync.Step(p, end);
  if (!sync.Complete()) return p;
  sync.Clear();  // a rejected header's bytes are not scanned again
  if (CheckHeader(sync.Header(), frame) && frame.frameBytes >= kHeaderBytes) StartFrame(sync.Header());
  return p;
}

// Lays out the burst around the accepted header. A frame that leaves no room
// for the preamble is sent without it when it fills the period exactly
// (receivers detect a raw DTS stream by its own sync word); any other frame
// too large for the period is skipped: writing it would overrun the buffer.
void CSpdifPackerBase::StartFrame(const uint8_t* header) {
  searching = false;
  discarding = false;
  frameRemaining = frame.frameBytes - kHeaderBytes;
  if (iec61937::kPreambleBytes + frame.frameBytes <= format.periodBytes) {
    uint8_t* payload = iec61937::BeginBurst(burstBuffer, format.periodBytes, frame.dataType, frame.lengthCode,
                                            frame.frameBytes, dirtyBytes);
    std::memcpy(payload, header, kHeaderBytes);
    writePos = static_cast<uint32_t>(payload - burstBuffer) + kHeaderBytes;
    dirtyBytes = iec61937::kPreambleBytes + frame.frameBytes;
  } else if (format.rawWhenPeriodFull && frame.frameBytes == format.periodBytes) {
    std::memcpy(burstBuffer, header, kHeaderBytes);
    writePos = kHeaderBytes;
    dirtyBytes = format.periodBytes;
  } else {
    discarding = true;
  }
}

const uint8_t* CSpdifPackerBase::CollectBody(const uint8_t* p, const uint8_t* end) {
  const uint32_t available = static_cast<uint32_t>(end - p);
  const uint32_t n = available < frameRemaining ? available : frameRemaining;
  if (!discarding) {
    std::memcpy(burstBuffer + writePos, p, n);
    writePos += n;
  }
  frameRemaining -= n;
  return p + n;
}

// The frame is complete: deliver it (unless skipped) and search again.
// Returns false when the interrupted flag is set. Set before delivery, the
// complete frame stays for the next Decode; set during delivery, the state
// has already returned to searching so the burst is not sent twice.
bool CSpdifPackerBase::FinishFrame() {
  if (IsInterrupted()) return false;
  if (!discarding) DeliverBurst();
  searching = true;
  discarding = false;
  sync.Clear();
  writePos = 0;
  return !IsInterrupted();
}

void CSpdifPackerBase::DeliverBurst() {
  uint32_t used = writePos;  // bytes before the zero padding
  if (burstCount < format.pauseBursts) {
    used = iec61937::WritePauseBurst(burstBuffer, format.periodBytes, dirtyBytes);
    dirtyBytes = used;
    ++burstCount;
  }
  if (outputEnabled) {
    used = (used + 1) & ~1u;  // an odd payload's pad byte moves into the last pair
    iec61937::SwapBytePairs(burstBuffer, used);  // the zeros after it swap to zeros
    if (used > dirtyBytes) dirtyBytes = used;
  } else {
    std::memset(burstBuffer, 0, dirtyBytes);
    dirtyBytes = 0;
  }
  sink->SetSampleRate(frame.sampleRate);
  sink->Deliver(burstBuffer, format.periodBytes / 4, true);
  ++burstsDelivered;
}
