// The base classes' own pieces: CMediaType's deep copy and matching, the
// events and locks, the filter's state machine and clock, the input pin's
// Receive checks and the sample properties it reads (from IMediaSample2 and
// from a plain IMediaSample), quality messages upstream, ReceiveCanBlock,
// and the seeking pass-through.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <future>

#include "baseclasses/pos_pass_thru.h"
#include "tests/support/filters/com_init.h"
#include "tests/support/filters/com_ref.h"
#include "tests/support/filters/test_peer.h"

namespace {

using Filter = ComRef<TestFilter>;

// ---- CMediaType ----

TEST(BaseClassesMediaType, CopiesOwnTheirFormatBlock) {
  CMediaType original = Type(MEDIATYPE_Audio, MEDIASUBTYPE_PCM);
  const BYTE format[6] = {1, 2, 3, 4, 5, 6};
  ASSERT_TRUE(original.SetFormat(format, sizeof format));
  CMediaType copy(original);
  CMediaType assigned;
  assigned = original;
  for (const CMediaType* mt : {&copy, &assigned}) {
    EXPECT_TRUE(*mt == original);
    EXPECT_NE(original.Format(), mt->Format());
    EXPECT_EQ(0, std::memcmp(format, mt->Format(), sizeof format));
  }
  copy.Format()[0] = 9;
  EXPECT_TRUE(copy != original);
  EXPECT_EQ(1, original.Format()[0]);

  AM_MEDIA_TYPE* task = CreateMediaType(&original);
  ASSERT_NE(nullptr, task);
  EXPECT_NE(original.pbFormat, task->pbFormat);
  EXPECT_EQ(6u, task->cbFormat);
  DeleteMediaType(task);
  DeleteMediaType(nullptr);

  CMediaType& alias = assigned;
  assigned = alias;  // self-assignment keeps the block
  EXPECT_TRUE(assigned == original);
  ASSERT_NE(nullptr, assigned.ReallocFormatBuffer(8));
  EXPECT_EQ(0, std::memcmp(format, assigned.Format(), sizeof format));
  assigned.ResetFormatBuffer();
  EXPECT_EQ(0u, assigned.FormatLength());
  EXPECT_EQ(nullptr, assigned.Format());
}

TEST(BaseClassesMediaType, PartialMatching) {
  CMediaType full = Type(MEDIATYPE_Audio, MEDIASUBTYPE_PCM);
  CMediaType majorOnly(&MEDIATYPE_Audio);
  CMediaType empty;
  CMediaType otherSub = Type(MEDIATYPE_Audio, MEDIASUBTYPE_DOLBY_AC3);
  EXPECT_TRUE(empty.IsPartiallySpecified());
  EXPECT_TRUE(majorOnly.IsPartiallySpecified());
  EXPECT_FALSE(full.IsPartiallySpecified());
  EXPECT_FALSE(Type(MEDIATYPE_Audio, GUID_NULL).IsPartiallySpecified());  // format type FORMAT_None
  EXPECT_TRUE(full.MatchesPartial(&empty));
  EXPECT_TRUE(full.MatchesPartial(&majorOnly));
  EXPECT_FALSE(full.MatchesPartial(&otherSub));
  EXPECT_TRUE(full.IsFixedSize());
  EXPECT_EQ(1u, full.GetSampleSize());
  full.SetSampleSize(0);
  EXPECT_FALSE(full.IsFixedSize());
  EXPECT_EQ(0u, full.GetSampleSize());
}

// ---- Events ----

TEST(BaseClassesEvent, ManualAndAutoReset) {
  CAMEvent manual(TRUE), automatic(FALSE);
  EXPECT_FALSE(manual.Wait(0));
  EXPECT_FALSE(automatic.Check());
  manual.Set();
  automatic.Set();
  EXPECT_TRUE(manual.Wait(0));
  EXPECT_TRUE(manual.Wait(0));  // stays signalled
  EXPECT_TRUE(automatic.Wait(0));
  EXPECT_FALSE(automatic.Wait(0));  // released one waiter and cleared
  manual.Reset();
  EXPECT_FALSE(manual.Check());
  // Another thread's Set ends a wait with a time-out.
  std::future<void> setter = std::async(std::launch::async, [&] { automatic.Set(); });
  EXPECT_TRUE(automatic.Wait(10000));
  setter.get();
}

TEST(BaseClassesLock, ReentrantOnItsThreadExclusiveAcrossThreads) {
  CCritSec lock;
  std::atomic<bool> entered{false};
  std::future<void> other;
  {
    CAutoLock outer(&lock);
    CAutoLock inner(&lock);  // the owning thread enters again
    other = std::async(std::launch::async, [&] {
      CAutoLock theirs(&lock);
      entered = true;
    });
    EXPECT_EQ(std::future_status::timeout, other.wait_for(std::chrono::milliseconds(50)));
    EXPECT_FALSE(entered);
  }
  ASSERT_EQ(std::future_status::ready, other.wait_for(std::chrono::seconds(10)));
  EXPECT_TRUE(entered);
}

// ---- Filter state ----

class BaseClassesCore : public ::testing::Test {
 protected:
  ComInit com;
};

TEST_F(BaseClassesCore, FilterStatesClockAndGraph) {
  Filter f(TestFilter::Create(true, false));
  FILTER_STATE state;
  EXPECT_EQ(E_POINTER, f->GetState(0, nullptr));
  ASSERT_EQ(S_OK, f->GetState(0, &state));
  EXPECT_EQ(State_Stopped, state);
  REFERENCE_TIME t = 0;
  EXPECT_EQ(VFW_E_NO_CLOCK, f->StreamTime(t));
  // Run from stopped passes through paused.
  ASSERT_EQ(S_OK, f->Run(0));
  f->GetState(0, &state);
  EXPECT_EQ(State_Running, state);
  ASSERT_EQ(S_OK, f->Pause());
  f->GetState(0, &state);
  EXPECT_EQ(State_Paused, state);
  ASSERT_EQ(S_OK, f->Stop());
  EXPECT_TRUE(f->IsStopped());

  ComRef<IReferenceClock> clock;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_SystemClock, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_IReferenceClock, clock.OutVoid()));
  clock->AddRef();
  const ULONG alone = clock->Release();
  ASSERT_EQ(S_OK, f->SetSyncSource(clock.Get()));
  clock->AddRef();
  EXPECT_EQ(alone + 1, clock->Release());  // the filter holds it
  ComRef<IReferenceClock> got;
  ASSERT_EQ(S_OK, f->GetSyncSource(got.Out()));
  EXPECT_EQ(clock.Get(), got.Get());
  got.Reset();
  REFERENCE_TIME now = 0;
  clock->GetTime(&now);
  ASSERT_EQ(S_OK, f->Run(now));
  EXPECT_EQ(S_OK, f->StreamTime(t));
  EXPECT_GE(t, 0);
  f->Stop();
  ASSERT_EQ(S_OK, f->SetSyncSource(nullptr));
  clock->AddRef();
  EXPECT_EQ(alone, clock->Release());
  ASSERT_EQ(S_OK, f->GetSyncSource(got.Out()));
  EXPECT_EQ(nullptr, got.Get());

  // Outside a graph: no name, no graph, no event sink.
  FILTER_INFO info;
  ASSERT_EQ(S_OK, f->QueryFilterInfo(&info));
  EXPECT_EQ(0, info.achName[0]);
  EXPECT_EQ(nullptr, info.pGraph);
  EXPECT_EQ(E_NOTIMPL, f->NotifyEvent(EC_COMPLETE, S_OK, 0));
  CLSID clsid;
  ASSERT_EQ(S_OK, f->GetClassID(&clsid));
  EXPECT_TRUE(IsEqualCLSID(kTestPeerClsid, clsid));
  EXPECT_EQ(S_FALSE, f->Register());  // no setup data
}

// ---- Receive ----

// A plain IMediaSample over another sample: refuses IMediaSample2, so that
// the base pin builds the properties from IMediaSample's getters.
class PlainSample : public IMediaSample {
 public:
  explicit PlainSample(IMediaSample* wrapped) : inner(wrapped) {}
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IMediaSample)) return E_NOINTERFACE;
    *ppv = static_cast<IMediaSample*>(this);
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return inner->AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return inner->Release(); }
  STDMETHODIMP GetPointer(BYTE** p) override { return inner->GetPointer(p); }
  STDMETHODIMP_(LONG) GetSize() override { return inner->GetSize(); }
  STDMETHODIMP GetTime(REFERENCE_TIME* a, REFERENCE_TIME* b) override { return inner->GetTime(a, b); }
  STDMETHODIMP SetTime(REFERENCE_TIME* a, REFERENCE_TIME* b) override { return inner->SetTime(a, b); }
  STDMETHODIMP IsSyncPoint() override { return inner->IsSyncPoint(); }
  STDMETHODIMP SetSyncPoint(BOOL v) override { return inner->SetSyncPoint(v); }
  STDMETHODIMP IsPreroll() override { return inner->IsPreroll(); }
  STDMETHODIMP SetPreroll(BOOL v) override { return inner->SetPreroll(v); }
  STDMETHODIMP_(LONG) GetActualDataLength() override { return inner->GetActualDataLength(); }
  STDMETHODIMP SetActualDataLength(LONG n) override { return inner->SetActualDataLength(n); }
  STDMETHODIMP GetMediaType(AM_MEDIA_TYPE** t) override { return inner->GetMediaType(t); }
  STDMETHODIMP SetMediaType(AM_MEDIA_TYPE* t) override { return inner->SetMediaType(t); }
  STDMETHODIMP IsDiscontinuity() override { return inner->IsDiscontinuity(); }
  STDMETHODIMP SetDiscontinuity(BOOL v) override { return inner->SetDiscontinuity(v); }
  STDMETHODIMP GetMediaTime(LONGLONG* a, LONGLONG* b) override { return inner->GetMediaTime(a, b); }
  STDMETHODIMP SetMediaTime(LONGLONG* a, LONGLONG* b) override { return inner->SetMediaTime(a, b); }

 private:
  IMediaSample* inner;
};

class BaseClassesReceive : public BaseClassesCore {
 protected:
  void SetUp() override {
    up->outScript.offered = {Type(MEDIATYPE_Audio, MEDIASUBTYPE_PCM)};
    down->inScript.acceptedSubtypes = {MEDIASUBTYPE_PCM, MEDIASUBTYPE_IEEE_FLOAT};
    ASSERT_EQ(S_OK, up->out->Connect(down->in, nullptr));
    CAMEvent stop(TRUE);
    up->out->SetConfigInfo(reinterpret_cast<IGraphConfig*>(0x10), stop);
    ASSERT_EQ(S_OK, up->out->Active());
    ASSERT_EQ(S_OK, up->out->GetDeliveryBuffer(sample.Out(), nullptr, nullptr, 0));
    up->out->SetConfigInfo(nullptr, nullptr);
  }
  void TearDown() override {
    sample.Reset();
    down->Stop();
    up->out->Inactive();
    up->out->Disconnect();
    down->in->Disconnect();
  }
  Filter up{TestFilter::Create(false, true)};
  Filter down{TestFilter::Create(true, false)};
  ComRef<IMediaSample> sample;
};

TEST_F(BaseClassesReceive, RefusedWhileStoppedOrFlushing) {
  IMemInputPin* in = down->in;
  EXPECT_EQ(E_POINTER, in->Receive(nullptr));
  EXPECT_EQ(VFW_E_WRONG_STATE, in->Receive(sample.Get()));
  ASSERT_EQ(S_OK, down->Pause());
  EXPECT_EQ(S_OK, in->Receive(sample.Get()));
  ASSERT_EQ(S_OK, down->in->BeginFlush());
  EXPECT_TRUE(down->in->IsFlushing());
  EXPECT_EQ(S_FALSE, in->Receive(sample.Get()));
  IMediaSample* batch[3] = {sample.Get(), sample.Get(), sample.Get()};
  LONG processed = -1;
  EXPECT_EQ(S_FALSE, in->ReceiveMultiple(batch, 3, &processed));
  EXPECT_EQ(0, processed);
  ASSERT_EQ(S_OK, down->in->EndFlush());
  EXPECT_EQ(S_OK, in->ReceiveMultiple(batch, 3, &processed));
  EXPECT_EQ(3, processed);
  // Stopping clears the flushing flag too.
  down->in->BeginFlush();
  down->Stop();
  EXPECT_FALSE(down->in->IsFlushing());
}

TEST_F(BaseClassesReceive, SamplePropertiesFromEitherInterface) {
  ASSERT_EQ(S_OK, down->Pause());
  REFERENCE_TIME start = 1000, stop = 2000;
  ASSERT_EQ(S_OK, sample->SetTime(&start, &stop));
  sample->SetSyncPoint(TRUE);
  sample->SetDiscontinuity(TRUE);
  sample->SetActualDataLength(40);
  CMediaType changed = Type(MEDIATYPE_Audio, MEDIASUBTYPE_IEEE_FLOAT);
  ASSERT_EQ(S_OK, sample->SetMediaType(&changed));
  BYTE* data = nullptr;
  sample->GetPointer(&data);

  PlainSample plain(sample.Get());
  IMediaSample* forms[2] = {sample.Get(), &plain};
  for (IMediaSample* s : forms) {
    SCOPED_TRACE(s == &plain ? "IMediaSample" : "IMediaSample2");
    ASSERT_EQ(S_OK, down->in->Receive(s));
    const AM_SAMPLE2_PROPERTIES* p = down->in->SampleProps();
    const DWORD expected = AM_SAMPLE_SPLICEPOINT | AM_SAMPLE_DATADISCONTINUITY |
                           AM_SAMPLE_TIMEVALID | AM_SAMPLE_STOPVALID | AM_SAMPLE_TYPECHANGED;
    EXPECT_EQ(expected, p->dwSampleFlags & (expected | AM_SAMPLE_PREROLL));
    EXPECT_EQ(1000, p->tStart);
    EXPECT_EQ(2000, p->tStop);
    EXPECT_EQ(40, p->lActual);
    EXPECT_EQ(256, p->cbBuffer);
    EXPECT_EQ(data, p->pbBuffer);
    ASSERT_NE(nullptr, p->pMediaType);
    EXPECT_TRUE(IsEqualGUID(MEDIASUBTYPE_IEEE_FLOAT, p->pMediaType->subtype));
  }

  // A type the pin refuses.
  CMediaType refused = Type(MEDIATYPE_Audio, MEDIASUBTYPE_DOLBY_AC3);
  ASSERT_EQ(S_OK, sample->SetMediaType(&refused));
  EXPECT_EQ(VFW_E_INVALIDMEDIATYPE, down->in->Receive(sample.Get()));
  EXPECT_EQ(VFW_E_INVALIDMEDIATYPE, down->in->Receive(&plain));
}

TEST_F(BaseClassesReceive, QualityMessagesGoUpstream) {
  Quality q = {Famine, 750, 0, 0};
  EXPECT_EQ(S_OK, down->in->PassNotify(q));
  EXPECT_EQ("Notify 750", up->outScript.hooks.back());
  // A sink set with SetSink takes them instead.
  Filter other(TestFilter::Create(false, true));
  ASSERT_EQ(S_OK, down->in->SetSink(other->out));
  q.Proportion = 500;
  EXPECT_EQ(S_OK, down->in->PassNotify(q));
  EXPECT_EQ("Notify 500", other->outScript.hooks.back());
  EXPECT_EQ("Notify 750", up->outScript.hooks.back());
  down->in->SetSink(nullptr);
  Filter lone(TestFilter::Create(true, false));
  EXPECT_EQ(VFW_E_NOT_FOUND, lone->in->PassNotify(q));
}

TEST_F(BaseClassesReceive, ReceiveCanBlockFollowsTheOutputPins) {
  // No output pin (a renderer): may block.
  EXPECT_EQ(S_OK, down->in->ReceiveCanBlock());
  // An unconnected output pin: does not block.
  Filter middle(TestFilter::Create(true, true));
  EXPECT_EQ(S_FALSE, middle->in->ReceiveCanBlock());
  // An output pin connected to a renderer: may block.
  Filter end(TestFilter::Create(true, false));
  middle->outScript.offered = {Type(MEDIATYPE_Audio, MEDIASUBTYPE_PCM)};
  ASSERT_EQ(S_OK, middle->out->Connect(end->in, nullptr));
  EXPECT_EQ(S_OK, middle->in->ReceiveCanBlock());
  middle->out->Disconnect();
  end->in->Disconnect();
}

// ---- Seeking pass-through ----

// IMediaSeeking of an upstream output pin: a duration, a rate it records,
// and E_NOTIMPL for the rest. Its count is the test's.
class SeekingStub : public IMediaSeeking {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IMediaSeeking)) return E_NOINTERFACE;
    *ppv = this;
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
  STDMETHODIMP_(ULONG) Release() override { return --refs; }
  STDMETHODIMP GetCapabilities(DWORD* c) override {
    *c = AM_SEEKING_CanGetDuration;
    return S_OK;
  }
  STDMETHODIMP CheckCapabilities(DWORD*) override { return E_NOTIMPL; }
  STDMETHODIMP IsFormatSupported(const GUID*) override { return E_NOTIMPL; }
  STDMETHODIMP QueryPreferredFormat(GUID*) override { return E_NOTIMPL; }
  STDMETHODIMP GetTimeFormat(GUID*) override { return E_NOTIMPL; }
  STDMETHODIMP IsUsingTimeFormat(const GUID*) override { return E_NOTIMPL; }
  STDMETHODIMP SetTimeFormat(const GUID*) override { return E_NOTIMPL; }
  STDMETHODIMP GetDuration(LONGLONG* d) override {
    *d = 123456789;
    return S_OK;
  }
  STDMETHODIMP GetStopPosition(LONGLONG*) override { return E_NOTIMPL; }
  STDMETHODIMP GetCurrentPosition(LONGLONG*) override { return E_NOTIMPL; }
  STDMETHODIMP ConvertTimeFormat(LONGLONG*, const GUID*, LONGLONG, const GUID*) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP SetPositions(LONGLONG* current, DWORD, LONGLONG*, DWORD) override {
    positions = *current;
    return S_OK;
  }
  STDMETHODIMP GetPositions(LONGLONG*, LONGLONG*) override { return E_NOTIMPL; }
  STDMETHODIMP GetAvailable(LONGLONG*, LONGLONG*) override { return E_NOTIMPL; }
  STDMETHODIMP SetRate(double r) override {
    rate = r;
    return S_OK;
  }
  STDMETHODIMP GetRate(double*) override { return E_NOTIMPL; }
  STDMETHODIMP GetPreroll(LONGLONG*) override { return E_NOTIMPL; }
  ULONG refs = 1;
  double rate = 0;
  LONGLONG positions = 0;
};

TEST_F(BaseClassesReceive, PassThroughForwardsToTheUpstreamPin) {
  SeekingStub upstream;
  // Aggregated by the downstream filter's input pin, as an output pin
  // aggregates it; it asks the input pin's peer.
  ComRef<IUnknown> inner;
  ASSERT_EQ(S_OK, CreatePosPassThru(down->in->GetOwner(), FALSE, down->in, inner.Out()));
  ComRef<IMediaSeeking> seeking;
  ASSERT_EQ(S_OK, inner->QueryInterface(IID_IMediaSeeking, seeking.OutVoid()));
  ComRef<IMediaPosition> position;
  ASSERT_EQ(S_OK, inner->QueryInterface(IID_IMediaPosition, position.OutVoid()));
  // Identity is the outer object's.
  ComRef<IUnknown> identity;
  ASSERT_EQ(S_OK, seeking->QueryInterface(IID_IUnknown, identity.OutVoid()));
  EXPECT_EQ(down->in->GetOwner(), identity.Get());

  // The upstream pin has no IMediaSeeking yet.
  LONGLONG duration = 0;
  EXPECT_EQ(E_NOTIMPL, seeking->GetDuration(&duration));
  up->outScript.seeking = &upstream;
  ASSERT_EQ(S_OK, seeking->GetDuration(&duration));
  EXPECT_EQ(123456789, duration);
  DWORD caps = 0;
  EXPECT_EQ(S_OK, seeking->GetCapabilities(&caps));
  EXPECT_EQ(static_cast<DWORD>(AM_SEEKING_CanGetDuration), caps);
  EXPECT_EQ(S_OK, seeking->SetRate(2.0));
  EXPECT_EQ(2.0, upstream.rate);
  LONGLONG current = 5000, stop = 0;
  EXPECT_EQ(S_OK, seeking->SetPositions(&current, AM_SEEKING_AbsolutePositioning, &stop,
                                         AM_SEEKING_NoPositioning));
  EXPECT_EQ(5000, upstream.positions);
  EXPECT_EQ(E_NOTIMPL, seeking->GetPreroll(&current));
  EXPECT_EQ(1u, upstream.refs);  // every forwarded call gave its reference back
  // The peer has no IMediaPosition: E_NOTIMPL.
  REFTIME length = 0;
  EXPECT_EQ(E_NOTIMPL, position->get_Duration(&length));
  UINT count = 7;
  EXPECT_EQ(S_OK, position->GetTypeInfoCount(&count));
  EXPECT_EQ(0u, count);
  up->outScript.seeking = nullptr;

  // Unconnected: E_NOTIMPL.
  up->out->Disconnect();
  down->in->Disconnect();
  EXPECT_EQ(E_NOTIMPL, seeking->GetDuration(&duration));
  // The outer object owns the inner one: its interfaces go first.
  seeking.Reset();
  position.Reset();
  identity.Reset();
  inner.Reset();
  ComRef<IUnknown> none;
  EXPECT_EQ(E_POINTER, CreatePosPassThru(nullptr, FALSE, nullptr, none.Out()));
  EXPECT_EQ(nullptr, none.Get());
}

}  // namespace
