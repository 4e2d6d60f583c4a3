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
  // The uses end; completes a pending block.
  void CompletePendingBlock();

  CCritSec blockLock;  // guards the fields below
  // Signalled while the pin is not blocked (nor about to be).
  CAMEvent unblocked;
  // Signalled when a pending block without a caller's event takes hold.
  CAMEvent blockDone;
  bool blocked;
  bool blockPending;
  HANDLE blockEvent;  // the caller's event of a pending block, or null
  int users;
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
