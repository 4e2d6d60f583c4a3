// The memory allocator's media sample (compat/media_sample.h).

#include "compat/media_sample.h"

#include <algorithm>
#include <cstring>

#include "compat/mem_allocator.h"

namespace compat {

// ---- Media type copies --------------------------------------------------------

HRESULT CopyMediaTypeInto(AM_MEDIA_TYPE* target, const AM_MEDIA_TYPE* source) {
  *target = *source;
  target->pbFormat = nullptr;
  target->cbFormat = 0;
  if (source->cbFormat != 0 && source->pbFormat != nullptr) {
    target->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(source->cbFormat));
    if (!target->pbFormat) {
      target->pUnk = nullptr;
      return E_OUTOFMEMORY;
    }
    std::memcpy(target->pbFormat, source->pbFormat, source->cbFormat);
    target->cbFormat = source->cbFormat;
  }
  if (target->pUnk) target->pUnk->AddRef();
  return S_OK;
}

void FreeMediaTypeContents(AM_MEDIA_TYPE* type) {
  CoTaskMemFree(type->pbFormat);
  type->pbFormat = nullptr;
  type->cbFormat = 0;
  if (type->pUnk) type->pUnk->Release();
  type->pUnk = nullptr;
}

AM_MEDIA_TYPE* DuplicateMediaType(const AM_MEDIA_TYPE* source) {
  AM_MEDIA_TYPE* copy = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
  if (!copy) return nullptr;
  if (FAILED(CopyMediaTypeInto(copy, source))) {
    CoTaskMemFree(copy);
    return nullptr;
  }
  return copy;
}

void DeleteDuplicateMediaType(AM_MEDIA_TYPE* type) {
  if (!type) return;
  FreeMediaTypeContents(type);
  CoTaskMemFree(type);
}

// ---- The sample ---------------------------------------------------------------

MediaSample::MediaSample(MemAllocator* allocator, BYTE* buffer, LONG bytes)
    : owner(allocator), data(buffer), size(bytes), actual(bytes) {}

MediaSample::~MediaSample() { DeleteDuplicateMediaType(type); }

void MediaSample::ResetProperties() {
  flags = 0;
  typeSpecificFlags = 0;
  streamId = AM_STREAM_MEDIA;
  mediaTimeValid = false;
  DeleteDuplicateMediaType(type);
  type = nullptr;
}

STDMETHODIMP MediaSample::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IMediaSample) || IsEqualIID(riid, IID_IMediaSample2)) {
    *ppv = static_cast<IMediaSample2*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) MediaSample::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&refs)); }

// The last Release hands the sample back; the allocator may be destroyed in
// that call, so nothing of the sample is touched after it.
STDMETHODIMP_(ULONG) MediaSample::Release() {
  LONG left = InterlockedDecrement(&refs);
  if (left == 0) {
    ResetProperties();
    owner->ReturnSample(this);
  }
  return static_cast<ULONG>(left);
}

STDMETHODIMP MediaSample::GetPointer(BYTE** ppBuffer) {
  if (!ppBuffer) return E_POINTER;
  *ppBuffer = data;
  return S_OK;
}

STDMETHODIMP_(LONG) MediaSample::GetSize() { return size; }

// A start time without a stop time reads back with the stop one unit later
// and VFW_S_NO_STOP_TIME.
STDMETHODIMP MediaSample::GetTime(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd) {
  if (!pTimeStart || !pTimeEnd) return E_POINTER;
  if (!(flags & AM_SAMPLE_TIMEVALID)) return VFW_E_SAMPLE_TIME_NOT_SET;
  *pTimeStart = start;
  if (!(flags & AM_SAMPLE_STOPVALID)) {
    *pTimeEnd = start + 1;
    return VFW_S_NO_STOP_TIME;
  }
  *pTimeEnd = stop;
  return S_OK;
}

// A null start clears both times; a null stop sets the start alone.
STDMETHODIMP MediaSample::SetTime(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd) {
  flags &= ~static_cast<DWORD>(AM_SAMPLE_TIMEVALID | AM_SAMPLE_STOPVALID);
  if (!pTimeStart) return S_OK;
  start = *pTimeStart;
  flags |= AM_SAMPLE_TIMEVALID;
  if (pTimeEnd) {
    stop = *pTimeEnd;
    flags |= AM_SAMPLE_STOPVALID;
  }
  return S_OK;
}

HRESULT MediaSample::SetFlag(DWORD flag, BOOL on) {
  if (on)
    flags |= flag;
  else
    flags &= ~flag;
  return S_OK;
}

STDMETHODIMP MediaSample::IsSyncPoint() { return (flags & AM_SAMPLE_SPLICEPOINT) ? S_OK : S_FALSE; }
STDMETHODIMP MediaSample::SetSyncPoint(BOOL bIsSyncPoint) { return SetFlag(AM_SAMPLE_SPLICEPOINT, bIsSyncPoint); }
STDMETHODIMP MediaSample::IsPreroll() { return (flags & AM_SAMPLE_PREROLL) ? S_OK : S_FALSE; }
STDMETHODIMP MediaSample::SetPreroll(BOOL bIsPreroll) { return SetFlag(AM_SAMPLE_PREROLL, bIsPreroll); }
STDMETHODIMP MediaSample::IsDiscontinuity() { return (flags & AM_SAMPLE_DATADISCONTINUITY) ? S_OK : S_FALSE; }
STDMETHODIMP MediaSample::SetDiscontinuity(BOOL bDiscontinuity) {
  return SetFlag(AM_SAMPLE_DATADISCONTINUITY, bDiscontinuity);
}

STDMETHODIMP_(LONG) MediaSample::GetActualDataLength() { return actual; }

STDMETHODIMP MediaSample::SetActualDataLength(LONG length) {
  if (length < 0 || length > size) return VFW_E_BUFFER_OVERFLOW;
  actual = length;
  return S_OK;
}

// A copy in task memory for the caller, or S_FALSE and null when the sample
// carries no type change.
STDMETHODIMP MediaSample::GetMediaType(AM_MEDIA_TYPE** ppMediaType) {
  if (!ppMediaType) return E_POINTER;
  *ppMediaType = nullptr;
  if (!type) return S_FALSE;
  *ppMediaType = DuplicateMediaType(type);
  return *ppMediaType ? S_OK : E_OUTOFMEMORY;
}

// Null removes the type.
STDMETHODIMP MediaSample::SetMediaType(AM_MEDIA_TYPE* pMediaType) {
  AM_MEDIA_TYPE* copy = nullptr;
  if (pMediaType) {
    copy = DuplicateMediaType(pMediaType);
    if (!copy) return E_OUTOFMEMORY;
  }
  DeleteDuplicateMediaType(type);
  type = copy;
  SetFlag(AM_SAMPLE_TYPECHANGED, copy != nullptr);
  return S_OK;
}

STDMETHODIMP MediaSample::GetMediaTime(LONGLONG* pTimeStart, LONGLONG* pTimeEnd) {
  if (!pTimeStart || !pTimeEnd) return E_POINTER;
  if (!mediaTimeValid) return VFW_E_MEDIA_TIME_NOT_SET;
  *pTimeStart = mediaStart;
  *pTimeEnd = mediaStop;
  return S_OK;
}

// A null start clears the media times.
STDMETHODIMP MediaSample::SetMediaTime(LONGLONG* pTimeStart, LONGLONG* pTimeEnd) {
  mediaTimeValid = false;
  if (!pTimeStart) return S_OK;
  if (!pTimeEnd) return E_POINTER;
  mediaStart = *pTimeStart;
  mediaStop = *pTimeEnd;
  mediaTimeValid = true;
  return S_OK;
}

// The record is filled up to cbProperties bytes; pMediaType points at the
// sample's own type (valid while the sample is held).
STDMETHODIMP MediaSample::GetProperties(DWORD cbProperties, BYTE* pbProperties) {
  if (!pbProperties) return E_POINTER;
  AM_SAMPLE2_PROPERTIES props = {};
  props.cbData = std::min<DWORD>(cbProperties, sizeof props);
  props.dwTypeSpecificFlags = typeSpecificFlags;
  props.dwSampleFlags = flags;
  props.lActual = actual;
  props.tStart = start;
  props.tStop = stop;
  props.dwStreamId = streamId;
  props.pMediaType = type;
  props.pbBuffer = data;
  props.cbBuffer = size;
  std::memcpy(pbProperties, &props, props.cbData);
  return S_OK;
}

// Takes the record's flags, length, times and stream id, and its media type
// when AM_SAMPLE_TYPECHANGED is set; the buffer fields must name this
// sample's own buffer.
STDMETHODIMP MediaSample::SetProperties(DWORD cbProperties, const BYTE* pbProperties) {
  if (!pbProperties) return E_POINTER;
  AM_SAMPLE2_PROPERTIES props = {};
  if (cbProperties < sizeof props) return E_INVALIDARG;
  std::memcpy(&props, pbProperties, sizeof props);
  if (props.cbData < sizeof props) return E_INVALIDARG;
  if (props.pbBuffer != data || props.cbBuffer != size) return E_INVALIDARG;
  if (props.lActual < 0 || props.lActual > size) return VFW_E_BUFFER_OVERFLOW;
  const bool typeChanged = (props.dwSampleFlags & AM_SAMPLE_TYPECHANGED) != 0;
  HRESULT hr = SetMediaType(typeChanged ? props.pMediaType : nullptr);
  if (FAILED(hr)) return hr;
  flags = props.dwSampleFlags & ~static_cast<DWORD>(AM_SAMPLE_TYPECHANGED);
  if (type) flags |= AM_SAMPLE_TYPECHANGED;
  typeSpecificFlags = props.dwTypeSpecificFlags;
  actual = props.lActual;
  start = props.tStart;
  stop = props.tStop;
  streamId = props.dwStreamId;
  return S_OK;
}

}  // namespace compat
