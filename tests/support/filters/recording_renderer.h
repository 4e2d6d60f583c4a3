#pragma once
// A renderer for tests: one input pin that records every sample it
// receives (bytes, times, flags, attached media type), counts end of
// stream, flushes and new segments, and posts EC_COMPLETE once the filter
// runs after end of stream. It can be told to block inside Receive until
// released (or until the filter stops or a flush begins), or to behave as a
// real renderer does: hold the first sample while paused, and accept only
// the types it offers.
// IAMFilterMiscFlags marks it a renderer for the graph's EC_COMPLETE count.

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "baseclasses/input_pin.h"

// One NewSegment call as the pin received it.
struct RecordedSegment {
  REFERENCE_TIME start = 0;
  REFERENCE_TIME stop = 0;
  double rate = 0;
  size_t samplesBefore = 0;  // samples received before it
};

struct RecordedSample {
  std::vector<BYTE> bytes;
  HRESULT timeResult = VFW_E_SAMPLE_TIME_NOT_SET;  // what GetTime answered
  REFERENCE_TIME start = 0;
  REFERENCE_TIME stop = 0;
  DWORD flags = 0;  // AM_SAMPLE2_PROPERTIES flags, as the base pin read them
  bool typeChanged = false;
  CMediaType type;  // the attached type when typeChanged
};

class CRecordingRenderer;

class CRecordingRendererPin : public CBaseInputPin {
 public:
  CRecordingRendererPin(CRecordingRenderer* filter, CCritSec* lock, HRESULT* phr);
  HRESULT CheckMediaType(const CMediaType* pmt) override;
  HRESULT GetMediaType(int position, CMediaType* pmt) override;
  STDMETHODIMP Receive(IMediaSample* sample) override;
  STDMETHODIMP EndOfStream() override;
  STDMETHODIMP BeginFlush() override;
  STDMETHODIMP EndFlush() override;
  STDMETHODIMP NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

 private:
  CRecordingRenderer* renderer_;
};

class CRecordingRenderer : public CBaseFilter, public IAMFilterMiscFlags {
 public:
  // Created with one reference, which the caller owns.
  static CRecordingRenderer* Create();

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) GetMiscFlags() override;

  // Accept only this major type (GUID_NULL, the default: any type).
  void AcceptOnly(const GUID& majorType) { accepted_ = majorType; }
  // Accept these types and no others: the major type, subtype and format
  // type must be one's, and where it has a WAVEFORMATEX, the format tag and
  // channel count too. Unless `offer` is false, the pin also offers them.
  // Call before connection.
  void OfferOnly(std::vector<CMediaType> types, bool offer = true) {
    offered_ = std::move(types);
    offerTypes_ = offer;
  }
  // While set, a Receive that arrives while the filter is paused waits until
  // it runs, stops or a flush begins, as a renderer holds its first sample.
  void HoldWhilePaused(bool hold) { holdWhilePaused_ = hold; }
  // Receive calls that came while the pin was flushing (refused, not
  // recorded).
  int ReceivedWhileFlushing() const { return receivedWhileFlushing_.load(); }
  // Forgets the samples recorded so far.
  void ClearSamples();
  // Besides, accept only the types `accept` approves (at connection and in
  // QueryAccept); set it before the graph connects.
  void AcceptTypes(std::function<bool(const CMediaType&)> accept) { accept_ = std::move(accept); }
  // While set, Receive waits (after recording) until ReleaseReceive, Stop
  // or BeginFlush.
  void SetBlockInReceive(bool block);
  void ReleaseReceive() { release_.Set(); }
  // Waits until a Receive is blocked (TRUE) or the time-out passes.
  BOOL WaitBlocked(DWORD timeout) { return blocked_.Wait(timeout); }
  // Waits until end of stream arrives (TRUE) or the time-out passes.
  BOOL WaitEndOfStream(DWORD timeout) { return endOfStream_.Wait(timeout); }

  std::vector<RecordedSample> Samples();
  int EndOfStreamCount();
  int BeginFlushCount();
  int EndFlushCount();
  int NewSegmentCount();
  std::vector<RecordedSegment> Segments();
  int CompleteCount();

  CRecordingRendererPin* InputPin() { return pin_.get(); }
  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override { return n == 0 ? pin_.get() : nullptr; }
  STDMETHODIMP Stop() override;
  STDMETHODIMP Pause() override;
  STDMETHODIMP Run(REFERENCE_TIME start) override;

 private:
  friend class CRecordingRendererPin;
  CRecordingRenderer(HRESULT* phr);
  ~CRecordingRenderer() override;
  void Record(IMediaSample* sample);
  // Blocks a Receive while told to.
  void MaybeBlock();
  void OnEndOfStream();
  // Whether EC_COMPLETE is due now (end of stream came and the filter
  // runs), once per run; the caller posts it outside the filter lock.
  bool TakeCompleteIfDue();

  CCritSec lock_;        // filter lock
  CCritSec receiveLock_; // streaming lock, held around Receive
  CCritSec recordLock_;  // guards the records
  std::unique_ptr<CRecordingRendererPin> pin_;
  GUID accepted_;
  std::vector<CMediaType> offered_;
  bool offerTypes_ = true;
  std::atomic<bool> holdWhilePaused_{false};
  std::atomic<int> receivedWhileFlushing_{0};
  // Signalled while the filter runs or stops, or a flush is under way.
  CAMEvent notPaused_{TRUE};
  std::function<bool(const CMediaType&)> accept_;
  std::vector<RecordedSample> samples_;
  std::vector<RecordedSegment> segments_;
  int endOfStreamCount_ = 0;
  int beginFlushCount_ = 0;
  int endFlushCount_ = 0;
  int newSegmentCount_ = 0;
  int completeCount_ = 0;
  bool endOfStreamSeen_ = false;
  bool completePosted_ = false;
  // Set on the test's thread, read on the streaming thread.
  std::atomic<bool> blockInReceive_{false};
  CAMEvent release_{TRUE};
  CAMEvent blocked_{FALSE};
  CAMEvent endOfStream_{TRUE};
};
