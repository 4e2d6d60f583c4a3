#include "tools/decoder_factory.h"

#include <memory>

#include "decoders/ac3/ac3_decoder.h"
#include "decoders/ac3/inverse_transform.h"
#include "decoders/mpeg/mpeg_audio_decoder.h"
#include "decoders/pcm_spdif/ac3_spdif_packer.h"
#include "decoders/pcm_spdif/dts_spdif_packer.h"
#include "decoders/pcm_spdif/lpcm_decoder.h"
#include "settings/decoder_settings.h"

namespace {

const char kPassedThrough[] = "passed through as IEC 61937";
const char kDecoded[] = "decoded to 16-bit stereo";

DecoderChoice Unavailable(const char* why) { return {nullptr, why, "", false, "frames", 1, nullptr}; }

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

// With the filter's "EnableLFE" for its mix-down, as the filter gives it.
CStreamDecoder* MakeLpcm(IPcmSink* sink, bool bare, CSettingsStore* settings) {
  CLpcmDecoder* decoder = new CLpcmDecoder(sink);
  if (!decoder) return nullptr;
  decoder->SetBareSamples(bare);
  bool mixLfe = kDecoderSettings[kSettingEnableLfe].defaultValue != 0;
  LoadSetting(settings, kDecoderSettings[kSettingEnableLfe], &mixLfe);
  decoder->SetMixLfe(mixLfe);
  return decoder;
}

}  // namespace

DecoderChoice DescribeDecoderChoice(StreamKind kind, bool ac3Passthrough) {
  switch (kind) {
    case StreamKind::kAc3:
      return {nullptr, nullptr, ac3Passthrough ? kPassedThrough : kDecoded, !ac3Passthrough, "frames", 1536, nullptr};
    case StreamKind::kDts:
      return {nullptr, nullptr, kPassedThrough, false, "frames", 512, nullptr};
    case StreamKind::kMpegAudio:
      return {nullptr, nullptr, kDecoded, true, "frames", 1152, nullptr};
    case StreamKind::kLpcm:
      return {nullptr, nullptr, kDecoded, true, "sample frames", 1, nullptr};
    default:
      return Unavailable("no decoder for this kind of stream");
  }
}

DecoderChoice CreateDecoder(StreamKind kind, bool ac3Passthrough, bool bareLpcm, IPcmSink* sink,
                            CSettingsStore* settings) {
  DecoderChoice c = DescribeDecoderChoice(kind, ac3Passthrough);
  if (c.unavailable) return c;
  switch (kind) {
    case StreamKind::kAc3:
      c.decoder = ac3Passthrough ? static_cast<CStreamDecoder*>(new CAc3SpdifPacker(sink)) : MakeAc3(sink, settings);
      if (!ac3Passthrough) c.concealedFrames = Ac3Concealed;
      break;
    case StreamKind::kDts:
      c.decoder = MakeDts(sink);
      break;
    case StreamKind::kMpegAudio:
      c.decoder = new CMpegAudioDecoder(sink);
      break;
    default:
      c.decoder = MakeLpcm(sink, bareLpcm, settings);
      break;
  }
  if (!c.decoder) c.unavailable = "out of memory while creating the decoder";
  return c;
}
