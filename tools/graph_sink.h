#pragma once
// The tool's sink filter: a renderer with one input pin that takes 16-bit
// stereo PCM or IEC 61937 bursts (MEDIATYPE_Audio, WAVEFORMATEX tag 1 or
// 0x92), and 16-bit PCM of other layouts (WAVEFORMATEXTENSIBLE) and hands the format and the bytes of every sample to its target,
// which writes them (WAV or raw). A sample that brings a new media type
// announces the new format first. End of stream reaches the target and, as
// from any renderer, EC_COMPLETE goes to the graph.

#include <cstdint>
#include <memory>

#include "baseclasses/input_pin.h"
#include "decoders/common/pcm_layout.h"

// Where the sink's samples go. Called on the streaming thread.
class ISinkTarget {
 public:
  virtual ~ISinkTarget() {}
  // The format of what follows: at connection, and at each sample that
  // brings a type of another rate or kind.
  virtual void OnFormat(uint32_t rate, bool spdif, const PcmLayout& layout) = 0;
  // The bytes of one sample, whole frames of the last format's layout. False stops the stream
  // (a write error): the sample is refused with E_FAIL.
  virtual bool OnData(const uint8_t* data, uint32_t bytes) = 0;
  virtual void OnEndOfStream() = 0;
};

class CToolSink;

class CToolSinkPin : public CBaseInputPin {
 public:
  CToolSinkPin(CToolSink* filter, CCritSec* lock, HRESULT* phr);
  HRESULT CheckMediaType(const CMediaType* pmt) override;
  HRESULT SetMediaType(const CMediaType* pmt) override;
  STDMETHODIMP Receive(IMediaSample* sample) override;
  STDMETHODIMP EndOfStream() override;
  // The pin's own allocator (sample_allocator.h), offered first to the pin
  // upstream; one the upstream pin brings instead is taken as well.
  STDMETHODIMP GetAllocator(IMemAllocator** allocator) override;

 private:
  // The format of `mt` for the target; false for a type the sink refuses.
  bool Announce(const AM_MEDIA_TYPE& mt);

  CToolSink* sink;
  uint32_t frameBytes = 4;
};

class CToolSink : public CBaseFilter, public IAMFilterMiscFlags {
 public:
  // Created with one reference, which the caller owns; `target` is not
  // owned and must outlive the filter's streaming.
  static CToolSink* Create(ISinkTarget* target);

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) GetMiscFlags() override;

  CToolSinkPin* InputPin() { return pin.get(); }
  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override { return n == 0 ? pin.get() : nullptr; }

 private:
  friend class CToolSinkPin;
  explicit CToolSink(ISinkTarget* target, HRESULT* phr);

  CCritSec lock;           // filter lock
  CCritSec receiveLock;    // streaming lock
  ISinkTarget* target;
  std::unique_ptr<CToolSinkPin> pin;
};
