// A push source and a recording renderer run in the platform's filter
// graph (Wine's quartz on win32, compat's natively): connection, samples
// with their flags and times, EC_COMPLETE, flushing, and many graphs
// started and stopped from many threads at once.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "baseclasses/wide_string.h"
#include "tests/support/filters/com_init.h"
#include "tests/support/filters/com_ref.h"
#include "tests/support/filters/push_source.h"
#include "tests/support/filters/recording_renderer.h"

namespace {

// Runs filter graphs from a push source to a recording renderer and checks what arrived. Graph
// builds and connects the pair; a test gives the source its buffers, starts the graph through
// IMediaControl, waits for an event or for the renderer, and compares the recorded samples and
// counts. The last test builds its graph by hand and delivers on its own thread. This deadline,
// ten seconds, bounds the waits, so that a hang shows as a failure.
constexpr DWORD kDeadlineMs = 10000;

CMediaType AudioType() {
  CMediaType mt(&MEDIATYPE_Audio);
  mt.SetSubtype(&MEDIASUBTYPE_PCM);
  return mt;
}

// Flags, times and media type stay at the PushBuffer defaults; a test that needs them sets them on
// the element afterwards.
PushBuffer Buffer(BYTE fill, size_t size) {
  PushBuffer b;
  b.bytes.assign(size, fill);
  return b;
}

// A graph holding one source and one renderer, connected.
struct Graph {
  ComRef<IGraphBuilder> graph;
  ComRef<IMediaControl> control;
  ComRef<IMediaEvent> events;
  // Both filters exist before Build runs, so a test can set buffers, accepted types and the buffer
  // count ahead of the connection.
  ComRef<CPushSource> source{CPushSource::Create(AudioType())};
  ComRef<CRecordingRenderer> renderer{CRecordingRenderer::Create()};

  // Stops at the first failing step and returns its error; the members filled so far are then
  // released with the Graph.
  HRESULT Build() {
    HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IGraphBuilder, graph.OutVoid());
    if (FAILED(hr)) return hr;
    if (FAILED(hr = graph->QueryInterface(IID_IMediaControl, control.OutVoid()))) return hr;
    if (FAILED(hr = graph->QueryInterface(IID_IMediaEvent, events.OutVoid()))) return hr;
    if (FAILED(hr = graph->AddFilter(source.Get(), L"source"))) return hr;
    if (FAILED(hr = graph->AddFilter(renderer.Get(), L"renderer"))) return hr;
    // ConnectDirect puts no other filter between the two pins, and the null type leaves the choice
    // of format to the pins.
    return graph->ConnectDirect(source->OutputPin(), renderer->InputPin(), nullptr);
  }

  // Events until EC_COMPLETE or the deadline; TRUE when it came.
  bool WaitComplete(LONG_PTR* param1 = nullptr) {
    DWORD start = GetTickCount();
    // The unsigned difference stays right when the tick count wraps: from 0xFFFFFF00 to 0x00000100
    // it is 0x200, or 512 ms.
    while (GetTickCount() - start < kDeadlineMs) {
      LONG code = 0;
      LONG_PTR p1 = 0, p2 = 0;
      // The 100 ms limit brings the loop back to the deadline test even when no event arrives.
      HRESULT hr = events->GetEvent(&code, &p1, &p2, 100);
      if (hr != S_OK) continue;  // time-out, or E_ABORT as the queue empties
      // Each event received must have its parameters freed. For EC_COMPLETE the first one is a
      // plain status value, so p1 may still be read below.
      events->FreeEventParams(code, p1, p2);
      if (code == EC_COMPLETE) {
        if (param1) *param1 = p1;
        return true;
      }
    }
    return false;
  }

  ~Graph() {
    // Runs before the members are released, so the graph stops while both filters are still held.
    // The pointer is null if Build failed early or was not called.
    if (control) control->Stop();
  }
};

class BaseClassesGraph : public ::testing::Test {
 protected:
  ComInit com;
};

TEST_F(BaseClassesGraph, AddFilterJoinsTheGraphUnderItsName) {
  Graph g;
  ASSERT_EQ(S_OK, g.Build());
  FILTER_INFO info;
  ASSERT_EQ(S_OK, g.source->QueryFilterInfo(&info));
  EXPECT_TRUE(WideEqual(info.achName, L"source"));
  ASSERT_NE(nullptr, info.pGraph);
  // QueryFilterInfo returns pGraph with a reference that the caller must release; joined takes
  // that over.
  ComRef<IFilterGraph> joined(info.pGraph);
  ComRef<IUnknown> a, b;
  // COM promises a stable pointer only for IUnknown, so two interface pointers are shown to be one
  // object by comparing their IUnknown.
  joined->QueryInterface(IID_IUnknown, a.OutVoid());
  g.graph->QueryInterface(IID_IUnknown, b.OutVoid());
  EXPECT_EQ(a.Get(), b.Get());
  // The connection type is the source's, on both pins.
  AM_MEDIA_TYPE mt;
  ASSERT_EQ(S_OK, g.renderer->InputPin()->ConnectionMediaType(&mt));
  EXPECT_TRUE(IsEqualGUID(mt.subtype, MEDIASUBTYPE_PCM));
  // Frees what the media type owns, such as its format block; the structure itself is on the
  // stack.
  FreeMediaType(mt);
}

TEST_F(BaseClassesGraph, RunDeliversEverySampleThenCompletes) {
  Graph g;
  // Differs from the connection type in the subtype alone. It is attached to the third buffer, to
  // change the format in mid-stream.
  auto changed = std::make_shared<CMediaType>(AudioType());
  changed->SetSubtype(&MEDIASUBTYPE_IEEE_FLOAT);
  std::vector<PushBuffer> buffers;
  buffers.push_back(Buffer(0x11, 100));
  buffers.back().syncPoint = true;
  buffers.back().hasTimes = true;
  buffers.back().start = 0;
  // Reference time counts units of 100 ns, so 400000 is 40 ms.
  buffers.back().stop = 400000;
  buffers.push_back(Buffer(0x22, 60));
  buffers.back().discontinuity = true;
  buffers.push_back(Buffer(0x33, 80));
  buffers.back().type = changed;
  g.source->SetBuffers(buffers);
  // Restricting the major type alone lets both the PCM connection and the later float subtype
  // through.
  g.renderer->AcceptOnly(MEDIATYPE_Audio);
  ASSERT_EQ(S_OK, g.Build());

  // Run may return S_FALSE while the state change is still under way, so success is tested rather
  // than S_OK.
  ASSERT_TRUE(SUCCEEDED(g.control->Run()));
  // Starts as a value other than S_OK, so the check below passes only if the event supplied the
  // status.
  LONG_PTR status = -1;
  ASSERT_TRUE(g.WaitComplete(&status));
  EXPECT_EQ(S_OK, status);
  ASSERT_EQ(S_OK, g.control->Stop());

  std::vector<RecordedSample> got = g.renderer->Samples();
  ASSERT_EQ(3u, got.size());
  EXPECT_EQ(buffers[0].bytes, got[0].bytes);
  EXPECT_EQ(buffers[1].bytes, got[1].bytes);
  EXPECT_EQ(buffers[2].bytes, got[2].bytes);
  EXPECT_EQ(S_OK, got[0].timeResult);
  EXPECT_EQ(400000, got[0].stop);
  EXPECT_NE(0u, got[0].flags & AM_SAMPLE_SPLICEPOINT);
  EXPECT_NE(0u, got[0].flags & AM_SAMPLE_TIMEVALID);
  EXPECT_EQ(0u, got[0].flags & AM_SAMPLE_DATADISCONTINUITY);
  EXPECT_EQ(VFW_E_SAMPLE_TIME_NOT_SET, got[1].timeResult);
  EXPECT_NE(0u, got[1].flags & AM_SAMPLE_DATADISCONTINUITY);
  // The second buffer sets neither property, so flags carried over from the first sample would
  // show up here.
  EXPECT_EQ(0u, got[1].flags & (AM_SAMPLE_SPLICEPOINT | AM_SAMPLE_TIMEVALID));
  EXPECT_FALSE(got[1].typeChanged);
  ASSERT_TRUE(got[2].typeChanged);
  EXPECT_TRUE(IsEqualGUID(got[2].type.subtype, MEDIASUBTYPE_IEEE_FLOAT));
  EXPECT_EQ(1, g.renderer->EndOfStreamCount());
  EXPECT_EQ(1, g.renderer->CompleteCount());
}

TEST_F(BaseClassesGraph, StopReleasesAReceiveBlockedDownstream) {
  Graph g;
  g.source->SetBuffers(std::vector<PushBuffer>(6, Buffer(0x5a, 32)));
  // Set before Build because buffers are agreed on while the pins connect. With one buffer, the
  // source cannot fill a second while the renderer holds the first.
  g.source->SetBufferCount(1);
  ASSERT_EQ(S_OK, g.Build());
  g.renderer->SetBlockInReceive(true);
  ASSERT_TRUE(SUCCEEDED(g.control->Run()));
  ASSERT_TRUE(g.renderer->WaitBlocked(kDeadlineMs));
  // The streaming thread is inside Receive, holding the only buffer; Stop
  // must release it and end the thread (the graph stops the renderer first,
  // then the source's decommit ends a wait for a buffer).
  EXPECT_EQ(S_OK, g.control->Stop());
  // Six buffers were queued; a stop that let the stream run to its end would deliver all of them.
  EXPECT_LT(g.source->Delivered(), 6);
  EXPECT_EQ(0, g.renderer->EndOfStreamCount());
  OAFilterState state;
  // A zero time-out means the graph must already be stopped, with no further waiting.
  EXPECT_EQ(S_OK, g.control->GetState(0, &state));
  EXPECT_EQ(State_Stopped, state);
}

TEST_F(BaseClassesGraph, FlushReachesTheRendererAndRefusesNothingAfter) {
  Graph g;
  ASSERT_EQ(S_OK, g.Build());
  g.source->SetBuffers({Buffer(1, 16)});
  // Without an end of stream, the flush is the only control call under test after the single
  // buffer.
  g.source->SetEndOfStream(false);
  ASSERT_TRUE(SUCCEEDED(g.control->Pause()));
  EXPECT_EQ(S_OK, g.source->Flush());
  EXPECT_EQ(1, g.renderer->BeginFlushCount());
  EXPECT_EQ(1, g.renderer->EndFlushCount());
  // A pin still flushing after EndFlush would refuse later samples.
  EXPECT_FALSE(g.renderer->InputPin()->IsFlushing());
  EXPECT_EQ(S_OK, g.control->Stop());
}

TEST_F(BaseClassesGraph, EveryRunOfAFreshGraphCompletes) {
  // Wine's WaitForCompletion returns at once on a second run of the same
  // graph, so each run builds a graph of its own.
  for (int run = 0; run < 3; ++run) {
    Graph g;
    g.source->SetBuffers({Buffer(static_cast<BYTE>(run), 10), Buffer(9, 20)});
    ASSERT_EQ(S_OK, g.Build());
    ASSERT_TRUE(SUCCEEDED(g.control->Run()));
    LONG code = 0;
    EXPECT_EQ(S_OK, g.events->WaitForCompletion(static_cast<LONG>(kDeadlineMs), &code));
    EXPECT_EQ(EC_COMPLETE, code);
    EXPECT_EQ(2u, g.renderer->Samples().size());
  }
}

TEST_F(BaseClassesGraph, ManyThreadsStartAndStopGraphs) {
  constexpr int kThreads = 8;
  constexpr int kRuns = 20;
  // Each thread writes its own element and the main thread reads them after the joins, so no lock
  // is needed.
  std::vector<int> failures(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &failures] {
      // COM is initialized per thread. Declared outside the loop, this outlives each Graph the
      // thread creates.
      ComInit threadCom;
      for (int run = 0; run < kRuns; ++run) {
        Graph g;
        g.source->SetBuffers(std::vector<PushBuffer>(4, Buffer(static_cast<BYTE>(run), 64)));
        if (g.Build() != S_OK) {
          ++failures[t];
          // The Graph destructor still cleans up a partly built graph here.
          continue;
        }
        if (FAILED(g.control->Run())) ++failures[t];
        // Stop at an arbitrary point: sometimes mid-stream, sometimes after
        // end of stream.
        if (run % 2 == 0 && !g.renderer->WaitEndOfStream(kDeadlineMs)) ++failures[t];
        if (g.control->Stop() != S_OK) ++failures[t];
        // Even runs waited for the end of stream, so all four samples must be there; odd runs may
        // stop with fewer and are not counted.
        if (run % 2 == 0 && g.renderer->Samples().size() != 4) ++failures[t];
      }
    });
  }
  for (std::thread& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(0, failures[t]) << "thread " << t;
}

// A source that delivers on the test's own thread, into buffers of 8 bytes.
class CCallerSource : public CBasePushSource {
 public:
  CCallerSource(OversizeData oversize, HRESULT* phr)
      : CBasePushSource("caller source", "caller source pin", GUID_NULL, AudioType(), oversize, phr) {}
  // One buffer of 8 bytes fixes the limit that the lengths in the case table are measured against.
  LONG BufferCount() const override { return 1; }
  LONG BufferBytes() const override { return 8; }
};

TEST_F(BaseClassesGraph, DataLargerThanTheSampleIsCutOrRefusedAsTheSourceSays) {
  struct Case {
    OversizeData oversize;
    LONG length;
    HRESULT delivered;
    size_t received;  // bytes the renderer got, the data's first ones
  };
  // At 8 bytes the data just fits. One byte more is refused under kWholeSamples, while
  // kCutToSample takes 20 bytes, passes on the first 8 and still reports S_OK.
  const Case cases[] = {
      {OversizeData::kWholeSamples, 8, S_OK, 8},
      {OversizeData::kWholeSamples, 9, E_FAIL, 0},
      {OversizeData::kCutToSample, 8, S_OK, 8},
      {OversizeData::kCutToSample, 20, S_OK, 8},
  };
  std::vector<BYTE> data(20);
  // Distinct values 1 to 20 show which part of the data was kept, not just how much.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<BYTE>(i + 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.length) + " bytes, " +
                 (c.oversize == OversizeData::kCutToSample ? "cut" : "whole samples"));
    HRESULT hr = S_OK;
    ComRef<CCallerSource> source{new CCallerSource(c.oversize, &hr)};
    // A new object starts without a reference, so this supplies the one that the ComRef releases.
    source->AddRef();
    ComRef<CRecordingRenderer> renderer{CRecordingRenderer::Create()};
    ComRef<IGraphBuilder> graph;
    ComRef<IMediaControl> control;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                     graph.OutVoid()));
    ASSERT_EQ(S_OK, graph->QueryInterface(IID_IMediaControl, control.OutVoid()));
    ASSERT_EQ(S_OK, graph->AddFilter(source.Get(), L"source"));
    ASSERT_EQ(S_OK, graph->AddFilter(renderer.Get(), L"renderer"));
    ASSERT_EQ(S_OK, graph->ConnectDirect(source->OutputPin(), renderer->InputPin(), nullptr));
    // Pausing activates the pins and commits the allocator; without it DeliverSample would have no
    // buffer to fill.
    ASSERT_TRUE(SUCCEEDED(control->Pause()));

    SourceSample sample;
    sample.data = data.data();
    sample.length = c.length;
    EXPECT_EQ(c.delivered, source->DeliverSample(sample));
    EXPECT_EQ(S_OK, control->Stop());
    const std::vector<RecordedSample> got = renderer->Samples();
    // A refused delivery must leave nothing at the renderer, not even a shortened sample.
    if (c.received == 0) {
      EXPECT_TRUE(got.empty());
    } else {
      ASSERT_EQ(1u, got.size());
      EXPECT_EQ(std::vector<BYTE>(data.begin(), data.begin() + static_cast<long>(c.received)), got[0].bytes);
    }
  }
}

}  // namespace
