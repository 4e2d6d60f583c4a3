#pragma once
// CAudioDecoderInputPin ("Audio in"): receives compressed audio and hands it
// to the filter's per-sample step, for MPEG-2 PES input packet by packet.
//
// Receive runs on the upstream streaming thread and holds the streaming lock
// throughout decoding and delivery; the type operations, end of stream,
// flushing and new segments take the filter lock instead, so that a flush
// can proceed while Receive is blocked in delivery.

#include "baseclasses/input_pin.h"
#include "platform/aligned_alloc.h"

class CAudioDecoderFilter;

class CAudioDecoderInputPin : public CBaseInputPin, public CAlignedObject {
 public:
  CAudioDecoderInputPin(CAudioDecoderFilter* filter, HRESULT* phr);

  // Media types (media_type_rules.h), under the filter lock.
  HRESULT CheckMediaType(const CMediaType* pmt) override;
  HRESULT SetMediaType(const CMediaType* pmt) override;

  // IMemInputPin: the base class's checks, then the sample's data under the
  // streaming lock. S_FALSE when the filter is stopped; the decoders' findings
  // are never reported.
  STDMETHODIMP Receive(IMediaSample* sample) override;

  // IPin
  STDMETHODIMP EndOfStream() override;
  STDMETHODIMP BeginFlush() override;
  STDMETHODIMP EndFlush() override;
  STDMETHODIMP NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

  bool IsPes() const { return pes; }

 private:
  HRESULT ProcessElementary(AM_SAMPLE2_PROPERTIES& props);
  HRESULT ProcessPes(AM_SAMPLE2_PROPERTIES& props);

  CAudioDecoderFilter* const filter;
  bool pes;  // major type MPEG-2 PES, else elementary samples
};
