/*
 * Keeps the stream and output values in separate relaxed atomics and assembles them into the
 * caller's record on request. Nothing orders one field against another. Report works out the
 * stream code and output mode from the decoder slot and S/PDIF flag it is passed, so these two
 * follow the caller's view at that moment.
 */
#include "filter/filter_status.h"

#include <cstring>

void CFilterStatus::SetInputFormat(const WAVEFORMATEX& wfx) {
  inputFormat[kFormatTag].store(wfx.wFormatTag, std::memory_order_relaxed);
  inputFormat[kFormatChannels].store(wfx.nChannels, std::memory_order_relaxed);
  inputFormat[kFormatRate].store(wfx.nSamplesPerSec, std::memory_order_relaxed);
  inputFormat[kFormatAverage].store(wfx.nAvgBytesPerSec, std::memory_order_relaxed);
}

// Only the characters that can fit are converted, into a buffer with room
// for all of them: a conversion into a buffer too small fails, and where it
// leaves nothing written the name would be lost, not cut.
void CFilterStatus::SetDownstreamName(const WCHAR* name) {
  // 127 bounds both the characters read and the bytes stored, which leaves the last of the 128
  // bytes for the terminator.
  const int kept = kDownstreamNameLimit - 1;
  int chars = 0;
  while (chars < kept && name[chars]) ++chars;
  char converted[2 * kDownstreamNameLimit];  // a double-byte code page's worst case
  // With an explicit length the conversion writes no terminator, so it is added below. An empty
  // name skips the call, which would fail for a length of zero.
  int bytes = chars ? WideCharToMultiByte(CP_ACP, 0, name, chars, converted, sizeof converted, nullptr, nullptr) : 0;
  if (bytes > kept) bytes = kept;
  std::memcpy(downstreamName, converted, bytes);
  downstreamName[bytes] = '\0';
}

// The slot alone decides the code except for MPEG, where one decoder serves several codes and the
// stored kind tells them apart.
uint32_t CFilterStatus::StreamCode(DecoderSlot current) const {
  switch (current) {
    case kDecoderLpcm:
      return AUDIO_STREAM_LPCM;
    case kDecoderMpeg:
      return streamKind.load(std::memory_order_relaxed);
    case kDecoderAc3:
    case kDecoderAc3Spdif:
      return AUDIO_STREAM_AC3;
    case kDecoderDtsSpdif:
      return AUDIO_STREAM_DTS;
  }
  return AUDIO_STREAM_NONE;
}

uint32_t CFilterStatus::OutputMode(DecoderSlot current, bool spdifEnabled) const {
  // S/PDIF wins whatever the decoder. The surround flag keeps the value of the last AC-3 frame, so
  // it counts only while the AC-3 decoder is current.
  if (spdifEnabled) return AUDIO_OUTPUT_SPDIF;
  if (current == kDecoderAc3 && surroundCompatible.load(std::memory_order_relaxed))
    return AUDIO_OUTPUT_SURROUND_COMPATIBLE;
  return AUDIO_OUTPUT_STEREO;
}

void CFilterStatus::Report(DecoderStatus* status, DecoderSlot current, bool spdifEnabled) const {
  status->streamCode = StreamCode(current);
  for (int i = 0; i < kFormatFields; ++i) {
    status->inputFormat[i] = inputFormat[i].load(std::memory_order_relaxed);
    status->outputFormat[i] = outputFormat[i].load(std::memory_order_relaxed);
  }
  status->compressedInput = compressedInput.load(std::memory_order_relaxed) ? 1 : 0;
  status->outputMode = OutputMode(current, spdifEnabled);
  status->passthroughActive = passthroughActive.load(std::memory_order_relaxed) ? 1 : 0;
  status->spdifEnabled = spdifEnabled ? 1 : 0;
}

// Report fills both arrays by index up to kFormatFields, so a record array of another size must
// not compile.
static_assert(sizeof(DecoderStatus::inputFormat) == kFormatFields * sizeof(uint32_t) &&
                  sizeof(DecoderStatus::outputFormat) == kFormatFields * sizeof(uint32_t),
              "the record holds the four format values");
