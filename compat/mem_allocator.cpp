// The memory allocator (compat/mem_allocator.h).

#include "compat/mem_allocator.h"

#include "compat/com_object.h"

#include <algorithm>
#include <climits>
#include <new>

namespace compat {

// One block holding every buffer with its prefix, each prefix on the
// alignment, and a sample for each buffer.
struct MemAllocator::Pool {
  BYTE* block = nullptr;
  std::align_val_t alignment{1};
  std::vector<std::unique_ptr<MediaSample>> samples;

  ~Pool() {
    samples.clear();
    if (block) ::operator delete(block, alignment);
  }
};

HRESULT CreateMemoryAllocator(IUnknown* outer, REFIID riid, void** object) {
  return CreateUnaggregated<MemAllocator>(outer, riid, object);
}

MemAllocator::~MemAllocator() = default;

// The last Release deletes the allocator only when no sample is out: each
// holds a reference.

STDMETHODIMP MemAllocator::SetProperties(ALLOCATOR_PROPERTIES* pRequest, ALLOCATOR_PROPERTIES* pActual) {
  if (!pRequest || !pActual) return E_POINTER;
  const ALLOCATOR_PROPERTIES request = *pRequest;
  std::lock_guard<std::mutex> guard(lock);
  if (committed) return VFW_E_ALREADY_COMMITTED;
  if (out != 0) return VFW_E_BUFFERS_OUTSTANDING;
  if (request.cbAlign <= 0 || (request.cbAlign & (request.cbAlign - 1)) != 0) return VFW_E_BADALIGN;
  if (request.cBuffers < 0 || request.cbBuffer < 0 || request.cbPrefix < 0) return E_INVALIDARG;
  // Prefix and buffer rounded up to whole alignment units, within LONG.
  const long long unit = static_cast<long long>(request.cbPrefix) + request.cbBuffer;
  const long long rounded = (unit + request.cbAlign - 1) / request.cbAlign * request.cbAlign;
  if (rounded > LONG_MAX || rounded * std::max<LONG>(request.cBuffers, 1) > LONG_MAX) return E_INVALIDARG;
  props = request;
  props.cbBuffer = static_cast<LONG>(rounded - request.cbPrefix);
  *pActual = props;
  return S_OK;
}

STDMETHODIMP MemAllocator::GetProperties(ALLOCATOR_PROPERTIES* pProps) {
  if (!pProps) return E_POINTER;
  std::lock_guard<std::mutex> guard(lock);
  *pProps = props;
  return S_OK;
}

// A pool left over from before a Decommit, with samples still out, is taken
// again as it is.
STDMETHODIMP MemAllocator::Commit() {
  std::lock_guard<std::mutex> guard(lock);
  if (committed) return S_OK;
  if (props.cbAlign <= 0 || props.cBuffers <= 0 || props.cbBuffer + props.cbPrefix <= 0)
    return VFW_E_SIZENOTSET;
  if (!pool) {
    const size_t stride = static_cast<size_t>(props.cbPrefix) + static_cast<size_t>(props.cbBuffer);
    auto created = std::make_unique<Pool>();
    created->alignment = std::align_val_t(static_cast<size_t>(props.cbAlign));
    created->block = static_cast<BYTE*>(::operator new(stride * props.cBuffers, created->alignment, std::nothrow));
    if (!created->block) return E_OUTOFMEMORY;
    try {
      for (LONG i = 0; i < props.cBuffers; ++i) {
        BYTE* data = created->block + stride * i + props.cbPrefix;
        created->samples.push_back(std::make_unique<MediaSample>(this, data, props.cbBuffer));
      }
      free.clear();
      free.reserve(created->samples.size());
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
    for (auto& s : created->samples) free.push_back(s.get());
    pool = std::move(created);
  }
  committed = true;
  return S_OK;
}

STDMETHODIMP MemAllocator::Decommit() {
  std::unique_ptr<Pool> released;
  {
    std::lock_guard<std::mutex> guard(lock);
    if (!committed) return S_OK;
    committed = false;
    ++decommits;
    if (out == 0) {
      free.clear();
      released = std::move(pool);
    }
  }
  freed.notify_all();
  return S_OK;
}

STDMETHODIMP MemAllocator::GetBuffer(IMediaSample** ppBuffer, REFERENCE_TIME*, REFERENCE_TIME*, DWORD dwFlags) {
  if (!ppBuffer) return E_POINTER;
  *ppBuffer = nullptr;
  MediaSample* sample = nullptr;
  {
    std::unique_lock<std::mutex> guard(lock);
    if (!committed) return VFW_E_NOT_COMMITTED;
    const unsigned decommitsBefore = decommits;
    while (free.empty()) {
      if (dwFlags & AM_GBF_NOWAIT) return VFW_E_TIMEOUT;
      freed.wait(guard);
      if (decommits != decommitsBefore || !committed) return VFW_E_NOT_COMMITTED;
    }
    sample = free.back();
    free.pop_back();
    ++out;
    sample->HandOut();
  }
  AddRef();  // released when the sample comes back
  *ppBuffer = sample;
  return S_OK;
}

// A sample comes back by its own last Release (ReturnSample); a sample that
// someone still holds cannot be taken back here, so this only checks that
// the sample is one of this allocator's.
STDMETHODIMP MemAllocator::ReleaseBuffer(IMediaSample* pBuffer) {
  if (!pBuffer) return E_POINTER;
  return Owns(pBuffer) ? S_OK : E_INVALIDARG;
}

bool MemAllocator::Owns(IMediaSample* sample) const {
  std::lock_guard<std::mutex> guard(lock);
  if (!pool) return false;
  for (const auto& s : pool->samples) {
    if (static_cast<IMediaSample*>(s.get()) == sample) return true;
  }
  return false;
}

void MemAllocator::ReturnSample(MediaSample* sample) {
  std::unique_ptr<Pool> released;
  {
    std::lock_guard<std::mutex> guard(lock);
    --out;
    free.push_back(sample);
    if (!committed && out == 0) {  // the last one after a Decommit
      free.clear();
      released = std::move(pool);
    }
  }
  freed.notify_one();
  released.reset();
  Release();
}

}  // namespace compat
