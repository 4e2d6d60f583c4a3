// The base pins' connection contract against a test peer: type
// negotiation, ReceiveConnection's refusals, disconnection, the hooks'
// order, the pin and media-type enumerators (with their out-of-sync
// error), and the interfaces each object answers and refuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "baseclasses/wide_string.h"
#include "tests/support/filters/com_init.h"
#include "tests/support/filters/com_ref.h"
#include "tests/support/filters/test_peer.h"

namespace {

using Filter = ComRef<TestFilter>;

// A major type that is not audio.
const GUID kOtherMajor = {0x6b1f0a54, 0x3c7e, 0x4f38, {0x9e, 0x1d, 0x2a, 0x57, 0xc0, 0xb0, 0xe1, 0x11}};

// The test framework builds a new fixture for each test, so nothing carries over between tests.
// com is declared first, so COM is initialised before the media types are built and shut down only
// after they are destroyed.
class BaseClassesPin : public ::testing::Test {
 protected:
  ComInit com;
  const CMediaType a = Type(MEDIATYPE_Audio, MEDIASUBTYPE_PCM);
  const CMediaType b = Type(MEDIATYPE_Audio, MEDIASUBTYPE_IEEE_FLOAT);
  const CMediaType c = Type(MEDIATYPE_Audio, MEDIASUBTYPE_DOLBY_AC3);
  // v shares the PCM subtype with a and differs only in its major type, so only a comparison of
  // major types can tell the two apart.
  const CMediaType v = Type(kOtherMajor, MEDIASUBTYPE_PCM);
};

// ---- Negotiation ----

struct NegotiationCase {
  const char* name;
  std::vector<int> outOffers, inOffers;   // indexes into {a, b, c, v}
  // These indexes are turned into subtypes alone, so listing 3 here would accept the same subtype
  // as listing 0.
  std::vector<int> outAccepts, inAccepts; // empty: any
  bool tryMineFirst;
  int given;        // -1: no type; else index; 4: audio major type only
  HRESULT expected;
  // Rows that expect a failure put -1 here; the loop moves on before using it as an index.
  int chosen;       // index of the connection type when connected
};

// Each row builds a fresh pair of filters, loads both scripts, connects and then checks both ends,
// so no row depends on the one before it.
TEST_F(BaseClassesPin, ConnectNegotiatesTheType) {
  // In the partial-type row the output offers v and then a; the audio-only type rules out v, so
  // index 0 wins although it is offered second. In the row where the receiver refuses a full type,
  // b is given and fails at once, although the output also offers a, which the receiver would
  // accept: a full type is never swapped for another candidate.
  const NegotiationCase cases[] = {
      {"receiver's types first", {0}, {1}, {}, {}, false, -1, S_OK, 1},
      {"ours first when asked", {0}, {1}, {}, {}, true, -1, S_OK, 0},
      {"ours when the receiver offers none", {0, 1}, {}, {}, {1}, false, -1, S_OK, 1},
      {"receiver's next type when we refuse its first", {}, {0, 2}, {2}, {}, false, -1, S_OK, 2},
      {"a full type alone", {0}, {1}, {}, {}, false, 2, S_OK, 2},
      {"a full type the receiver refuses", {0}, {}, {}, {0}, false, 1, VFW_E_TYPE_NOT_ACCEPTED, -1},
      {"a partial type filters the candidates", {3, 0}, {}, {}, {}, false, 4, S_OK, 0},
      {"no common type", {0}, {1}, {0}, {1}, false, -1, VFW_E_NO_ACCEPTABLE_TYPES, -1},
  };
  // The order must match the index numbering used by the table, since offers, accepted subtypes
  // and the expected result all go through this array.
  const CMediaType* types[] = {&a, &b, &c, &v};
  CMediaType audioOnly(&MEDIATYPE_Audio);
  for (const NegotiationCase& tc : cases) {
    SCOPED_TRACE(tc.name);
    Filter up(TestFilter::Create(false, true)), down(TestFilter::Create(true, false));
    for (int i : tc.outOffers) up->outScript.offered.push_back(*types[i]);
    for (int i : tc.inOffers) down->inScript.offered.push_back(*types[i]);
    for (int i : tc.outAccepts) up->outScript.acceptedSubtypes.push_back(types[i]->subtype);
    for (int i : tc.inAccepts) down->inScript.acceptedSubtypes.push_back(types[i]->subtype);
    if (tc.tryMineFirst) up->out->TryMyTypesFirst();
    // The special value 4 lies outside types[], so it has to be tested before the array is
    // indexed.
    const AM_MEDIA_TYPE* given = tc.given < 0 ? nullptr : tc.given == 4 ? &audioOnly : types[tc.given];

    EXPECT_EQ(tc.expected, up->out->Connect(down->in, given));
    // A failed negotiation must leave both pins unconnected, including a receiver that was asked
    // about several types along the way.
    if (tc.expected != S_OK) {
      EXPECT_FALSE(up->out->IsConnected());
      EXPECT_FALSE(down->in->IsConnected());
      continue;
    }
    // Both sides are compared as IPin pointers, because the filter's members have a concrete pin
    // type whose address need not equal that of its IPin base.
    EXPECT_EQ(static_cast<IPin*>(down->in), up->out->GetConnected());
    EXPECT_EQ(static_cast<IPin*>(up->out), down->in->GetConnected());
    EXPECT_TRUE(up->out->CurrentMediaType() == *types[tc.chosen]);
    EXPECT_TRUE(down->in->CurrentMediaType() == *types[tc.chosen]);
    // The allocator was decided: the receiver's, announced to it.
    ASSERT_NE(nullptr, up->out->Allocator());
    // GetAllocator hands out a counted reference, which this ComRef gives back at the end of the
    // row.
    ComRef<IMemAllocator> theirs;
    ASSERT_EQ(S_OK, down->in->GetAllocator(theirs.Out()));
    EXPECT_EQ(theirs.Get(), up->out->Allocator());
    // Each end is disconnected by its own call. S_OK from the second shows that the first did not
    // already clear the peer, as an unconnected pin would answer S_FALSE.
    EXPECT_EQ(S_OK, up->out->Disconnect());
    EXPECT_EQ(S_OK, down->in->Disconnect());
  }
}

TEST_F(BaseClassesPin, ConnectRunsTheHooksInOrder) {
  Filter up(TestFilter::Create(false, true)), down(TestFilter::Create(true, false));
  // Only the output offers a type and the receiver offers none, so there is a single candidate and
  // CheckMediaType appears once in each list.
  up->outScript.offered = {a};
  ASSERT_EQ(S_OK, up->out->Connect(down->in, nullptr));
  // CompleteConnect decides the allocator; the receiver's CheckMediaType
  // and CompleteConnect run before ours.
  const std::vector<std::string> expected = {"CheckConnect", "CheckMediaType", "CompleteConnect",
                                             "DecideBufferSize"};
  EXPECT_EQ(expected, up->outScript.hooks);
  EXPECT_EQ((std::vector<std::string>{"CheckMediaType", "CompleteConnect"}), down->inScript.hooks);
  // The connection hooks are dropped here so that the next comparison sees only what Disconnect
  // calls.
  up->outScript.hooks.clear();
  EXPECT_EQ(S_OK, up->out->Disconnect());
  EXPECT_EQ(std::vector<std::string>{"BreakConnect"}, up->outScript.hooks);
  // Disconnecting a pin that is no longer connected is not an error: S_FALSE is a success code, so
  // only an exact comparison tells the two results apart.
  EXPECT_EQ(S_FALSE, up->out->Disconnect());
  EXPECT_EQ(S_OK, down->in->Disconnect());
}

TEST_F(BaseClassesPin, ConnectRefusals) {
  Filter up(TestFilter::Create(false, true)), down(TestFilter::Create(true, false));
  // A second output pin serves twice: as a peer of the wrong direction, and later as a rival for
  // an input that is already taken.
  Filter other(TestFilter::Create(false, true));
  up->outScript.offered = {a};
  other->outScript.offered = {a};
  EXPECT_EQ(E_POINTER, up->out->Connect(nullptr, nullptr));
  // Two output pins: the direction check refuses, with or without a type.
  EXPECT_EQ(VFW_E_INVALID_DIRECTION, up->out->Connect(other->out, &a));
  EXPECT_EQ(VFW_E_INVALID_DIRECTION, up->out->Connect(other->out, nullptr));
  EXPECT_FALSE(up->out->IsConnected());
  // Only the connecting pin's filter is paused while the receiver stays stopped, so the refusal
  // comes from the state of our own side.
  ASSERT_EQ(S_OK, up->Pause());
  EXPECT_EQ(VFW_E_NOT_STOPPED, up->out->Connect(down->in, nullptr));
  ASSERT_EQ(S_OK, up->Stop());
  // The same pair now connects, which shows that none of the refusals above left a pin half
  // connected.
  ASSERT_EQ(S_OK, up->out->Connect(down->in, nullptr));
  EXPECT_EQ(VFW_E_ALREADY_CONNECTED, up->out->Connect(down->in, nullptr));
  // This output pin is free, so the error can only stem from the receiver being taken, and Connect
  // passes it on unchanged.
  EXPECT_EQ(VFW_E_ALREADY_CONNECTED, other->out->Connect(down->in, &a));
  up->out->Disconnect();
  down->in->Disconnect();
}

TEST_F(BaseClassesPin, ReceiveConnectionRefusals) {
  Filter up(TestFilter::Create(false, true)), down(TestFilter::Create(true, false));
  Filter third(TestFilter::Create(false, true));
  down->inScript.acceptedSubtypes = {MEDIASUBTYPE_PCM};
  // ReceiveConnection is called directly instead of through Connect, so only the input pin records
  // a connection; the output pins stay unconnected and need no Disconnect at the end.
  IPin* in = down->in;
  EXPECT_EQ(E_POINTER, in->ReceiveConnection(nullptr, &a));
  EXPECT_EQ(E_POINTER, in->ReceiveConnection(up->out, nullptr));
  // The script accepts only PCM and b is IEEE float, so the type check refuses. The pin must stay
  // free, or the accepted call further down would find it taken.
  EXPECT_EQ(VFW_E_TYPE_NOT_ACCEPTED, in->ReceiveConnection(up->out, &b));
  EXPECT_FALSE(down->in->IsConnected());
  Filter input2(TestFilter::Create(true, false));
  EXPECT_EQ(VFW_E_INVALID_DIRECTION, in->ReceiveConnection(input2->in, &a));
  ASSERT_EQ(S_OK, down->Pause());
  EXPECT_EQ(VFW_E_NOT_STOPPED, in->ReceiveConnection(up->out, &a));
  ASSERT_EQ(S_OK, down->Stop());
  EXPECT_EQ(S_OK, in->ReceiveConnection(up->out, &a));
  // The type would be accepted and the filter is stopped, so the existing connection is the only
  // ground for refusal.
  EXPECT_EQ(VFW_E_ALREADY_CONNECTED, in->ReceiveConnection(third->out, &a));
  EXPECT_TRUE(down->in->CurrentMediaType() == a);
  // Disconnecting while paused is refused too.
  ASSERT_EQ(S_OK, down->Pause());
  EXPECT_EQ(VFW_E_NOT_STOPPED, in->Disconnect());
  ASSERT_EQ(S_OK, down->Stop());
  // The refused call above must have kept the connection, since S_OK here means there was still
  // one to break.
  EXPECT_EQ(S_OK, in->Disconnect());
}

TEST_F(BaseClassesPin, QueriesOfAnUnconnectedAndAConnectedPin) {
  Filter up(TestFilter::Create(false, true)), down(TestFilter::Create(true, false));
  up->outScript.offered = {a};
  IPin* out = up->out;
  // The pointer starts as a non-null dummy, so the null check after the failed call proves that
  // ConnectedTo writes its result even when it fails.
  IPin* peer = reinterpret_cast<IPin*>(1);
  EXPECT_EQ(VFW_E_NOT_CONNECTED, out->ConnectedTo(&peer));
  EXPECT_EQ(nullptr, peer);
  // mt is left uninitialised on purpose: the checks below hold only if the failing call resets the
  // structure, so a caller never sees a stray format pointer.
  AM_MEDIA_TYPE mt;
  EXPECT_EQ(VFW_E_NOT_CONNECTED, out->ConnectionMediaType(&mt));
  EXPECT_TRUE(IsEqualGUID(GUID_NULL, mt.majortype));
  EXPECT_EQ(nullptr, mt.pbFormat);
  EXPECT_EQ(E_POINTER, out->ConnectedTo(nullptr));
  EXPECT_EQ(E_POINTER, out->ConnectionMediaType(nullptr));
  EXPECT_EQ(E_NOTIMPL, out->QueryInternalConnections(nullptr, nullptr));

  PIN_DIRECTION dir;
  ASSERT_EQ(S_OK, out->QueryDirection(&dir));
  EXPECT_EQ(PINDIR_OUTPUT, dir);
  LPWSTR id = nullptr;
  ASSERT_EQ(S_OK, out->QueryId(&id));
  EXPECT_TRUE(WideEqual(id, L"Out"));
  // QueryId returns a string in task memory that the caller owns.
  CoTaskMemFree(id);
  PIN_INFO info;
  ASSERT_EQ(S_OK, out->QueryPinInfo(&info));
  EXPECT_EQ(static_cast<IBaseFilter*>(up.Get()), info.pFilter);
  EXPECT_TRUE(WideEqual(info.achName, L"Out"));
  EXPECT_EQ(PINDIR_OUTPUT, info.dir);
  // QueryPinInfo adds a reference to the filter it reports, and the caller has to release it.
  info.pFilter->Release();
  EXPECT_EQ(S_OK, out->QueryAccept(&a));
  // The script is changed after the filter was created, and the next call already follows it. A
  // refused type gives S_FALSE, which the SUCCEEDED macro would take for acceptance.
  up->outScript.acceptedSubtypes = {MEDIASUBTYPE_PCM};
  EXPECT_EQ(S_FALSE, out->QueryAccept(&b));

  ASSERT_EQ(S_OK, out->Connect(down->in, nullptr));
  ASSERT_EQ(S_OK, out->ConnectedTo(&peer));
  EXPECT_EQ(static_cast<IPin*>(down->in), peer);
  // ConnectedTo returned a counted reference to the peer, so it must be given back before the pins
  // are disconnected.
  peer->Release();
  ASSERT_EQ(S_OK, out->ConnectionMediaType(&mt));
  EXPECT_TRUE(IsEqualGUID(MEDIASUBTYPE_PCM, mt.subtype));
  // mt itself lives on the stack, so only the format block it may own is freed.
  FreeMediaType(mt);
  ComRef<IPin> found;
  EXPECT_EQ(S_OK, up->FindPin(L"Out", found.Out()));
  EXPECT_EQ(static_cast<IPin*>(up->out), found.Get());
  EXPECT_EQ(VFW_E_NOT_FOUND, up->FindPin(L"In", found.Out()));
  // A failed search must leave null, not the pin found by the call before.
  EXPECT_EQ(nullptr, found.Get());
  out->Disconnect();
  down->in->Disconnect();
}

// ---- Enumerators ----

TEST_F(BaseClassesPin, MediaTypeEnumeratorNextSkipResetClone) {
  Filter f(TestFilter::Create(false, true));
  f->outScript.offered = {a, b, c};
  ComRef<IEnumMediaTypes> e;
  ASSERT_EQ(S_OK, f->out->EnumMediaTypes(e.Out()));
  AM_MEDIA_TYPE* got[3] = {};
  ULONG n = 0;
  // The count may be omitted only when a single item is requested, because otherwise the caller
  // could not tell how many entries were filled.
  EXPECT_EQ(E_INVALIDARG, e->Next(2, got, nullptr));
  EXPECT_EQ(E_POINTER, e->Next(1, nullptr, &n));
  // The two refused calls did not move the position, so this one still starts at the first type.
  ASSERT_EQ(S_OK, e->Next(2, got, &n));
  EXPECT_EQ(2u, n);
  EXPECT_TRUE(IsEqualGUID(MEDIASUBTYPE_PCM, got[0]->subtype));
  EXPECT_TRUE(IsEqualGUID(MEDIASUBTYPE_IEEE_FLOAT, got[1]->subtype));
  // Each entry is a separate allocation owned by the caller, and DeleteMediaType frees both the
  // structure and its format block.
  DeleteMediaType(got[0]);
  DeleteMediaType(got[1]);
  ComRef<IEnumMediaTypes> copy;
  // The clone is taken at position 2 of 3, before the original moves on to the end.
  ASSERT_EQ(S_OK, e->Clone(copy.Out()));
  // Two types are requested but only one is left, so the result is S_FALSE with n = 1 and only
  // got[0] is valid.
  EXPECT_EQ(S_FALSE, e->Next(2, got, &n));
  EXPECT_EQ(1u, n);
  EXPECT_TRUE(IsEqualGUID(MEDIASUBTYPE_DOLBY_AC3, got[0]->subtype));
  DeleteMediaType(got[0]);
  EXPECT_EQ(S_FALSE, e->Next(1, got, &n));
  EXPECT_EQ(0u, n);
  // The clone kept the position.
  ASSERT_EQ(S_OK, copy->Next(1, got, nullptr));
  EXPECT_TRUE(IsEqualGUID(MEDIASUBTYPE_DOLBY_AC3, got[0]->subtype));
  DeleteMediaType(got[0]);
  EXPECT_EQ(S_OK, e->Reset());
  // Skipping exactly to the end still succeeds; one step further gives S_FALSE, as does a single
  // skip of 5 over 3 types.
  EXPECT_EQ(S_OK, e->Skip(3));
  EXPECT_EQ(S_FALSE, e->Skip(1));
  EXPECT_EQ(S_OK, e->Reset());
  EXPECT_EQ(S_FALSE, e->Skip(5));

  // A change of the offered types puts every operation out of step until
  // Reset.
  f->out->IncrementTypeVersion();
  EXPECT_EQ(VFW_E_ENUM_OUT_OF_SYNC, e->Next(1, got, &n));
  EXPECT_EQ(VFW_E_ENUM_OUT_OF_SYNC, e->Skip(1));
  ComRef<IEnumMediaTypes> late;
  EXPECT_EQ(VFW_E_ENUM_OUT_OF_SYNC, e->Clone(late.Out()));
  EXPECT_EQ(nullptr, late.Get());
  // Reset takes over the new version as well as going back to the start, so the following Next
  // works again.
  EXPECT_EQ(S_OK, e->Reset());
  ASSERT_EQ(S_OK, e->Next(1, got, &n));
  DeleteMediaType(got[0]);
}

TEST_F(BaseClassesPin, PinEnumeratorFollowsThePinVersion) {
  Filter f(TestFilter::Create(true, true));
  ComRef<IEnumPins> e;
  ASSERT_EQ(S_OK, f->EnumPins(e.Out()));
  IPin* pins[3] = {};
  ULONG n = 0;
  // Three pins are requested from a filter that has two, so S_FALSE comes with n = 2, and both
  // returned references must be released.
  ASSERT_EQ(S_FALSE, e->Next(3, pins, &n));
  ASSERT_EQ(2u, n);
  EXPECT_EQ(static_cast<IPin*>(f->in), pins[0]);
  EXPECT_EQ(static_cast<IPin*>(f->out), pins[1]);
  pins[0]->Release();
  pins[1]->Release();
  EXPECT_EQ(S_OK, e->Reset());
  EXPECT_EQ(S_OK, e->Skip(1));
  ComRef<IEnumPins> copy;
  // The clone starts at position 1, so its first pin is the output, and reading it does not move
  // the original.
  ASSERT_EQ(S_OK, e->Clone(copy.Out()));
  ASSERT_EQ(S_OK, copy->Next(1, pins, nullptr));
  EXPECT_EQ(static_cast<IPin*>(f->out), pins[0]);
  pins[0]->Release();
  // The original still stands at position 1 with one pin left, so a skip of two cannot be
  // completed.
  EXPECT_EQ(S_FALSE, e->Skip(2));

  f->AddInputPin();
  EXPECT_EQ(VFW_E_ENUM_OUT_OF_SYNC, e->Next(1, pins, &n));
  EXPECT_EQ(VFW_E_ENUM_OUT_OF_SYNC, e->Skip(1));
  ComRef<IEnumPins> late;
  // The clone took over the version from before the new pin, so it is out of step as well.
  EXPECT_EQ(VFW_E_ENUM_OUT_OF_SYNC, copy->Clone(late.Out()));
  EXPECT_EQ(S_OK, e->Reset());
  // After Reset the enumerator covers three pins, the new one included, so skipping three ends
  // exactly at the end and Next finds nothing.
  EXPECT_EQ(S_OK, e->Skip(3));
  EXPECT_EQ(S_FALSE, e->Next(1, pins, &n));
}

// ---- Interfaces and reference counts ----

struct InterfaceCase {
  const char* name;
  const IID* iid;
  bool filter, input, output;  // answered by each object
};

TEST_F(BaseClassesPin, InterfacesAnsweredAndRefused) {
  const InterfaceCase cases[] = {
      {"IUnknown", &IID_IUnknown, true, true, true},
      {"IBaseFilter", &IID_IBaseFilter, true, false, false},
      {"IMediaFilter", &IID_IMediaFilter, true, false, false},
      {"IPersist", &IID_IPersist, true, false, false},
      {"IAMovieSetup", &IID_IAMovieSetup, true, false, false},
      {"IPin", &IID_IPin, false, true, true},
      {"IQualityControl", &IID_IQualityControl, false, true, true},
      {"IMemInputPin", &IID_IMemInputPin, false, true, false},
      {"IPinFlowControl", &IID_IPinFlowControl, false, false, true},
      {"IMediaSeeking", &IID_IMediaSeeking, false, false, false},
      {"IDispatch", &IID_IDispatch, false, false, false},
      {"IEnumPins", &IID_IEnumPins, false, false, false},
  };
  Filter f(TestFilter::Create(true, true));
  // The casts go through IBaseFilter and IPin to pick one definite IUnknown base for each object.
  IUnknown* objects[3] = {static_cast<IBaseFilter*>(f.Get()), static_cast<IPin*>(f->in),
                          static_cast<IPin*>(f->out)};
  // The pins share the filter's count, so this single number covers the references taken through
  // all three objects.
  const ULONG before = f->Count();
  for (const InterfaceCase& tc : cases) {
    SCOPED_TRACE(tc.name);
    const bool answered[3] = {tc.filter, tc.input, tc.output};
    for (int o = 0; o < 3; ++o) {
      // The dummy value shows whether a refused query really clears the result pointer.
      void* p = reinterpret_cast<void*>(1);
      HRESULT hr = objects[o]->QueryInterface(*tc.iid, &p);
      if (!answered[o]) {
        EXPECT_EQ(E_NOINTERFACE, hr) << "object " << o;
        EXPECT_EQ(nullptr, p) << "object " << o;
        continue;
      }
      ASSERT_EQ(S_OK, hr) << "object " << o;
      // Identity: IUnknown through the new interface is the object's.
      ComRef<IUnknown> self, again;
      objects[o]->QueryInterface(IID_IUnknown, self.OutVoid());
      // p came back as a void pointer to some interface. As every COM interface starts with the
      // methods of IUnknown, it can be called through that type whatever the interface is.
      static_cast<IUnknown*>(p)->QueryInterface(IID_IUnknown, again.OutVoid());
      EXPECT_EQ(self.Get(), again.Get()) << "object " << o;
      static_cast<IUnknown*>(p)->Release();
    }
  }
  for (IUnknown* o : objects) EXPECT_EQ(E_POINTER, o->QueryInterface(IID_IUnknown, nullptr));
  // Pins count on their filter; every reference above was given back.
  EXPECT_EQ(before, f->Count());
}

TEST_F(BaseClassesPin, EveryCallGivesBackItsReferences) {
  Filter up(TestFilter::Create(false, true)), down(TestFilter::Create(true, false));
  up->outScript.offered = {a};
  // Both counts are compared with these starting values, so the checks do not depend on how many
  // references a new filter begins with.
  const ULONG upBefore = up->Count(), downBefore = down->Count();
  ASSERT_EQ(S_OK, up->out->Connect(down->in, nullptr));
  // The input pin holds its peer; the output pin its peer and the peer's
  // IMemInputPin.
  EXPECT_EQ(upBefore + 1, up->Count());
  EXPECT_EQ(downBefore + 2, down->Count());
  {
    // This scope makes the ComRef objects give back their references before the counts are
    // compared again.
    ComRef<IEnumPins> pins;
    ASSERT_EQ(S_OK, up->EnumPins(pins.Out()));
    EXPECT_EQ(upBefore + 2, up->Count());  // the enumerator holds the filter
    ComRef<IEnumMediaTypes> types;
    ASSERT_EQ(S_OK, up->out->EnumMediaTypes(types.Out()));
    ComRef<IPin> peer;
    ASSERT_EQ(S_OK, up->out->ConnectedTo(peer.Out()));
    PIN_INFO info;
    ASSERT_EQ(S_OK, down->in->QueryPinInfo(&info));
    info.pFilter->Release();
    FILTER_INFO finfo;
    ASSERT_EQ(S_OK, up->QueryFilterInfo(&finfo));
    // The filter was never added to a graph, so no graph reference is returned that would need a
    // release.
    EXPECT_EQ(nullptr, finfo.pGraph);
  }
  EXPECT_EQ(upBefore + 1, up->Count());
  EXPECT_EQ(downBefore + 2, down->Count());
  EXPECT_EQ(S_OK, up->out->Disconnect());
  EXPECT_EQ(S_OK, down->in->Disconnect());
  EXPECT_EQ(upBefore, up->Count());
  EXPECT_EQ(downBefore, down->Count());
}

// An outer object that aggregates a filter: the filter's interfaces answer
// with the outer identity and count on the outer object.
class Outer : public IUnknown {
 public:
  // refs already holds 1 when the constructor body runs, because member initialisers come first,
  // so the filter can count on this object while it is being created.
  Outer() { inner = TestFilter::Create(true, false, this); }
  // The release must go to the inner unknown; calling Release on the filter itself would only
  // lower the count of this outer object.
  ~Outer() { inner->GetInner()->Release(); }
  // IUnknown is answered here to keep a single identity. Other interfaces are looked up by the
  // inner unknown, and the reference it adds lands on this object.
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown)) {
      *ppv = static_cast<IUnknown*>(this);
      AddRef();
      return S_OK;
    }
    return inner->GetInner()->QueryInterface(riid, ppv);
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
  // Nothing is deleted at zero, as the object lives on the test's stack; the count only serves the
  // checks.
  STDMETHODIMP_(ULONG) Release() override { return --refs; }
  ULONG refs = 1;
  TestFilter* inner;
};

TEST_F(BaseClassesPin, AggregatedFilterDelegatesToItsOuterObject) {
  const LONG objectsBefore = BaseObjectCount();
  {
    Outer outer;
    EXPECT_EQ(objectsBefore + 2, BaseObjectCount());  // the filter and its pin
    ComRef<IBaseFilter> filter;
    ASSERT_EQ(S_OK, outer.QueryInterface(IID_IBaseFilter, filter.OutVoid()));
    EXPECT_EQ(2u, outer.refs);
    ComRef<IUnknown> identity;
    ASSERT_EQ(S_OK, filter->QueryInterface(IID_IUnknown, identity.OutVoid()));
    EXPECT_EQ(static_cast<IUnknown*>(&outer), identity.Get());
    // The pin counts on the filter, which counts on the outer object.
    ComRef<IPin> pin;
    ASSERT_EQ(S_OK, filter->FindPin(L"In", pin.Out()));
    // The four are the initial reference plus those held by filter, identity and pin.
    EXPECT_EQ(4u, outer.refs);
    // The inner object's own identity answers IID_IUnknown with itself.
    ComRef<IUnknown> innerSelf;
    ASSERT_EQ(S_OK, outer.inner->GetInner()->QueryInterface(IID_IUnknown, innerSelf.OutVoid()));
    EXPECT_EQ(outer.inner->GetInner(), innerSelf.Get());
    // innerSelf counts on the filter's own inner count, so the outer count stays at 4.
    EXPECT_EQ(4u, outer.refs);
    pin.Reset();
    identity.Reset();
    filter.Reset();
    // innerSelf is still held here. It is declared after outer, so it is released before outer's
    // destructor drops the last inner reference.
    EXPECT_EQ(1u, outer.refs);
  }
  EXPECT_EQ(objectsBefore, BaseObjectCount());
}

}  // namespace
