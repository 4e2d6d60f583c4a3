#pragma once
// The allocator that the tool's own pins provide (IMemAllocator): a pool of
// equal buffers handed out as media samples, whose every call stays in user
// space while it does not have to wait. A buffer is taken and given back
// under a critical section; only a GetBuffer that finds no free buffer waits,
// on an event that a returning sample or a Decommit signals only when someone
// waits. (The platform's allocator waits on and signals a semaphore on every
// buffer, which under Wine is a round trip to the Wine server each time.)
//
// - SetProperties: cBuffers >= 1, cbBuffer >= 0, cbAlign a power of two
//   (VFW_E_BADALIGN), cbPrefix >= 0; refused while committed
//   (VFW_E_ALREADY_COMMITTED) or while samples are out
//   (VFW_E_BUFFERS_OUTSTANDING). Each buffer's data starts on the alignment.
// - Commit allocates the pool (VFW_E_SIZENOTSET before SetProperties,
//   E_OUTOFMEMORY); Decommit ends every waiting GetBuffer with
//   VFW_E_NOT_COMMITTED. The pool lives until the allocator goes (or the
//   next Commit after new properties).
// - GetBuffer waits for a free sample unless AM_GBF_NOWAIT (VFW_E_TIMEOUT);
//   VFW_E_NOT_COMMITTED while decommitted. A sample comes back with its last
//   Release, which clears its times, flags and media type. A sample out keeps
//   the allocator alive without taking a reference (no atomic count per
//   sample): after its last reference the allocator lives on until the last
//   sample out comes back.
// Every method may be called from any thread.

#include <cstdint>
#include <vector>

#include "baseclasses/locks.h"
#include "baseclasses/platform.h"
#include "tools/com_object.h"

class CToolAllocator;

class CToolSample final : public CToolComObject<CToolSample, IMediaSample, IID_IMediaSample> {
 public:
  // The data length starts as the whole buffer; later it is what the last
  // user left.
  CToolSample(CToolAllocator* owner, BYTE* data, LONG size)
      : CToolComObject(0), owner(owner), data(data), size(size), actual(size) {}
  ~CToolSample();
  CToolSample(const CToolSample&) = delete;
  CToolSample& operator=(const CToolSample&) = delete;

  void HandOut() { references = 1; }

  // IMediaSample
  STDMETHODIMP GetPointer(BYTE** ppBuffer) override;
  STDMETHODIMP_(LONG) GetSize() override { return size; }
  STDMETHODIMP GetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) override;
  STDMETHODIMP SetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) override;
  STDMETHODIMP IsSyncPoint() override { return syncPoint ? S_OK : S_FALSE; }
  STDMETHODIMP SetSyncPoint(BOOL on) override;
  STDMETHODIMP IsPreroll() override { return preroll ? S_OK : S_FALSE; }
  STDMETHODIMP SetPreroll(BOOL on) override;
  STDMETHODIMP_(LONG) GetActualDataLength() override { return actual; }
  STDMETHODIMP SetActualDataLength(LONG length) override;
  STDMETHODIMP GetMediaType(AM_MEDIA_TYPE** type) override;
  STDMETHODIMP SetMediaType(AM_MEDIA_TYPE* type) override;
  STDMETHODIMP IsDiscontinuity() override { return discontinuity ? S_OK : S_FALSE; }
  STDMETHODIMP SetDiscontinuity(BOOL on) override;
  STDMETHODIMP GetMediaTime(LONGLONG* start, LONGLONG* end) override;
  STDMETHODIMP SetMediaTime(LONGLONG* start, LONGLONG* end) override;

 private:
  friend class CToolAllocator;
  friend class CToolComObject;
  void LastRelease();  // the last reference went: back to the pool
  void Clear();  // times, flags and media type, as a returned sample has none

  CToolAllocator* const owner;
  BYTE* const data;
  const LONG size;
  LONG actual;
  bool timeValid = false;
  bool stopValid = false;
  REFERENCE_TIME start = 0, stop = 0;
  bool mediaTimeValid = false;
  LONGLONG mediaStart = 0, mediaStop = 0;
  bool syncPoint = false;
  bool preroll = false;
  bool discontinuity = false;
  AM_MEDIA_TYPE* type = nullptr;
};

class CToolAllocator final : public CToolComObject<CToolAllocator, IMemAllocator, IID_IMemAllocator> {
 public:
  // Created with one reference, the caller's; null when out of memory.
  static CToolAllocator* Create();

  // IMemAllocator
  STDMETHODIMP SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) override;
  STDMETHODIMP GetProperties(ALLOCATOR_PROPERTIES* props) override;
  STDMETHODIMP Commit() override;
  STDMETHODIMP Decommit() override;
  STDMETHODIMP GetBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* end, DWORD flags) override;
  STDMETHODIMP ReleaseBuffer(IMediaSample* sample) override;

 private:
  friend class CToolSample;
  friend class CToolComObject;
  CToolAllocator() : CToolComObject(1) {}
  // The last reference went: gone now, or with the last sample out.
  void LastRelease();
  ~CToolAllocator();
  void FreePool();
  void ReturnSample(CToolSample* sample);  // a sample's last Release

  CCritSec lock;
  CAMEvent freed;  // auto-reset; set only while `waiting` > 0
  ALLOCATOR_PROPERTIES props = {0, 0, 0, 0};
  bool committed = false;
  bool propertiesChanged = false;  // the pool no longer fits `props`
  uint32_t decommits = 0;          // so that a waiter sees a Decommit it slept through
  uint32_t waiting = 0;
  uint32_t out = 0;
  bool orphaned = false;  // no reference left; the last sample back deletes the allocator
  BYTE* block = nullptr;
  std::vector<CToolSample*> samples;
  std::vector<CToolSample*> freeSamples;
};
