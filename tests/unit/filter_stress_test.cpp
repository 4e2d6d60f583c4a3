// The filter under repeated state changes while delivery is blocked
// downstream, flushes during a blocked delivery, and two graphs streaming on
// two threads at once. Hangs become failures through a watchdog; the worst
// Stop time is printed, not asserted.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "decoders/ac3/ac3_decoder.h"
#include "decoders/ac3/inverse_transform.h"
#include "filter/output_pin.h"
#include "tests/support/media.h"
#include "tests/support/recording_sink.h"
#include "tests/unit/filter_test_graph.h"

namespace {

using namespace filter_test;

Bytes Sample() { return ReadFileBytes(TreePath("samples/bbb_short_5p1.ac3")); }

// Fifty copies of the sample in 1000-byte media samples and no end of
// stream, so that the renderer still has deliveries coming when it blocks.
void FeedWithoutEnd(Graph& g) {
  const Bytes sample = Sample();
  Bytes stream;
  for (int i = 0; i < 50; ++i) stream.insert(stream.end(), sample.begin(), sample.end());
  g.source->SetBuffers(Chunks(stream, 1000));
  g.source->SetEndOfStream(false);
}

// Whether every buffer of the output allocator is free: committed again,
// each can be taken without waiting.
bool AllOutputBuffersFree(Graph& g) {
  IMemAllocator* allocator = static_cast<CAudioDecoderOutputPin*>(g.filter.filter->GetPin(1))->Allocator();
  ALLOCATOR_PROPERTIES props = {};
  if (!allocator || FAILED(allocator->GetProperties(&props)) || FAILED(allocator->Commit())) return false;
  std::vector<IMediaSample*> taken;
  for (long i = 0; i < props.cBuffers; ++i) {
    IMediaSample* s = nullptr;
    if (allocator->GetBuffer(&s, nullptr, nullptr, AM_GBF_NOWAIT) != S_OK || !s) break;
    taken.push_back(s);
  }
  for (IMediaSample* s : taken) s->Release();
  allocator->Decommit();
  return static_cast<long>(taken.size()) == props.cBuffers;
}

class FilterStress : public FilterTest {
 protected:
  FilterStress() : FilterTest("filter_stress") {}
};

// The renderer blocks from the start, as a paused renderer does: the first
// delivery may already be waiting in it while the graph starts running.
TEST_F(FilterStress, StopAndRunWhileTheRendererBlocksInReceive) {
  Graph g(InputType(MEDIATYPE_Audio, MEDIASUBTYPE_DOLBY_AC3));
  FeedWithoutEnd(g);
  ASSERT_EQ(S_OK, g.Build());
  const int kCycles = 1000;
  double worstStop = 0;
  for (int cycle = 0; cycle < kCycles; ++cycle) {
    g.renderer->SetBlockInReceive(true);
    ASSERT_TRUE(SUCCEEDED(Watched("Run", [&] { return g.control->Run(); }))) << cycle;
    ASSERT_TRUE(g.renderer->WaitBlocked(kDeadlineMs)) << cycle;
    double ms = 0;
    ASSERT_EQ(S_OK, Watched("the filter's Stop", [&] { return g.filter.base->Stop(); }, &ms)) << cycle;
    worstStop = std::max(worstStop, ms);
    ASSERT_EQ(State_Stopped, g.State()) << cycle;
    g.renderer->SetBlockInReceive(false);
    ASSERT_TRUE(SUCCEEDED(Watched("the graph's Stop", [&] { return g.control->Stop(); }))) << cycle;
    if (cycle % 100 == 99) {
      ASSERT_TRUE(AllOutputBuffersFree(g)) << cycle;
    }
  }
  std::printf("%d Stop calls during a blocked delivery: the worst took %.1f ms\n", kCycles, worstStop);
}

TEST_F(FilterStress, FlushDuringABlockedDelivery) {
  Graph g(InputType(MEDIATYPE_Audio, MEDIASUBTYPE_DOLBY_AC3));
  FeedWithoutEnd(g);
  ASSERT_EQ(S_OK, g.Build());
  for (int cycle = 0; cycle < 50; ++cycle) {
    ASSERT_TRUE(SUCCEEDED(Watched("Run", [&] { return g.control->Run(); })));
    g.renderer->SetBlockInReceive(true);
    ASSERT_TRUE(g.renderer->WaitBlocked(kDeadlineMs)) << cycle;
    // BeginFlush releases the renderer's Receive and so the delivery.
    EXPECT_EQ(S_OK, Watched("the source's flush", [&] { return g.source->Flush(); })) << cycle;
    g.renderer->SetBlockInReceive(false);
    ASSERT_TRUE(SUCCEEDED(Watched("the graph's Stop", [&] { return g.control->Stop(); }))) << cycle;
  }
  EXPECT_EQ(50, g.renderer->BeginFlushCount());
  EXPECT_EQ(50, g.renderer->EndFlushCount());
  EXPECT_TRUE(AllOutputBuffersFree(g));
}

TEST_F(FilterStress, TwoGraphsOnTwoThreadsAtOnce) {
  const Bytes stream = Sample();
  RecordingSink direct;
  CRegistryKey settings("Halvo", "Brellan", "2.5");
  std::unique_ptr<CInverseTransform> transform(CreateBestInverseTransform());
  CAc3Decoder decoder(&direct, transform.get(), &settings);
  decoder.Decode(stream.data(), static_cast<uint32_t>(stream.size()));

  std::atomic<int> matching{0};
  auto run = [&](size_t chunk) {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    for (int round = 0; round < 10; ++round) {
      Graph g(InputType(MEDIATYPE_Audio, MEDIASUBTYPE_DOLBY_AC3));
      g.source->SetBuffers(Chunks(stream, chunk));
      if (g.Build() == S_OK && g.RunToEnd() && AllBytes(g.renderer->Samples()) == direct.AllBytes()) ++matching;
    }
    CoUninitialize();
  };
  std::thread a(run, 700), b(run, 1500);
  a.join();
  b.join();
  EXPECT_EQ(20, matching.load());
}

}  // namespace
