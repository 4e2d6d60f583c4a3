#pragma once
// The tool's source filter: one output pin that offers the one media type the
// input was recognised as (elementary AC-3, DTS, MPEG audio or bare LPCM as
// MEDIATYPE_Audio; whole PES packets of one program-stream audio stream as
// MEDIATYPE_MPEG2_PES), and sends what the caller hands it. There is no
// thread of its own: the caller's thread is the streaming thread, and every
// Send returns once the sample has passed through the decoder filter into the
// sink downstream.

#include <cstdint>
#include <memory>

#include "baseclasses/output_pin.h"
#include "tools/stream_detect.h"

class CToolSource;

class CToolSourcePin : public CBaseOutputPin {
 public:
  CToolSourcePin(CToolSource* filter, CCritSec* lock, HRESULT* phr);
  HRESULT CheckMediaType(const CMediaType* pmt) override;  // the filter's type only
  HRESULT GetMediaType(int position, CMediaType* pmt) override;
  // Two buffers of CToolSource::kBufferBytes.
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
  // The pin's own allocator (sample_allocator.h) first, then the base
  // class's choice (the downstream pin's, then the system's).
  HRESULT DecideAllocator(IMemInputPin* pin, IMemAllocator** allocator) override;

 private:
  CToolSource* source;
};

class CToolSource : public CBaseFilter {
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
  HRESULT SendEndOfStream() { return pin->DeliverEndOfStream(); }

  const CMediaType& Type() const { return type; }
  CToolSourcePin* OutputPin() { return pin.get(); }
  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override { return n == 0 ? pin.get() : nullptr; }

 private:
  CToolSource(const CMediaType& type, HRESULT* phr);
  HRESULT SendOne(const uint8_t* data, long n, bool discontinuity);

  CCritSec lock;
  CMediaType type;
  std::unique_ptr<CToolSourcePin> pin;
};

// The media type the source offers for `kind` (see CToolSource::Create).
CMediaType SourceMediaType(StreamKind kind, int pesAudioId);
