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
  CRecordingRenderer* renderer;
};

class CRecordingRenderer : public CBaseFilter, public IAMFilterMiscFlags {
 public:
  // Created with one reference, which the caller owns.
  static CRecordingRenderer* Create();

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) GetMiscFlags() override;

  // Accept only this major type (GUID_NULL, the default: any type).
  void AcceptOnly(const GUID& majorType) { accepted = majorType; }
  // Accept these types and no others: the major type, subtype and format
  // type must be one's, and where it has a WAVEFORMATEX, the format tag and
  // channel count too. Unless `offer` is false, the pin also offers them.
  // Call before connection.
  void OfferOnly(std::vector<CMediaType> types, bool offer = true) {
    offered = std::move(types);
    offerTypes = offer;
  }
  // While set, a Receive that arrives while the filter is paused waits until
  // it runs, stops or a flush begins, as a renderer holds its first sample.
  void HoldWhilePaused(bool hold) { holdWhilePaused = hold; }
  // Receive calls that came while the pin was flushing (refused, not
  // recorded).
  int ReceivedWhileFlushing() const { return receivedWhileFlushing.load(); }
  // Forgets the samples recorded so far.
  void ClearSamples();
  // Besides, accept only the types for which `approves` is true (at
  // connection and in QueryAccept); set it before the graph connects.
  void AcceptTypes(std::function<bool(const CMediaType&)> approves) { accept = std::move(approves); }
  // While set, Receive waits (after recording) until ReleaseReceive, Stop
  // or BeginFlush.
  void SetBlockInReceive(bool block);
  void ReleaseReceive() { release.Set(); }
  // Waits until a Receive is blocked (TRUE) or the time-out passes.
  BOOL WaitBlocked(DWORD timeout) { return blocked.Wait(timeout); }
  // Waits until end of stream arrives (TRUE) or the time-out passes.
  BOOL WaitEndOfStream(DWORD timeout) { return endOfStream.Wait(timeout); }

  std::vector<RecordedSample> Samples();
  int EndOfStreamCount();
  int BeginFlushCount();
  int EndFlushCount();
  int NewSegmentCount();
  std::vector<RecordedSegment> Segments();
  int CompleteCount();

  CRecordingRendererPin* InputPin() { return pin.get(); }
  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override { return n == 0 ? pin.get() : nullptr; }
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

  CCritSec filterLock;
  CCritSec receiveLock;  // streaming lock, held around Receive
  CCritSec recordLock;   // guards the records
  std::unique_ptr<CRecordingRendererPin> pin;
  GUID accepted;
  std::vector<CMediaType> offered;
  bool offerTypes = true;
  std::atomic<bool> holdWhilePaused{false};
  std::atomic<int> receivedWhileFlushing{0};
  // Signalled while the filter runs or stops, or a flush is under way.
  CAMEvent notPaused{TRUE};
  std::function<bool(const CMediaType&)> accept;
  std::vector<RecordedSample> samples;
  std::vector<RecordedSegment> segments;
  int endOfStreamCount = 0;
  int beginFlushCount = 0;
  int endFlushCount = 0;
  int newSegmentCount = 0;
  int completeCount = 0;
  bool endOfStreamSeen = false;
  bool completePosted = false;
  // Set on the test's thread, read on the streaming thread.
  std::atomic<bool> blockInReceive{false};
  CAMEvent release{TRUE};
  CAMEvent blocked{FALSE};
  CAMEvent endOfStream{TRUE};
};
