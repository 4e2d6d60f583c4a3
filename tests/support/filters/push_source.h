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

#include "baseclasses/push_source.h"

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

// The pin takes the downstream pin's allocator (else the platform's), with
// the requested count (at least BufferCount()) of buffers as large as the
// largest push buffer. A buffer larger than the allocator's (set after
// connection) is cut to the sample's size.
class CPushSource : public CBasePushSource {
 public:
  // Created with one reference, which the caller owns.
  static CPushSource* Create(const CMediaType& type);

  // What to push at the next start. Call while stopped, and before
  // connection: the allocator's buffers are sized for the largest buffer.
  void SetBuffers(std::vector<PushBuffer> list) { buffers = std::move(list); }
  // Allocator buffer count asked for at connection (default 2).
  void SetBufferCount(LONG count) { bufferCount = count; }
  // Whether end of stream follows the last buffer (default true).
  void SetEndOfStream(bool send) { sendEndOfStream = send; }

  LONG BufferCount() const override { return bufferCount; }
  // The largest push buffer (at least 1 byte).
  LONG BufferBytes() const override;
  // Buffers delivered so far in this run, and the last Deliver result.
  int Delivered() const { return delivered.load(); }
  HRESULT LastDeliverResult() const { return lastResult.load(); }
  // A flush downstream: begin, then end.
  HRESULT Flush();
  HRESULT BeginFlush() { return OutputPin()->DeliverBeginFlush(); }
  HRESULT EndFlush() { return OutputPin()->DeliverEndFlush(); }
  // While set (before the start), the streaming thread waits for
  // StartPushing (or Stop) before its first buffer.
  void HoldStart(bool hold) { holdStart = hold; }
  void StartPushing() { go.Set(); }
  // Waits until the streaming thread has finished its run (TRUE) or the
  // time-out passes.
  BOOL WaitPushed(DWORD timeout) { return pushed.Wait(timeout); }

  STDMETHODIMP Pause() override;
  STDMETHODIMP Stop() override;

 private:
  explicit CPushSource(const CMediaType& offered, HRESULT* phr);
  ~CPushSource() override;
  void Push();

  std::vector<PushBuffer> buffers;
  LONG bufferCount = 2;
  bool sendEndOfStream = true;
  std::thread pushThread;
  std::atomic<bool> stopping{false};
  std::atomic<int> delivered{0};
  std::atomic<HRESULT> lastResult{S_OK};
  bool holdStart = false;
  CAMEvent go{TRUE};
  CAMEvent pushed{TRUE};
};
