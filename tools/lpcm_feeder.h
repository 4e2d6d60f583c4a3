#pragma once
// Feeds the LPCM decoder in the payload sizes it takes (16..2060 bytes, the
// 3-byte LPCM header first unless in bare-samples mode), whatever sizes the
// input comes in: the sample bytes of consecutive payloads of one format are
// joined and cut again into whole groups, each piece behind a copy of the
// current header. The decoder carries incomplete groups across payloads
// itself, so the output is the same as for payloads of any cut.

#include <cstddef>
#include <cstdint>

#include "decoders/pcm_spdif/lpcm_decoder.h"

// Where the feeder's pieces go: an LPCM decoder in the matching mode, or
// the decoder filter's input as elementary samples.
class ILpcmPieceSink {
 public:
  virtual void TakePiece(const uint8_t* data, uint32_t length) = 0;

 protected:
  ~ILpcmPieceSink() = default;
};

class CLpcmFeeder {
 public:
  // `pieces` is not owned.
  CLpcmFeeder(ILpcmPieceSink* pieces, bool bare);

  // One payload: the LPCM header and its sample bytes, or bare sample bytes
  // of any length. A headed payload shorter than its header is dropped. A
  // change of format (header byte 1) first hands on what the old one left.
  // Pieces of at most 2060 bytes are decoded from inside this call.
  void Feed(const uint8_t* data, size_t n);

  // End of data: hands on what is held. Fewer bytes than the decoder takes
  // (under 16 with the header) cannot be decoded and are counted as dropped.
  void Finish();

  uint64_t DroppedBytes() const { return dropped; }

 private:
  void Append(const uint8_t* data, size_t n);
  void Drain();
  void Send(size_t bytes);

  ILpcmPieceSink* pieces;
  bool bare;
  bool haveHeader;
  uint32_t maxData;  // sample bytes per piece: whole groups, at most 2060 with the header
  uint32_t minData;  // sample bytes the smallest piece needs
  uint32_t group;    // bytes of one sample group
  size_t pendingLength;
  uint64_t dropped;
  uint8_t header[CLpcmDecoder::kHeaderBytes];
  uint8_t piece[CLpcmDecoder::kDvdMaxPayload];
  uint8_t pending[2 * CLpcmDecoder::kDvdMaxPayload];
};
