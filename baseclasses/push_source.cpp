/*
 * Copies caller-described data into samples from the pin's allocator and sends them downstream. At
 * connection the pin asks the filter for its type, buffer needs and optional allocator; while
 * streaming, DeliverSample takes a buffer, fills it, sets its properties and delivers it. The
 * OversizeData choice governs both phases: whether smaller buffers are accepted at connection, and
 * whether data that is too long is cut or refused.
 */
#include "baseclasses/push_source.h"

#include <algorithm>
#include <cstring>

// ---- Pin ----

CBasePushSourcePin::CBasePushSourcePin(const char* objectName, CBasePushSource* filter, CCritSec* lock,
                                       HRESULT* phr)
    : CBaseOutputPin(objectName, filter, lock, phr, L"Out"), source(filter) {}

HRESULT CBasePushSourcePin::CheckMediaType(const CMediaType* pmt) {
  const CMediaType& mine = source->Type();
  // The format block is not compared. S_FALSE is itself a success code, so callers must test for
  // S_OK.
  return IsEqualGUID(pmt->majortype, mine.majortype) && IsEqualGUID(pmt->subtype, mine.subtype) ? S_OK : S_FALSE;
}

HRESULT CBasePushSourcePin::GetMediaType(int position, CMediaType* pmt) {
  if (position < 0) return E_INVALIDARG;
  if (position > 0) return VFW_S_NO_MORE_ITEMS;
  return pmt->Set(source->Type());
}

HRESULT CBasePushSourcePin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
  const LONG bytes = source->BufferBytes();
  // The larger wish wins on each count: a request for 2 buffers of 1000 bytes against a source
  // needing 4 of 800 becomes 4 of 1000.
  request->cBuffers = std::max(request->cBuffers, source->BufferCount());
  request->cbBuffer = std::max(request->cbBuffer, bytes);
  ALLOCATOR_PROPERTIES actual;
  const HRESULT hr = allocator->SetProperties(request, &actual);
  if (FAILED(hr) || source->Oversize() == OversizeData::kCutToSample) return hr;
  // An allocator may succeed yet grant less than requested, so the granted size is checked.
  return actual.cbBuffer < bytes ? E_FAIL : S_OK;
}

HRESULT CBasePushSourcePin::DecideAllocator(IMemInputPin* pin, IMemAllocator** allocator) {
  *allocator = source->CreateAllocator();
  if (*allocator && SUCCEEDED(UseAllocator(pin, allocator, AllocatorRequest(pin)))) return S_OK;
  return CBaseOutputPin::DecideAllocator(pin, allocator);
}

// ---- Filter ----

CBasePushSource::CBasePushSource(const char* objectName, const char* pinObjectName, REFCLSID clsid,
                                 const CMediaType& offered, OversizeData oversizeData, HRESULT* phr)
    : CBaseFilter(objectName, nullptr, &lock, clsid, phr), type(offered), oversize(oversizeData) {
  pin.reset(new CBasePushSourcePin(pinObjectName, this, &lock, phr));
}

namespace {

void SetTimeDiscontinuity(IMediaSample* sample) {
  IMediaSample2* sample2 = nullptr;
  if (FAILED(sample->QueryInterface(IID_IMediaSample2, reinterpret_cast<void**>(&sample2))) || !sample2) return;
  AM_SAMPLE2_PROPERTIES props = {};
  // Reads the whole property block and writes it back with one flag added, which preserves the
  // values set earlier.
  if (SUCCEEDED(sample2->GetProperties(sizeof props, reinterpret_cast<BYTE*>(&props)))) {
    props.dwSampleFlags |= AM_SAMPLE_TIMEDISCONTINUITY;
    sample2->SetProperties(sizeof props, reinterpret_cast<const BYTE*>(&props));
  }
  sample2->Release();
}

}  // namespace

HRESULT CBasePushSource::DeliverSample(const SourceSample& s) {
  IMediaSample* sample = nullptr;
  HRESULT hr = pin->GetDeliveryBuffer(&sample, nullptr, nullptr, 0);
  if (FAILED(hr)) return hr;
  if (!sample) return E_FAIL;
  BYTE* buffer = nullptr;
  hr = sample->GetPointer(&buffer);
  LONG length = s.length;
  if (SUCCEEDED(hr) && !buffer) hr = E_FAIL;
  // For 5000 bytes and a 4096-byte sample, kCutToSample sends the first 4096, while kWholeSamples
  // sends nothing and returns E_FAIL.
  if (SUCCEEDED(hr) && sample->GetSize() < length) {
    if (oversize == OversizeData::kCutToSample) length = sample->GetSize();
    else hr = E_FAIL;
  }
  if (SUCCEEDED(hr)) {
    if (length > 0) std::memcpy(buffer, s.data, static_cast<size_t>(length));
    sample->SetActualDataLength(length);
    // Samples are reused, so the flags, times and type are written even when unset, to clear what
    // an earlier delivery left.
    sample->SetSyncPoint(s.syncPoint ? TRUE : FALSE);
    sample->SetDiscontinuity(s.discontinuity ? TRUE : FALSE);
    REFERENCE_TIME start = s.start ? *s.start : 0, stop = s.stop ? *s.stop : 0;
    sample->SetTime(s.start ? &start : nullptr, s.stop ? &stop : nullptr);
    sample->SetMediaType(const_cast<AM_MEDIA_TYPE*>(s.type));
    if (s.timeDiscontinuity) SetTimeDiscontinuity(sample);
    hr = pin->Deliver(sample);
  }
  // Reached on success and failure alike; a sample kept here would never return to the allocator,
  // and later deliveries could block.
  sample->Release();
  return hr;
}
