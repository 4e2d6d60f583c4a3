/*
 * Lets an application drive a whole filter graph and hear back from it through abstract vtables. A
 * caller runs, pauses or stops the graph, collects queued events by polling or after a window
 * message, and reads or moves the position in seconds. The interfaces rest on IDispatch, whose
 * slots come first, so adding or moving a method shifts the slots after it and breaks callers
 * built against the old order.
 */
#pragma once
// The filter graph's automation interfaces: IMediaControl, IMediaEvent,
// IMediaEventEx and IMediaPosition.

#include <oaidl.h>
#include <strmif.h>

typedef LONG OAFilterState;
// Pointer-wide integers carry the window and event handles, so 64-bit values survive the
// automation signatures.
typedef LONG_PTR OAHWND;
typedef LONG_PTR OAEVENT;

EXTERN_C const IID IID_IMediaControl;
struct IMediaControl : public IDispatch {
  virtual HRESULT STDMETHODCALLTYPE Run() = 0;
  virtual HRESULT STDMETHODCALLTYPE Pause() = 0;
  virtual HRESULT STDMETHODCALLTYPE Stop() = 0;
  // The result uses the numbers of FILTER_STATE: 0 stopped, 1 paused, 2 running. Pausing and
  // running may finish later, hence the timeout.
  virtual HRESULT STDMETHODCALLTYPE GetState(LONG msTimeout, OAFilterState* pfs) = 0;
  virtual HRESULT STDMETHODCALLTYPE RenderFile(BSTR strFilename) = 0;
  virtual HRESULT STDMETHODCALLTYPE AddSourceFilter(BSTR strFilename, IDispatch** ppUnk) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_FilterCollection(IDispatch** ppUnk) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_RegFilterCollection(IDispatch** ppUnk) = 0;
  virtual HRESULT STDMETHODCALLTYPE StopWhenReady() = 0;
};

EXTERN_C const IID IID_IMediaEvent;
struct IMediaEvent : public IDispatch {
  virtual HRESULT STDMETHODCALLTYPE GetEventHandle(OAEVENT* hEvent) = 0;
  // After a successful call, hand the same code and both parameters to FreeEventParams, since they
  // may carry strings or interface references.
  virtual HRESULT STDMETHODCALLTYPE GetEvent(LONG* lEventCode, LONG_PTR* lParam1, LONG_PTR* lParam2,
                                             LONG msTimeout) = 0;
  virtual HRESULT STDMETHODCALLTYPE WaitForCompletion(LONG msTimeout, LONG* pEvCode) = 0;
  virtual HRESULT STDMETHODCALLTYPE CancelDefaultHandling(LONG lEvCode) = 0;
  virtual HRESULT STDMETHODCALLTYPE RestoreDefaultHandling(LONG lEvCode) = 0;
  virtual HRESULT STDMETHODCALLTYPE FreeEventParams(LONG lEvCode, LONG_PTR lParam1, LONG_PTR lParam2) = 0;
};

EXTERN_C const IID IID_IMediaEventEx;
struct IMediaEventEx : public IMediaEvent {
  virtual HRESULT STDMETHODCALLTYPE SetNotifyWindow(OAHWND hwnd, LONG lMsg, LONG_PTR lInstanceData) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetNotifyFlags(LONG lNoNotifyFlags) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetNotifyFlags(LONG* lplNoNotifyFlags) = 0;
};

EXTERN_C const IID IID_IMediaPosition;
// REFTIME is a double in seconds, unlike IMediaSeeking's integers: 2.5 here equals 25,000,000
// units of 100 ns.
struct IMediaPosition : public IDispatch {
  virtual HRESULT STDMETHODCALLTYPE get_Duration(REFTIME* plength) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_CurrentPosition(REFTIME llTime) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_CurrentPosition(REFTIME* pllTime) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_StopTime(REFTIME* pllTime) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_StopTime(REFTIME llTime) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_PrerollTime(REFTIME* pllTime) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_PrerollTime(REFTIME llTime) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Rate(double dRate) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Rate(double* pdRate) = 0;
  virtual HRESULT STDMETHODCALLTYPE CanSeekForward(LONG* pCanSeekForward) = 0;
  virtual HRESULT STDMETHODCALLTYPE CanSeekBackward(LONG* pCanSeekBackward) = 0;
};
