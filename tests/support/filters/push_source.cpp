#include "tests/support/filters/push_source.h"

#include <algorithm>
#include <cstring>

// {6B1F0A54-3C7E-4F38-9E1D-2A57C0B0E101}
static const GUID CLSID_TestPushSource = {
    0x6b1f0a54, 0x3c7e, 0x4f38, {0x9e, 0x1d, 0x2a, 0x57, 0xc0, 0xb0, 0xe1, 0x01}};

CPushSourcePin::CPushSourcePin(CPushSource* filter, CCritSec* lock, HRESULT* phr)
    : CBaseOutputPin("push source pin", filter, lock, phr, L"Out"), source_(filter) {}

HRESULT CPushSourcePin::CheckMediaType(const CMediaType* pmt) {
  const CMediaType& mine = source_->Type();
  return IsEqualGUID(pmt->majortype, mine.majortype) && IsEqualGUID(pmt->subtype, mine.subtype)
             ? S_OK
             : S_FALSE;
}

HRESULT CPushSourcePin::GetMediaType(int position, CMediaType* pmt) {
  if (position < 0) return E_INVALIDARG;
  if (position > 0) return VFW_S_NO_MORE_ITEMS;
  return pmt->Set(source_->Type());
}

HRESULT CPushSourcePin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
  request->cBuffers = std::max(request->cBuffers, source_->BufferCount());
  request->cbBuffer = std::max(request->cbBuffer, source_->LargestBuffer());
  ALLOCATOR_PROPERTIES actual;
  return allocator->SetProperties(request, &actual);
}

CPushSource* CPushSource::Create(const CMediaType& type) {
  HRESULT hr = S_OK;
  auto* source = new CPushSource(type, &hr);
  source->AddRef();
  return source;
}

CPushSource::CPushSource(const CMediaType& type, HRESULT* phr)
    : CBaseFilter("push source", nullptr, &lock_, CLSID_TestPushSource, phr), type_(type) {
  pin_.reset(new CPushSourcePin(this, &lock_, phr));
}

CPushSource::~CPushSource() {
  stopping_ = true;
  if (thread_.joinable()) thread_.join();
}

LONG CPushSource::LargestBuffer() const {
  size_t largest = 1;
  for (const PushBuffer& b : buffers_) largest = std::max(largest, b.bytes.size());
  return static_cast<LONG>(largest);
}

STDMETHODIMP CPushSource::Pause() {
  CAutoLock lock(&lock_);
  bool starting = m_State == State_Stopped;
  HRESULT hr = CBaseFilter::Pause();
  if (FAILED(hr) || !starting || !pin_->IsConnected()) return hr;
  stopping_ = false;
  delivered_ = 0;
  lastResult_ = S_OK;
  pushed_.Reset();
  if (holdStart_) go_.Reset();
  else go_.Set();
  thread_ = std::thread([this] {
    Push();
    pushed_.Set();
  });
  return hr;
}

STDMETHODIMP CPushSource::Stop() {
  stopping_ = true;
  go_.Set();
  // Decommits the allocator, which ends a GetDeliveryBuffer in progress; the
  // thread is joined outside the filter lock.
  HRESULT hr = CBaseFilter::Stop();
  if (thread_.joinable()) thread_.join();
  return hr;
}

HRESULT CPushSource::Flush() {
  HRESULT hr = pin_->DeliverBeginFlush();
  if (FAILED(hr)) return hr;
  return pin_->DeliverEndFlush();
}

namespace {

void SetTimeDiscontinuity(IMediaSample* sample) {
  IMediaSample2* sample2 = nullptr;
  if (FAILED(sample->QueryInterface(IID_IMediaSample2, reinterpret_cast<void**>(&sample2))) || !sample2) return;
  AM_SAMPLE2_PROPERTIES props = {};
  if (SUCCEEDED(sample2->GetProperties(sizeof props, reinterpret_cast<BYTE*>(&props)))) {
    props.dwSampleFlags |= AM_SAMPLE_TIMEDISCONTINUITY;
    sample2->SetProperties(sizeof props, reinterpret_cast<const BYTE*>(&props));
  }
  sample2->Release();
}

}  // namespace

void CPushSource::Push() {
  go_.Wait();
  for (const PushBuffer& b : buffers_) {
    if (stopping_) return;
    if (b.newSegment) pin_->DeliverNewSegment(b.segmentStart, b.segmentStop, b.segmentRate);
    IMediaSample* sample = nullptr;
    HRESULT hr = pin_->GetDeliveryBuffer(&sample, nullptr, nullptr, 0);
    if (FAILED(hr) || !sample) {
      lastResult_ = FAILED(hr) ? hr : E_FAIL;
      return;
    }
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    // A buffer larger than the allocator's (set after connection) is cut.
    LONG length = std::min(static_cast<LONG>(b.bytes.size()), sample->GetSize());
    if (length > 0) std::memcpy(data, b.bytes.data(), static_cast<size_t>(length));
    sample->SetActualDataLength(length);
    sample->SetSyncPoint(b.syncPoint);
    sample->SetDiscontinuity(b.discontinuity);
    REFERENCE_TIME start = b.start, stop = b.stop;
    sample->SetTime(b.hasTimes ? &start : nullptr, b.hasTimes ? &stop : nullptr);
    sample->SetMediaType(b.type ? b.type.get() : nullptr);
    if (b.timeDiscontinuity) SetTimeDiscontinuity(sample);
    hr = pin_->Deliver(sample);
    sample->Release();
    lastResult_ = hr;
    if (hr != S_OK) return;
    ++delivered_;
  }
  if (sendEndOfStream_ && !stopping_) pin_->DeliverEndOfStream();
}
