#include "filter/input_pin.h"

#include "decoders/common/stream_decoder.h"
#include "filter/audio_decoder_filter.h"
#include "filter/media_type_rules.h"
#include "filter/pes_walk.h"

namespace {

// Feeds each PES packet to the filter's step with the sample's properties
// rewritten for it.
class CPacketStep : public IPesPacketHandler {
 public:
  CPacketStep(CAudioDecoderFilter* filter, AM_SAMPLE2_PROPERTIES& props) : filter(filter), props(props) {}
  int32_t ProcessPacket(uint32_t flags, int64_t start, const uint8_t* data, uint32_t length) override {
    props.dwSampleFlags = flags;
    props.tStart = start;
    return filter->ProcessSample(props, data, length);
  }

 private:
  CAudioDecoderFilter* const filter;
  AM_SAMPLE2_PROPERTIES& props;
};

}  // namespace

// The object name (seen only in debug listings) and the pin name are the
// ones the pin has always had, "in" in lower case too: applications look
// pins up by name.
CAudioDecoderInputPin::CAudioDecoderInputPin(CAudioDecoderFilter* filter, HRESULT* phr)
    : CBaseInputPin("Dravo audio input pin", filter, filter->FilterLock(), phr, L"Audio in"),
      filter(filter),
      pes(false) {}

HRESULT CAudioDecoderInputPin::CheckMediaType(const CMediaType* pmt) { return CheckInputType(*pmt).result; }

// Called by the base class during connection, under the pin lock.
HRESULT CAudioDecoderInputPin::SetMediaType(const CMediaType* pmt) {
  const InputTypeChoice choice = ChooseInputDecoder(*pmt);
  pes = choice.pes;
  const HRESULT hr = CBaseInputPin::SetMediaType(pmt);
  filter->ApplyInputConnection(CheckInputType(*pmt), choice, *pmt);
  return hr;
}

STDMETHODIMP CAudioDecoderInputPin::Receive(IMediaSample* sample) {
  HRESULT hr = CBaseInputPin::Receive(sample);
  if (hr != S_OK) return hr;
  CAutoLock lock(filter->StreamingLock());
  // A flush may have begun while this call waited for the lock.
  if (!filter->IsStreaming() || IsFlushing()) return S_FALSE;
  AM_SAMPLE2_PROPERTIES props = m_SampleProps;
  // The base class accepted the sample's new type; here it takes effect.
  if ((props.dwSampleFlags & AM_SAMPLE_TYPECHANGED) && props.pMediaType)
    filter->ApplySampleTypeCheck(CheckInputType(*props.pMediaType));
  return pes ? ProcessPes(props) : ProcessElementary(props);
}

HRESULT CAudioDecoderInputPin::ProcessElementary(AM_SAMPLE2_PROPERTIES& props) {
  const uint32_t length = props.pbBuffer && props.lActual > 0 ? static_cast<uint32_t>(props.lActual) : 0;
  return filter->ProcessSample(props, length ? props.pbBuffer : nullptr, length);
}

HRESULT CAudioDecoderInputPin::ProcessPes(AM_SAMPLE2_PROPERTIES& props) {
  const uint32_t length = props.pbBuffer && props.lActual > 0 ? static_cast<uint32_t>(props.lActual) : 0;
  CPacketStep step(filter, props);
  return WalkPesSample(props.pbBuffer, length, props.dwSampleFlags, props.tStart, &step);
}

STDMETHODIMP CAudioDecoderInputPin::EndOfStream() { return filter->EndOfStreamStep(); }

STDMETHODIMP CAudioDecoderInputPin::BeginFlush() { return filter->BeginFlushStep(); }

STDMETHODIMP CAudioDecoderInputPin::EndFlush() { return filter->EndFlushStep(); }

void CAudioDecoderInputPin::SetFlushing(bool on) {
  m_bFlushing = on ? TRUE : FALSE;
  if (!on) m_bRunTimeError = false;
}

STDMETHODIMP CAudioDecoderInputPin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
  CBasePin::NewSegment(start, stop, rate);
  return filter->NewSegmentStep(stop);
}
