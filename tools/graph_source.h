#pragma once
// The tool's source filter: one output pin that offers the one media type the
// input was recognised as (elementary AC-3, DTS, MPEG audio or bare LPCM as
// MEDIATYPE_Audio; whole PES packets of one program-stream audio stream as
// MEDIATYPE_MPEG2_PES), and sends what the caller hands it. There is no
// thread of its own: the caller's thread is the streaming thread, and every
// Send returns once the sample has passed through the decoder filter into the
// sink downstream.

#include <cstdint>

#include "baseclasses/push_source.h"
#include "tools/stream_detect.h"

class CToolSource : public CBasePushSource {
 public:
  // Two of the largest PES packets: an MPEG-1 packet rewritten as MPEG-2
  // may need two.
  static constexpr long kBufferBytes = 2 * (6 + 65535);

  // A source of `kind` (not kProgramStream); `pesAudioId` >= 0 makes it a PES
  // source of that audio stream (0xC0.. MPEG audio, else a private stream 1
  // sub-stream id). Created with one reference, which the caller owns.
  static CToolSource* Create(StreamKind kind, int pesAudioId);

  // Sends `n` bytes as samples of at most kBufferBytes (a PES packet is one
  // sample), the first one marked a discontinuity when asked. S_OK, or the
  // failure of the allocator or of the filter downstream.
  HRESULT Send(const uint8_t* data, size_t n, bool discontinuity);
  HRESULT SendEndOfStream() { return OutputPin()->DeliverEndOfStream(); }

  // Two buffers of kBufferBytes, from the tool's own allocator
  // (sample_allocator.h) where the downstream pin takes it.
  LONG BufferCount() const override { return 2; }
  LONG BufferBytes() const override { return kBufferBytes; }
  IMemAllocator* CreateAllocator() override;

 private:
  explicit CToolSource(const CMediaType& type, HRESULT* phr);
};

// The media type the source offers for `kind` (see CToolSource::Create).
CMediaType SourceMediaType(StreamKind kind, int pesAudioId);
