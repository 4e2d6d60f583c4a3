#include "decoders/mpeg/mpeg_audio_decoder.h"

#include <cstring>

static_assert(CMpegAudioDecoder::kDeliverAbove + 2 * CMpegSynthesis::kFramesPerGranule <=
                  2 * CMpegAudioDecoder::kPendingFrames,
              "one granule beyond the delivery threshold must fit the pending buffer");
// Longest frame: Layer II of MPEG-2.5 at 160 kbit/s and 8 kHz, 2881 bytes
// with padding (MPEG-1's longest, Layer II at 384 kbit/s and 32 kHz, has 1729).
static_assert(144000u * 160 / 8000 + 1 + 8 <= CMpegAudioDecoder::kFrameBufferBytes,
              "a whole frame and its padding to eight bytes must fit the frame buffer");

namespace {

// Position of the first 0xFF in data[pos..length), or length.
uint32_t SkipToSync(const uint8_t* data, uint32_t pos, uint32_t length) {
  const void* hit = std::memchr(data + pos, 0xFF, length - pos);
  return hit ? static_cast<uint32_t>(static_cast<const uint8_t*>(hit) - data) : length;
}

}  // namespace

CMpegAudioDecoder::CMpegAudioDecoder(IPcmSink* target) : CMpegAudioDecoder(target, MpegHostKernels().set) {}

CMpegAudioDecoder::CMpegAudioDecoder(IPcmSink* target, WindowKernelKind kind)
    : CStreamDecoder(target),
      frameReader(kFrameBufferBytes),
      frameCopy(),
      frameCopyLength(0),
      header(),
      headerCount(0),
      searching(true),
      frameRemaining(0),
      frame(),
      counts(),
      trusted(false),
      frameTrusted(false),
      confirming(false),
      confirm(),
      confirmCount(0),
      replay(),
      replayLength(0),
      replayPos(0),
      restart(false),
      side(),
      factors(),
      granule(),
      synthesis(kind),
      pcmPending(),
      pendingCount(0),
      pendingRate(0),
      flushRequested(false) {}

uint32_t CMpegAudioDecoder::Decode(const uint8_t* data, uint32_t length) {
  ClearInterrupted();
  if (length == 0) return 0;  // `data` may then be null
  uint32_t pos = 0;
  if (searching && headerCount == 0 && replayPos == replayLength) {
    pos = SkipToSync(data, 0, length);
    if (pos == length) {
      trusted = false;
      return 0;
    }
    if (pos > 0) trusted = false;
  }
  for (;;) {
    while (replayPos < replayLength) {
      if (!Consume(replay, &replayPos, replayLength, false)) return 0;
    }
    if (pos >= length) return length;
    if (!Consume(data, &pos, length, true)) return 0;
  }
}

bool CMpegAudioDecoder::Consume(const uint8_t* data, uint32_t* pos, uint32_t length, bool callEnds) {
  restart = false;
  while (*pos < length && !restart) {
    if (IsInterrupted()) return false;
    if (confirming) {
      if (!Confirm(data, pos, length)) return false;
      continue;
    }
    if (searching) {
      const uint32_t next = Search(data, *pos, length);
      // A refused header in the replay refilled it (and reset replayPos).
      if (!(restart && data == replay)) *pos = next;
      continue;
    }
    const uint32_t available = length - *pos;
    if (available < static_cast<uint32_t>(frameRemaining)) {
      // The bytes end inside the frame body: keep it. When the call ends
      // here, hand over what is pending now rather than hold it until the
      // frame completes.
      frameReader.Append(data + *pos, available);
      std::memcpy(frameCopy + frameCopyLength, data + *pos, available);
      frameCopyLength += available;
      frameRemaining -= static_cast<int32_t>(available);
      *pos = length;
      if (!callEnds) return true;
      flushRequested = true;
      RunDeliveryRule();
      flushRequested = false;
      return true;
    }
    frameReader.Append(data + *pos, static_cast<uint32_t>(frameRemaining));
    std::memcpy(frameCopy + frameCopyLength, data + *pos, static_cast<uint32_t>(frameRemaining));
    frameCopyLength += static_cast<uint32_t>(frameRemaining);
    *pos += static_cast<uint32_t>(frameRemaining);
    frameRemaining = 0;
    if (!frameTrusted) {
      confirming = true;
      confirmCount = 0;
      continue;
    }
    const bool completed = DecodeFrame();
    frameReader.Reset();
    searching = true;
    headerCount = 0;
    trusted = true;
    if (!completed) return false;
    if (*pos < length && data[*pos] != 0xFF) {
      *pos = SkipToSync(data, *pos, length);
      trusted = false;
    }
  }
  return true;
}

uint32_t CMpegAudioDecoder::Search(const uint8_t* data, uint32_t pos, uint32_t length) {
  while (pos < length && searching && !restart) {
    const uint8_t byte = data[pos++];
    if (headerCount == 0) {
      if (byte == 0xFF)
        header[headerCount++] = byte;
      else
        trusted = false;
    } else if (headerCount == 1) {
      if (IsMpegAudioSyncSecondByte(byte)) {
        header[headerCount++] = byte;
      } else {
        headerCount = 0;
        trusted = false;
      }
    } else {
      header[headerCount++] = byte;
      if (headerCount == sizeof(header)) CheckHeader(data, pos, length);
    }
  }
  return pos;
}

void CMpegAudioDecoder::CheckHeader(const uint8_t* data, uint32_t pos, uint32_t length) {
  headerCount = 0;
  MpegHeader parsed;
  if (!ParseMpegFrameHeader(header, &parsed)) {
    SearchAgain(header, sizeof(header), data, pos, length);
    return;
  }
  frame = parsed;
  frameTrusted = trusted;
  trusted = false;
  // Only the MPEG-1 layers announce their rate: the frames of a format
  // that is only stepped over must not set the output's rate.
  if (frame.versionCode == kMpegVersion1 && frame.layerCode != kMpegLayerIII) sink->SetSampleRate(frame.sampleRate);
  searching = false;
  // The body is read from header byte 4 on: the CRC word, if any, comes first.
  frameReader.Reset();
  frameReader.Append(header + kMpegHeaderBytes, sizeof(header) - kMpegHeaderBytes);
  std::memcpy(frameCopy, header + kMpegHeaderBytes, sizeof(header) - kMpegHeaderBytes);
  frameCopyLength = sizeof(header) - kMpegHeaderBytes;
  frameRemaining = static_cast<int32_t>(frame.frameBytes) - static_cast<int32_t>(sizeof(header));
}

bool CMpegAudioDecoder::Confirm(const uint8_t* data, uint32_t* pos, uint32_t length) {
  while (*pos < length && confirmCount < kConfirmBytes) {
    confirm[confirmCount++] = data[(*pos)++];
    const bool sameStream = confirm[0] == 0xFF && (confirmCount < 2 || (confirm[1] & 0xFE) == (header[1] & 0xFE)) &&
                            (confirmCount < 3 || (confirm[2] & 0x0C) == (header[2] & 0x0C));
    if (sameStream) continue;
    // Not followed by its own stream: a false sync. Its bytes are searched again.
    uint8_t bytes[kReplayBytes];
    std::memcpy(bytes, header, kMpegHeaderBytes);
    std::memcpy(bytes + kMpegHeaderBytes, frameCopy, frameCopyLength);
    std::memcpy(bytes + kMpegHeaderBytes + frameCopyLength, confirm, confirmCount);
    SearchAgain(bytes, kMpegHeaderBytes + frameCopyLength + confirmCount, data, *pos, length);
    return true;
  }
  if (confirmCount < kConfirmBytes) return true;
  confirming = false;
  const bool completed = DecodeFrame();
  frameReader.Reset();
  // The checked bytes begin the next header, right after a decoded frame.
  std::memcpy(header, confirm, kConfirmBytes);
  headerCount = kConfirmBytes;
  searching = true;
  trusted = true;
  return completed;
}

void CMpegAudioDecoder::SearchAgain(const uint8_t* bytes, uint32_t n, const uint8_t* data, uint32_t pos,
                                    uint32_t length) {
  const uint32_t rest = data == replay ? length - pos : 0;
  uint8_t merged[kReplayBytes];
  const uint32_t again = n - 1 < kReplayBytes ? n - 1 : kReplayBytes;
  const uint32_t kept = rest < kReplayBytes - again ? rest : kReplayBytes - again;
  std::memcpy(merged, bytes + 1, again);
  std::memcpy(merged + again, data + pos, kept);
  std::memcpy(replay, merged, again + kept);
  replayLength = again + kept;
  replayPos = 0;
  restart = true;
  searching = true;
  confirming = false;
  headerCount = 0;
  trusted = false;
  frameTrusted = false;
  frameReader.Reset();
}

bool CMpegAudioDecoder::DecodeFrame() {
  frameReader.PadToEightBytes();
  if (frame.hasCrc) frameReader.SkipBits(16);
  if (!IsDecodedMpegFormat(frame)) {
    ++(frame.versionCode == kMpegVersion1 && frame.layerCode == kMpegLayerI ? counts.layerIFrames : counts.otherFrames);
    return true;
  }
  ++counts.layerIIFrames;
  ReadLayer2SideInfo(frameReader, frame, &side);
  ClearUnallocated(side, &granule);
  std::memset(frameCopy + frameCopyLength, 0, 8);
  CCodeReader codes(frameCopy, frameCopyLength, frameReader.BitPosition());
  for (uint32_t g = 0; g < kLayer2Granules; ++g) {
    if (g % 4 == 0) ComputeLayer2Factors(side, g / 4, &factors);
    ReadLayer2Granule(codes, side, factors, &granule);
    if (!EmitGranule()) return false;
  }
  return true;
}

bool CMpegAudioDecoder::EmitGranule() {
  if (pendingCount != 0 && pendingRate != frame.sampleRate) {
    // The rate changed: the PCM of the old rate goes out alone, announced
    // with its own rate, so that no block mixes the two.
    flushRequested = true;
    RunDeliveryRule();
    if (IsInterrupted()) return false;
  }
  synthesis.Synthesize(granule, side.channels, pcmPending + pendingCount);
  pendingCount += 2 * CMpegSynthesis::kFramesPerGranule;
  pendingRate = frame.sampleRate;
  const uint32_t before = pendingCount;
  RunDeliveryRule();
  return before == pendingCount || !IsInterrupted();
}

void CMpegAudioDecoder::RunDeliveryRule() {
  if (pendingCount == 0) return;
  if (pendingCount <= kDeliverAbove && !flushRequested) return;
  const uint32_t frames = pendingCount / 2;
  // Cleared before the call: an Interrupt arriving while the sink blocks
  // must not hand the same block over a second time.
  pendingCount = 0;
  flushRequested = false;
  sink->SetSampleRate(pendingRate);
  sink->Deliver(pcmPending, frames, false);
}

void CMpegAudioDecoder::Interrupt(bool discontinuity) {
  SetInterrupted();
  // What follows is not known to continue the stream: a frame waiting for
  // its check is dropped, and the next one found is checked.
  if (confirming) {
    confirming = false;
    searching = true;
    headerCount = 0;
    frameReader.Reset();
  }
  trusted = false;
  flushRequested = true;
  RunDeliveryRule();
  sink->FlushPending(discontinuity);
}

void CMpegAudioDecoder::Reset() {
  sink->ResetOutput();
  frameReader.Reset();
  searching = true;
  headerCount = 0;
  trusted = false;
  frameTrusted = false;
  confirming = false;
  replayLength = replayPos = 0;
  ClearInterrupted();
  synthesis.Reset();
  pendingCount = 0;
  flushRequested = false;
}
