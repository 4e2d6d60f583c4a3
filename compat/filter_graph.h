#pragma once
// A minimal filter graph manager (CLSID_FilterGraph) for the native build:
// IFilterGraph / IGraphBuilder membership and direct connection,
// IMediaControl state changes, IMediaEventSink and IMediaEventEx over the
// graph's event queue, and IGraphConfig for dynamic output pins.
//
// - AddFilter keeps a reference and calls JoinFilterGraph(graph, name); a
//   taken name gets " 0001" (or the next free number) and
//   VFW_S_DUPLICATE_NAME; a null name becomes a number. RemoveFilter
//   disconnects the filter's pins at both ends, calls JoinFilterGraph(NULL,
//   NULL) and releases it. Releasing the graph stops it and removes every
//   filter.
// - State changes reach every filter downstream before upstream (a filter
//   after every filter its output pins lead to, as connected when the graph
//   last left the stopped state; a filter added since then comes first).
//   Run from stopped pauses first and Stop from running pauses first. The
//   first pause gives every filter one clock: the most downstream filter
//   that is a reference clock, else a system clock of the graph's own; the
//   choice is announced with EC_CLOCK_CHANGED.
// - WaitForCompletion counts the renderers (filters whose
//   IAMFilterMiscFlags says AM_FILTER_MISC_FLAGS_IS_RENDERER) of the run
//   that the last pause from stopped began.
// - Not served: intelligent connection (Connect is ConnectDirect without a
//   type; Render and RenderFile give E_NOTIMPL), IGraphConfig's Reconnect,
//   filter cache and flags (E_NOTIMPL), automation (IDispatch, notify
//   windows).
// Membership and state changes are serialised by one re-entrant lock, so a
// filter may call back into the graph from the thread that changes its
// state; Notify takes only the event queue's lock.

#include <windows.h>
#include <dshow.h>

#include <mutex>
#include <string>
#include <vector>

#include "compat/filter_graph_events.h"

namespace compat {

HRESULT CreateFilterGraph(IUnknown* outer, REFIID riid, void** object);

class FilterGraph final : public IGraphBuilder,
                          public IMediaControl,
                          public IMediaEventEx,
                          public IMediaEventSink,
                          public IGraphConfig {
 public:
  FilterGraph() = default;
  ~FilterGraph();
  FilterGraph(const FilterGraph&) = delete;
  FilterGraph& operator=(const FilterGraph&) = delete;

  // IUnknown
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;

  // IFilterGraph
  STDMETHODIMP AddFilter(IBaseFilter* pFilter, LPCWSTR pName) override;
  STDMETHODIMP RemoveFilter(IBaseFilter* pFilter) override;
  STDMETHODIMP EnumFilters(IEnumFilters** ppEnum) override;
  STDMETHODIMP FindFilterByName(LPCWSTR pName, IBaseFilter** ppFilter) override;
  STDMETHODIMP ConnectDirect(IPin* ppinOut, IPin* ppinIn, const AM_MEDIA_TYPE* pmt) override;
  STDMETHODIMP Reconnect(IPin* ppin) override;
  STDMETHODIMP Disconnect(IPin* ppin) override;
  STDMETHODIMP SetDefaultSyncSource() override;

  // IGraphBuilder
  STDMETHODIMP Connect(IPin* ppinOut, IPin* ppinIn) override;
  STDMETHODIMP Render(IPin* ppinOut) override;
  STDMETHODIMP RenderFile(LPCWSTR lpcwstrFile, LPCWSTR lpcwstrPlayList) override;
  STDMETHODIMP AddSourceFilter(LPCWSTR lpcwstrFileName, LPCWSTR lpcwstrFilterName, IBaseFilter** ppFilter) override;
  STDMETHODIMP SetLogFile(DWORD_PTR hFile) override;
  STDMETHODIMP Abort() override;
  STDMETHODIMP ShouldOperationContinue() override;

  // IDispatch (of IMediaControl and IMediaEventEx): no type information.
  STDMETHODIMP GetTypeInfoCount(UINT* pctinfo) override;
  STDMETHODIMP GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) override;
  STDMETHODIMP GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid, DISPID* rgDispId) override;
  STDMETHODIMP Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pDispParams,
                      VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) override;

  // IMediaControl (compat/filter_graph_control.cpp)
  STDMETHODIMP Run() override;
  STDMETHODIMP Pause() override;
  STDMETHODIMP Stop() override;
  STDMETHODIMP GetState(LONG msTimeout, OAFilterState* pfs) override;
  STDMETHODIMP RenderFile(BSTR strFilename) override;
  STDMETHODIMP AddSourceFilter(BSTR strFilename, IDispatch** ppUnk) override;
  STDMETHODIMP get_FilterCollection(IDispatch** ppUnk) override;
  STDMETHODIMP get_RegFilterCollection(IDispatch** ppUnk) override;
  STDMETHODIMP StopWhenReady() override;

  // IMediaEvent, IMediaEventEx
  STDMETHODIMP GetEventHandle(OAEVENT* hEvent) override;
  STDMETHODIMP GetEvent(LONG* lEventCode, LONG_PTR* lParam1, LONG_PTR* lParam2, LONG msTimeout) override;
  STDMETHODIMP WaitForCompletion(LONG msTimeout, LONG* pEvCode) override;
  STDMETHODIMP CancelDefaultHandling(LONG lEvCode) override;
  STDMETHODIMP RestoreDefaultHandling(LONG lEvCode) override;
  STDMETHODIMP FreeEventParams(LONG lEvCode, LONG_PTR lParam1, LONG_PTR lParam2) override;
  STDMETHODIMP SetNotifyWindow(OAHWND hwnd, LONG lMsg, LONG_PTR lInstanceData) override;
  STDMETHODIMP SetNotifyFlags(LONG lNoNotifyFlags) override;
  STDMETHODIMP GetNotifyFlags(LONG* lplNoNotifyFlags) override;

  // IMediaEventSink
  STDMETHODIMP Notify(LONG EventCode, LONG_PTR EventParam1, LONG_PTR EventParam2) override;

  // IGraphConfig
  STDMETHODIMP Reconnect(IPin* pOutputPin, IPin* pInputPin, const AM_MEDIA_TYPE* pmtFirstConnection,
                         IBaseFilter* pUsingFilter, HANDLE hAbortEvent, DWORD dwFlags) override;
  STDMETHODIMP Reconfigure(IGraphConfigCallback* pCallback, PVOID pvContext, DWORD dwFlags,
                           HANDLE hAbortEvent) override;
  STDMETHODIMP AddFilterToCache(IBaseFilter* pFilter) override;
  STDMETHODIMP EnumCacheFilter(IEnumFilters** pEnum) override;
  STDMETHODIMP RemoveFilterFromCache(IBaseFilter* pFilter) override;
  STDMETHODIMP GetStartTime(REFERENCE_TIME* prtStart) override;
  STDMETHODIMP PushThroughData(IPin* pOutputPin, IPinConnection* pConnection, HANDLE hEventAbort) override;
  STDMETHODIMP SetFilterFlags(IBaseFilter* pFilter, DWORD dwFlags) override;
  STDMETHODIMP GetFilterFlags(IBaseFilter* pFilter, DWORD* pdwFlags) override;
  STDMETHODIMP RemoveFilterEx(IBaseFilter* pFilter, DWORD Flags) override;

 private:
  struct Member {
    IBaseFilter* filter;  // referenced
    std::wstring name;
  };

  // Membership (compat/filter_graph.cpp), lock held.
  bool Contains(IBaseFilter* filter) const;
  bool NameTaken(const std::wstring& name) const;
  std::wstring UniqueName(LPCWSTR requested, bool* changed);
  bool PinInGraph(IPin* pin) const;

  // State changes (compat/filter_graph_control.cpp), lock held.
  std::vector<IBaseFilter*> DownstreamFirst() const;
  HRESULT ChooseClock();
  HRESULT PauseFilters();
  HRESULT StopFilters();
  std::vector<IBaseFilter*> Renderers() const;

  LONG refs = 1;
  mutable std::recursive_mutex lock;
  std::vector<Member> members;  // in the order added
  // The members downstream first, found when the graph leaves the stopped
  // state: the walk asks pins for their peers, which a pin blocked in a
  // delivery could not answer while the graph streams.
  std::vector<IBaseFilter*> order;
  unsigned nameCounter = 0;
  FILTER_STATE state = State_Stopped;  // written under lock, read by WaitForCompletion
  IReferenceClock* clock = nullptr;    // referenced; chosen at the first pause
  REFERENCE_TIME start = 0;            // stream time zero of the run, on clock
  REFERENCE_TIME pausedAt = 0;         // clock time when a run was paused
  bool hasRun = false;                 // start is set: a pause from running resumes it
  GraphEvents events;
};

}  // namespace compat
