// CDynamicOutputPin: an output pin whose delivery can be held off while
// the graph changes its format (IPinFlowControl), and released by the
// filter's stop event.
//
// Streaming code brackets each use of the pin (a delivery, an end of
// stream, a flush) with StartUsingOutputPin / StopUsingOutputPin, or a
// CAutoUsingOutputPin. IPinFlowControl::Block waits for the uses in
// progress to end and makes new ones wait until it is unblocked; the stop
// event ends such a wait.
#pragma once

#include <atomic>

#include "baseclasses/output_pin.h"

class CDynamicOutputPin : public CBaseOutputPin, public IPinFlowControl {
 public:
  CDynamicOutputPin(const char* objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* phr,
                    LPCWSTR pinName);
  ~CDynamicOutputPin() override;

  DECLARE_IUNKNOWN
  // IPinFlowControl, else CBaseOutputPin's.
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // IPinFlowControl. flags AM_PIN_FLOW_CONTROL_BLOCK blocks the pin: with an
  // event the call returns at once and the event is signalled once the uses
  // in progress have ended; without one the call returns then (or with
  // VFW_E_STATE_CHANGED when the stop event ends the wait). flags 0 unblocks
  // (an event is then E_INVALIDARG). VFW_E_PIN_ALREADY_BLOCKED when blocked
  // already; other flags are E_INVALIDARG.
  STDMETHODIMP Block(DWORD flags, HANDLE event) override;

  // Keeps the graph's IGraphConfig (no reference) and the filter's stop
  // event (not owned). Either may be null.
  void SetConfigInfo(IGraphConfig* graphConfig, HANDLE stopEvent);

  // E_FAIL unless SetConfigInfo gave both; clears the stop event, commits.
  HRESULT Active() override;
  // Signals the stop event, decommits.
  HRESULT Inactive() override;
  // Signals the stop event first.
  HRESULT DeliverBeginFlush() override;
  // Clears the stop event after passing the call on.
  HRESULT DeliverEndFlush() override;

  // Waits while the pin is blocked; VFW_E_STATE_CHANGED when the stop event
  // ends the wait, else S_OK and the use begins.
  virtual HRESULT StartUsingOutputPin();
  // Ends a use that StartUsingOutputPin began.
  virtual void StopUsingOutputPin();
  // TRUE while some use is in progress.
  virtual bool StreamingThreadUsingOutputPin();

 protected:
  IGraphConfig* m_pGraphConfig;  // no reference
  HANDLE m_hStopEvent;           // the filter's, not owned

 private:
  // The pin's state in one word: the uses in progress and two flags. A use
  // begins (no flag set) and ends with one compare-and-swap, without
  // blockLock; a block is asked for under blockLock with one
  // compare-and-swap too, so a use that begins and a block that looks at
  // the count can never both miss each other.
  static constexpr LONG kBlocked = 0x40000000;       // new uses wait
  static constexpr LONG kBlockPending = 0x20000000;  // takes hold when the uses end
  static constexpr LONG kUses = 0x1FFFFFFF;          // the count of uses in progress

  // Begins a use when the pin is neither blocked nor about to be.
  bool TryStartUse();
  // With blockLock held: a pending block takes hold when no use is left.
  void CompletePendingBlock();

  std::atomic<LONG> useState;
  CCritSec blockLock;  // taken to block, unblock and complete a block; guards blockEvent
  // Signalled while the pin is not blocked (nor about to be).
  CAMEvent unblocked;
  // Signalled when a pending block without a caller's event takes hold.
  CAMEvent blockDone;
  HANDLE blockEvent;  // the caller's event of a pending block, or null
};

// Brackets one use of a dynamic output pin. *phr gets StartUsingOutputPin's
// result; the use ends with the object only when it began.
class CAutoUsingOutputPin {
 public:
  CAutoUsingOutputPin(CDynamicOutputPin* used, HRESULT* phr);
  ~CAutoUsingOutputPin();
  CAutoUsingOutputPin(const CAutoUsingOutputPin&) = delete;
  CAutoUsingOutputPin& operator=(const CAutoUsingOutputPin&) = delete;

 private:
  CDynamicOutputPin* pin;
};
