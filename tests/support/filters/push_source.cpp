#include "tests/support/filters/push_source.h"

#include <algorithm>

// {6B1F0A54-3C7E-4F38-9E1D-2A57C0B0E101}
static const GUID CLSID_TestPushSource = {
    0x6b1f0a54, 0x3c7e, 0x4f38, {0x9e, 0x1d, 0x2a, 0x57, 0xc0, 0xb0, 0xe1, 0x01}};

CPushSource* CPushSource::Create(const CMediaType& type) {
  HRESULT hr = S_OK;
  auto* source = new CPushSource(type, &hr);
  source->AddRef();
  return source;
}

CPushSource::CPushSource(const CMediaType& offered, HRESULT* phr)
    : CBasePushSource("push source", "push source pin", CLSID_TestPushSource, offered, OversizeData::kCutToSample,
                      phr) {}

CPushSource::~CPushSource() {
  stopping = true;
  if (pushThread.joinable()) pushThread.join();
}

LONG CPushSource::BufferBytes() const {
  size_t largest = 1;
  for (const PushBuffer& b : buffers) largest = std::max(largest, b.bytes.size());
  return static_cast<LONG>(largest);
}

STDMETHODIMP CPushSource::Pause() {
  CAutoLock guard(FilterLock());
  bool starting = m_State == State_Stopped;
  HRESULT hr = CBasePushSource::Pause();
  if (FAILED(hr) || !starting || !OutputPin()->IsConnected()) return hr;
  stopping = false;
  delivered = 0;
  lastResult = S_OK;
  pushed.Reset();
  if (holdStart) go.Reset();
  else go.Set();
  pushThread = std::thread([this] {
    Push();
    pushed.Set();
  });
  return hr;
}

STDMETHODIMP CPushSource::Stop() {
  stopping = true;
  go.Set();
  // Decommits the allocator, which ends a GetDeliveryBuffer in progress; the
  // thread is joined outside the filter lock.
  HRESULT hr = CBasePushSource::Stop();
  if (pushThread.joinable()) pushThread.join();
  return hr;
}

HRESULT CPushSource::Flush() {
  HRESULT hr = OutputPin()->DeliverBeginFlush();
  if (FAILED(hr)) return hr;
  return OutputPin()->DeliverEndFlush();
}

void CPushSource::Push() {
  go.Wait();
  for (const PushBuffer& b : buffers) {
    if (stopping) return;
    if (b.newSegment) OutputPin()->DeliverNewSegment(b.segmentStart, b.segmentStop, b.segmentRate);
    SourceSample sample;
    sample.data = b.bytes.data();
    sample.length = static_cast<LONG>(b.bytes.size());
    sample.syncPoint = b.syncPoint;
    sample.discontinuity = b.discontinuity;
    sample.timeDiscontinuity = b.timeDiscontinuity;
    sample.start = b.hasTimes ? &b.start : nullptr;
    sample.stop = b.hasTimes ? &b.stop : nullptr;
    sample.type = b.type.get();
    const HRESULT hr = DeliverSample(sample);
    lastResult = hr;
    if (hr != S_OK) return;
    ++delivered;
  }
  if (sendEndOfStream && !stopping) OutputPin()->DeliverEndOfStream();
}
