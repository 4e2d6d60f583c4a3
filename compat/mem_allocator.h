#pragma once
// The memory allocator (CLSID_MemoryAllocator, IMemAllocator): a pool of
// equal buffers in one block of memory, handed out as media samples.
//
// - SetProperties takes a count, a size, an alignment (a nonzero power of
//   two) and a prefix; the size is rounded up so that prefix and buffer
//   together fill whole alignment units, and each buffer's prefix starts on
//   the alignment. Refused while committed (VFW_E_ALREADY_COMMITTED) and
//   while samples of an earlier commitment are out
//   (VFW_E_BUFFERS_OUTSTANDING).
// - Commit allocates the pool (VFW_E_SIZENOTSET before any properties);
//   Decommit ends every waiting GetBuffer with VFW_E_NOT_COMMITTED and frees
//   the pool once the last sample out has come back.
// - GetBuffer waits for a free sample unless AM_GBF_NOWAIT (VFW_E_TIMEOUT).
//   A sample out holds a reference on the allocator.
// Every method may be called from any thread.

#include <windows.h>
#include <dshow.h>

#include "compat/com_object.h"

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include "compat/media_sample.h"

namespace compat {

HRESULT CreateMemoryAllocator(IUnknown* outer, REFIID riid, void** object);

class MemAllocator final : public CSingleInterfaceObject<MemAllocator, IMemAllocator, IID_IMemAllocator> {
 public:
  MemAllocator() = default;
  ~MemAllocator();
  MemAllocator(const MemAllocator&) = delete;
  MemAllocator& operator=(const MemAllocator&) = delete;

  // IMemAllocator
  STDMETHODIMP SetProperties(ALLOCATOR_PROPERTIES* pRequest, ALLOCATOR_PROPERTIES* pActual) override;
  STDMETHODIMP GetProperties(ALLOCATOR_PROPERTIES* pProps) override;
  STDMETHODIMP Commit() override;
  STDMETHODIMP Decommit() override;
  STDMETHODIMP GetBuffer(IMediaSample** ppBuffer, REFERENCE_TIME* pStartTime, REFERENCE_TIME* pEndTime,
                         DWORD dwFlags) override;
  STDMETHODIMP ReleaseBuffer(IMediaSample* pBuffer) override;

  // A sample's last Release: back to the free list.
  void ReturnSample(MediaSample* sample);

 private:
  struct Pool;  // the memory block and its samples
  bool Owns(IMediaSample* sample) const;

  mutable std::mutex lock;
  std::condition_variable freed;  // a sample came back, or a Decommit
  ALLOCATOR_PROPERTIES props = {0, 0, 0, 0};
  bool committed = false;
  unsigned decommits = 0;  // counts Decommit calls, for waiting GetBuffers
  std::unique_ptr<Pool> pool;
  std::vector<MediaSample*> free;
  size_t out = 0;  // samples handed out and not yet back
};

}  // namespace compat
