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

CAudioDecoderInputPin::CAudioDecoderInputPin(CAudioDecoderFilter* filter, HRESULT* phr)
    : CBaseInputPin("Dravo audio input pin", filter, filter->StreamingLock(), phr, L"Audio in"),
      filter(filter),
      pes(false) {}

// The type operations take the pin lock (the streaming lock): the base class
// calls them with it held during connection, and it keeps a check from
// changing the LPCM decoder's mode while that decodes.
HRESULT CAudioDecoderInputPin::CheckMediaType(const CMediaType* pmt) {
  CAutoLock lock(m_pLock);
  const InputTypeCheck check = CheckInputType(*pmt);
  filter->ApplyInputCheck(check);
  if (check.releaseAllocator) CBaseInputPin::BreakConnect();
  return check.result;
}

HRESULT CAudioDecoderInputPin::SetMediaType(const CMediaType* pmt) {
  CAutoLock lock(m_pLock);
  const InputTypeChoice choice = ChooseInputDecoder(*pmt);
  pes = choice.pes;
  const HRESULT hr = CBaseInputPin::SetMediaType(pmt);
  filter->ApplyInputChoice(choice, *pmt);
  return hr;
}

STDMETHODIMP CAudioDecoderInputPin::Receive(IMediaSample* sample) {
  HRESULT hr = CBaseInputPin::Receive(sample);
  if (hr != S_OK) return hr;
  CAutoLock lock(m_pLock);
  // A flush may have begun while this call waited for the lock.
  if (!filter->IsStreaming() || IsFlushing()) return S_FALSE;
  AM_SAMPLE2_PROPERTIES props = m_SampleProps;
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

// The flushing flag is raised and lowered under the streaming lock alone,
// outside the filter lock, which the filter's steps take for themselves.
STDMETHODIMP CAudioDecoderInputPin::BeginFlush() {
  filter->BeginFlushStep();
  CBaseInputPin::BeginFlush();
  // Again once the flag is up: the decoder starts afresh with the first
  // sample after the flush, whatever a Receive in progress left behind.
  filter->RequestStreamingReset(CAudioDecoderFilter::kResetDecoder);
  return S_OK;
}

STDMETHODIMP CAudioDecoderInputPin::EndFlush() {
  CBaseInputPin::EndFlush();
  return filter->EndFlushStep();
}

STDMETHODIMP CAudioDecoderInputPin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
  CBasePin::NewSegment(start, stop, rate);
  return filter->NewSegmentStep(stop);
}
