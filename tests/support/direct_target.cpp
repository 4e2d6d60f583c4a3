#include "tests/support/direct_target.h"

#include "decoders/pcm_spdif/lpcm_decoder.h"

bool CDirectTarget::Start(const StreamSetup& setup, std::string* error) {
  const bool bare = setup.kind == StreamKind::kLpcm && setup.programStreamId < 0;
  made = CreateDecoder(setup.kind, setup.ac3Passthrough, bare, &setup.output->Sink(), setup.store);
  decoder.reset(made.decoder);
  if (!decoder) {
    *error = "out of memory while creating the decoder";
    return false;
  }
  if (setup.kind == StreamKind::kLpcm) {
    pieces.reset(new CDecoderPieces(decoder.get()));
    feeder.reset(new CLpcmFeeder(pieces.get(), bare));
  }
  return true;
}

void CDirectTarget::SendElementary(const uint8_t* data, size_t n) {
  if (feeder) return feeder->Feed(data, n);
  decoder->Decode(data, static_cast<uint32_t>(n));
}

// The payload alone: the decoders take no notice of gaps.
void CDirectTarget::SendPacket(const AudioPacket& packet, bool) { SendElementary(packet.payload, packet.payloadLength); }

void CDirectTarget::Finish() {
  if (feeder) {
    feeder->Finish();
    undecoded = feeder->DroppedBytes() + static_cast<CLpcmDecoder*>(decoder.get())->CarriedBytes();
  }
  decoder->Interrupt(true);
}

uint64_t CDirectTarget::FramesConcealed() const { return made.concealedFrames ? made.concealedFrames(decoder.get()) : 0; }
