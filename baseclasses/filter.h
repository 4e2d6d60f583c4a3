// CBaseFilter: IBaseFilter (with IMediaFilter and IPersist) and IAMovieSetup
// over a fixed set of pins that the derived class supplies.
//
// Locking: the filter lock (given at construction) guards the state, the
// clock, the graph and the name. State changes activate and deactivate the
// connected pins under it.
#pragma once

#include <atomic>

#include "baseclasses/locks.h"
#include "baseclasses/setup.h"
#include "baseclasses/unknown.h"

class CBasePin;

class CBaseFilter : public CUnknown, public IBaseFilter, public IAMovieSetup {
 public:
  CBaseFilter(const char* objectName, IUnknown* outer, CCritSec* lock, REFCLSID clsid,
              HRESULT* phr = nullptr);
  ~CBaseFilter() override;

  DECLARE_IUNKNOWN
  // IBaseFilter, IMediaFilter, IPersist and IAMovieSetup, else CUnknown's.
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // The filter's stream time: the clock's time less the start time of Run.
  // VFW_E_NO_CLOCK without a clock.
  virtual HRESULT StreamTime(REFERENCE_TIME& streamTime);
  // Changes whenever the set of pins changes, so that pin enumerators can
  // tell they are out of date.
  virtual LONG GetPinVersion();
  virtual int GetPinCount() = 0;
  // The pin at index n (0-based), or null; no reference is added.
  virtual CBasePin* GetPin(int n) = 0;
  // Registration data for IAMovieSetup, or null.
  virtual const AMOVIESETUP_FILTER* GetSetupData();

  // IPersist
  STDMETHODIMP GetClassID(CLSID* clsid) override;

  // IMediaFilter
  // Deactivates the connected pins, then State_Stopped. The first failure
  // of a pin is returned; the state is stopped all the same.
  STDMETHODIMP Stop() override;
  // From stopped, activates the connected pins first; a failure is returned
  // and leaves the state as it was.
  STDMETHODIMP Pause() override;
  // Pauses first when stopped; records the start time and runs the
  // connected pins.
  STDMETHODIMP Run(REFERENCE_TIME start) override;
  STDMETHODIMP GetState(DWORD timeout, FILTER_STATE* state) override;
  STDMETHODIMP SetSyncSource(IReferenceClock* clock) override;
  STDMETHODIMP GetSyncSource(IReferenceClock** clock) override;

  // IBaseFilter
  STDMETHODIMP EnumPins(IEnumPins** ppEnum) override;
  // The pin whose name is id; VFW_E_NOT_FOUND with *ppPin null otherwise.
  STDMETHODIMP FindPin(LPCWSTR id, IPin** ppPin) override;
  STDMETHODIMP QueryFilterInfo(FILTER_INFO* info) override;
  // Records the graph without a reference (the graph holds the filter) and
  // a copy of the name; a null graph leaves it.
  STDMETHODIMP JoinFilterGraph(IFilterGraph* graph, LPCWSTR filterName) override;
  STDMETHODIMP QueryVendorInfo(LPWSTR* info) override;

  // IAMovieSetup: registers or unregisters GetSetupData with the filter
  // mapper; S_FALSE without setup data.
  STDMETHODIMP Register() override;
  STDMETHODIMP Unregister() override;

  // Posts an event to the graph's IMediaEventSink. EC_COMPLETE carries the
  // filter's IBaseFilter as its second parameter. E_NOTIMPL outside a graph.
  HRESULT NotifyEvent(long code, LONG_PTR param1, LONG_PTR param2);

  void IncrementPinVersion();
  BOOL IsActive();
  BOOL IsStopped();
  FILTER_STATE State() const { return m_State; }
  IFilterGraph* GetFilterGraph() const { return m_pGraph; }
  // The name given by JoinFilterGraph, or null.
  LPCWSTR Name() const { return m_pName; }

 protected:
  // Written under the filter lock; read without it by streaming threads.
  std::atomic<FILTER_STATE> m_State;
  IReferenceClock* m_pClock;  // holds a reference
  REFERENCE_TIME m_tStart;
  CLSID m_clsid;
  CCritSec* m_pLock;
  WCHAR* m_pName;
  IFilterGraph* m_pGraph;     // no reference
  IMediaEventSink* m_pSink;   // no reference, lives as long as the graph
  std::atomic<LONG> m_PinVersion;
};
