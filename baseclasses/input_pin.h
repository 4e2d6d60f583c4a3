// CBaseInputPin: an input pin with IMemInputPin.
//
// Receive here only checks and records, and takes no lock: a derived pin
// calls it first, on the streaming thread, and processes the sample when it
// returns S_OK.
#pragma once

#include "baseclasses/pin.h"

class CBaseInputPin : public CBasePin, public IMemInputPin {
 public:
  CBaseInputPin(const char* objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* phr,
                LPCWSTR pinName);
  ~CBaseInputPin() override;

  DECLARE_IUNKNOWN
  // IMemInputPin, else CBasePin's.
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // IMemInputPin
  // The allocator given by NotifyAllocator, else a new memory allocator
  // (CLSID_MemoryAllocator) that the pin keeps.
  STDMETHODIMP GetAllocator(IMemAllocator** ppAllocator) override;
  STDMETHODIMP NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) override;
  STDMETHODIMP GetAllocatorRequirements(ALLOCATOR_PROPERTIES* props) override;
  // VFW_E_WRONG_STATE when stopped, S_FALSE while flushing,
  // VFW_E_RUNTIME_ERROR after a run-time error; else records the sample's
  // properties (SampleProps) and S_OK, or VFW_E_INVALIDMEDIATYPE when the
  // sample brings a type CheckMediaType refuses.
  STDMETHODIMP Receive(IMediaSample* sample) override;
  // Receive for each sample until one does not return S_OK.
  STDMETHODIMP ReceiveMultiple(IMediaSample** samples, LONG count, LONG* processed) override;
  // S_OK when a connected output pin's receiver may block, or when the
  // filter has no output pin; else S_FALSE.
  STDMETHODIMP ReceiveCanBlock() override;

  // IPin: the flushing flag.
  STDMETHODIMP BeginFlush() override;
  STDMETHODIMP EndFlush() override;

  // Decommits the allocator, if the pin has one.
  HRESULT Inactive() override;
  // Releases the allocator.
  HRESULT BreakConnect() override;

  // Sends a quality message upstream: to the sink set by SetSink, else to
  // the connected output pin's IQualityControl. VFW_E_NOT_FOUND when there
  // is neither.
  HRESULT PassNotify(Quality& q);

  BOOL IsFlushing() const { return m_bFlushing; }
  BOOL IsReadOnly() const { return m_bReadOnly; }
  AM_SAMPLE2_PROPERTIES* SampleProps() { return &m_SampleProps; }

 protected:
  // The streaming checks of Receive.
  HRESULT CheckStreaming();

  IMemAllocator* m_pAllocator;  // holds a reference
  BOOL m_bReadOnly;
  std::atomic<BOOL> m_bFlushing;  // set and cleared under the pin lock, read by Receive
  AM_SAMPLE2_PROPERTIES m_SampleProps;

 private:
  // The sample's properties from IMediaSample2, else from IMediaSample.
  HRESULT ReadSampleProperties(IMediaSample* sample);
  // A media type taken from IMediaSample::GetMediaType, freed at the next
  // sample (IMediaSample2 lends its own).
  AM_MEDIA_TYPE* ownedSampleType;
};
