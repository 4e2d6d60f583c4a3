// The filter graph: creation, interfaces, membership, connection, events
// and IGraphConfig (compat/filter_graph.h). State changes are in
// compat/filter_graph_control.cpp.

#include "compat/filter_graph.h"

#include "compat/com_object.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "compat/media_sample.h"

namespace compat {

namespace {

// A snapshot of the graph's filters.
class FilterList final : public CSingleInterfaceObject<FilterList, IEnumFilters, IID_IEnumFilters> {
 public:
  explicit FilterList(std::vector<IBaseFilter*> list, size_t position = 0) : filters(std::move(list)), at(position) {
    for (IBaseFilter* f : filters) f->AddRef();
  }

  STDMETHODIMP Next(ULONG cFilters, IBaseFilter** ppFilter, ULONG* pcFetched) override {
    if (!ppFilter || (cFilters > 1 && !pcFetched)) return E_POINTER;
    ULONG n = 0;
    for (; n < cFilters && at < filters.size(); ++n, ++at) {
      ppFilter[n] = filters[at];
      ppFilter[n]->AddRef();
    }
    if (pcFetched) *pcFetched = n;
    return n == cFilters ? S_OK : S_FALSE;
  }
  STDMETHODIMP Skip(ULONG cFilters) override {
    if (cFilters > filters.size() - at) {
      at = filters.size();
      return S_FALSE;
    }
    at += cFilters;
    return S_OK;
  }
  STDMETHODIMP Reset() override {
    at = 0;
    return S_OK;
  }
  STDMETHODIMP Clone(IEnumFilters** ppEnum) override {
    if (!ppEnum) return E_POINTER;
    *ppEnum = new (std::nothrow) FilterList(filters, at);
    return *ppEnum ? S_OK : E_OUTOFMEMORY;
  }

 private:
  friend class CSingleInterfaceObject<FilterList, IEnumFilters, IID_IEnumFilters>;
  ~FilterList() {
    for (IBaseFilter* f : filters) f->Release();
  }
  std::vector<IBaseFilter*> filters;
  size_t at;
};

// The filter that owns a pin (referenced), or null.
IBaseFilter* OwnerOf(IPin* pin) {
  PIN_INFO info = {};
  if (FAILED(pin->QueryPinInfo(&info))) return nullptr;
  return info.pFilter;
}

bool HasDirection(IPin* pin, PIN_DIRECTION want) {
  PIN_DIRECTION dir;
  return SUCCEEDED(pin->QueryDirection(&dir)) && dir == want;
}

// Disconnects each connected pin of the filter and its peer.
void DisconnectAll(IBaseFilter* filter) {
  IEnumPins* pins = nullptr;
  if (FAILED(filter->EnumPins(&pins)) || !pins) return;
  IPin* pin = nullptr;
  while (pins->Next(1, &pin, nullptr) == S_OK) {
    IPin* peer = nullptr;
    if (SUCCEEDED(pin->ConnectedTo(&peer)) && peer) {
      peer->Disconnect();
      pin->Disconnect();
      peer->Release();
    }
    pin->Release();
  }
  pins->Release();
}

}  // namespace

HRESULT CreateFilterGraph(IUnknown* outer, REFIID riid, void** object) {
  return CreateUnaggregated<FilterGraph>(outer, riid, object);
}

FilterGraph::~FilterGraph() {
  Stop();
  while (!members.empty()) RemoveFilter(members.back().filter);
  if (clock) clock->Release();
}

// ---- IUnknown -------------------------------------------------------------------

STDMETHODIMP FilterGraph::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IFilterGraph) || IsEqualIID(riid, IID_IGraphBuilder)) {
    *ppv = static_cast<IGraphBuilder*>(this);
  } else if (IsEqualIID(riid, IID_IMediaControl)) {
    *ppv = static_cast<IMediaControl*>(this);
  } else if (IsEqualIID(riid, IID_IMediaEvent) || IsEqualIID(riid, IID_IMediaEventEx)) {
    *ppv = static_cast<IMediaEventEx*>(this);
  } else if (IsEqualIID(riid, IID_IMediaEventSink)) {
    *ppv = static_cast<IMediaEventSink*>(this);
  } else if (IsEqualIID(riid, IID_IGraphConfig)) {
    *ppv = static_cast<IGraphConfig*>(this);
  } else {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

STDMETHODIMP_(ULONG) FilterGraph::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&refs)); }

STDMETHODIMP_(ULONG) FilterGraph::Release() {
  LONG left = InterlockedDecrement(&refs);
  if (left == 0) {
    // Filters that the destructor removes may take and give back
    // references of their own while they leave.
    refs = 1;
    delete this;
  }
  return static_cast<ULONG>(left);
}

// ---- Membership ---------------------------------------------------------------------

bool FilterGraph::Contains(IBaseFilter* filter) const {
  return std::any_of(members.begin(), members.end(), [filter](const Member& m) { return m.filter == filter; });
}

bool FilterGraph::NameTaken(const std::wstring& name) const {
  return std::any_of(members.begin(), members.end(), [&name](const Member& m) { return m.name == name; });
}

// The requested name (cut to the room of FILTER_INFO), or with " 0001" and
// on; a null name is a number alone.
std::wstring FilterGraph::UniqueName(LPCWSTR requested, bool* changed) {
  std::wstring base = requested ? requested : L"";
  if (base.size() > MAX_FILTER_NAME - 6) base.resize(MAX_FILTER_NAME - 6);
  *changed = false;
  if (requested && !NameTaken(base)) return base;
  for (;;) {
    wchar_t number[8];
    std::swprintf(number, 8, L"%04u", ++nameCounter % 10000);
    std::wstring name = requested ? base + L" " + number : std::wstring(number);
    if (!NameTaken(name)) {
      *changed = requested != nullptr;
      return name;
    }
  }
}

STDMETHODIMP FilterGraph::AddFilter(IBaseFilter* pFilter, LPCWSTR pName) {
  if (!pFilter) return E_POINTER;
  std::lock_guard<std::recursive_mutex> guard(lock);
  if (Contains(pFilter)) return VFW_E_DUPLICATE_NAME;
  bool renamed = false;
  Member member{pFilter, UniqueName(pName, &renamed)};
  try {
    members.reserve(members.size() + 1);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  HRESULT hr = pFilter->JoinFilterGraph(static_cast<IGraphBuilder*>(this), member.name.c_str());
  if (FAILED(hr)) return hr;
  pFilter->AddRef();
  members.push_back(std::move(member));
  if (state != State_Stopped) order.insert(order.begin(), pFilter);
  if (clock) pFilter->SetSyncSource(clock);
  return renamed ? VFW_S_DUPLICATE_NAME : S_OK;
}

// A filter leaves stopped, with its pins disconnected and without the
// graph's clock.
STDMETHODIMP FilterGraph::RemoveFilter(IBaseFilter* pFilter) {
  if (!pFilter) return E_POINTER;
  std::lock_guard<std::recursive_mutex> guard(lock);
  auto it = std::find_if(members.begin(), members.end(), [pFilter](const Member& m) { return m.filter == pFilter; });
  if (it == members.end()) return VFW_E_NOT_FOUND;
  members.erase(it);
  order.erase(std::remove(order.begin(), order.end(), pFilter), order.end());
  if (state != State_Stopped) pFilter->Stop();
  DisconnectAll(pFilter);
  if (clock) pFilter->SetSyncSource(nullptr);
  pFilter->JoinFilterGraph(nullptr, nullptr);
  pFilter->Release();
  return S_OK;
}

STDMETHODIMP FilterGraph::EnumFilters(IEnumFilters** ppEnum) {
  if (!ppEnum) return E_POINTER;
  std::lock_guard<std::recursive_mutex> guard(lock);
  std::vector<IBaseFilter*> filters;
  for (const Member& m : members) filters.push_back(m.filter);
  *ppEnum = new (std::nothrow) FilterList(std::move(filters));
  return *ppEnum ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP FilterGraph::FindFilterByName(LPCWSTR pName, IBaseFilter** ppFilter) {
  if (!pName || !ppFilter) return E_POINTER;
  *ppFilter = nullptr;
  std::lock_guard<std::recursive_mutex> guard(lock);
  for (const Member& m : members) {
    if (m.name == pName) {
      *ppFilter = m.filter;
      m.filter->AddRef();
      return S_OK;
    }
  }
  return VFW_E_NOT_FOUND;
}

// ---- Connection ---------------------------------------------------------------------

bool FilterGraph::PinInGraph(IPin* pin) const {
  IBaseFilter* owner = OwnerOf(pin);
  if (!owner) return false;
  const bool in = Contains(owner);
  owner->Release();
  return in;
}

// The two pins must belong to filters of this graph, the first be an output
// and the second an input; the graph must be stopped.
STDMETHODIMP FilterGraph::ConnectDirect(IPin* ppinOut, IPin* ppinIn, const AM_MEDIA_TYPE* pmt) {
  if (!ppinOut || !ppinIn) return E_POINTER;
  std::lock_guard<std::recursive_mutex> guard(lock);
  if (!PinInGraph(ppinOut) || !PinInGraph(ppinIn)) return VFW_E_NOT_IN_GRAPH;
  if (!HasDirection(ppinOut, PINDIR_OUTPUT) || !HasDirection(ppinIn, PINDIR_INPUT)) return VFW_E_INVALID_DIRECTION;
  if (state != State_Stopped) return VFW_E_NOT_STOPPED;
  return ppinOut->Connect(ppinIn, pmt);
}

// Breaks the pin's connection and makes it again with the same media type,
// at once.
STDMETHODIMP FilterGraph::Reconnect(IPin* ppin) {
  if (!ppin) return E_POINTER;
  std::lock_guard<std::recursive_mutex> guard(lock);
  IPin* peer = nullptr;
  if (FAILED(ppin->ConnectedTo(&peer)) || !peer) return VFW_E_NOT_CONNECTED;
  IPin* out = HasDirection(ppin, PINDIR_OUTPUT) ? ppin : peer;
  IPin* in = out == ppin ? peer : ppin;
  AM_MEDIA_TYPE mt = {};
  const bool typed = SUCCEEDED(out->ConnectionMediaType(&mt));
  out->Disconnect();
  in->Disconnect();
  HRESULT hr = out->Connect(in, typed ? &mt : nullptr);
  if (typed) FreeMediaTypeContents(&mt);
  peer->Release();
  return hr;
}

STDMETHODIMP FilterGraph::Disconnect(IPin* ppin) {
  if (!ppin) return E_POINTER;
  std::lock_guard<std::recursive_mutex> guard(lock);
  return ppin->Disconnect();
}

// ---- IGraphBuilder ------------------------------------------------------------------

STDMETHODIMP FilterGraph::Connect(IPin* ppinOut, IPin* ppinIn) { return ConnectDirect(ppinOut, ppinIn, nullptr); }
STDMETHODIMP FilterGraph::Render(IPin*) { return E_NOTIMPL; }
STDMETHODIMP FilterGraph::RenderFile(LPCWSTR, LPCWSTR) { return E_NOTIMPL; }
STDMETHODIMP FilterGraph::AddSourceFilter(LPCWSTR, LPCWSTR, IBaseFilter** ppFilter) {
  if (ppFilter) *ppFilter = nullptr;
  return E_NOTIMPL;
}
STDMETHODIMP FilterGraph::SetLogFile(DWORD_PTR) { return S_OK; }
STDMETHODIMP FilterGraph::Abort() { return S_OK; }
STDMETHODIMP FilterGraph::ShouldOperationContinue() { return S_OK; }

// ---- IDispatch ------------------------------------------------------------------------

STDMETHODIMP FilterGraph::GetTypeInfoCount(UINT* pctinfo) {
  if (!pctinfo) return E_POINTER;
  *pctinfo = 0;
  return S_OK;
}
STDMETHODIMP FilterGraph::GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) {
  if (ppTInfo) *ppTInfo = nullptr;
  return E_NOTIMPL;
}
STDMETHODIMP FilterGraph::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) { return E_NOTIMPL; }
STDMETHODIMP FilterGraph::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) {
  return E_NOTIMPL;
}

// ---- Events -------------------------------------------------------------------------

STDMETHODIMP FilterGraph::Notify(LONG EventCode, LONG_PTR EventParam1, LONG_PTR EventParam2) {
  return events.Notify(EventCode, EventParam1, EventParam2);
}

STDMETHODIMP FilterGraph::GetEventHandle(OAEVENT* hEvent) {
  if (!hEvent) return E_POINTER;
  *hEvent = reinterpret_cast<OAEVENT>(events.Handle());
  return events.Handle() ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP FilterGraph::GetEvent(LONG* lEventCode, LONG_PTR* lParam1, LONG_PTR* lParam2, LONG msTimeout) {
  return events.Get(lEventCode, lParam1, lParam2, static_cast<DWORD>(msTimeout));
}

// Only while the graph runs; the run's end stays until the next run.
STDMETHODIMP FilterGraph::WaitForCompletion(LONG msTimeout, LONG* pEvCode) {
  if (!pEvCode) return E_POINTER;
  *pEvCode = 0;
  {
    std::lock_guard<std::recursive_mutex> guard(lock);
    if (state != State_Running) return VFW_E_WRONG_STATE;
  }
  return events.WaitForEnd(static_cast<DWORD>(msTimeout), pEvCode);
}

STDMETHODIMP FilterGraph::CancelDefaultHandling(LONG lEvCode) { return events.SetDefaultHandling(lEvCode, false); }
STDMETHODIMP FilterGraph::RestoreDefaultHandling(LONG lEvCode) { return events.SetDefaultHandling(lEvCode, true); }
// No event of this graph carries memory of its own.
STDMETHODIMP FilterGraph::FreeEventParams(LONG, LONG_PTR, LONG_PTR) { return S_OK; }
// There are no windows natively: only "no window" is taken.
STDMETHODIMP FilterGraph::SetNotifyWindow(OAHWND hwnd, LONG, LONG_PTR) { return hwnd ? E_NOTIMPL : S_OK; }
STDMETHODIMP FilterGraph::SetNotifyFlags(LONG lNoNotifyFlags) {
  if (lNoNotifyFlags & ~1) return E_INVALIDARG;
  events.SetNotifyFlags(lNoNotifyFlags);
  return S_OK;
}
STDMETHODIMP FilterGraph::GetNotifyFlags(LONG* lplNoNotifyFlags) {
  if (!lplNoNotifyFlags) return E_POINTER;
  *lplNoNotifyFlags = events.NotifyFlags();
  return S_OK;
}

// ---- IGraphConfig ---------------------------------------------------------------------

STDMETHODIMP FilterGraph::Reconnect(IPin*, IPin*, const AM_MEDIA_TYPE*, IBaseFilter*, HANDLE, DWORD) {
  return E_NOTIMPL;
}

// Runs the callback with the graph locked.
STDMETHODIMP FilterGraph::Reconfigure(IGraphConfigCallback* pCallback, PVOID pvContext, DWORD dwFlags, HANDLE) {
  if (!pCallback) return E_POINTER;
  std::lock_guard<std::recursive_mutex> guard(lock);
  return pCallback->Reconfigure(pvContext, dwFlags);
}

STDMETHODIMP FilterGraph::AddFilterToCache(IBaseFilter*) { return E_NOTIMPL; }
STDMETHODIMP FilterGraph::EnumCacheFilter(IEnumFilters** pEnum) {
  if (pEnum) *pEnum = nullptr;
  return E_NOTIMPL;
}
STDMETHODIMP FilterGraph::RemoveFilterFromCache(IBaseFilter*) { return E_NOTIMPL; }

STDMETHODIMP FilterGraph::GetStartTime(REFERENCE_TIME* prtStart) {
  if (!prtStart) return E_POINTER;
  std::lock_guard<std::recursive_mutex> guard(lock);
  if (state != State_Running) return VFW_E_WRONG_STATE;
  *prtStart = start;
  return S_OK;
}

STDMETHODIMP FilterGraph::PushThroughData(IPin*, IPinConnection*, HANDLE) { return E_NOTIMPL; }
STDMETHODIMP FilterGraph::SetFilterFlags(IBaseFilter*, DWORD) { return E_NOTIMPL; }
STDMETHODIMP FilterGraph::GetFilterFlags(IBaseFilter*, DWORD* pdwFlags) {
  if (pdwFlags) *pdwFlags = 0;
  return E_NOTIMPL;
}
STDMETHODIMP FilterGraph::RemoveFilterEx(IBaseFilter* pFilter, DWORD) { return RemoveFilter(pFilter); }

}  // namespace compat
