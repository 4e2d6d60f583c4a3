#include "baseclasses/dynamic_output_pin.h"

CDynamicOutputPin::CDynamicOutputPin(const char* objectName, CBaseFilter* filter, CCritSec* lock,
                                     HRESULT* phr, LPCWSTR pinName)
    : CBaseOutputPin(objectName, filter, lock, phr, pinName),
      m_pGraphConfig(nullptr),
      m_hStopEvent(nullptr),
      unblocked(TRUE, phr),
      blockDone(FALSE, phr),
      blocked(false),
      blockPending(false),
      blockEvent(nullptr),
      users(0) {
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
    blocked = false;
    blockPending = false;
    blockEvent = nullptr;
    unblocked.Set();
    return S_OK;
  }

  {
    CAutoLock lock(&blockLock);
    if (blocked || blockPending) return VFW_E_PIN_ALREADY_BLOCKED;
    unblocked.Reset();
    if (users == 0) {
      blocked = true;
      if (event) SetEvent(event);
      return S_OK;
    }
    blockPending = true;
    blockEvent = event;
    if (event) return S_OK;
    blockDone.Reset();
  }

  // Synchronous: wait for the uses in progress to end.
  HANDLE waits[2] = {blockDone.Handle(), m_hStopEvent};
  DWORD result = WaitForMultipleObjects(m_hStopEvent ? 2 : 1, waits, FALSE, INFINITE);
  if (result == WAIT_OBJECT_0) return S_OK;
  CAutoLock lock(&blockLock);
  if (blocked) return S_OK;  // the block took hold as the stop came
  blockPending = false;
  unblocked.Set();
  return VFW_E_STATE_CHANGED;
}

// ---- Uses of the pin ----

HRESULT CDynamicOutputPin::StartUsingOutputPin() {
  for (;;) {
    {
      CAutoLock lock(&blockLock);
      if (!blocked && !blockPending) {
        ++users;
        return S_OK;
      }
    }
    // The stop event comes first, so that a stop ends the wait even when
    // the pin is unblocked at the same moment.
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
  CAutoLock lock(&blockLock);
  if (users > 0) --users;
  if (users == 0) CompletePendingBlock();
}

void CDynamicOutputPin::CompletePendingBlock() {
  if (!blockPending) return;
  blockPending = false;
  blocked = true;
  if (blockEvent) {
    SetEvent(blockEvent);
    blockEvent = nullptr;
  } else {
    blockDone.Set();
  }
}

bool CDynamicOutputPin::StreamingThreadUsingOutputPin() {
  CAutoLock lock(&blockLock);
  return users > 0;
}

// ---- CAutoUsingOutputPin ----

CAutoUsingOutputPin::CAutoUsingOutputPin(CDynamicOutputPin* used, HRESULT* phr) : pin(nullptr) {
  *phr = used->StartUsingOutputPin();
  if (SUCCEEDED(*phr)) pin = used;
}

CAutoUsingOutputPin::~CAutoUsingOutputPin() {
  if (pin) pin->StopUsingOutputPin();
}
