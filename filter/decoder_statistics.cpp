// IAudioDecoderStatistics of CAudioDecoderFilter. The streaming thread is the
// only writer of every count (a load and a store, no locked add); the method
// takes no lock and never waits.
#include <cstring>

#include "decoders/ac3/ac3_decoder.h"
#include "decoders/mpeg/mpeg_audio_decoder.h"
#include "decoders/pcm_spdif/ac3_spdif_packer.h"
#include "decoders/pcm_spdif/dts_spdif_packer.h"
#include "decoders/pcm_spdif/lpcm_decoder.h"
#include "filter/audio_decoder_filter.h"
#include "filter/output_pin.h"

// Every decoder counts its own frames since construction; the sum is the
// filter's, whichever decoders the stream went through.
void CAudioDecoderFilter::PublishFrameCounts() {
  uint64_t decoded = 0;
  uint64_t concealed = 0;
  if (ac3) {
    decoded += ac3->FramesDelivered();
    concealed = ac3->FramesConcealed();
  }
  if (mpeg) decoded += mpeg->FrameCounts().layerIIFrames;
  if (ac3Spdif) decoded += ac3Spdif->BurstsDelivered();
  if (dts) decoded += dts->BurstsDelivered();
  if (lpcm) decoded += lpcm->PacketsDecoded();
  framesDecoded.store(decoded, std::memory_order_relaxed);
  framesConcealed.store(concealed, std::memory_order_relaxed);
}

STDMETHODIMP CAudioDecoderFilter::GetStatistics(DecoderStatistics* stats) {
  if (!stats || stats->cbSize != sizeof(DecoderStatistics)) return E_INVALIDARG;
  std::memset(stats, 0, sizeof *stats);
  stats->cbSize = sizeof(DecoderStatistics);
  stats->framesDecoded = framesDecoded.load(std::memory_order_relaxed);
  stats->framesConcealed = framesConcealed.load(std::memory_order_relaxed);
  stats->bytesIn = bytesIn.load(std::memory_order_relaxed);
  if (outputPin) {
    stats->streamChanges = outputPin->StreamChanges();
    stats->bytesOut = outputPin->BytesOut();
  }
  return S_OK;
}
