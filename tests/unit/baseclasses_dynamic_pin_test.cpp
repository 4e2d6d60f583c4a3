// CDynamicOutputPin: activation with the graph configuration and the stop
// event, the block of IPinFlowControl and the uses of the pin it waits
// for, the stop event ending a blocked StartUsingOutputPin, and a
// delivery blocked in the allocator released by Inactive.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "tests/support/filters/com_init.h"
#include "tests/support/filters/com_ref.h"
#include "tests/support/filters/test_peer.h"
#include "tests/support/filters/under_wine.h"

namespace {

using Filter = ComRef<TestFilter>;
constexpr auto kWatchdog = std::chrono::seconds(10);

// Any IGraphConfig pointer will do for SetConfigInfo: the pin keeps it and
// never calls it in these tests.
IGraphConfig* FakeConfig() { return reinterpret_cast<IGraphConfig*>(0x10); }

class BaseClassesDynamicPin : public ::testing::Test {
 protected:
  void SetUp() override {
    up->outScript.offered = {Type(MEDIATYPE_Audio, MEDIASUBTYPE_PCM)};
    ASSERT_EQ(S_OK, up->out->Connect(down->in, nullptr));
  }
  void TearDown() override {
    pin()->Inactive();
    pin()->Disconnect();
    down->in->Disconnect();
  }
  TestOutputPin* pin() { return up->out; }
  // Starts a use of the pin on another thread.
  std::future<HRESULT> StartUseElsewhere() {
    return std::async(std::launch::async, [this] {
      ComInit threadCom;
      HRESULT hr = pin()->StartUsingOutputPin();
      if (SUCCEEDED(hr)) pin()->StopUsingOutputPin();
      return hr;
    });
  }

  ComInit com;
  CAMEvent stop{TRUE};
  Filter up{TestFilter::Create(false, true)};
  Filter down{TestFilter::Create(true, false)};
};

TEST_F(BaseClassesDynamicPin, ActiveNeedsTheConfigurationAndTheStopEvent) {
  EXPECT_EQ(E_FAIL, pin()->Active());
  pin()->SetConfigInfo(FakeConfig(), nullptr);
  EXPECT_EQ(E_FAIL, pin()->Active());
  pin()->SetConfigInfo(nullptr, stop);
  EXPECT_EQ(E_FAIL, pin()->Active());
  pin()->SetConfigInfo(FakeConfig(), stop);
  stop.Set();
  EXPECT_EQ(S_OK, pin()->Active());
  EXPECT_FALSE(stop.Check());  // cleared
  EXPECT_EQ(S_OK, pin()->Inactive());
  EXPECT_TRUE(stop.Check());  // signalled
  // The filter's Pause reaches the pin's Active.
  pin()->SetConfigInfo(nullptr, stop);
  EXPECT_EQ(E_FAIL, up->Pause());
  EXPECT_EQ(State_Stopped, up->State());
}

TEST_F(BaseClassesDynamicPin, FlushSignalsAndClearsTheStopEvent) {
  pin()->SetConfigInfo(FakeConfig(), stop);
  ASSERT_EQ(S_OK, pin()->Active());
  EXPECT_EQ(S_OK, pin()->DeliverBeginFlush());
  EXPECT_TRUE(stop.Check());
  EXPECT_TRUE(down->in->IsFlushing());
  EXPECT_EQ(S_OK, pin()->DeliverEndFlush());
  EXPECT_FALSE(stop.Check());
  EXPECT_FALSE(down->in->IsFlushing());
}

TEST_F(BaseClassesDynamicPin, BlockArguments) {
  CAMEvent done(TRUE);
  EXPECT_EQ(E_INVALIDARG, pin()->Block(2, nullptr));
  EXPECT_EQ(E_INVALIDARG, pin()->Block(0, done));
  EXPECT_EQ(S_OK, pin()->Block(AM_PIN_FLOW_CONTROL_BLOCK, done));
  EXPECT_TRUE(done.Check());  // no use in progress: blocked at once
  EXPECT_EQ(VFW_E_PIN_ALREADY_BLOCKED, pin()->Block(AM_PIN_FLOW_CONTROL_BLOCK, nullptr));
  EXPECT_EQ(S_OK, pin()->Block(0, nullptr));
  EXPECT_EQ(S_OK, pin()->StartUsingOutputPin());
  pin()->StopUsingOutputPin();
}

TEST_F(BaseClassesDynamicPin, TheStopEventEndsAWaitingStartUsingOutputPin) {
  pin()->SetConfigInfo(FakeConfig(), stop);
  ASSERT_EQ(S_OK, pin()->Block(AM_PIN_FLOW_CONTROL_BLOCK, nullptr));
  std::future<HRESULT> use = StartUseElsewhere();
  EXPECT_EQ(std::future_status::timeout, use.wait_for(std::chrono::milliseconds(50)));
  stop.Set();
  ASSERT_EQ(std::future_status::ready, use.wait_for(kWatchdog));
  EXPECT_EQ(VFW_E_STATE_CHANGED, use.get());
  EXPECT_FALSE(pin()->StreamingThreadUsingOutputPin());

  // CAutoUsingOutputPin reports the same and ends no use.
  HRESULT hr = S_OK;
  {
    CAutoUsingOutputPin using_(pin(), &hr);
    EXPECT_FALSE(pin()->StreamingThreadUsingOutputPin());
  }
  EXPECT_EQ(VFW_E_STATE_CHANGED, hr);
}

TEST_F(BaseClassesDynamicPin, InactiveEndsAWaitingStartUsingOutputPin) {
  pin()->SetConfigInfo(FakeConfig(), stop);
  ASSERT_EQ(S_OK, pin()->Active());
  ASSERT_EQ(S_OK, pin()->Block(AM_PIN_FLOW_CONTROL_BLOCK, nullptr));
  std::future<HRESULT> use = StartUseElsewhere();
  pin()->Inactive();
  ASSERT_EQ(std::future_status::ready, use.wait_for(kWatchdog));
  EXPECT_EQ(VFW_E_STATE_CHANGED, use.get());
}

TEST_F(BaseClassesDynamicPin, UnblockLetsTheWaitingUseBegin) {
  pin()->SetConfigInfo(FakeConfig(), stop);
  ASSERT_EQ(S_OK, pin()->Block(AM_PIN_FLOW_CONTROL_BLOCK, nullptr));
  std::future<HRESULT> use = StartUseElsewhere();
  EXPECT_EQ(S_OK, pin()->Block(0, nullptr));
  ASSERT_EQ(std::future_status::ready, use.wait_for(kWatchdog));
  EXPECT_EQ(S_OK, use.get());
}

TEST_F(BaseClassesDynamicPin, ABlockWaitsForTheUsesInProgress) {
  pin()->SetConfigInfo(FakeConfig(), stop);
  HRESULT hr = E_FAIL;
  CAMEvent blocked(TRUE);
  {
    CAutoUsingOutputPin using_(pin(), &hr);
    ASSERT_EQ(S_OK, hr);
    EXPECT_TRUE(pin()->StreamingThreadUsingOutputPin());
    EXPECT_EQ(S_OK, pin()->Block(AM_PIN_FLOW_CONTROL_BLOCK, blocked));
    EXPECT_FALSE(blocked.Check());  // the use is still in progress
    // A new use waits while the block is pending.
    std::future<HRESULT> other = StartUseElsewhere();
    EXPECT_EQ(std::future_status::timeout, other.wait_for(std::chrono::milliseconds(20)));
    stop.Set();
    ASSERT_EQ(std::future_status::ready, other.wait_for(kWatchdog));
    EXPECT_EQ(VFW_E_STATE_CHANGED, other.get());
    stop.Reset();
  }
  EXPECT_TRUE(blocked.Wait(0));  // the use ended: the block took hold
  EXPECT_EQ(S_OK, pin()->Block(0, nullptr));

  // A synchronous block returns once the use on another thread ends.
  CAMEvent inUse(TRUE), finish(TRUE);
  std::future<void> user = std::async(std::launch::async, [&] {
    ComInit threadCom;
    HRESULT started = pin()->StartUsingOutputPin();
    inUse.Set();
    finish.Wait();
    if (SUCCEEDED(started)) pin()->StopUsingOutputPin();
  });
  ASSERT_TRUE(inUse.Wait(10000));
  std::future<HRESULT> block = std::async(std::launch::async, [this] {
    return pin()->Block(AM_PIN_FLOW_CONTROL_BLOCK, nullptr);
  });
  EXPECT_EQ(std::future_status::timeout, block.wait_for(std::chrono::milliseconds(20)));
  finish.Set();
  ASSERT_EQ(std::future_status::ready, block.wait_for(kWatchdog));
  EXPECT_EQ(S_OK, block.get());
  user.get();
  EXPECT_EQ(S_OK, pin()->Block(0, nullptr));
}

// Two streaming threads bracket uses in a loop while another thread blocks
// and unblocks the pin in each way: synchronously, with an event, and
// synchronously with the stop event already set (which ends the block's
// wait, and the waiting uses', unless the block takes hold first). No use
// may be in progress while the pin is blocked, every call returns, and
// every cycle lets at least one use run between an unblock and the next
// block.
TEST_F(BaseClassesDynamicPin, NoUseRunsWhileBlockedAsBlocksComeAndGo) {
  pin()->SetConfigInfo(FakeConfig(), stop);
  enum BlockWay { kSynchronous, kWithEvent, kStopSet, kWays };
  constexpr int kCycles = 1500;
  std::atomic<bool> done{false};
  std::atomic<bool> blockHeld{false};
  std::atomic<int> inUse{0};
  std::atomic<long> uses{0};
  std::atomic<int> usesWhileBlocked{0};
  std::atomic<int> otherResults{0};
  auto stream = [&] {
    ComInit threadCom;
    while (!done) {
      HRESULT hr = pin()->StartUsingOutputPin();
      if (hr == S_OK) {
        ++inUse;
        if (blockHeld) ++usesWhileBlocked;
        ++uses;
        --inUse;
        pin()->StopUsingOutputPin();
      } else if (hr != VFW_E_STATE_CHANGED) {
        ++otherResults;
      }
    }
  };
  std::future<void> streams[2] = {std::async(std::launch::async, stream), std::async(std::launch::async, stream)};

  std::future<void> blocker = std::async(std::launch::async, [&] {
    ComInit threadCom;
    CAMEvent blockedEvent(TRUE);
    for (int cycle = 0; cycle < kCycles && !done; ++cycle) {
      const long usesBefore = uses;
      while (uses == usesBefore && !done) std::this_thread::yield();  // a use ran since the last unblock
      const auto way = static_cast<BlockWay>(cycle % kWays);
      HRESULT hr = E_FAIL;
      if (way == kWithEvent) {
        blockedEvent.Reset();
        hr = pin()->Block(AM_PIN_FLOW_CONTROL_BLOCK, blockedEvent);
        if (hr == S_OK && !blockedEvent.Wait(10000)) hr = E_FAIL;
      } else {
        if (way == kStopSet) stop.Set();
        hr = pin()->Block(AM_PIN_FLOW_CONTROL_BLOCK, nullptr);
      }
      if (hr == S_OK) {
        EXPECT_EQ(0, inUse.load()) << "cycle " << cycle;
        EXPECT_FALSE(pin()->StreamingThreadUsingOutputPin()) << "cycle " << cycle;
        blockHeld = true;
        for (int i = 0; i < 20; ++i) std::this_thread::yield();  // the streams try meanwhile
        EXPECT_EQ(0, inUse.load()) << "cycle " << cycle;
        blockHeld = false;
      } else {
        EXPECT_TRUE(way == kStopSet && hr == VFW_E_STATE_CHANGED) << "cycle " << cycle << " hr " << hr;
      }
      stop.Reset();
      EXPECT_EQ(S_OK, pin()->Block(0, nullptr));
    }
    done = true;
  });

  const bool finished = blocker.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
  if (!finished) {
    ADD_FAILURE() << "blocks and uses hung after " << uses << " uses";
    done = true;
    stop.Set();  // ends the blocker's wait
  }
  blocker.get();
  if (!finished) stop.Set();  // and the streams', so that the threads can be joined
  for (std::future<void>& s : streams) {
    ASSERT_EQ(std::future_status::ready, s.wait_for(kWatchdog));
    s.get();
  }
  EXPECT_EQ(0, usesWhileBlocked.load());
  EXPECT_EQ(0, otherResults.load());
  EXPECT_FALSE(pin()->StreamingThreadUsingOutputPin());
  EXPECT_EQ(S_OK, pin()->Block(AM_PIN_FLOW_CONTROL_BLOCK, nullptr));  // nothing left pending or held
  EXPECT_EQ(S_OK, pin()->Block(0, nullptr));
}

TEST_F(BaseClassesDynamicPin, InactiveReleasesADeliveryWaitingForABuffer) {
  pin()->SetConfigInfo(FakeConfig(), stop);
  ASSERT_EQ(S_OK, pin()->Active());
  // DecideBufferSize asked for two buffers: hold both.
  ComRef<IMediaSample> first, second;
  ASSERT_EQ(S_OK, pin()->GetDeliveryBuffer(first.Out(), nullptr, nullptr, 0));
  ASSERT_EQ(S_OK, pin()->GetDeliveryBuffer(second.Out(), nullptr, nullptr, 0));
  std::future<HRESULT> delivery = std::async(std::launch::async, [this] {
    ComInit threadCom;
    IMediaSample* sample = reinterpret_cast<IMediaSample*>(1);
    HRESULT hr = pin()->GetDeliveryBuffer(&sample, nullptr, nullptr, 0);
    if (sample && sample != reinterpret_cast<IMediaSample*>(1)) sample->Release();
    return hr;
  });
  EXPECT_EQ(std::future_status::timeout, delivery.wait_for(std::chrono::milliseconds(50)));
  pin()->Inactive();
  ASSERT_EQ(std::future_status::ready, delivery.wait_for(kWatchdog));
  // Known Wine fault (Wine 8's memory allocator): a GetBuffer waiting when
  // the allocator is decommitted returns VFW_E_TIMEOUT, not
  // VFW_E_NOT_COMMITTED.
  EXPECT_EQ(UnderWine() ? VFW_E_TIMEOUT : VFW_E_NOT_COMMITTED, delivery.get());
  EXPECT_EQ(VFW_E_NOT_COMMITTED, pin()->GetDeliveryBuffer(first.Out(), nullptr, nullptr, 0));
}

}  // namespace
