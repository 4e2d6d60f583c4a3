// CBasePushSource: a source filter with one output pin that offers one
// media type and delivers, on the caller's thread, the samples it is handed.
// It has no thread of its own: a derived filter either delivers from the
// thread that calls it (the caller's thread is then the streaming thread)
// or runs a streaming thread of its own that calls DeliverSample.
//
// Connection: the pin accepts the filter's type by major type and subtype,
// and sizes the allocator for BufferCount() buffers of BufferBytes() (or
// more where the downstream pin asks for more). The allocator is the
// filter's own where CreateAllocator gives one, else the base class's
// choice (the downstream pin's, then the platform's memory allocator).
//
// Locking: the filter lock guards the state and the connection, as in
// CBaseFilter; DeliverSample takes no lock and may block in the allocator
// (until a sample is free, or until Stop decommits it) and downstream.
#pragma once

#include <memory>

#include "baseclasses/filter.h"
#include "baseclasses/locks.h"
#include "baseclasses/media_type.h"
#include "baseclasses/output_pin.h"

class CBasePushSource;

class CBasePushSourcePin : public CBaseOutputPin {
 public:
  CBasePushSourcePin(const char* objectName, CBasePushSource* filter, CCritSec* lock, HRESULT* phr);

  // The filter's type, by major type and subtype (S_FALSE for any other).
  HRESULT CheckMediaType(const CMediaType* pmt) override;
  // The filter's type at position 0.
  HRESULT GetMediaType(int position, CMediaType* pmt) override;
  // At least the filter's BufferCount() and BufferBytes(); with
  // kWholeSamples, fails (E_FAIL) where the allocator grants smaller buffers.
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
  // The filter's own allocator first, when it has one, then the base class's.
  HRESULT DecideAllocator(IMemInputPin* pin, IMemAllocator** allocator) override;

 private:
  CBasePushSource* source;
};

// What a source does with data larger than the sample it is to go in.
enum class OversizeData {
  // Buffers must hold BufferBytes(): a connection that grants less fails,
  // and data that does not fit a sample is refused (E_FAIL), so nothing is
  // ever cut.
  kWholeSamples,
  // The allocator's buffers are taken as granted, and data is cut to the
  // sample's size (a test source that is handed more than it sized its
  // buffers for at connection).
  kCutToSample,
};

// One sample to deliver, described.
struct SourceSample {
  const BYTE* data = nullptr;
  LONG length = 0;
  bool syncPoint = false;
  bool discontinuity = false;
  // AM_SAMPLE_TIMEDISCONTINUITY, set through IMediaSample2 where the sample
  // has it.
  bool timeDiscontinuity = false;
  // The sample's times; none where `start` is null.
  const REFERENCE_TIME* start = nullptr;
  const REFERENCE_TIME* stop = nullptr;
  // Attached to the sample (a media-type change) when set.
  const AM_MEDIA_TYPE* type = nullptr;
};

class CBasePushSource : public CBaseFilter {
 public:
  CBasePushSource(const char* objectName, const char* pinObjectName, REFCLSID clsid, const CMediaType& offered,
                  OversizeData oversizeData, HRESULT* phr);

  // The buffers the allocator is asked for at connection.
  virtual LONG BufferCount() const = 0;
  virtual LONG BufferBytes() const = 0;
  // An allocator of the filter's own, with one reference that the pin
  // takes over, or null for the base class's choice.
  virtual IMemAllocator* CreateAllocator() { return nullptr; }

  // Takes a sample from the allocator (waiting for a free one), fills it as
  // described and delivers it. S_OK, or the failure of the allocator (E_FAIL
  // for a sample without a buffer, or one too small with kWholeSamples) or
  // of the pin downstream (S_FALSE when it wants no more).
  HRESULT DeliverSample(const SourceSample& sample);

  const CMediaType& Type() const { return type; }
  OversizeData Oversize() const { return oversize; }
  CBasePushSourcePin* OutputPin() { return pin.get(); }
  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override { return n == 0 ? pin.get() : nullptr; }

 protected:
  // The filter lock.
  CCritSec* FilterLock() { return &lock; }

 private:
  CCritSec lock;
  const CMediaType type;
  const OversizeData oversize;
  std::unique_ptr<CBasePushSourcePin> pin;
};
