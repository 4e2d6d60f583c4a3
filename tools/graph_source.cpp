#include "tools/graph_source.h"

#include <algorithm>
#include <cstring>

#include "tools/program_stream.h"
#include "tools/sample_allocator.h"

namespace {

// {3E0C9A51-7B62-4D1E-8F33-5A9D2C6B7E10}
const GUID CLSID_BrellanToolSource = {0x3e0c9a51, 0x7b62, 0x4d1e, {0x8f, 0x33, 0x5a, 0x9d, 0x2c, 0x6b, 0x7e, 0x10}};

const GUID& Subtype(StreamKind kind, bool pes) {
  switch (kind) {
    case StreamKind::kAc3:
      return MEDIASUBTYPE_DOLBY_AC3;
    case StreamKind::kDts:
      return MEDIASUBTYPE_DTS;
    case StreamKind::kMpegAudio:
      return pes ? MEDIASUBTYPE_MPEG2_AUDIO : MEDIASUBTYPE_MPEG1AudioPayload;
    default:
      return MEDIASUBTYPE_DVD_LPCM_AUDIO;
  }
}

}  // namespace

CMediaType SourceMediaType(StreamKind kind, int pesAudioId) {
  const bool pes = pesAudioId >= 0;
  CMediaType mt(pes ? &MEDIATYPE_MPEG2_PES : &MEDIATYPE_Audio);
  mt.SetSubtype(&Subtype(kind, pes));
  mt.SetFormatType(&GUID_NULL);
  return mt;
}

// ---- Pin ----

CToolSourcePin::CToolSourcePin(CToolSource* filter, CCritSec* lock, HRESULT* phr)
    : CBaseOutputPin("brellan-decode source pin", filter, lock, phr, L"Out"), source(filter) {}

HRESULT CToolSourcePin::CheckMediaType(const CMediaType* pmt) {
  const CMediaType& mine = source->Type();
  return IsEqualGUID(pmt->majortype, mine.majortype) && IsEqualGUID(pmt->subtype, mine.subtype) ? S_OK : S_FALSE;
}

HRESULT CToolSourcePin::GetMediaType(int position, CMediaType* pmt) {
  if (position < 0) return E_INVALIDARG;
  if (position > 0) return VFW_S_NO_MORE_ITEMS;
  return pmt->Set(source->Type());
}

HRESULT CToolSourcePin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
  request->cBuffers = std::max<long>(request->cBuffers, 2);
  request->cbBuffer = std::max<long>(request->cbBuffer, CToolSource::kBufferBytes);
  ALLOCATOR_PROPERTIES actual;
  const HRESULT hr = allocator->SetProperties(request, &actual);
  if (FAILED(hr)) return hr;
  return actual.cbBuffer < CToolSource::kBufferBytes ? E_FAIL : S_OK;
}

HRESULT CToolSourcePin::DecideAllocator(IMemInputPin* pin, IMemAllocator** allocator) {
  *allocator = CToolAllocator::Create();
  if (*allocator) {
    ALLOCATOR_PROPERTIES request = {};
    pin->GetAllocatorRequirements(&request);
    if (request.cbAlign == 0) request.cbAlign = 1;
    HRESULT hr = DecideBufferSize(*allocator, &request);
    if (SUCCEEDED(hr)) hr = pin->NotifyAllocator(*allocator, FALSE);
    if (SUCCEEDED(hr)) return S_OK;
    (*allocator)->Release();
    *allocator = nullptr;
  }
  return CBaseOutputPin::DecideAllocator(pin, allocator);
}

// ---- Filter ----

CToolSource* CToolSource::Create(StreamKind kind, int pesAudioId) {
  HRESULT hr = S_OK;
  CToolSource* source = new CToolSource(SourceMediaType(kind, pesAudioId), &hr);
  source->AddRef();
  return source;
}

CToolSource::CToolSource(const CMediaType& type, HRESULT* phr)
    : CBaseFilter("brellan-decode source", nullptr, &lock, CLSID_BrellanToolSource, phr), type(type) {
  pin.reset(new CToolSourcePin(this, &lock, phr));
}

HRESULT CToolSource::Send(const uint8_t* data, size_t n, bool discontinuity) {
  while (n > 0) {
    const long take = static_cast<long>(std::min<size_t>(n, kBufferBytes));
    const HRESULT hr = SendOne(data, take, discontinuity);
    if (hr != S_OK) return hr;
    discontinuity = false;
    data += take;
    n -= static_cast<size_t>(take);
  }
  return S_OK;
}

HRESULT CToolSource::SendOne(const uint8_t* data, long n, bool discontinuity) {
  IMediaSample* sample = nullptr;
  HRESULT hr = pin->GetDeliveryBuffer(&sample, nullptr, nullptr, 0);
  if (FAILED(hr)) return hr;
  if (!sample) return E_FAIL;
  BYTE* buffer = nullptr;
  hr = sample->GetPointer(&buffer);
  if (SUCCEEDED(hr) && (!buffer || sample->GetSize() < n)) hr = E_FAIL;
  if (SUCCEEDED(hr)) {
    std::memcpy(buffer, data, static_cast<size_t>(n));
    sample->SetActualDataLength(n);
    sample->SetDiscontinuity(discontinuity ? TRUE : FALSE);
    sample->SetTime(nullptr, nullptr);
    hr = pin->Deliver(sample);
  }
  sample->Release();
  return hr;
}
