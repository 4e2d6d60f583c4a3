#include "baseclasses/dynamic_output_pin.h"

CDynamicOutputPin::CDynamicOutputPin(const char* objectName, CBaseFilter* filter, CCritSec* lock,
                                     HRESULT* phr, LPCWSTR pinName)
    : CBaseOutputPin(objectName, filter, lock, phr, pinName),
      m_pGraphConfig(nullptr),
      m_hStopEvent(nullptr),
      useState(0),
      unblocked(TRUE, phr),
      blockDone(FALSE, phr),
      blockEvent(nullptr) {
  unblocked.Set();
}

CDynamicOutputPin::~CDynamicOutputPin() = default;

STDMETHODIMP CDynamicOutputPin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (IsEqualIID(riid, IID_IPinFlowControl))
    return GetInterface(static_cast<IPinFlowControl*>(this), ppv);
  return CBaseOutputPin::NonDelegatingQueryInterface(riid, ppv);
}

void CDynamicOutputPin::SetConfigInfo(IGraphConfig* graphConfig, HANDLE stopEvent) {
  m_pGraphConfig = graphConfig;
  m_hStopEvent = stopEvent;
}

HRESULT CDynamicOutputPin::Active() {
  if (!m_pGraphConfig || !m_hStopEvent) return E_FAIL;
  ResetEvent(m_hStopEvent);
  return CBaseOutputPin::Active();
}

HRESULT CDynamicOutputPin::Inactive() {
  if (m_hStopEvent) SetEvent(m_hStopEvent);
  return CBaseOutputPin::Inactive();
}

HRESULT CDynamicOutputPin::DeliverBeginFlush() {
  if (m_hStopEvent) SetEvent(m_hStopEvent);
  return CBaseOutputPin::DeliverBeginFlush();
}

HRESULT CDynamicOutputPin::DeliverEndFlush() {
  HRESULT hr = CBaseOutputPin::DeliverEndFlush();
  if (m_hStopEvent) ResetEvent(m_hStopEvent);
  return hr;
}

// ---- IPinFlowControl ----

STDMETHODIMP CDynamicOutputPin::Block(DWORD flags, HANDLE event) {
  if (flags & ~static_cast<DWORD>(AM_PIN_FLOW_CONTROL_BLOCK)) return E_INVALIDARG;
  if (!(flags & AM_PIN_FLOW_CONTROL_BLOCK)) {
    if (event) return E_INVALIDARG;
    CAutoLock lock(&blockLock);
    useState.fetch_and(kUses);
    blockEvent = nullptr;
    unblocked.Set();
    return S_OK;
  }

  {
    CAutoLock lock(&blockLock);
    LONG state = useState.load();
    if (state & (kBlocked | kBlockPending)) return VFW_E_PIN_ALREADY_BLOCKED;
    unblocked.Reset();
    // Only uses begin and end meanwhile; the flags change under blockLock.
    while (!useState.compare_exchange_weak(state, state | ((state & kUses) ? kBlockPending : kBlocked))) {
    }
    if ((state & kUses) == 0) {
      if (event) SetEvent(event);
      return S_OK;
    }
    // The last use to end completes the block under blockLock, so it sees
    // what is set here.
    blockEvent = event;
    if (event) return S_OK;
    blockDone.Reset();
  }

  // Synchronous: wait for the uses in progress to end.
  HANDLE waits[2] = {blockDone.Handle(), m_hStopEvent};
  DWORD result = WaitForMultipleObjects(m_hStopEvent ? 2 : 1, waits, FALSE, INFINITE);
  if (result == WAIT_OBJECT_0) return S_OK;
  CAutoLock lock(&blockLock);
  if (useState.load() & kBlocked) return S_OK;  // the block took hold as the stop came
  useState.fetch_and(~kBlockPending);
  unblocked.Set();
  return VFW_E_STATE_CHANGED;
}

// ---- Uses of the pin ----

bool CDynamicOutputPin::TryStartUse() {
  LONG state = useState.load();
  while (!(state & (kBlocked | kBlockPending))) {
    if (useState.compare_exchange_weak(state, state + 1)) return true;
  }
  return false;
}

HRESULT CDynamicOutputPin::StartUsingOutputPin() {
  for (;;) {
    if (TryStartUse()) return S_OK;
    // The stop event comes first, so that a stop ends the wait even when
    // the pin is unblocked at the same moment. A block resets `unblocked`
    // before it sets its flag and an unblock clears the flag before it
    // sets `unblocked`, so a flag seen here means a wait that ends.
    if (m_hStopEvent) {
      HANDLE waits[2] = {m_hStopEvent, unblocked.Handle()};
      DWORD result = WaitForMultipleObjects(2, waits, FALSE, INFINITE);
      if (result == WAIT_OBJECT_0) return VFW_E_STATE_CHANGED;
      if (result != WAIT_OBJECT_0 + 1) return E_FAIL;
    } else if (!unblocked.Wait()) {
      return E_FAIL;
    }
  }
}

void CDynamicOutputPin::StopUsingOutputPin() {
  LONG state = useState.load();
  while ((state & kUses) != 0 && !useState.compare_exchange_weak(state, state - 1)) {
  }
  // `state` is the word before this use ended: the last use completes a
  // pending block.
  if ((state & kBlockPending) && (state & kUses) <= 1) {
    CAutoLock lock(&blockLock);
    CompletePendingBlock();
  }
}

void CDynamicOutputPin::CompletePendingBlock() {
  LONG state = useState.load();
  do {
    if (!(state & kBlockPending) || (state & kUses) != 0) return;  // unblocked meanwhile, or done
  } while (!useState.compare_exchange_weak(state, (state & ~kBlockPending) | kBlocked));
  if (blockEvent) {
    SetEvent(blockEvent);
    blockEvent = nullptr;
  } else {
    blockDone.Set();
  }
}

bool CDynamicOutputPin::StreamingThreadUsingOutputPin() { return (useState.load() & kUses) != 0; }

// ---- CAutoUsingOutputPin ----

CAutoUsingOutputPin::CAutoUsingOutputPin(CDynamicOutputPin* used, HRESULT* phr) : pin(nullptr) {
  *phr = used->StartUsingOutputPin();
  if (SUCCEEDED(*phr)) pin = used;
}

CAutoUsingOutputPin::~CAutoUsingOutputPin() {
  if (pin) pin->StopUsingOutputPin();
}
