#include "tests/support/decoder_factory.h"

#include <memory>

#include "decoders/ac3/ac3_decoder.h"
#include "decoders/ac3/inverse_transform.h"
#include "decoders/mpeg/mpeg_audio_decoder.h"
#include "decoders/pcm_spdif/ac3_spdif_packer.h"
#include "decoders/pcm_spdif/dts_spdif_packer.h"
#include "decoders/pcm_spdif/lpcm_decoder.h"

namespace {

// Transform objects hold no state, so one serves every AC-3 decoder of the
// process, as one serves every decoder of a filter.
CInverseTransform* SharedTransform() {
  static const std::unique_ptr<CInverseTransform> transform(CreateBestInverseTransform());
  return transform.get();
}

CStreamDecoder* MakeAc3(IPcmSink* sink, CSettingsStore* settings) {
  CInverseTransform* transform = SharedTransform();
  return transform ? new CAc3Decoder(sink, transform, settings) : nullptr;
}

uint64_t Ac3Concealed(const CStreamDecoder* decoder) {
  return static_cast<const CAc3Decoder*>(decoder)->FramesConcealed();
}

CStreamDecoder* MakeDts(IPcmSink* sink) {
  CDtsSpdifPacker* packer = new CDtsSpdifPacker(sink);
  if (packer) packer->SetOutputEnabled(true);
  return packer;
}

CStreamDecoder* MakeLpcm(IPcmSink* sink, bool bare) {
  CLpcmDecoder* decoder = new CLpcmDecoder(sink);
  if (decoder) decoder->SetBareSamples(bare);
  return decoder;
}

}  // namespace

DirectDecoder CreateDecoder(StreamKind kind, bool ac3Passthrough, bool bareLpcm, IPcmSink* sink,
                            CSettingsStore* settings) {
  DirectDecoder d = {nullptr, nullptr};
  switch (kind) {
    case StreamKind::kAc3:
      d.decoder = ac3Passthrough ? static_cast<CStreamDecoder*>(new CAc3SpdifPacker(sink)) : MakeAc3(sink, settings);
      if (!ac3Passthrough) d.concealedFrames = Ac3Concealed;
      break;
    case StreamKind::kDts:
      d.decoder = MakeDts(sink);
      break;
    case StreamKind::kMpegAudio:
      d.decoder = new CMpegAudioDecoder(sink);
      break;
    default:
      d.decoder = MakeLpcm(sink, bareLpcm);
      break;
  }
  return d;
}
