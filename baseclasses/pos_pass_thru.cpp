#include "baseclasses/pos_pass_thru.h"

#include <new>

CPosPassThru::CPosPassThru(const char* objectName, IUnknown* outer, HRESULT* phr, IPin* inputPin)
    : CUnknown(objectName, outer, phr), pin(inputPin) {
  if (!inputPin && phr) *phr = E_POINTER;
}

STDMETHODIMP CPosPassThru::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (IsEqualIID(riid, IID_IMediaSeeking)) return GetInterface(static_cast<IMediaSeeking*>(this), ppv);
  if (IsEqualIID(riid, IID_IMediaPosition) || IsEqualIID(riid, IID_IDispatch))
    return GetInterface(static_cast<IMediaPosition*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CPosPassThru::GetPeer(REFIID iid, void** ppv) {
  *ppv = nullptr;
  IPin* peer = nullptr;
  if (FAILED(pin->ConnectedTo(&peer)) || !peer) return E_NOTIMPL;
  HRESULT hr = peer->QueryInterface(iid, ppv);
  peer->Release();
  if (FAILED(hr)) {
    *ppv = nullptr;
    return E_NOTIMPL;
  }
  return S_OK;
}

template <class Interface, class Method, class... Args>
HRESULT CPosPassThru::Forward(REFIID iid, Method method, Args... args) {
  Interface* peer = nullptr;
  HRESULT hr = GetPeer(iid, reinterpret_cast<void**>(&peer));
  if (FAILED(hr)) return hr;
  hr = (peer->*method)(args...);
  peer->Release();
  return hr;
}

#define SEEK(method, ...) Forward<IMediaSeeking>(IID_IMediaSeeking, &IMediaSeeking::method, __VA_ARGS__)
#define POSITION(method, ...) \
  Forward<IMediaPosition>(IID_IMediaPosition, &IMediaPosition::method, __VA_ARGS__)

// ---- IMediaSeeking ----

STDMETHODIMP CPosPassThru::GetCapabilities(DWORD* c) { return SEEK(GetCapabilities, c); }
STDMETHODIMP CPosPassThru::CheckCapabilities(DWORD* c) { return SEEK(CheckCapabilities, c); }
STDMETHODIMP CPosPassThru::IsFormatSupported(const GUID* f) { return SEEK(IsFormatSupported, f); }
STDMETHODIMP CPosPassThru::QueryPreferredFormat(GUID* f) { return SEEK(QueryPreferredFormat, f); }
STDMETHODIMP CPosPassThru::GetTimeFormat(GUID* f) { return SEEK(GetTimeFormat, f); }
STDMETHODIMP CPosPassThru::IsUsingTimeFormat(const GUID* f) { return SEEK(IsUsingTimeFormat, f); }
STDMETHODIMP CPosPassThru::SetTimeFormat(const GUID* f) { return SEEK(SetTimeFormat, f); }
STDMETHODIMP CPosPassThru::GetDuration(LONGLONG* d) { return SEEK(GetDuration, d); }
STDMETHODIMP CPosPassThru::GetStopPosition(LONGLONG* s) { return SEEK(GetStopPosition, s); }
STDMETHODIMP CPosPassThru::GetCurrentPosition(LONGLONG* c) { return SEEK(GetCurrentPosition, c); }
STDMETHODIMP CPosPassThru::ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat,
                                             LONGLONG source, const GUID* sourceFormat) {
  return SEEK(ConvertTimeFormat, target, targetFormat, source, sourceFormat);
}
STDMETHODIMP CPosPassThru::SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop,
                                        DWORD stopFlags) {
  return SEEK(SetPositions, current, currentFlags, stop, stopFlags);
}
STDMETHODIMP CPosPassThru::GetPositions(LONGLONG* c, LONGLONG* s) { return SEEK(GetPositions, c, s); }
STDMETHODIMP CPosPassThru::GetAvailable(LONGLONG* e, LONGLONG* l) { return SEEK(GetAvailable, e, l); }
STDMETHODIMP CPosPassThru::SetRate(double r) { return SEEK(SetRate, r); }
STDMETHODIMP CPosPassThru::GetRate(double* r) { return SEEK(GetRate, r); }
STDMETHODIMP CPosPassThru::GetPreroll(LONGLONG* p) { return SEEK(GetPreroll, p); }

// ---- IDispatch ----

STDMETHODIMP CPosPassThru::GetTypeInfoCount(UINT* count) {
  if (!count) return E_POINTER;
  *count = 0;
  return S_OK;
}
STDMETHODIMP CPosPassThru::GetTypeInfo(UINT, LCID, ITypeInfo** info) {
  if (info) *info = nullptr;
  return E_NOTIMPL;
}
STDMETHODIMP CPosPassThru::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) {
  return E_NOTIMPL;
}
STDMETHODIMP CPosPassThru::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                  UINT*) {
  return E_NOTIMPL;
}

// ---- IMediaPosition ----

STDMETHODIMP CPosPassThru::get_Duration(REFTIME* t) { return POSITION(get_Duration, t); }
STDMETHODIMP CPosPassThru::put_CurrentPosition(REFTIME t) { return POSITION(put_CurrentPosition, t); }
STDMETHODIMP CPosPassThru::get_CurrentPosition(REFTIME* t) { return POSITION(get_CurrentPosition, t); }
STDMETHODIMP CPosPassThru::get_StopTime(REFTIME* t) { return POSITION(get_StopTime, t); }
STDMETHODIMP CPosPassThru::put_StopTime(REFTIME t) { return POSITION(put_StopTime, t); }
STDMETHODIMP CPosPassThru::get_PrerollTime(REFTIME* t) { return POSITION(get_PrerollTime, t); }
STDMETHODIMP CPosPassThru::put_PrerollTime(REFTIME t) { return POSITION(put_PrerollTime, t); }
STDMETHODIMP CPosPassThru::put_Rate(double r) { return POSITION(put_Rate, r); }
STDMETHODIMP CPosPassThru::get_Rate(double* r) { return POSITION(get_Rate, r); }
STDMETHODIMP CPosPassThru::CanSeekForward(LONG* c) { return POSITION(CanSeekForward, c); }
STDMETHODIMP CPosPassThru::CanSeekBackward(LONG* c) { return POSITION(CanSeekBackward, c); }

#undef SEEK
#undef POSITION

HRESULT CreatePosPassThru(IUnknown* outer, BOOL /*renderer*/, IPin* pin, IUnknown** ppPassThru) {
  if (!ppPassThru) return E_POINTER;
  *ppPassThru = nullptr;
  HRESULT hr = S_OK;
  auto* passThru = new (std::nothrow) CPosPassThru("seeking pass-through", outer, &hr, pin);
  if (!passThru) return E_OUTOFMEMORY;
  if (FAILED(hr)) {
    delete passThru;
    return hr;
  }
  *ppPassThru = passThru->GetInner();
  passThru->NonDelegatingAddRef();
  return S_OK;
}
