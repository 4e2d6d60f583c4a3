#include "tools/graph_target.h"

#include "settings/decoder_settings.h"

namespace {

// Bare LPCM comes in groups of two 16-bit stereo frames.
constexpr uint64_t kBareLpcmGroupBytes = 8;

}  // namespace

// The graph of the source, the decoder filter and the sink, running, with
// the run's settings in the filter's place. DTS is always passed through.
bool CGraphTarget::Start(const StreamSetup& setup, std::string* error) {
  uint32_t values[kDecoderSettingCount];
  CRunSettings::Read(setup.store, values);
  const bool spdif = setup.ac3Passthrough || setup.kind == StreamKind::kDts;
  if (spdif) values[kSettingAc3SpdifEnabled] = 1;
  graph.reset(new CGraphRunner());
  if (!runSettings.Open(values, error) || !graph->Build(setup.kind, setup.programStreamId, spdif, setup.output, error) ||
      !graph->Start(error))
    return false;
  if (setup.kind == StreamKind::kLpcm && setup.programStreamId < 0) feeder.reset(new CLpcmFeeder(this, true));
  return true;
}

void CGraphTarget::SendElementary(const uint8_t* data, size_t n) {
  if (feeder) return feeder->Feed(data, n);
  graph->Send(data, n, false);
}

void CGraphTarget::TakePiece(const uint8_t* data, uint32_t length) {
  piecesSent += length;
  graph->Send(data, length, false);
}

// A whole PES packet of the chosen stream into the graph, marked a
// discontinuity after a gap.
void CGraphTarget::SendPacket(const AudioPacket& packet, bool gap) {
  pesBuffer.clear();
  AppendAsMpeg2Pes(packet, &pesBuffer);
  graph->Send(pesBuffer.data(), pesBuffer.size(), gap);
}

void CGraphTarget::Finish() {
  if (feeder) {
    feeder->Finish();
    // The filter carries an incomplete sample group, which is never decoded.
    undecoded = feeder->DroppedBytes() + piecesSent % kBareLpcmGroupBytes;
  }
  graph->Finish();
}
