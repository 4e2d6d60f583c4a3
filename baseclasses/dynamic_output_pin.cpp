#include "baseclasses/dynamic_output_pin.h"

CDynamicOutputPin::CDynamicOutputPin(const char* objectName, CBaseFilter* filter, CCritSec* lock,
                                     HRESULT* phr, LPCWSTR pinName)
    : CBaseOutputPin(objectName, filter, lock, phr, pinName),
      m_pGraphConfig(nullptr),
      m_hStopEvent(nullptr),
      unblocked_(TRUE, phr),
      blockDone_(FALSE, phr),
      blocked_(false),
      blockPending_(false),
      blockEvent_(nullptr),
      users_(0) {
  unblocked_.Set();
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
    CAutoLock lock(&blockLock_);
    blocked_ = false;
    blockPending_ = false;
    blockEvent_ = nullptr;
    unblocked_.Set();
    return S_OK;
  }

  {
    CAutoLock lock(&blockLock_);
    if (blocked_ || blockPending_) return VFW_E_PIN_ALREADY_BLOCKED;
    unblocked_.Reset();
    if (users_ == 0) {
      blocked_ = true;
      if (event) SetEvent(event);
      return S_OK;
    }
    blockPending_ = true;
    blockEvent_ = event;
    if (event) return S_OK;
    blockDone_.Reset();
  }

  // Synchronous: wait for the uses in progress to end.
  HANDLE waits[2] = {blockDone_.Handle(), m_hStopEvent};
  DWORD result = WaitForMultipleObjects(m_hStopEvent ? 2 : 1, waits, FALSE, INFINITE);
  if (result == WAIT_OBJECT_0) return S_OK;
  CAutoLock lock(&blockLock_);
  if (blocked_) return S_OK;  // the block took hold as the stop came
  blockPending_ = false;
  unblocked_.Set();
  return VFW_E_STATE_CHANGED;
}

// ---- Uses of the pin ----

HRESULT CDynamicOutputPin::StartUsingOutputPin() {
  for (;;) {
    {
      CAutoLock lock(&blockLock_);
      if (!blocked_ && !blockPending_) {
        ++users_;
        return S_OK;
      }
    }
    // The stop event comes first, so that a stop ends the wait even when
    // the pin is unblocked at the same moment.
    if (m_hStopEvent) {
      HANDLE waits[2] = {m_hStopEvent, unblocked_.Handle()};
      DWORD result = WaitForMultipleObjects(2, waits, FALSE, INFINITE);
      if (result == WAIT_OBJECT_0) return VFW_E_STATE_CHANGED;
      if (result != WAIT_OBJECT_0 + 1) return E_FAIL;
    } else if (!unblocked_.Wait()) {
      return E_FAIL;
    }
  }
}

void CDynamicOutputPin::StopUsingOutputPin() {
  CAutoLock lock(&blockLock_);
  if (users_ > 0) --users_;
  if (users_ == 0) CompletePendingBlock();
}

void CDynamicOutputPin::CompletePendingBlock() {
  if (!blockPending_) return;
  blockPending_ = false;
  blocked_ = true;
  if (blockEvent_) {
    SetEvent(blockEvent_);
    blockEvent_ = nullptr;
  } else {
    blockDone_.Set();
  }
}

bool CDynamicOutputPin::StreamingThreadUsingOutputPin() {
  CAutoLock lock(&blockLock_);
  return users_ > 0;
}

// ---- CAutoUsingOutputPin ----

CAutoUsingOutputPin::CAutoUsingOutputPin(CDynamicOutputPin* pin, HRESULT* phr) : pin_(nullptr) {
  *phr = pin->StartUsingOutputPin();
  if (SUCCEEDED(*phr)) pin_ = pin;
}

CAutoUsingOutputPin::~CAutoUsingOutputPin() {
  if (pin_) pin_->StopUsingOutputPin();
}
