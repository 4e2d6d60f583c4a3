#include "tests/support/filters/recording_renderer.h"

#include <cstring>

// {6B1F0A54-3C7E-4F38-9E1D-2A57C0B0E102}
static const GUID CLSID_TestRecordingRenderer = {
    0x6b1f0a54, 0x3c7e, 0x4f38, {0x9e, 0x1d, 0x2a, 0x57, 0xc0, 0xb0, 0xe1, 0x02}};

// ---- Pin ----

CRecordingRendererPin::CRecordingRendererPin(CRecordingRenderer* filter, CCritSec* lock,
                                             HRESULT* phr)
    : CBaseInputPin("recording renderer pin", filter, lock, phr, L"In"), renderer_(filter) {}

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
  if (!renderer_->offered_.empty()) {
    for (const CMediaType& offered : renderer_->offered_)
      if (Matches(offered, *pmt)) return S_OK;
    return S_FALSE;
  }
  const GUID& accepted = renderer_->accepted_;
  if (renderer_->accept_ && !renderer_->accept_(*pmt)) return S_FALSE;
  return IsEqualGUID(accepted, GUID_NULL) || IsEqualGUID(pmt->majortype, accepted) ? S_OK
                                                                                   : S_FALSE;
}

HRESULT CRecordingRendererPin::GetMediaType(int position, CMediaType* pmt) {
  if (position < 0) return E_INVALIDARG;
  if (!renderer_->offerTypes_ || position >= static_cast<int>(renderer_->offered_.size())) return VFW_S_NO_MORE_ITEMS;
  return pmt->Set(renderer_->offered_[static_cast<size_t>(position)]);
}

STDMETHODIMP CRecordingRendererPin::Receive(IMediaSample* sample) {
  if (IsFlushing()) ++renderer_->receivedWhileFlushing_;
  CAutoLock streaming(&renderer_->receiveLock_);
  HRESULT hr = CBaseInputPin::Receive(sample);
  if (hr != S_OK) return hr;
  renderer_->Record(sample);
  renderer_->MaybeBlock();
  return S_OK;
}

STDMETHODIMP CRecordingRendererPin::EndOfStream() {
  {
    CAutoLock streaming(&renderer_->receiveLock_);
    HRESULT hr = CheckStreaming();
    if (hr != S_OK) return hr;
  }
  renderer_->OnEndOfStream();
  return S_OK;
}

STDMETHODIMP CRecordingRendererPin::BeginFlush() {
  CAutoLock lock(&renderer_->lock_);
  CBaseInputPin::BeginFlush();
  renderer_->release_.Set();  // a blocked Receive returns
  renderer_->notPaused_.Set();
  CAutoLock records(&renderer_->recordLock_);
  ++renderer_->beginFlushCount_;
  return S_OK;
}

STDMETHODIMP CRecordingRendererPin::EndFlush() {
  CAutoLock lock(&renderer_->lock_);
  // A flush cancels a pending end of stream.
  CAutoLock records(&renderer_->recordLock_);
  renderer_->endOfStreamSeen_ = false;
  ++renderer_->endFlushCount_;
  if (renderer_->m_State == State_Paused) renderer_->notPaused_.Reset();  // the next sample is held again
  return CBaseInputPin::EndFlush();
}

STDMETHODIMP CRecordingRendererPin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop,
                                               double rate) {
  CBasePin::NewSegment(start, stop, rate);
  CAutoLock records(&renderer_->recordLock_);
  ++renderer_->newSegmentCount_;
  renderer_->segments_.push_back(RecordedSegment{start, stop, rate, renderer_->samples_.size()});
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
    : CBaseFilter("recording renderer", nullptr, &lock_, CLSID_TestRecordingRenderer, phr),
      accepted_(GUID_NULL) {
  pin_.reset(new CRecordingRendererPin(this, &lock_, phr));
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
  blockInReceive_ = block;
  if (block)
    release_.Reset();
  else
    release_.Set();
}

void CRecordingRenderer::Record(IMediaSample* sample) {
  RecordedSample r;
  const AM_SAMPLE2_PROPERTIES* props = pin_->SampleProps();
  BYTE* data = nullptr;
  sample->GetPointer(&data);
  long length = sample->GetActualDataLength();
  if (data && length > 0) r.bytes.assign(data, data + length);
  r.timeResult = sample->GetTime(&r.start, &r.stop);
  r.flags = props->dwSampleFlags;
  r.typeChanged = (props->dwSampleFlags & AM_SAMPLE_TYPECHANGED) && props->pMediaType;
  if (r.typeChanged) r.type.Set(*props->pMediaType);
  CAutoLock records(&recordLock_);
  samples_.push_back(std::move(r));
}

void CRecordingRenderer::ClearSamples() {
  CAutoLock records(&recordLock_);
  samples_.clear();
}

void CRecordingRenderer::MaybeBlock() {
  if (holdWhilePaused_ && m_State == State_Paused) {
    blocked_.Set();
    notPaused_.Wait();
  }
  if (!blockInReceive_) return;
  blocked_.Set();
  release_.Wait();
}

void CRecordingRenderer::OnEndOfStream() {
  bool post;
  {
    CAutoLock lock(&lock_);
    {
      CAutoLock records(&recordLock_);
      ++endOfStreamCount_;
      endOfStreamSeen_ = true;
    }
    endOfStream_.Set();
    post = TakeCompleteIfDue();
  }
  // Outside the filter lock: the graph may be stopping this filter.
  if (post) NotifyEvent(EC_COMPLETE, S_OK, 0);
}

bool CRecordingRenderer::TakeCompleteIfDue() {
  if (m_State != State_Running || completePosted_) return false;
  CAutoLock records(&recordLock_);
  if (!endOfStreamSeen_) return false;
  ++completeCount_;
  completePosted_ = true;
  return true;
}

STDMETHODIMP CRecordingRenderer::Stop() {
  // Stopped first (a blocked Receive holds the streaming lock, not this
  // one), so that whatever the released Receive's caller sends next is
  // refused; then the blocked Receive is released.
  HRESULT hr;
  {
    CAutoLock lock(&lock_);
    hr = CBaseFilter::Stop();
  }
  release_.Set();
  notPaused_.Set();
  return hr;
}

STDMETHODIMP CRecordingRenderer::Pause() {
  CAutoLock lock(&lock_);
  if (m_State == State_Stopped) {
    CAutoLock records(&recordLock_);
    endOfStreamSeen_ = false;
    completePosted_ = false;
    endOfStream_.Reset();
    if (blockInReceive_) release_.Reset();
  }
  notPaused_.Reset();
  return CBaseFilter::Pause();
}

STDMETHODIMP CRecordingRenderer::Run(REFERENCE_TIME start) {
  bool post = false;
  HRESULT hr;
  {
    CAutoLock lock(&lock_);
    hr = CBaseFilter::Run(start);
    if (SUCCEEDED(hr)) post = TakeCompleteIfDue();
    notPaused_.Set();
  }
  if (post) NotifyEvent(EC_COMPLETE, S_OK, 0);
  return hr;
}

std::vector<RecordedSample> CRecordingRenderer::Samples() {
  CAutoLock records(&recordLock_);
  return samples_;
}

int CRecordingRenderer::EndOfStreamCount() {
  CAutoLock records(&recordLock_);
  return endOfStreamCount_;
}
int CRecordingRenderer::BeginFlushCount() {
  CAutoLock records(&recordLock_);
  return beginFlushCount_;
}
int CRecordingRenderer::EndFlushCount() {
  CAutoLock records(&recordLock_);
  return endFlushCount_;
}
int CRecordingRenderer::NewSegmentCount() {
  CAutoLock records(&recordLock_);
  return newSegmentCount_;
}
std::vector<RecordedSegment> CRecordingRenderer::Segments() {
  CAutoLock records(&recordLock_);
  return segments_;
}
int CRecordingRenderer::CompleteCount() {
  CAutoLock records(&recordLock_);
  return completeCount_;
}
