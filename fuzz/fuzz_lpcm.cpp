// Feeds arbitrary bytes to the LPCM decoder in payloads of fuzzer-chosen
// sizes (including sizes it must refuse), with resets and interrupts mixed
// in, and checks every delivery against the decoder's contract.
//
// Input: byte 0 = mode (bit 0 bare samples, bit 1 mix in Reset/Interrupt,
// bit 2 the sink takes the stream's layout, bit 3 the LFE is mixed down),
// bytes 1..4 = payload sizes (cycled, 1 + 37 * value: 1..9436 bytes), then
// the stream.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "decoders/pcm_spdif/lpcm_decoder.h"

namespace {

class CheckingSink : public IPcmSink {
 public:
  void SetSampleRate(uint32_t) override { std::abort(); }  // LPCM never calls it
  void Deliver(const void* data, uint32_t frames, bool passthrough) override {
    if (frames == 0 || frames > CLpcmDecoder::kScratchFrames || passthrough) std::abort();
    Touch(data, frames * 4);
  }
  bool TakesLayout(const PcmLayout& layout) override {
    if (layout.channels <= 2 || layout.channels > kMaxPcmChannels) std::abort();
    return takesLayout;
  }
  void DeliverLayout(const void* data, uint32_t frames, const PcmLayout& layout) override {
    if (!takesLayout || frames == 0 || frames * PcmFrameBytes(layout) > CLpcmDecoder::kScratchBytes) std::abort();
    Touch(data, frames * PcmFrameBytes(layout));
  }
  // Touch every delivered byte so the sanitizer checks the whole block.
  void Touch(const void* data, uint32_t bytes) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    for (uint32_t i = 0; i < bytes; ++i) sum += p[i];
  }
  void FlushPending(bool) override {}
  void ResetOutput() override {}
  void PostStreamError(int32_t) override { std::abort(); }
  void SetSurroundCompatible(bool) override { std::abort(); }
  uint32_t sum = 0;
  bool takesLayout = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  const bool bare = (data[0] & 1) != 0;
  const bool interrupts = (data[0] & 2) != 0;
  const uint8_t* sizes = data + 1;
  data += 5;
  size -= 5;

  CheckingSink sink;
  sink.takesLayout = (data[-5] & 4) != 0;
  CLpcmDecoder* decoder = new CLpcmDecoder(&sink);
  if (!decoder) return 0;
  decoder->SetBareSamples(bare);
  decoder->SetMixLfe((data[-5] & 8) != 0);
  for (size_t pos = 0, i = 0; pos < size; ++i) {
    size_t n = 1 + 37u * sizes[i % 4];
    if (n > size - pos) n = size - pos;
    const uint32_t length = static_cast<uint32_t>(n);
    const uint32_t taken = decoder->Decode(data + pos, length);
    const bool accepted = length >= CLpcmDecoder::kMinPayload;
    if (taken != (accepted ? length : 0)) std::abort();
    if (accepted) {
      const LpcmFormat f = bare ? LpcmFormat{16, 2, 48000} : LpcmFormatFromHeader(data[pos + 1]);
      if (decoder->CarriedBytes() >= LpcmGroupBytes(f)) std::abort();
    }
    const int16_t divisor = decoder->GainDivisor();
    if (divisor != 64 && divisor != 128 && divisor != 256) std::abort();
    if (interrupts && (data[pos] & 0x0F) == 0) decoder->Interrupt((data[pos] & 0x10) != 0);
    if (interrupts && (data[pos] & 0x0F) == 1) decoder->Reset();
    pos += n;
  }
  delete decoder;
  return 0;
}
