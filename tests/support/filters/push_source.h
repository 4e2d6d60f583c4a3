#pragma once
// A push source for tests: one output pin that offers one media type and,
// from a streaming thread of its own, delivers a given list of buffers as
// media samples, then end of stream. The thread starts when the filter
// leaves the stopped state and ends at Stop (a delivery blocked in the
// allocator is released by the decommit of Stop).

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "baseclasses/output_pin.h"

struct PushBuffer {
  std::vector<BYTE> bytes;
  bool syncPoint = false;
  bool discontinuity = false;
  // AM_SAMPLE_TIMEDISCONTINUITY, set through IMediaSample2.
  bool timeDiscontinuity = false;
  bool hasTimes = false;
  REFERENCE_TIME start = 0;
  REFERENCE_TIME stop = 0;
  // Attached to the sample (a media-type change) when set.
  std::shared_ptr<CMediaType> type;
  // A new segment delivered downstream before this buffer, when set.
  bool newSegment = false;
  REFERENCE_TIME segmentStart = 0;
  REFERENCE_TIME segmentStop = 0;
  double segmentRate = 1.0;
};

class CPushSource;

class CPushSourcePin : public CBaseOutputPin {
 public:
  CPushSourcePin(CPushSource* filter, CCritSec* lock, HRESULT* phr);
  // The filter's type, by major type and subtype.
  HRESULT CheckMediaType(const CMediaType* pmt) override;
  HRESULT GetMediaType(int position, CMediaType* pmt) override;
  // The requested count (at least the filter's) of buffers as large as the
  // largest push buffer.
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;

 private:
  CPushSource* source_;
};

class CPushSource : public CBaseFilter {
 public:
  // Created with one reference, which the caller owns.
  static CPushSource* Create(const CMediaType& type);

  // What to push at the next start. Call while stopped, and before
  // connection: the allocator's buffers are sized for the largest buffer.
  void SetBuffers(std::vector<PushBuffer> buffers) { buffers_ = std::move(buffers); }
  // Allocator buffer count asked for at connection (default 2).
  void SetBufferCount(LONG count) { bufferCount_ = count; }
  // Whether end of stream follows the last buffer (default true).
  void SetEndOfStream(bool send) { sendEndOfStream_ = send; }

  CPushSourcePin* OutputPin() { return pin_.get(); }
  const CMediaType& Type() const { return type_; }
  LONG BufferCount() const { return bufferCount_; }
  LONG LargestBuffer() const;
  // Buffers delivered so far in this run, and the last Deliver result.
  int Delivered() const { return delivered_.load(); }
  HRESULT LastDeliverResult() const { return lastResult_.load(); }
  // A flush downstream: begin, then end.
  HRESULT Flush();
  HRESULT BeginFlush() { return pin_->DeliverBeginFlush(); }
  HRESULT EndFlush() { return pin_->DeliverEndFlush(); }
  // While set (before the start), the streaming thread waits for
  // StartPushing (or Stop) before its first buffer.
  void HoldStart(bool hold) { holdStart_ = hold; }
  void StartPushing() { go_.Set(); }
  // Waits until the streaming thread has finished its run (TRUE) or the
  // time-out passes.
  BOOL WaitPushed(DWORD timeout) { return pushed_.Wait(timeout); }

  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override { return n == 0 ? pin_.get() : nullptr; }
  STDMETHODIMP Pause() override;
  STDMETHODIMP Stop() override;

 private:
  explicit CPushSource(const CMediaType& type, HRESULT* phr);
  ~CPushSource() override;
  void Push();

  CCritSec lock_;
  CMediaType type_;
  std::unique_ptr<CPushSourcePin> pin_;
  std::vector<PushBuffer> buffers_;
  LONG bufferCount_ = 2;
  bool sendEndOfStream_ = true;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  std::atomic<int> delivered_{0};
  std::atomic<HRESULT> lastResult_{S_OK};
  bool holdStart_ = false;
  CAMEvent go_{TRUE};
  CAMEvent pushed_{TRUE};
};
