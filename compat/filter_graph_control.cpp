// The filter graph's state changes: IMediaControl, the order of the filters
// and the choice of the clock (compat/filter_graph.h).

#include <algorithm>
#include <functional>

#include "compat/filter_graph.h"
#include "compat/reference_clock.h"

namespace compat {

namespace {

// The filters that the output pins of `filter` lead to (referenced).
std::vector<IBaseFilter*> DownstreamOf(IBaseFilter* filter) {
  std::vector<IBaseFilter*> next;
  IEnumPins* pins = nullptr;
  if (FAILED(filter->EnumPins(&pins)) || !pins) return next;
  IPin* pin = nullptr;
  while (pins->Next(1, &pin, nullptr) == S_OK) {
    PIN_DIRECTION dir;
    IPin* peer = nullptr;
    if (SUCCEEDED(pin->QueryDirection(&dir)) && dir == PINDIR_OUTPUT && SUCCEEDED(pin->ConnectedTo(&peer)) && peer) {
      PIN_INFO info = {};
      if (SUCCEEDED(peer->QueryPinInfo(&info)) && info.pFilter) next.push_back(info.pFilter);
      peer->Release();
    }
    pin->Release();
  }
  pins->Release();
  return next;
}

constexpr REFERENCE_TIME kStartLead = 100000;  // 10 ms: stream time zero just ahead of now

}  // namespace

// Each filter after every filter downstream of it (a depth-first walk in
// the order the filters were added; a cycle is cut where it closes).
std::vector<IBaseFilter*> FilterGraph::DownstreamFirst() const {
  std::vector<IBaseFilter*> sorted, seen;
  std::function<void(IBaseFilter*)> visit = [&](IBaseFilter* f) {
    seen.push_back(f);
    for (IBaseFilter* d : DownstreamOf(f)) {
      if (Contains(d) && std::find(seen.begin(), seen.end(), d) == seen.end()) visit(d);
      d->Release();
    }
    sorted.push_back(f);
  };
  for (const Member& m : members) {
    if (std::find(seen.begin(), seen.end(), m.filter) == seen.end()) visit(m.filter);
  }
  return sorted;
}

std::vector<IBaseFilter*> FilterGraph::Renderers() const {
  std::vector<IBaseFilter*> renderers;
  for (const Member& m : members) {
    IAMFilterMiscFlags* flags = nullptr;
    if (SUCCEEDED(m.filter->QueryInterface(IID_IAMFilterMiscFlags, reinterpret_cast<void**>(&flags))) && flags) {
      if (flags->GetMiscFlags() & AM_FILTER_MISC_FLAGS_IS_RENDERER) renderers.push_back(m.filter);
      flags->Release();
    }
  }
  return renderers;
}

// The most downstream filter that is a reference clock, else a system
// clock; every filter is given it, and EC_CLOCK_CHANGED is queued.
HRESULT FilterGraph::ChooseClock() {
  if (clock) return S_OK;
  for (IBaseFilter* f : order) {
    if (SUCCEEDED(f->QueryInterface(IID_IReferenceClock, reinterpret_cast<void**>(&clock))) && clock) break;
    clock = nullptr;
  }
  if (!clock) {
    HRESULT hr = CreateSystemClock(nullptr, IID_IReferenceClock, reinterpret_cast<void**>(&clock));
    if (FAILED(hr)) return hr;
  }
  for (const Member& m : members) m.filter->SetSyncSource(clock);
  events.Notify(EC_CLOCK_CHANGED, 0, 0);
  return S_OK;
}

STDMETHODIMP FilterGraph::SetDefaultSyncSource() {
  std::lock_guard<std::recursive_mutex> guard(lock);
  if (clock) {
    for (const Member& m : members) m.filter->SetSyncSource(nullptr);
    clock->Release();
    clock = nullptr;
  }
  if (state == State_Stopped) order = DownstreamFirst();
  return ChooseClock();
}

// S_FALSE when a filter has not finished its change (it is still cueing);
// the first failure ends the walk and is returned.
HRESULT FilterGraph::PauseFilters() {
  HRESULT result = S_OK;
  for (IBaseFilter* f : order) {
    HRESULT hr = f->Pause();
    if (FAILED(hr)) return hr;
    if (hr != S_OK) result = S_FALSE;
  }
  return result;
}

HRESULT FilterGraph::StopFilters() {
  HRESULT result = S_OK;
  for (IBaseFilter* f : order) {
    HRESULT hr = f->Stop();
    if (FAILED(hr) && SUCCEEDED(result)) result = hr;  // every filter is still stopped
  }
  return result;
}

// From stopped: the clock is chosen and a new run begins. From running: the
// stream clock halts until Run.
STDMETHODIMP FilterGraph::Pause() {
  std::lock_guard<std::recursive_mutex> guard(lock);
  if (state == State_Paused) return S_OK;
  if (state == State_Stopped) {
    order = DownstreamFirst();
    HRESULT hr = ChooseClock();
    if (FAILED(hr)) return hr;
    events.StartRun(Renderers());
    hasRun = false;
  } else {
    clock->GetTime(&pausedAt);
  }
  HRESULT hr = PauseFilters();
  state = State_Paused;
  return hr;
}

// Stream time zero is just ahead of now on a first run; after a pause it
// moves on by the time spent paused.
STDMETHODIMP FilterGraph::Run() {
  std::lock_guard<std::recursive_mutex> guard(lock);
  if (state == State_Running) return S_OK;
  if (state == State_Stopped) {
    HRESULT hr = Pause();
    if (FAILED(hr)) return hr;
  }
  REFERENCE_TIME now = 0;
  clock->GetTime(&now);
  start = hasRun ? start + (now - pausedAt) : now + kStartLead;
  hasRun = true;
  HRESULT result = S_OK;
  for (IBaseFilter* f : order) {
    HRESULT hr = f->Run(start);
    if (FAILED(hr)) return hr;
    if (hr != S_OK) result = S_FALSE;
  }
  state = State_Running;
  return result;
}

STDMETHODIMP FilterGraph::Stop() {
  std::lock_guard<std::recursive_mutex> guard(lock);
  if (state == State_Stopped) return S_OK;
  if (state == State_Running) PauseFilters();
  HRESULT hr = StopFilters();
  state = State_Stopped;
  return hr;
}

// The graph's state, once every filter has finished its change within the
// time-out (VFW_S_STATE_INTERMEDIATE if one has not; VFW_S_CANT_CUE from a
// filter that cannot cue while paused). The filters are asked without the
// graph's lock, so that they can complete meanwhile.
STDMETHODIMP FilterGraph::GetState(LONG msTimeout, OAFilterState* pfs) {
  if (!pfs) return E_POINTER;
  std::vector<IBaseFilter*> filters;
  {
    std::lock_guard<std::recursive_mutex> guard(lock);
    *pfs = state;
    for (const Member& m : members) {
      m.filter->AddRef();
      filters.push_back(m.filter);
    }
  }
  HRESULT result = S_OK;
  for (IBaseFilter* f : filters) {
    FILTER_STATE fs;
    HRESULT hr = SUCCEEDED(result) ? f->GetState(static_cast<DWORD>(msTimeout), &fs) : S_OK;
    if (FAILED(hr) || hr == VFW_S_STATE_INTERMEDIATE || (hr == VFW_S_CANT_CUE && result == S_OK)) result = hr;
    f->Release();
  }
  return result;
}

STDMETHODIMP FilterGraph::StopWhenReady() {
  HRESULT hr = Pause();
  if (FAILED(hr)) return hr;
  OAFilterState reached;
  GetState(static_cast<LONG>(INFINITE), &reached);
  return Stop();
}

STDMETHODIMP FilterGraph::RenderFile(BSTR) { return E_NOTIMPL; }
STDMETHODIMP FilterGraph::AddSourceFilter(BSTR, IDispatch** ppUnk) {
  if (ppUnk) *ppUnk = nullptr;
  return E_NOTIMPL;
}
STDMETHODIMP FilterGraph::get_FilterCollection(IDispatch** ppUnk) {
  if (ppUnk) *ppUnk = nullptr;
  return E_NOTIMPL;
}
STDMETHODIMP FilterGraph::get_RegFilterCollection(IDispatch** ppUnk) {
  if (ppUnk) *ppUnk = nullptr;
  return E_NOTIMPL;
}

}  // namespace compat
