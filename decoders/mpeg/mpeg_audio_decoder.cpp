#include "decoders/mpeg/mpeg_audio_decoder.h"

#include <cstring>

static_assert(CMpegAudioDecoder::kDeliverAbove + 2 * CMpegSynthesis::kFramesPerGranule <=
                  2 * CMpegAudioDecoder::kPendingFrames,
              "one granule beyond the delivery threshold must fit the pending buffer");
// Longest frame: Layer II at 384 kbit/s and 32 kHz, 1729 bytes with padding.
static_assert(144000u * 384 / 32000 + 1 + 8 <= CMpegAudioDecoder::kFrameBufferBytes,
              "a whole frame and its padding to eight bytes must fit the frame buffer");

namespace {

// Position of the first 0xFF in data[pos..length), or length.
uint32_t SkipToSync(const uint8_t* data, uint32_t pos, uint32_t length) {
  const void* hit = std::memchr(data + pos, 0xFF, length - pos);
  return hit ? static_cast<uint32_t>(static_cast<const uint8_t*>(hit) - data) : length;
}

}  // namespace

CMpegAudioDecoder::CMpegAudioDecoder(IPcmSink* sink) : CMpegAudioDecoder(sink, MpegHostKernels().set) {}

CMpegAudioDecoder::CMpegAudioDecoder(IPcmSink* sink, WindowKernelKind kind)
    : CStreamDecoder(sink),
      frameReader(kFrameBufferBytes),
      frameCopy(),
      frameCopyLength(0),
      header(),
      headerCount(0),
      searching(true),
      frameRemaining(0),
      frame(),
      counts(),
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
  if (searching && headerCount == 0) {
    pos = SkipToSync(data, 0, length);
    if (pos == length) return 0;
  }
  while (pos < length) {
    if (IsInterrupted()) return 0;
    if (searching) {
      pos = Search(data, pos, length);
      continue;
    }
    const uint32_t available = length - pos;
    if (available < static_cast<uint32_t>(frameRemaining)) {
      // The call ends inside the frame body: keep it, and hand over what is
      // pending now rather than hold it until the frame completes.
      frameReader.Append(data + pos, available);
      std::memcpy(frameCopy + frameCopyLength, data + pos, available);
      frameCopyLength += available;
      frameRemaining -= static_cast<int32_t>(available);
      flushRequested = true;
      RunDeliveryRule();
      flushRequested = false;
      return length;
    }
    frameReader.Append(data + pos, static_cast<uint32_t>(frameRemaining));
    std::memcpy(frameCopy + frameCopyLength, data + pos, static_cast<uint32_t>(frameRemaining));
    frameCopyLength += static_cast<uint32_t>(frameRemaining);
    pos += static_cast<uint32_t>(frameRemaining);
    const bool completed = DecodeFrame();
    frameReader.Reset();
    searching = true;
    headerCount = 0;
    if (!completed) return 0;
    if (pos < length && data[pos] != 0xFF) pos = SkipToSync(data, pos, length);
  }
  return length;
}

uint32_t CMpegAudioDecoder::Search(const uint8_t* data, uint32_t pos, uint32_t length) {
  while (pos < length && searching) {
    const uint8_t byte = data[pos++];
    if (headerCount == 0) {
      if (byte == 0xFF) header[headerCount++] = byte;
    } else if (headerCount == 1) {
      if (IsMpegSyncSecondByte(byte))
        header[headerCount++] = byte;
      else
        headerCount = 0;
    } else {
      header[headerCount++] = byte;
      if (headerCount == sizeof(header)) CheckHeader();
    }
  }
  return pos;
}

void CMpegAudioDecoder::CheckHeader() {
  headerCount = 0;
  MpegHeader parsed;
  if (!ParseMpegHeader(header, &parsed)) return;  // keep searching after the eighth byte
  frame = parsed;
  sink->SetSampleRate(frame.sampleRate);
  searching = false;
  // The body is read from header byte 4 on: the CRC word, if any, comes first.
  frameReader.Reset();
  frameReader.Append(header + kMpegHeaderBytes, sizeof(header) - kMpegHeaderBytes);
  std::memcpy(frameCopy, header + kMpegHeaderBytes, sizeof(header) - kMpegHeaderBytes);
  frameCopyLength = sizeof(header) - kMpegHeaderBytes;
  frameRemaining = static_cast<int32_t>(frame.frameBytes) - static_cast<int32_t>(sizeof(header));
}

bool CMpegAudioDecoder::DecodeFrame() {
  frameReader.PadToEightBytes();
  if (frame.hasCrc) frameReader.SkipBits(16);
  if (frame.layerCode != kMpegLayerII) {
    ++counts.layerIFrames;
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
  flushRequested = true;
  RunDeliveryRule();
  sink->FlushPending(discontinuity);
}

void CMpegAudioDecoder::Reset() {
  sink->ResetOutput();
  frameReader.Reset();
  searching = true;
  headerCount = 0;
  ClearInterrupted();
  synthesis.Reset();
  pendingCount = 0;
  flushRequested = false;
}
