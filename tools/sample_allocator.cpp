#include "tools/sample_allocator.h"

#include <climits>
#include <cstring>
#include <new>

#include "baseclasses/media_type.h"

// ---- Sample ----

CToolSample::~CToolSample() { DeleteMediaType(type); }

void CToolSample::LastRelease() { owner->ReturnSample(this); }

STDMETHODIMP CToolSample::GetPointer(BYTE** ppBuffer) {
  if (!ppBuffer) return E_POINTER;
  *ppBuffer = data;
  return S_OK;
}

STDMETHODIMP CToolSample::GetTime(REFERENCE_TIME* pStart, REFERENCE_TIME* pEnd) {
  if (!pStart || !pEnd) return E_POINTER;
  if (!timeValid) return VFW_E_SAMPLE_TIME_NOT_SET;
  *pStart = start;
  if (!stopValid) {
    *pEnd = start + 1;
    return VFW_S_NO_STOP_TIME;
  }
  *pEnd = stop;
  return S_OK;
}

STDMETHODIMP CToolSample::SetTime(REFERENCE_TIME* pStart, REFERENCE_TIME* pEnd) {
  timeValid = pStart != nullptr;
  stopValid = pStart && pEnd;
  if (pStart) start = *pStart;
  if (pStart && pEnd) stop = *pEnd;
  return S_OK;
}

STDMETHODIMP CToolSample::SetSyncPoint(BOOL on) {
  syncPoint = on != FALSE;
  return S_OK;
}

STDMETHODIMP CToolSample::SetPreroll(BOOL on) {
  preroll = on != FALSE;
  return S_OK;
}

STDMETHODIMP CToolSample::SetActualDataLength(LONG length) {
  if (length < 0 || length > size) return VFW_E_BUFFER_OVERFLOW;
  actual = length;
  return S_OK;
}

STDMETHODIMP CToolSample::GetMediaType(AM_MEDIA_TYPE** pType) {
  if (!pType) return E_POINTER;
  *pType = nullptr;
  if (!type) return S_FALSE;
  *pType = CreateMediaType(type);
  return *pType ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP CToolSample::SetMediaType(AM_MEDIA_TYPE* pType) {
  AM_MEDIA_TYPE* copy = nullptr;
  if (pType && !(copy = CreateMediaType(pType))) return E_OUTOFMEMORY;
  DeleteMediaType(type);
  type = copy;
  return S_OK;
}

STDMETHODIMP CToolSample::SetDiscontinuity(BOOL on) {
  discontinuity = on != FALSE;
  return S_OK;
}

STDMETHODIMP CToolSample::GetMediaTime(LONGLONG* pStart, LONGLONG* pEnd) {
  if (!pStart || !pEnd) return E_POINTER;
  if (!mediaTimeValid) return VFW_E_MEDIA_TIME_NOT_SET;
  *pStart = mediaStart;
  *pEnd = mediaStop;
  return S_OK;
}

STDMETHODIMP CToolSample::SetMediaTime(LONGLONG* pStart, LONGLONG* pEnd) {
  mediaTimeValid = pStart && pEnd;
  if (mediaTimeValid) {
    mediaStart = *pStart;
    mediaStop = *pEnd;
  }
  return S_OK;
}

void CToolSample::Clear() {
  timeValid = stopValid = mediaTimeValid = false;
  syncPoint = preroll = discontinuity = false;
  if (type) {
    DeleteMediaType(type);
    type = nullptr;
  }
}

// ---- Allocator ----

CToolAllocator* CToolAllocator::Create() {
  CToolAllocator* allocator = new (std::nothrow) CToolAllocator();
  if (allocator && !allocator->freed.Handle()) {
    delete allocator;
    return nullptr;
  }
  return allocator;
}

CToolAllocator::~CToolAllocator() { FreePool(); }

void CToolAllocator::LastRelease() {
  bool gone;
  {
    CAutoLock guard(&lock);
    gone = out == 0;
    orphaned = !gone;
  }
  if (gone) delete this;
}

void CToolAllocator::FreePool() {
  for (CToolSample* s : samples) delete s;
  samples.clear();
  freeSamples.clear();
  delete[] block;
  block = nullptr;
}

STDMETHODIMP CToolAllocator::SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) {
  if (!request || !actual) return E_POINTER;
  const ALLOCATOR_PROPERTIES r = *request;
  CAutoLock guard(&lock);
  if (committed) return VFW_E_ALREADY_COMMITTED;
  if (out != 0) return VFW_E_BUFFERS_OUTSTANDING;
  if (r.cbAlign <= 0 || (r.cbAlign & (r.cbAlign - 1)) != 0) return VFW_E_BADALIGN;
  if (r.cBuffers <= 0 || r.cbBuffer < 0 || r.cbPrefix < 0) return E_INVALIDARG;
  // Prefix and buffer rounded up to whole alignment units, the whole pool
  // within LONG.
  const long long unit = static_cast<long long>(r.cbPrefix) + r.cbBuffer;
  const long long rounded = (unit + r.cbAlign - 1) / r.cbAlign * r.cbAlign;
  if (rounded == 0 || rounded * r.cBuffers + r.cbAlign > LONG_MAX) return E_INVALIDARG;
  props = r;
  props.cbBuffer = static_cast<LONG>(rounded - r.cbPrefix);
  propertiesChanged = true;
  *actual = props;
  return S_OK;
}

STDMETHODIMP CToolAllocator::GetProperties(ALLOCATOR_PROPERTIES* p) {
  if (!p) return E_POINTER;
  CAutoLock guard(&lock);
  *p = props;
  return S_OK;
}

STDMETHODIMP CToolAllocator::Commit() {
  CAutoLock guard(&lock);
  if (committed) return S_OK;
  if (props.cBuffers <= 0) return VFW_E_SIZENOTSET;
  if (propertiesChanged || !block) {
    // SetProperties refuses while samples are out, so none is out here.
    FreePool();
    const size_t stride = static_cast<size_t>(props.cbPrefix) + static_cast<size_t>(props.cbBuffer);
    const size_t align = static_cast<size_t>(props.cbAlign);
    block = new (std::nothrow) BYTE[stride * static_cast<size_t>(props.cBuffers) + align];
    if (!block) return E_OUTOFMEMORY;
    // The first prefix on the alignment; every stride is a multiple of it.
    BYTE* first = block + (align - reinterpret_cast<uintptr_t>(block) % align) % align;
    for (LONG i = 0; i < props.cBuffers; ++i) {
      CToolSample* s = new (std::nothrow) CToolSample(this, first + stride * i + props.cbPrefix, props.cbBuffer);
      if (!s) {
        FreePool();
        return E_OUTOFMEMORY;
      }
      samples.push_back(s);
    }
    freeSamples = samples;
    propertiesChanged = false;
  }
  committed = true;
  return S_OK;
}

STDMETHODIMP CToolAllocator::Decommit() {
  CAutoLock guard(&lock);
  if (!committed) return S_OK;
  committed = false;
  ++decommits;
  if (waiting > 0) freed.Set();
  return S_OK;
}

STDMETHODIMP CToolAllocator::GetBuffer(IMediaSample** sample, REFERENCE_TIME*, REFERENCE_TIME*, DWORD flags) {
  if (!sample) return E_POINTER;
  *sample = nullptr;
  lock.Lock();
  const uint32_t seen = decommits;
  for (;;) {
    if (!committed || decommits != seen) {
      if (waiting > 0) freed.Set();  // wakes the next waiter, which sees the Decommit too
      lock.Unlock();
      return VFW_E_NOT_COMMITTED;
    }
    if (!freeSamples.empty()) break;
    if (flags & AM_GBF_NOWAIT) {
      lock.Unlock();
      return VFW_E_TIMEOUT;
    }
    ++waiting;
    lock.Unlock();
    freed.Wait(INFINITE);
    lock.Lock();
    --waiting;
  }
  CToolSample* s = freeSamples.back();
  freeSamples.pop_back();
  ++out;
  s->HandOut();
  if (waiting > 0 && !freeSamples.empty()) freed.Set();
  lock.Unlock();
  *sample = s;
  return S_OK;
}

// A sample comes back by its own last Release; this only checks that it is
// one of this allocator's.
STDMETHODIMP CToolAllocator::ReleaseBuffer(IMediaSample* sample) {
  if (!sample) return E_POINTER;
  CAutoLock guard(&lock);
  for (CToolSample* s : samples)
    if (static_cast<IMediaSample*>(s) == sample) return S_OK;
  return E_INVALIDARG;
}

void CToolAllocator::ReturnSample(CToolSample* sample) {
  sample->Clear();
  bool gone;
  {
    CAutoLock guard(&lock);
    --out;
    freeSamples.push_back(sample);
    if (waiting > 0) freed.Set();
    gone = orphaned && out == 0;
  }
  if (gone) delete this;  // the allocator's last reference went while this sample was out
}
