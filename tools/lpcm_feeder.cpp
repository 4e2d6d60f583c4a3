#include "tools/lpcm_feeder.h"

#include <algorithm>
#include <cstring>

CLpcmFeeder::CLpcmFeeder(ILpcmPieceSink* pieces, bool bare)
    : pieces(pieces), bare(bare), haveHeader(false), pendingLength(0), dropped(0), header{} {
  // Until a header says otherwise: bare samples, 16-bit stereo, groups of
  // two frames.
  const uint32_t room = CLpcmDecoder::kDvdMaxPayload - (bare ? 0 : CLpcmDecoder::kHeaderBytes);
  group = LpcmGroupBytes(LpcmFormat{16, 2, 48000});
  maxData = room / group * group;
  minData = CLpcmDecoder::kMinPayload - (bare ? 0 : CLpcmDecoder::kHeaderBytes);
}

void CLpcmFeeder::Feed(const uint8_t* data, size_t n) {
  if (bare) return Append(data, n);
  if (n < CLpcmDecoder::kHeaderBytes) {
    dropped += n;
    return;
  }
  if (!haveHeader || data[1] != header[1]) {
    Drain();
    haveHeader = true;
    const uint32_t room = CLpcmDecoder::kDvdMaxPayload - CLpcmDecoder::kHeaderBytes;
    group = LpcmGroupBytes(LpcmFormatFromHeader(data[1]));
    if (group == 0 || group > room) group = 1;
    maxData = room / group * group;
  }
  std::memcpy(header, data, CLpcmDecoder::kHeaderBytes);
  Append(data + CLpcmDecoder::kHeaderBytes, n - CLpcmDecoder::kHeaderBytes);
}

void CLpcmFeeder::Finish() { Drain(); }

// Keeps at least minData bytes back, so that whatever remains can always be
// sent as a piece of its own.
void CLpcmFeeder::Append(const uint8_t* data, size_t n) {
  while (n > 0) {
    const size_t take = std::min(n, sizeof pending - pendingLength);
    std::memcpy(pending + pendingLength, data, take);
    pendingLength += take;
    data += take;
    n -= take;
    while (pendingLength >= maxData + minData) Send(maxData);
  }
}

// Sends everything held: pendingLength is below maxData + minData here.
void CLpcmFeeder::Drain() {
  if (pendingLength > maxData) Send((pendingLength - minData) / group * group);
  if (pendingLength >= minData) {
    Send(pendingLength);
  } else {
    dropped += pendingLength;
    pendingLength = 0;
  }
}

void CLpcmFeeder::Send(size_t bytes) {
  const size_t head = bare ? 0 : CLpcmDecoder::kHeaderBytes;
  std::memcpy(piece, header, head);
  std::memcpy(piece + head, pending, bytes);
  pieces->TakePiece(piece, static_cast<uint32_t>(head + bytes));
  pendingLength -= bytes;
  std::memmove(pending, pending + bytes, pendingLength);
}
