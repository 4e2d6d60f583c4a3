#pragma once
// brellan-decode's run with the filter's decoders fed directly in place of
// the decoder filter in a graph: what the filter path must write, byte for
// byte and message for message.

#include <memory>

#include "tests/support/decoder_factory.h"
#include "tools/lpcm_feeder.h"
#include "tools/stream_target.h"

// An LPCM decoder as the feeder's receiver of pieces.
class CDecoderPieces final : public ILpcmPieceSink {
 public:
  explicit CDecoderPieces(CStreamDecoder* receiver) : decoder(receiver) {}
  void TakePiece(const uint8_t* data, uint32_t length) override { decoder->Decode(data, length); }

 private:
  CStreamDecoder* decoder;
};

class CDirectTarget : public IStreamTarget {
 public:
  bool Start(const StreamSetup& setup, std::string* error) override;
  void SendElementary(const uint8_t* data, size_t n) override;
  void SendPacket(const AudioPacket& packet, bool gap) override;
  void Finish() override;
  uint64_t FramesConcealed() const override;
  uint64_t UndecodedLpcmBytes() const override { return undecoded; }

 private:
  DirectDecoder made = {nullptr, nullptr};
  std::unique_ptr<CStreamDecoder> decoder;
  std::unique_ptr<CDecoderPieces> pieces;
  std::unique_ptr<CLpcmFeeder> feeder;  // LPCM: the decoder takes payloads of limited size
  uint64_t undecoded = 0;
};
