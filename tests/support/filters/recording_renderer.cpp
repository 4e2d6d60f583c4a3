#include "tests/support/filters/recording_renderer.h"

#include <cstring>

// {6B1F0A54-3C7E-4F38-9E1D-2A57C0B0E102}
static const GUID CLSID_TestRecordingRenderer = {
    0x6b1f0a54, 0x3c7e, 0x4f38, {0x9e, 0x1d, 0x2a, 0x57, 0xc0, 0xb0, 0xe1, 0x02}};

// ---- Pin ----

CRecordingRendererPin::CRecordingRendererPin(CRecordingRenderer* filter, CCritSec* lock,
                                             HRESULT* phr)
    : CBaseInputPin("recording renderer pin", filter, lock, phr, L"In"), renderer(filter) {}

namespace {

// The tag and channel count are all that is compared.
const WAVEFORMATEX* WaveFormat(const AM_MEDIA_TYPE& mt) { return WaveFormatOf(mt, sizeof(WAVEFORMAT)); }

bool Matches(const CMediaType& offered, const CMediaType& mt) {
  if (!IsEqualGUID(offered.majortype, mt.majortype) || !IsEqualGUID(offered.subtype, mt.subtype) ||
      !IsEqualGUID(offered.formattype, mt.formattype))
    return false;
  const WAVEFORMATEX* mine = WaveFormat(offered);
  if (!mine) return true;
  const WAVEFORMATEX* theirs = WaveFormat(mt);
  return theirs && theirs->wFormatTag == mine->wFormatTag && theirs->nChannels == mine->nChannels;
}

}  // namespace

HRESULT CRecordingRendererPin::CheckMediaType(const CMediaType* pmt) {
  if (!renderer->offered.empty()) {
    for (const CMediaType& offered : renderer->offered)
      if (Matches(offered, *pmt)) return S_OK;
    return S_FALSE;
  }
  const GUID& accepted = renderer->accepted;
  if (renderer->accept && !renderer->accept(*pmt)) return S_FALSE;
  return IsEqualGUID(accepted, GUID_NULL) || IsEqualGUID(pmt->majortype, accepted) ? S_OK
                                                                                   : S_FALSE;
}

HRESULT CRecordingRendererPin::GetMediaType(int position, CMediaType* pmt) {
  if (position < 0) return E_INVALIDARG;
  if (!renderer->offerTypes || position >= static_cast<int>(renderer->offered.size())) return VFW_S_NO_MORE_ITEMS;
  return pmt->Set(renderer->offered[static_cast<size_t>(position)]);
}

STDMETHODIMP CRecordingRendererPin::Receive(IMediaSample* sample) {
  if (IsFlushing()) ++renderer->receivedWhileFlushing;
  CAutoLock streaming(&renderer->receiveLock);
  HRESULT hr = CBaseInputPin::Receive(sample);
  if (hr != S_OK) return hr;
  renderer->Record(sample);
  renderer->MaybeBlock();
  return S_OK;
}

STDMETHODIMP CRecordingRendererPin::EndOfStream() {
  {
    CAutoLock streaming(&renderer->receiveLock);
    HRESULT hr = CheckStreaming();
    if (hr != S_OK) return hr;
  }
  renderer->OnEndOfStream();
  return S_OK;
}

STDMETHODIMP CRecordingRendererPin::BeginFlush() {
  CAutoLock lock(&renderer->filterLock);
  CBaseInputPin::BeginFlush();
  renderer->release.Set();  // a blocked Receive returns
  renderer->notPaused.Set();
  CAutoLock records(&renderer->recordLock);
  ++renderer->beginFlushCount;
  return S_OK;
}

STDMETHODIMP CRecordingRendererPin::EndFlush() {
  CAutoLock lock(&renderer->filterLock);
  // A flush cancels a pending end of stream.
  CAutoLock records(&renderer->recordLock);
  renderer->endOfStreamSeen = false;
  ++renderer->endFlushCount;
  if (renderer->m_State == State_Paused) renderer->notPaused.Reset();  // the next sample is held again
  return CBaseInputPin::EndFlush();
}

STDMETHODIMP CRecordingRendererPin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop,
                                               double rate) {
  CBasePin::NewSegment(start, stop, rate);
  CAutoLock records(&renderer->recordLock);
  ++renderer->newSegmentCount;
  renderer->segments.push_back(RecordedSegment{start, stop, rate, renderer->samples.size()});
  return S_OK;
}

// ---- Filter ----

CRecordingRenderer* CRecordingRenderer::Create() {
  HRESULT hr = S_OK;
  auto* renderer = new CRecordingRenderer(&hr);
  renderer->AddRef();
  return renderer;
}

CRecordingRenderer::CRecordingRenderer(HRESULT* phr)
    : CBaseFilter("recording renderer", nullptr, &filterLock, CLSID_TestRecordingRenderer, phr),
      accepted(GUID_NULL) {
  pin.reset(new CRecordingRendererPin(this, &filterLock, phr));
}

CRecordingRenderer::~CRecordingRenderer() = default;

STDMETHODIMP CRecordingRenderer::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (IsEqualIID(riid, IID_IAMFilterMiscFlags))
    return GetInterface(static_cast<IAMFilterMiscFlags*>(this), ppv);
  return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP_(ULONG) CRecordingRenderer::GetMiscFlags() { return AM_FILTER_MISC_FLAGS_IS_RENDERER; }

void CRecordingRenderer::SetBlockInReceive(bool block) {
  blockInReceive = block;
  if (block)
    release.Reset();
  else
    release.Set();
}

void CRecordingRenderer::Record(IMediaSample* sample) {
  RecordedSample r;
  const AM_SAMPLE2_PROPERTIES* props = pin->SampleProps();
  BYTE* data = nullptr;
  sample->GetPointer(&data);
  long length = sample->GetActualDataLength();
  if (data && length > 0) r.bytes.assign(data, data + length);
  r.timeResult = sample->GetTime(&r.start, &r.stop);
  r.flags = props->dwSampleFlags;
  r.typeChanged = (props->dwSampleFlags & AM_SAMPLE_TYPECHANGED) && props->pMediaType;
  if (r.typeChanged) r.type.Set(*props->pMediaType);
  CAutoLock records(&recordLock);
  samples.push_back(std::move(r));
}

void CRecordingRenderer::ClearSamples() {
  CAutoLock records(&recordLock);
  samples.clear();
}

void CRecordingRenderer::MaybeBlock() {
  if (holdWhilePaused && m_State == State_Paused) {
    blocked.Set();
    notPaused.Wait();
  }
  if (!blockInReceive) return;
  blocked.Set();
  release.Wait();
}

void CRecordingRenderer::OnEndOfStream() {
  bool post;
  {
    CAutoLock lock(&filterLock);
    {
      CAutoLock records(&recordLock);
      ++endOfStreamCount;
      endOfStreamSeen = true;
    }
    endOfStream.Set();
    post = TakeCompleteIfDue();
  }
  // Outside the filter lock: the graph may be stopping this filter.
  if (post) NotifyEvent(EC_COMPLETE, S_OK, 0);
}

bool CRecordingRenderer::TakeCompleteIfDue() {
  if (m_State != State_Running || completePosted) return false;
  CAutoLock records(&recordLock);
  if (!endOfStreamSeen) return false;
  ++completeCount;
  completePosted = true;
  return true;
}

STDMETHODIMP CRecordingRenderer::Stop() {
  // Stopped first (a blocked Receive holds the streaming lock, not this
  // one), so that whatever the released Receive's caller sends next is
  // refused; then the blocked Receive is released.
  HRESULT hr;
  {
    CAutoLock lock(&filterLock);
    hr = CBaseFilter::Stop();
  }
  release.Set();
  notPaused.Set();
  return hr;
}

STDMETHODIMP CRecordingRenderer::Pause() {
  CAutoLock lock(&filterLock);
  if (m_State == State_Stopped) {
    CAutoLock records(&recordLock);
    endOfStreamSeen = false;
    completePosted = false;
    endOfStream.Reset();
    if (blockInReceive) release.Reset();
  }
  notPaused.Reset();
  return CBaseFilter::Pause();
}

STDMETHODIMP CRecordingRenderer::Run(REFERENCE_TIME start) {
  bool post = false;
  HRESULT hr;
  {
    CAutoLock lock(&filterLock);
    hr = CBaseFilter::Run(start);
    if (SUCCEEDED(hr)) post = TakeCompleteIfDue();
    notPaused.Set();
  }
  if (post) NotifyEvent(EC_COMPLETE, S_OK, 0);
  return hr;
}

std::vector<RecordedSample> CRecordingRenderer::Samples() {
  CAutoLock records(&recordLock);
  return samples;
}

int CRecordingRenderer::EndOfStreamCount() {
  CAutoLock records(&recordLock);
  return endOfStreamCount;
}
int CRecordingRenderer::BeginFlushCount() {
  CAutoLock records(&recordLock);
  return beginFlushCount;
}
int CRecordingRenderer::EndFlushCount() {
  CAutoLock records(&recordLock);
  return endFlushCount;
}
int CRecordingRenderer::NewSegmentCount() {
  CAutoLock records(&recordLock);
  return newSegmentCount;
}
std::vector<RecordedSegment> CRecordingRenderer::Segments() {
  CAutoLock records(&recordLock);
  return segments;
}
int CRecordingRenderer::CompleteCount() {
  CAutoLock records(&recordLock);
  return completeCount;
}
