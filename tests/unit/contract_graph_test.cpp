// The filter graph's contract (CLSID_FilterGraph: IFilterGraph, IMediaControl,
// IMediaEventSink, IMediaEvent, IGraphConfig, and the reference clock it
// hands out), one table for both builds: natively against compat's graph,
// under Wine against Wine's own. The filters are hand-rolled doubles that
// log what the graph asks of them.

#ifndef NO_DSHOW_STRSAFE
#define NO_DSHOW_STRSAFE
#endif
#include <windows.h>
#include <dshow.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "tests/support/filters/com_ref.h"
#include "tests/support/wine.h"

namespace {

constexpr LONG kWatchdogMs = 10000;

// What the doubles were asked, in order, as "name:Call".
class CallLog {
 public:
  void Add(const std::wstring& who, const char* what) {
    std::lock_guard<std::mutex> lock(mutex);
    entries.push_back(std::string(who.begin(), who.end()) + ":" + what);
  }
  // The entries whose call is one of `calls`, in order.
  std::vector<std::string> Only(std::initializer_list<const char*> calls) const {
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<std::string> out;
    for (const std::string& e : entries) {
      const std::string call = e.substr(e.find(':') + 1);
      for (const char* c : calls)
        if (call == c) out.push_back(e);
    }
    return out;
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(mutex);
    entries.clear();
  }

 private:
  mutable std::mutex mutex;
  std::vector<std::string> entries;
};

// Reference counting of a double: the test owns the object; the count shows
// whether the graph gave back every reference it took.
class Counted {
 public:
  ULONG Add() { return static_cast<ULONG>(InterlockedIncrement(&refs)); }
  ULONG Drop() { return static_cast<ULONG>(InterlockedDecrement(&refs)); }
  LONG Refs() const { return refs; }

 private:
  LONG refs = 1;
};

class FilterDouble;

// A pin that connects to any peer with the type it is given.
class PinDouble final : public IPin {
 public:
  PinDouble(FilterDouble* filter, PIN_DIRECTION direction, const wchar_t* pinName)
      : owner(filter), dir(direction), name(pinName) {}
  ~PinDouble() { ClearPeer(); }

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IPin)) {
      *ppv = static_cast<IPin*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return refs.Add(); }
  STDMETHODIMP_(ULONG) Release() override { return refs.Drop(); }

  STDMETHODIMP Connect(IPin* receive, const AM_MEDIA_TYPE* mt) override {
    if (!receive) return E_POINTER;
    if (peer) return VFW_E_ALREADY_CONNECTED;
    HRESULT hr = receive->ReceiveConnection(this, mt);
    if (FAILED(hr)) return hr;
    SetPeer(receive);
    return S_OK;
  }
  STDMETHODIMP ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE*) override {
    if (!connector) return E_POINTER;
    if (peer) return VFW_E_ALREADY_CONNECTED;
    SetPeer(connector);
    return S_OK;
  }
  STDMETHODIMP Disconnect() override {
    if (!peer) return S_FALSE;
    ClearPeer();
    return S_OK;
  }
  STDMETHODIMP ConnectedTo(IPin** pin) override {
    if (streaming) InterlockedIncrement(&askedWhileStreaming);
    if (!pin) return E_POINTER;
    *pin = peer;
    if (!peer) return VFW_E_NOT_CONNECTED;
    peer->AddRef();
    return S_OK;
  }
  STDMETHODIMP ConnectionMediaType(AM_MEDIA_TYPE* mt) override {
    if (!mt) return E_POINTER;
    *mt = AM_MEDIA_TYPE();
    if (!peer) return VFW_E_NOT_CONNECTED;
    mt->majortype = MEDIATYPE_Audio;
    return S_OK;
  }
  STDMETHODIMP QueryPinInfo(PIN_INFO* info) override;
  STDMETHODIMP QueryDirection(PIN_DIRECTION* pPinDir) override {
    if (!pPinDir) return E_POINTER;
    *pPinDir = dir;
    return S_OK;
  }
  STDMETHODIMP QueryId(LPWSTR* id) override {
    if (!id) return E_POINTER;
    const size_t bytes = (name.size() + 1) * sizeof(WCHAR);
    *id = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
    if (!*id) return E_OUTOFMEMORY;
    std::copy(name.c_str(), name.c_str() + name.size() + 1, *id);
    return S_OK;
  }
  STDMETHODIMP QueryAccept(const AM_MEDIA_TYPE*) override { return S_OK; }
  STDMETHODIMP EnumMediaTypes(IEnumMediaTypes**) override { return E_NOTIMPL; }
  STDMETHODIMP QueryInternalConnections(IPin**, ULONG*) override { return E_NOTIMPL; }
  STDMETHODIMP EndOfStream() override { return S_OK; }
  STDMETHODIMP BeginFlush() override { return S_OK; }
  STDMETHODIMP EndFlush() override { return S_OK; }
  STDMETHODIMP NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) override { return S_OK; }

  IPin* Peer() const { return peer; }
  // While "streaming", a real pin's ConnectedTo may wait for the streaming
  // lock that a blocked delivery holds; the graph should not need it then.
  void SetStreaming(bool on) { streaming = on; }
  LONG AskedWhileStreaming() const { return askedWhileStreaming; }

 private:
  void SetPeer(IPin* other) {
    other->AddRef();
    peer = other;
  }
  void ClearPeer() {
    if (peer) peer->Release();
    peer = nullptr;
  }

  FilterDouble* owner;
  PIN_DIRECTION dir;
  std::wstring name;
  IPin* peer = nullptr;
  bool streaming = false;
  LONG askedWhileStreaming = 0;
  Counted refs;
};

// A fixed list of pins.
class PinList final : public IEnumPins {
 public:
  PinList(std::vector<IPin*> list, size_t position = 0) : pins(std::move(list)), at(position) {}

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IEnumPins)) {
      *ppv = static_cast<IEnumPins*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&refs)); }
  STDMETHODIMP_(ULONG) Release() override {
    LONG left = InterlockedDecrement(&refs);
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }
  STDMETHODIMP Next(ULONG count, IPin** ppPins, ULONG* fetched) override {
    if (!ppPins) return E_POINTER;
    ULONG n = 0;
    for (; n < count && at < pins.size(); ++n, ++at) {
      ppPins[n] = pins[at];
      ppPins[n]->AddRef();
    }
    if (fetched) *fetched = n;
    return n == count ? S_OK : S_FALSE;
  }
  STDMETHODIMP Skip(ULONG count) override {
    at = std::min(pins.size(), at + static_cast<size_t>(count));
    return at < pins.size() ? S_OK : S_FALSE;
  }
  STDMETHODIMP Reset() override {
    at = 0;
    return S_OK;
  }
  STDMETHODIMP Clone(IEnumPins** out) override {
    if (!out) return E_POINTER;
    *out = new PinList(pins, at);
    return S_OK;
  }

 private:
  ~PinList() = default;
  std::vector<IPin*> pins;
  size_t at;
  LONG refs = 1;
};

// A filter with an optional input and output pin that logs its state
// changes, its joining of graphs and the clock it is given. With
// `renderer` it answers IAMFilterMiscFlags with AM_FILTER_MISC_FLAGS_IS_RENDERER.
class FilterDouble final : public IBaseFilter, public IAMFilterMiscFlags {
 public:
  FilterDouble(CallLog* calls, const wchar_t* filterName, bool input, bool output, bool isRenderer = false)
      : log(calls), name(filterName), renderer(isRenderer) {
    if (input) in = new PinDouble(this, PINDIR_INPUT, L"In");
    if (output) out = new PinDouble(this, PINDIR_OUTPUT, L"Out");
  }
  ~FilterDouble() {
    delete in;
    delete out;
    if (clock) clock->Release();
  }

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IPersist) || IsEqualIID(riid, IID_IMediaFilter) ||
        IsEqualIID(riid, IID_IBaseFilter)) {
      *ppv = static_cast<IBaseFilter*>(this);
    } else if (renderer && IsEqualIID(riid, IID_IAMFilterMiscFlags)) {
      *ppv = static_cast<IAMFilterMiscFlags*>(this);
    } else {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return refs.Add(); }
  STDMETHODIMP_(ULONG) Release() override { return refs.Drop(); }

  STDMETHODIMP GetClassID(CLSID* clsid) override {
    if (!clsid) return E_POINTER;
    *clsid = GUID_NULL;
    return S_OK;
  }
  STDMETHODIMP Stop() override { return Enter(State_Stopped, "Stop"); }
  STDMETHODIMP Pause() override { return Enter(State_Paused, "Pause"); }
  STDMETHODIMP Run(REFERENCE_TIME start) override {
    runStart = start;
    return Enter(State_Running, "Run");
  }
  STDMETHODIMP GetState(DWORD, FILTER_STATE* pState) override {
    if (!pState) return E_POINTER;
    *pState = state;
    return S_OK;
  }
  STDMETHODIMP SetSyncSource(IReferenceClock* pClock) override {
    if (pClock) pClock->AddRef();
    if (clock) clock->Release();
    clock = pClock;
    log->Add(name, "SetSyncSource");
    return S_OK;
  }
  STDMETHODIMP GetSyncSource(IReferenceClock** pClock) override {
    if (!pClock) return E_POINTER;
    *pClock = clock;
    if (clock) clock->AddRef();
    return S_OK;
  }
  STDMETHODIMP EnumPins(IEnumPins** ppEnum) override {
    if (!ppEnum) return E_POINTER;
    std::vector<IPin*> list;
    if (in) list.push_back(in);
    if (out) list.push_back(out);
    *ppEnum = new PinList(list);
    return S_OK;
  }
  STDMETHODIMP FindPin(LPCWSTR, IPin**) override { return E_NOTIMPL; }
  STDMETHODIMP QueryFilterInfo(FILTER_INFO* info) override {
    if (!info) return E_POINTER;
    size_t n = std::min(joinedName.size(), static_cast<size_t>(MAX_FILTER_NAME - 1));
    std::copy(joinedName.c_str(), joinedName.c_str() + n, info->achName);
    info->achName[n] = 0;
    info->pGraph = graph;
    if (graph) graph->AddRef();
    return S_OK;
  }
  STDMETHODIMP JoinFilterGraph(IFilterGraph* pGraph, LPCWSTR pName) override {
    // A filter holds no reference on its graph (that would be a cycle).
    graph = pGraph;
    joinedName = pName ? pName : L"";
    ++joins;
    log->Add(name, pGraph ? "Join" : "Leave");
    return S_OK;
  }
  STDMETHODIMP QueryVendorInfo(LPWSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP_(ULONG) GetMiscFlags() override { return AM_FILTER_MISC_FLAGS_IS_RENDERER; }

  IBaseFilter* Filter() { return this; }
  PinDouble* In() { return in; }
  PinDouble* Out() { return out; }
  IFilterGraph* Graph() const { return graph; }
  const std::wstring& JoinedName() const { return joinedName; }
  IReferenceClock* Clock() const { return clock; }
  FILTER_STATE State() const { return state; }
  REFERENCE_TIME RunStart() const { return runStart; }
  LONG Refs() const { return refs.Refs(); }

 private:
  HRESULT Enter(FILTER_STATE next, const char* what) {
    state = next;
    log->Add(name, what);
    return S_OK;
  }

  CallLog* log;
  std::wstring name;
  bool renderer;
  PinDouble* in = nullptr;
  PinDouble* out = nullptr;
  IFilterGraph* graph = nullptr;
  std::wstring joinedName;
  int joins = 0;
  IReferenceClock* clock = nullptr;
  FILTER_STATE state = State_Stopped;
  REFERENCE_TIME runStart = -1;
  Counted refs;
};

STDMETHODIMP PinDouble::QueryPinInfo(PIN_INFO* info) {
  if (!info) return E_POINTER;
  info->pFilter = owner->Filter();
  info->pFilter->AddRef();
  info->dir = dir;
  size_t n = std::min(name.size(), static_cast<size_t>(MAX_PIN_NAME - 1));
  std::copy(name.c_str(), name.c_str() + n, info->achName);
  info->achName[n] = 0;
  return S_OK;
}

class GraphContract : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterGraph,
                                     graph.OutVoid()));
    ASSERT_EQ(S_OK, graph->QueryInterface(IID_IMediaControl, control.OutVoid()));
    ASSERT_EQ(S_OK, graph->QueryInterface(IID_IMediaEvent, events.OutVoid()));
    ASSERT_EQ(S_OK, graph->QueryInterface(IID_IMediaEventSink, sink.OutVoid()));
  }
  void TearDown() override {
    if (control) control->Stop();
    sink.Reset();
    events.Reset();
    control.Reset();
    graph.Reset();
    CoUninitialize();
  }

  // source -> middle -> renderer, added and connected.
  void BuildChain(FilterDouble& source, FilterDouble& middle, FilterDouble& renderer) {
    ASSERT_EQ(S_OK, graph->AddFilter(renderer.Filter(), L"renderer"));
    ASSERT_EQ(S_OK, graph->AddFilter(source.Filter(), L"source"));
    ASSERT_EQ(S_OK, graph->AddFilter(middle.Filter(), L"middle"));
    AM_MEDIA_TYPE mt = {};
    mt.majortype = MEDIATYPE_Audio;
    ASSERT_EQ(S_OK, graph->ConnectDirect(source.Out(), middle.In(), &mt));
    ASSERT_EQ(S_OK, graph->ConnectDirect(middle.Out(), renderer.In(), &mt));
  }

  // The next event within the watchdog, skipping the E_ABORT that may come
  // as the queue empties; FALSE on time-out.
  bool NextEvent(LONG* code, LONG_PTR* p1, LONG_PTR* p2) {
    for (int tries = 0; tries < 3; ++tries) {
      if (events->GetEvent(code, p1, p2, kWatchdogMs) == S_OK) return true;
    }
    return false;
  }

  // A double that outlives the graph (members go after TearDown).
  FilterDouble& Make(const wchar_t* name, bool input, bool output, bool renderer = false) {
    return doubles.emplace_back(&log, name, input, output, renderer);
  }

  CallLog log;
  std::deque<FilterDouble> doubles;
  ComRef<IFilterGraph> graph;
  ComRef<IMediaControl> control;
  ComRef<IMediaEvent> events;
  ComRef<IMediaEventSink> sink;
};

// AddFilter joins the filter to the graph under its name and keeps a
// reference; FindFilterByName and EnumFilters find it; RemoveFilter makes it
// leave (JoinFilterGraph with NULL) and gives the reference back.
TEST_F(GraphContract, AddFilterJoinsAndRemoveFilterLeaves) {
  FilterDouble& a = Make(L"a", false, false);
  FilterDouble& b = Make(L"b", false, false);
  EXPECT_EQ(S_OK, graph->AddFilter(a.Filter(), L"first"));
  EXPECT_EQ(graph.Get(), a.Graph());
  EXPECT_EQ(L"first", a.JoinedName());
  EXPECT_GT(a.Refs(), 1);
  EXPECT_EQ(S_OK, graph->AddFilter(b.Filter(), L"second"));
  // A name already taken is made unique.
  FilterDouble& c = Make(L"c", false, false);
  EXPECT_EQ(VFW_S_DUPLICATE_NAME, graph->AddFilter(c.Filter(), L"first"));
  EXPECT_NE(L"first", c.JoinedName());
  EXPECT_FALSE(c.JoinedName().empty());
  EXPECT_EQ(S_OK, graph->RemoveFilter(c.Filter()));

  ComRef<IBaseFilter> found;
  EXPECT_EQ(S_OK, graph->FindFilterByName(L"second", found.Out()));
  EXPECT_EQ(b.Filter(), found.Get());
  found.Reset();
  EXPECT_EQ(VFW_E_NOT_FOUND, graph->FindFilterByName(L"third", found.Out()));
  EXPECT_EQ(nullptr, found.Get());

  ComRef<IEnumFilters> list;
  ASSERT_EQ(S_OK, graph->EnumFilters(list.Out()));
  IBaseFilter* filters[3] = {};
  ULONG fetched = 0;
  EXPECT_EQ(S_FALSE, list->Next(3, filters, &fetched));
  ASSERT_EQ(2u, fetched);
  EXPECT_TRUE((filters[0] == a.Filter() && filters[1] == b.Filter()) ||
              (filters[0] == b.Filter() && filters[1] == a.Filter()));
  filters[0]->Release();
  filters[1]->Release();
  list.Reset();

  EXPECT_EQ(S_OK, graph->RemoveFilter(a.Filter()));
  EXPECT_EQ(nullptr, a.Graph());
  EXPECT_EQ(1, a.Refs());
  EXPECT_EQ(VFW_E_NOT_FOUND, graph->FindFilterByName(L"first", found.Out()));
  EXPECT_EQ((std::vector<std::string>{"a:Join", "b:Join", "c:Join", "c:Leave", "a:Leave"}),
            log.Only({"Join", "Leave"}));

  // A graph that goes away makes its filters leave and releases them.
  events.Reset();
  control.Reset();
  sink.Reset();
  graph.Reset();
  EXPECT_EQ(nullptr, b.Graph());
  EXPECT_EQ(1, b.Refs());
}

// ConnectDirect connects exactly the two pins; Disconnect frees only the
// pin it is given.
TEST_F(GraphContract, ConnectDirectAndDisconnect) {
  FilterDouble& source = Make(L"source", false, true);
  FilterDouble& renderer = Make(L"renderer", true, false, true);
  ASSERT_EQ(S_OK, graph->AddFilter(source.Filter(), L"source"));
  ASSERT_EQ(S_OK, graph->AddFilter(renderer.Filter(), L"renderer"));
  AM_MEDIA_TYPE mt = {};
  mt.majortype = MEDIATYPE_Audio;
  EXPECT_EQ(S_OK, graph->ConnectDirect(source.Out(), renderer.In(), &mt));
  EXPECT_EQ(renderer.In(), source.Out()->Peer());
  EXPECT_EQ(source.Out(), renderer.In()->Peer());

  // Reconnect makes the same connection again.
  EXPECT_EQ(S_OK, graph->Reconnect(source.Out()));
  EXPECT_EQ(renderer.In(), source.Out()->Peer());
  EXPECT_EQ(source.Out(), renderer.In()->Peer());

  EXPECT_EQ(S_OK, graph->Disconnect(source.Out()));
  EXPECT_EQ(nullptr, source.Out()->Peer());
  EXPECT_EQ(source.Out(), renderer.In()->Peer());
  EXPECT_EQ(S_OK, graph->Disconnect(renderer.In()));
  EXPECT_EQ(nullptr, renderer.In()->Peer());
  EXPECT_EQ(S_FALSE, graph->Disconnect(renderer.In()));
}

// Run from stopped pauses every filter first, then runs them; Stop from
// running pauses them first, then stops them; every step goes downstream
// before upstream. Every filter gets the same clock.
TEST_F(GraphContract, RunPausesFirstAndStopReachesEveryFilterDownstreamFirst) {
  FilterDouble& source = Make(L"source", false, true);
  FilterDouble& middle = Make(L"middle", true, true);
  FilterDouble& renderer = Make(L"renderer", true, false, true);
  BuildChain(source, middle, renderer);
  log.Clear();

  ASSERT_EQ(S_OK, control->Run());
  EXPECT_EQ((std::vector<std::string>{"renderer:Pause", "middle:Pause", "source:Pause", "renderer:Run",
                                      "middle:Run", "source:Run"}),
            log.Only({"Pause", "Run", "Stop"}));
  OAFilterState state = -1;
  EXPECT_EQ(S_OK, control->GetState(0, &state));
  EXPECT_EQ(State_Running, state);

  ASSERT_NE(nullptr, renderer.Clock());
  EXPECT_EQ(renderer.Clock(), middle.Clock());
  EXPECT_EQ(renderer.Clock(), source.Clock());
  REFERENCE_TIME t1 = 0, t2 = 0;
  EXPECT_TRUE(SUCCEEDED(renderer.Clock()->GetTime(&t1)));
  Sleep(20);
  EXPECT_TRUE(SUCCEEDED(renderer.Clock()->GetTime(&t2)));
  EXPECT_GT(t2, t1);
  // Run's start time is stream time zero on that clock: not after now.
  EXPECT_GT(renderer.RunStart(), 0);
  EXPECT_LE(renderer.RunStart(), t2 + 10000000);

  // Stop from running pauses first, too. The order found on the way out of
  // stopped serves it without asking the pins, which a real pin blocked in
  // a delivery could not answer (Wine fault: Wine 8 asks every pin for its
  // peer at each state change, so under Wine that is not checked).
  for (PinDouble* pin : {source.Out(), middle.In(), middle.Out(), renderer.In()}) pin->SetStreaming(true);
  ASSERT_EQ(S_OK, control->Pause());
  ASSERT_EQ(S_OK, control->Run());
  log.Clear();
  ASSERT_EQ(S_OK, control->Stop());
  EXPECT_EQ((std::vector<std::string>{"renderer:Pause", "middle:Pause", "source:Pause", "renderer:Stop",
                                      "middle:Stop", "source:Stop"}),
            log.Only({"Pause", "Run", "Stop"}));
  for (FilterDouble* f : {&source, &middle, &renderer}) EXPECT_EQ(State_Stopped, f->State());
  for (PinDouble* pin : {source.Out(), middle.In(), middle.Out(), renderer.In()}) {
    if (!RunningUnderWine()) {
      EXPECT_EQ(0, pin->AskedWhileStreaming());
    }
    pin->SetStreaming(false);
  }
  EXPECT_EQ(S_OK, control->GetState(0, &state));
  EXPECT_EQ(State_Stopped, state);

  log.Clear();
  ASSERT_EQ(S_OK, control->Pause());
  EXPECT_EQ((std::vector<std::string>{"renderer:Pause", "middle:Pause", "source:Pause"}),
            log.Only({"Pause", "Run", "Stop"}));
  EXPECT_EQ(S_OK, control->GetState(0, &state));
  EXPECT_EQ(State_Paused, state);
}

// Events reach IMediaEvent in the order they were posted, with their
// parameters; the event handle is set while the queue holds any; an empty
// queue times out with E_ABORT.
TEST_F(GraphContract, EventsArriveInOrderWithTheirParameters) {
  LONG code = 0;
  LONG_PTR p1 = 0, p2 = 0;
  EXPECT_EQ(E_ABORT, events->GetEvent(&code, &p1, &p2, 0));
  EXPECT_EQ(E_ABORT, events->GetEvent(&code, &p1, &p2, 30));

  OAEVENT handle = 0;
  ASSERT_EQ(S_OK, events->GetEventHandle(&handle));
  ASSERT_NE(0, handle);
  EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(reinterpret_cast<HANDLE>(handle), 0));

  const LONG posted[][3] = {{EC_USER + 1, 10, 20}, {EC_USER + 2, 30, 40}, {EC_USER + 3, -1, 0x7fffffff}};
  for (const auto& e : posted) EXPECT_EQ(S_OK, sink->Notify(e[0], e[1], e[2]));
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(reinterpret_cast<HANDLE>(handle), 0));
  for (const auto& e : posted) {
    ASSERT_TRUE(NextEvent(&code, &p1, &p2));
    EXPECT_EQ(e[0], code);
    EXPECT_EQ(e[1], p1);
    EXPECT_EQ(e[2], p2);
    EXPECT_EQ(S_OK, events->FreeEventParams(code, p1, p2));
  }
  EXPECT_EQ(E_ABORT, events->GetEvent(&code, &p1, &p2, 0));
  EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(reinterpret_cast<HANDLE>(handle), 0));
}

// WaitForCompletion waits until every renderer has sent EC_COMPLETE, then
// gives EC_COMPLETE; before that it times out with E_ABORT. A renderer is a
// filter whose IAMFilterMiscFlags says so; a filter without output pins is
// not one by that alone. A stopped graph does not wait.
TEST_F(GraphContract, WaitForCompletionCountsEveryRenderer) {
  FilterDouble& source = Make(L"source", false, true);
  FilterDouble& middle = Make(L"middle", true, true);
  FilterDouble& renderer = Make(L"renderer", true, false, true);
  FilterDouble& second = Make(L"second", false, false, true);
  FilterDouble& plain = Make(L"plain", true, false);
  BuildChain(source, middle, renderer);
  ASSERT_EQ(S_OK, graph->AddFilter(second.Filter(), L"second"));
  ASSERT_EQ(S_OK, graph->AddFilter(plain.Filter(), L"plain"));
  LONG code = -1;
  EXPECT_EQ(VFW_E_WRONG_STATE, events->WaitForCompletion(0, &code));
  ASSERT_EQ(S_OK, control->Run());

  code = -1;
  EXPECT_EQ(E_ABORT, events->WaitForCompletion(30, &code));
  EXPECT_EQ(0, code);
  EXPECT_EQ(S_OK, sink->Notify(EC_COMPLETE, S_OK, reinterpret_cast<LONG_PTR>(renderer.Filter())));
  code = -1;
  EXPECT_EQ(E_ABORT, events->WaitForCompletion(30, &code));
  EXPECT_EQ(S_OK, sink->Notify(EC_COMPLETE, S_OK, reinterpret_cast<LONG_PTR>(second.Filter())));
  code = -1;
  EXPECT_EQ(S_OK, events->WaitForCompletion(kWatchdogMs, &code));
  EXPECT_EQ(EC_COMPLETE, code);

  // A new run from stopped waits for its own completions (Wine fault: Wine
  // 8 keeps the last run's completion, so its second run returns at once).
  ASSERT_EQ(S_OK, control->Stop());
  ASSERT_EQ(S_OK, control->Run());
  code = -1;
  const HRESULT again = events->WaitForCompletion(30, &code);
  if (!RunningUnderWine()) {
    EXPECT_EQ(E_ABORT, again);
  }
  EXPECT_EQ(S_OK, sink->Notify(EC_COMPLETE, S_OK, reinterpret_cast<LONG_PTR>(renderer.Filter())));
  EXPECT_EQ(S_OK, sink->Notify(EC_COMPLETE, S_OK, reinterpret_cast<LONG_PTR>(second.Filter())));
  EXPECT_EQ(S_OK, events->WaitForCompletion(kWatchdogMs, &code));
  EXPECT_EQ(EC_COMPLETE, code);
}

// With its default handling cancelled, every EC_COMPLETE is queued as it
// comes, with its parameters.
TEST_F(GraphContract, CancelledDefaultHandlingQueuesEveryComplete) {
  FilterDouble& renderer = Make(L"renderer", true, false, true);
  FilterDouble& second = Make(L"second", true, false, true);
  ASSERT_EQ(S_OK, graph->AddFilter(renderer.Filter(), L"renderer"));
  ASSERT_EQ(S_OK, graph->AddFilter(second.Filter(), L"second"));
  EXPECT_EQ(S_OK, events->CancelDefaultHandling(EC_COMPLETE));
  ASSERT_EQ(S_OK, control->Run());
  EXPECT_EQ(S_OK, sink->Notify(EC_COMPLETE, S_OK, reinterpret_cast<LONG_PTR>(renderer.Filter())));
  LONG code = 0;
  LONG_PTR p1 = 0, p2 = 0;
  // The clock that the first pause chose is announced first.
  ASSERT_TRUE(NextEvent(&code, &p1, &p2));
  EXPECT_EQ(EC_CLOCK_CHANGED, code);
  EXPECT_EQ(0, p1);
  EXPECT_EQ(0, p2);
  ASSERT_TRUE(NextEvent(&code, &p1, &p2));
  EXPECT_EQ(EC_COMPLETE, code);
  EXPECT_EQ(S_OK, p1);
  EXPECT_EQ(reinterpret_cast<LONG_PTR>(renderer.Filter()), p2);
  EXPECT_EQ(S_OK, events->RestoreDefaultHandling(EC_COMPLETE));
}

// The output pin of a dynamic filter asks the graph for IGraphConfig.
TEST_F(GraphContract, OffersIGraphConfig) {
  ComRef<IGraphConfig> config;
  EXPECT_EQ(S_OK, graph->QueryInterface(IID_IGraphConfig, config.OutVoid()));
  EXPECT_NE(nullptr, config.Get());
}

}  // namespace

namespace {

// The system reference clock that the graph hands out (CLSID_SystemClock).
class ClockContract : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_SystemClock, nullptr, CLSCTX_INPROC_SERVER, IID_IReferenceClock,
                                     clock.OutVoid()));
  }
  void TearDown() override {
    clock.Reset();
    CoUninitialize();
  }
  REFERENCE_TIME Now() {
    REFERENCE_TIME t = 0;
    EXPECT_TRUE(SUCCEEDED(clock->GetTime(&t)));
    return t;
  }
  ComRef<IReferenceClock> clock;
};

// Time never goes back; a repeated value comes with S_FALSE.
TEST_F(ClockContract, TimeNeverGoesBack) {
  REFERENCE_TIME last = Now();
  EXPECT_GT(last, 0);
  for (int i = 0; i < 2000; ++i) {
    REFERENCE_TIME t = 0;
    HRESULT hr = clock->GetTime(&t);
    ASSERT_TRUE(hr == S_OK || hr == S_FALSE) << hr;
    ASSERT_GE(t, last);
    if (hr == S_FALSE) {
      EXPECT_EQ(last, t);
    }
    last = t;
  }
  EXPECT_EQ(E_POINTER, clock->GetTime(nullptr));
}

// AdviseTime sets its event once the clock reaches base + stream time, not
// before; a cancelled request never fires.
TEST_F(ClockContract, AdviseTimeSetsTheEventWhenDue) {
  HANDLE due = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  HANDLE cancelled = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  ASSERT_NE(nullptr, due);
  ASSERT_NE(nullptr, cancelled);
  const REFERENCE_TIME target = Now() + 200000;
  DWORD_PTR cookie = 0, other = 0;
  ASSERT_EQ(S_OK, clock->AdviseTime(target - 50000, 50000, reinterpret_cast<HEVENT>(due), &cookie));
  EXPECT_NE(0u, cookie);
  ASSERT_EQ(S_OK, clock->AdviseTime(Now(), 100000000, reinterpret_cast<HEVENT>(cancelled), &other));
  EXPECT_NE(cookie, other);
  EXPECT_EQ(S_OK, clock->Unadvise(other));
  EXPECT_EQ(S_FALSE, clock->Unadvise(other));

  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(due, kWatchdogMs));
  EXPECT_GE(Now(), target);
  EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(cancelled, 0));
  CloseHandle(due);
  CloseHandle(cancelled);
}

// AdvisePeriodic releases its semaphore once a period until cancelled.
TEST_F(ClockContract, AdvisePeriodicReleasesTheSemaphoreEachPeriod) {
  HANDLE tick = CreateSemaphoreW(nullptr, 0, 1000, nullptr);
  ASSERT_NE(nullptr, tick);
  const REFERENCE_TIME start = Now();
  DWORD_PTR cookie = 0;
  ASSERT_EQ(S_OK, clock->AdvisePeriodic(start, 100000, reinterpret_cast<HSEMAPHORE>(tick), &cookie));
  for (int i = 0; i < 3; ++i) ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(tick, kWatchdogMs)) << i;
  EXPECT_GE(Now(), start + 2 * 100000);  // the third release comes at the start of the third period
  EXPECT_EQ(S_OK, clock->Unadvise(cookie));
  CloseHandle(tick);
}

// Requests that cannot be served are refused.
TEST_F(ClockContract, RefusesBadRequests) {
  HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  DWORD_PTR cookie = 0;
  EXPECT_EQ(E_POINTER, clock->AdviseTime(Now(), 0, reinterpret_cast<HEVENT>(event), nullptr));
  EXPECT_EQ(E_INVALIDARG, clock->AdvisePeriodic(Now(), 0, reinterpret_cast<HSEMAPHORE>(event), &cookie));
  EXPECT_EQ(E_INVALIDARG, clock->AdviseTime(Now(), 0, 0, &cookie));
  EXPECT_EQ(S_FALSE, clock->Unadvise(12345));
  CloseHandle(event);
}

}  // namespace
