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

MediaSample::MediaSample(MemAllocator* owner, BYTE* data, LONG size)
    : owner_(owner), data_(data), size_(size), actual_(size) {}

MediaSample::~MediaSample() { DeleteDuplicateMediaType(type_); }

void MediaSample::ResetProperties() {
  flags_ = 0;
  typeSpecificFlags_ = 0;
  streamId_ = AM_STREAM_MEDIA;
  mediaTimeValid_ = false;
  DeleteDuplicateMediaType(type_);
  type_ = nullptr;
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

STDMETHODIMP_(ULONG) MediaSample::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }

// The last Release hands the sample back; the allocator may be destroyed in
// that call, so nothing of the sample is touched after it.
STDMETHODIMP_(ULONG) MediaSample::Release() {
  LONG left = InterlockedDecrement(&refs_);
  if (left == 0) {
    ResetProperties();
    owner_->ReturnSample(this);
  }
  return static_cast<ULONG>(left);
}

STDMETHODIMP MediaSample::GetPointer(BYTE** ppBuffer) {
  if (!ppBuffer) return E_POINTER;
  *ppBuffer = data_;
  return S_OK;
}

STDMETHODIMP_(LONG) MediaSample::GetSize() { return size_; }

// A start time without a stop time reads back with the stop one unit later
// and VFW_S_NO_STOP_TIME.
STDMETHODIMP MediaSample::GetTime(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd) {
  if (!pTimeStart || !pTimeEnd) return E_POINTER;
  if (!(flags_ & AM_SAMPLE_TIMEVALID)) return VFW_E_SAMPLE_TIME_NOT_SET;
  *pTimeStart = start_;
  if (!(flags_ & AM_SAMPLE_STOPVALID)) {
    *pTimeEnd = start_ + 1;
    return VFW_S_NO_STOP_TIME;
  }
  *pTimeEnd = stop_;
  return S_OK;
}

// A null start clears both times; a null stop sets the start alone.
STDMETHODIMP MediaSample::SetTime(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd) {
  flags_ &= ~static_cast<DWORD>(AM_SAMPLE_TIMEVALID | AM_SAMPLE_STOPVALID);
  if (!pTimeStart) return S_OK;
  start_ = *pTimeStart;
  flags_ |= AM_SAMPLE_TIMEVALID;
  if (pTimeEnd) {
    stop_ = *pTimeEnd;
    flags_ |= AM_SAMPLE_STOPVALID;
  }
  return S_OK;
}

HRESULT MediaSample::SetFlag(DWORD flag, BOOL on) {
  if (on)
    flags_ |= flag;
  else
    flags_ &= ~flag;
  return S_OK;
}

STDMETHODIMP MediaSample::IsSyncPoint() { return (flags_ & AM_SAMPLE_SPLICEPOINT) ? S_OK : S_FALSE; }
STDMETHODIMP MediaSample::SetSyncPoint(BOOL bIsSyncPoint) { return SetFlag(AM_SAMPLE_SPLICEPOINT, bIsSyncPoint); }
STDMETHODIMP MediaSample::IsPreroll() { return (flags_ & AM_SAMPLE_PREROLL) ? S_OK : S_FALSE; }
STDMETHODIMP MediaSample::SetPreroll(BOOL bIsPreroll) { return SetFlag(AM_SAMPLE_PREROLL, bIsPreroll); }
STDMETHODIMP MediaSample::IsDiscontinuity() { return (flags_ & AM_SAMPLE_DATADISCONTINUITY) ? S_OK : S_FALSE; }
STDMETHODIMP MediaSample::SetDiscontinuity(BOOL bDiscontinuity) {
  return SetFlag(AM_SAMPLE_DATADISCONTINUITY, bDiscontinuity);
}

STDMETHODIMP_(LONG) MediaSample::GetActualDataLength() { return actual_; }

STDMETHODIMP MediaSample::SetActualDataLength(LONG length) {
  if (length < 0 || length > size_) return VFW_E_BUFFER_OVERFLOW;
  actual_ = length;
  return S_OK;
}

// A copy in task memory for the caller, or S_FALSE and null when the sample
// carries no type change.
STDMETHODIMP MediaSample::GetMediaType(AM_MEDIA_TYPE** ppMediaType) {
  if (!ppMediaType) return E_POINTER;
  *ppMediaType = nullptr;
  if (!type_) return S_FALSE;
  *ppMediaType = DuplicateMediaType(type_);
  return *ppMediaType ? S_OK : E_OUTOFMEMORY;
}

// Null removes the type.
STDMETHODIMP MediaSample::SetMediaType(AM_MEDIA_TYPE* pMediaType) {
  AM_MEDIA_TYPE* copy = nullptr;
  if (pMediaType) {
    copy = DuplicateMediaType(pMediaType);
    if (!copy) return E_OUTOFMEMORY;
  }
  DeleteDuplicateMediaType(type_);
  type_ = copy;
  SetFlag(AM_SAMPLE_TYPECHANGED, copy != nullptr);
  return S_OK;
}

STDMETHODIMP MediaSample::GetMediaTime(LONGLONG* pTimeStart, LONGLONG* pTimeEnd) {
  if (!pTimeStart || !pTimeEnd) return E_POINTER;
  if (!mediaTimeValid_) return VFW_E_MEDIA_TIME_NOT_SET;
  *pTimeStart = mediaStart_;
  *pTimeEnd = mediaStop_;
  return S_OK;
}

// A null start clears the media times.
STDMETHODIMP MediaSample::SetMediaTime(LONGLONG* pTimeStart, LONGLONG* pTimeEnd) {
  mediaTimeValid_ = false;
  if (!pTimeStart) return S_OK;
  if (!pTimeEnd) return E_POINTER;
  mediaStart_ = *pTimeStart;
  mediaStop_ = *pTimeEnd;
  mediaTimeValid_ = true;
  return S_OK;
}

// The record is filled up to cbProperties bytes; pMediaType points at the
// sample's own type (valid while the sample is held).
STDMETHODIMP MediaSample::GetProperties(DWORD cbProperties, BYTE* pbProperties) {
  if (!pbProperties) return E_POINTER;
  AM_SAMPLE2_PROPERTIES props = {};
  props.cbData = std::min<DWORD>(cbProperties, sizeof props);
  props.dwTypeSpecificFlags = typeSpecificFlags_;
  props.dwSampleFlags = flags_;
  props.lActual = actual_;
  props.tStart = start_;
  props.tStop = stop_;
  props.dwStreamId = streamId_;
  props.pMediaType = type_;
  props.pbBuffer = data_;
  props.cbBuffer = size_;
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
  if (props.pbBuffer != data_ || props.cbBuffer != size_) return E_INVALIDARG;
  if (props.lActual < 0 || props.lActual > size_) return VFW_E_BUFFER_OVERFLOW;
  const bool typeChanged = (props.dwSampleFlags & AM_SAMPLE_TYPECHANGED) != 0;
  HRESULT hr = SetMediaType(typeChanged ? props.pMediaType : nullptr);
  if (FAILED(hr)) return hr;
  flags_ = props.dwSampleFlags & ~static_cast<DWORD>(AM_SAMPLE_TYPECHANGED);
  if (type_) flags_ |= AM_SAMPLE_TYPECHANGED;
  typeSpecificFlags_ = props.dwTypeSpecificFlags;
  actual_ = props.lActual;
  start_ = props.tStart;
  stop_ = props.tStop;
  streamId_ = props.dwStreamId;
  return S_OK;
}

}  // namespace compat
