// CBaseOutputPin: an output pin that delivers through the connected
// pin's IMemInputPin, with allocator negotiation at connection.
#pragma once

#include "baseclasses/pin.h"

class CBaseOutputPin : public CBasePin {
 public:
  CBaseOutputPin(const char* objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* phr,
                 LPCWSTR pinName);
  ~CBaseOutputPin() override;

  // Commits the allocator (VFW_E_NO_ALLOCATOR without one).
  HRESULT Active() override;
  // Decommits the allocator.
  HRESULT Inactive() override;
  // Requires IMemInputPin on the peer (VFW_E_NO_TRANSPORT).
  HRESULT CheckConnect(IPin* pin) override;
  // Releases the allocator and the peer's IMemInputPin.
  HRESULT BreakConnect() override;
  // Decides the allocator.
  HRESULT CompleteConnect(IPin* receivePin) override;

  // The peer's allocator, sized by DecideBufferSize and announced with
  // NotifyAllocator; when any of that fails, the same with InitAllocator's.
  // The peer's GetAllocatorRequirements fills the request (cbAlign at
  // least 1).
  virtual HRESULT DecideAllocator(IMemInputPin* pin, IMemAllocator** ppAllocator);
  // Sets the allocator's properties from the request.
  virtual HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) = 0;
  // A sample from the allocator; blocks until one is free, fails once the
  // allocator is decommitted.
  virtual HRESULT GetDeliveryBuffer(IMediaSample** ppSample, REFERENCE_TIME* start,
                                    REFERENCE_TIME* stop, DWORD flags);
  // The peer's Receive, and its result.
  virtual HRESULT Deliver(IMediaSample* sample);
  // A new memory allocator (CLSID_MemoryAllocator).
  virtual HRESULT InitAllocator(IMemAllocator** ppAllocator);
  // The calls passed on to the connected pin; VFW_E_NOT_CONNECTED without one.
  virtual HRESULT DeliverEndOfStream();
  virtual HRESULT DeliverBeginFlush();
  virtual HRESULT DeliverEndFlush();
  virtual HRESULT DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate);

  // IPin: an output pin receives no data calls (E_UNEXPECTED).
  STDMETHODIMP EndOfStream() override;
  STDMETHODIMP BeginFlush() override;
  STDMETHODIMP EndFlush() override;

  IMemAllocator* Allocator() const { return m_pAllocator; }

 protected:
  // The peer's allocator requirements, as the request to size an allocator
  // from (cbAlign at least 1).
  static ALLOCATOR_PROPERTIES AllocatorRequest(IMemInputPin* pin);
  // Sizes *ppAllocator with DecideBufferSize and announces it to the peer
  // with NotifyAllocator. On failure the allocator is released and
  // *ppAllocator left null.
  HRESULT UseAllocator(IMemInputPin* pin, IMemAllocator** ppAllocator, ALLOCATOR_PROPERTIES request);

  IMemAllocator* m_pAllocator;  // holds a reference
  IMemInputPin* m_pInputPin;    // holds a reference while connected
};
