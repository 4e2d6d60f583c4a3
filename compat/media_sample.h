#pragma once
// The memory allocator's media sample (IMediaSample, IMediaSample2): one
// buffer of the allocator's pool, with the times, flags and media type a
// user attaches to it.
//
// The allocator owns every sample. A sample is out from GetBuffer until its
// last Release, which clears its times, flags, stream id and media type
// (the data length stays, as on the platform) and hands it back to the
// allocator. Calls on one sample come from the one thread that holds it;
// only the reference count is shared between threads.

#include <windows.h>
#include <dshow.h>

namespace compat {

class MemAllocator;

// Deep copies of media types in task memory, as the platform's
// CreateMediaType / DeleteMediaType make them (pUnk is referenced).
HRESULT CopyMediaTypeInto(AM_MEDIA_TYPE* target, const AM_MEDIA_TYPE* source);
void FreeMediaTypeContents(AM_MEDIA_TYPE* type);
AM_MEDIA_TYPE* DuplicateMediaType(const AM_MEDIA_TYPE* source);  // null when out of memory
void DeleteDuplicateMediaType(AM_MEDIA_TYPE* type);

class MediaSample final : public IMediaSample2 {
 public:
  MediaSample(MemAllocator* owner, BYTE* data, LONG size);
  ~MediaSample();
  MediaSample(const MediaSample&) = delete;
  MediaSample& operator=(const MediaSample&) = delete;

  // The allocator hands the sample out with one reference.
  void HandOut() { refs = 1; }

  // IUnknown
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;

  // IMediaSample
  STDMETHODIMP GetPointer(BYTE** ppBuffer) override;
  STDMETHODIMP_(LONG) GetSize() override;
  STDMETHODIMP GetTime(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd) override;
  STDMETHODIMP SetTime(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd) override;
  STDMETHODIMP IsSyncPoint() override;
  STDMETHODIMP SetSyncPoint(BOOL bIsSyncPoint) override;
  STDMETHODIMP IsPreroll() override;
  STDMETHODIMP SetPreroll(BOOL bIsPreroll) override;
  STDMETHODIMP_(LONG) GetActualDataLength() override;
  STDMETHODIMP SetActualDataLength(LONG length) override;
  STDMETHODIMP GetMediaType(AM_MEDIA_TYPE** ppMediaType) override;
  STDMETHODIMP SetMediaType(AM_MEDIA_TYPE* pMediaType) override;
  STDMETHODIMP IsDiscontinuity() override;
  STDMETHODIMP SetDiscontinuity(BOOL bDiscontinuity) override;
  STDMETHODIMP GetMediaTime(LONGLONG* pTimeStart, LONGLONG* pTimeEnd) override;
  STDMETHODIMP SetMediaTime(LONGLONG* pTimeStart, LONGLONG* pTimeEnd) override;

  // IMediaSample2
  STDMETHODIMP GetProperties(DWORD cbProperties, BYTE* pbProperties) override;
  STDMETHODIMP SetProperties(DWORD cbProperties, const BYTE* pbProperties) override;

 private:
  HRESULT SetFlag(DWORD flag, BOOL on);
  void ResetProperties();

  MemAllocator* owner;
  BYTE* data;
  LONG size;
  LONG actual;
  LONG refs = 0;
  DWORD flags = 0;  // AM_SAMPLE_* flags
  DWORD typeSpecificFlags = 0;
  DWORD streamId = AM_STREAM_MEDIA;
  REFERENCE_TIME start = 0, stop = 0;
  bool mediaTimeValid = false;
  LONGLONG mediaStart = 0, mediaStop = 0;
  AM_MEDIA_TYPE* type = nullptr;
};

}  // namespace compat
