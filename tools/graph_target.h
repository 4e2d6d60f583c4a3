#pragma once
// The decoder filter in a graph of brellan-decode's own source and sink, with
// the run's settings in the filter's place for the run.

#include <memory>
#include <vector>

#include "tools/graph_runner.h"
#include "tools/lpcm_feeder.h"
#include "tools/run_settings.h"
#include "tools/stream_target.h"

class CGraphTarget : public IStreamTarget, private ILpcmPieceSink {
 public:
  bool Start(const StreamSetup& setup, std::string* error) override;
  void SendElementary(const uint8_t* data, size_t n) override;
  void SendPacket(const AudioPacket& packet, bool gap) override;
  void Finish() override;
  uint64_t FramesConcealed() const override { return graph ? graph->FramesConcealed() : 0; }
  uint64_t UndecodedLpcmBytes() const override { return undecoded; }
  bool DtsWithoutSpdif() const override { return graph && graph->DtsWithoutSpdif(); }
  HRESULT SendResult() const override { return graph ? graph->SendResult() : S_OK; }

 private:
  // Bare LPCM goes in as the feeder's pieces.
  void TakePiece(const uint8_t* data, uint32_t length) override;

  // The graph goes before the run's settings are put back.
  CRunSettings runSettings;
  std::unique_ptr<CGraphRunner> graph;
  std::unique_ptr<CLpcmFeeder> feeder;  // bare LPCM only
  uint64_t piecesSent = 0;              // bytes the feeder sent
  uint64_t undecoded = 0;
  std::vector<uint8_t> pesBuffer;
};
