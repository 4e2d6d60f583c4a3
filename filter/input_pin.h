#pragma once
// CAudioDecoderInputPin ("Audio in"): receives compressed audio and hands it
// to the filter's per-sample step, for MPEG-2 PES input packet by packet.
// Its lock is the filter lock; the threads and locks of each entry point are
// in the table of audio_decoder_filter.h.

#include "baseclasses/input_pin.h"
#include "platform/aligned_alloc.h"

class CAudioDecoderFilter;

class CAudioDecoderInputPin : public CBaseInputPin, public CAlignedObject {
 public:
  CAudioDecoderInputPin(CAudioDecoderFilter* filter, HRESULT* phr);

  // Media types (media_type_rules.h). CheckMediaType only answers; what a
  // type does to the filter happens in SetMediaType, or for a sample that
  // brings a new type, in Receive.
  HRESULT CheckMediaType(const CMediaType* pmt) override;
  HRESULT SetMediaType(const CMediaType* pmt) override;

  // IMemInputPin: the base class's checks, then the sample's data under the
  // streaming lock. S_FALSE when the filter is stopped or the pin flushing;
  // the decoders' findings are never reported.
  STDMETHODIMP Receive(IMediaSample* sample) override;

  // IPin
  STDMETHODIMP EndOfStream() override;
  STDMETHODIMP BeginFlush() override;
  STDMETHODIMP EndFlush() override;
  STDMETHODIMP NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

  // The flushing flag, raised by the filter's begin-flush step and lowered
  // by its end-flush step.
  void SetFlushing(bool on);
  bool IsPes() const { return pes; }

 private:
  HRESULT ProcessElementary(AM_SAMPLE2_PROPERTIES& props);
  HRESULT ProcessPes(AM_SAMPLE2_PROPERTIES& props);

  CAudioDecoderFilter* const filter;
  bool pes;  // major type MPEG-2 PES, else elementary samples
};
