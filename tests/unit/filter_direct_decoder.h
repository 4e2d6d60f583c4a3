#pragma once
// One of the filter's decoders (or S/PDIF packers) fed a stream directly,
// with the settings the filter reads: what the filter must deliver for the
// same stream.

#include <memory>

#include "decoders/ac3/ac3_decoder.h"
#include "decoders/ac3/inverse_transform.h"
#include "decoders/mpeg/mpeg_audio_decoder.h"
#include "decoders/pcm_spdif/ac3_spdif_packer.h"
#include "decoders/pcm_spdif/dts_spdif_packer.h"
#include "decoders/pcm_spdif/lpcm_decoder.h"
#include "filter/media_type_rules.h"
#include "settings/registry_key.h"
#include "tests/support/recording_sink.h"

namespace filter_test {

// One of the filter's decoders, fed directly.
class CDirect {
 public:
  explicit CDirect(DecoderSlot slot, bool bareLpcm = false)
      : settings("Halvo", "Brellan", "2.5"), transform(CreateBestInverseTransform()) {
    switch (slot) {
      case kDecoderAc3:
        decoder.reset(new CAc3Decoder(&sink, transform.get(), &settings));
        break;
      case kDecoderAc3Spdif:
        decoder.reset(new CAc3SpdifPacker(&sink));
        break;
      case kDecoderDtsSpdif:
        decoder.reset(new CDtsSpdifPacker(&sink));
        break;
      case kDecoderMpeg:
        decoder.reset(new CMpegAudioDecoder(&sink));
        break;
      case kDecoderLpcm: {
        CLpcmDecoder* lpcm = new CLpcmDecoder(&sink);
        lpcm->SetBareSamples(bareLpcm);
        decoder.reset(lpcm);
        break;
      }
    }
  }
  void Decode(const std::vector<uint8_t>& b) { decoder->Decode(b.data(), static_cast<uint32_t>(b.size())); }
  // What the filter does at a type change (false) and at end of stream (true).
  void Interrupt(bool discontinuity) { decoder->Interrupt(discontinuity); }
  void Reset() { decoder->Reset(); }

  RecordingSink sink;

 private:
  CRegistryKey settings;
  std::unique_ptr<CInverseTransform> transform;
  std::unique_ptr<CStreamDecoder> decoder;
};

}  // namespace filter_test
