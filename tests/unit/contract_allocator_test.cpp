// The memory allocator's contract (CLSID_MemoryAllocator, IMemAllocator,
// IMediaSample, IMediaSample2), one table for both builds and two
// allocators: the system's (natively compat's, under Wine Wine's own) and
// the one brellan-decode's pins provide (tools/sample_allocator.h).

#ifndef NO_DSHOW_STRSAFE
#define NO_DSHOW_STRSAFE
#endif
#include <windows.h>
#include <dshow.h>

#include <gtest/gtest.h>

#include "tests/support/wine.h"
#include "tools/sample_allocator.h"

#include <chrono>
#include <cstdint>
#include <cstring>
#include <future>
#include <thread>

namespace {

// Bounds every wait on another thread, so that a hang fails the test instead
// of stalling it.
constexpr auto kWatchdog = std::chrono::seconds(10);

enum class Allocator { kSystem, kTool };

class AllocatorContract : public ::testing::TestWithParam<Allocator> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    Create();
    wine = GetParam() == Allocator::kSystem && RunningUnderWine();
  }
  void Create() {
    if (GetParam() == Allocator::kTool) {
      allocator = CToolAllocator::Create();
      ASSERT_NE(nullptr, allocator);
    } else {
      ASSERT_EQ(S_OK, CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator,
                                       reinterpret_cast<void**>(&allocator)));
    }
  }
  void TearDown() override {
    if (allocator) {
      allocator->Decommit();
      EXPECT_EQ(0u, allocator->Release());
    }
    CoUninitialize();
  }

  // Sets the properties and commits; fails the test on either refusal.
  void Prepare(LONG buffers, LONG size, LONG align = 1, LONG prefix = 0) {
    ALLOCATOR_PROPERTIES request = {buffers, size, align, prefix};
    ALLOCATOR_PROPERTIES actual = {};
    ASSERT_EQ(S_OK, allocator->SetProperties(&request, &actual));
    ASSERT_EQ(S_OK, allocator->Commit());
  }

  IMediaSample* Get(DWORD flags = 0) {
    IMediaSample* sample = nullptr;
    EXPECT_EQ(S_OK, allocator->GetBuffer(&sample, nullptr, nullptr, flags));
    return sample;
  }

  IMemAllocator* allocator = nullptr;
  bool wine = false;  // Wine's own allocator, with its faults
};

// SetProperties: the size is rounded up so that prefix and buffer fill whole
// alignment units; the alignment must be a nonzero power of two.
//
// Wine faults (Wine 8): its allocator neither rounds the size nor refuses an
// alignment that is not a power of two; under Wine those cases expect what
// Wine does (the request's size, S_OK).
TEST_P(AllocatorContract, SetPropertiesRoundsAndChecksAlignment) {
  struct Case {
    ALLOCATOR_PROPERTIES request;
    HRESULT result;
    ALLOCATOR_PROPERTIES actual;
  };
  const Case cases[] = {
      {{2, 1000, 1, 0}, S_OK, {2, 1000, 1, 0}},
      {{2, 1000, 16, 0}, S_OK, {2, 1008, 16, 0}},
      {{3, 100, 16, 8}, S_OK, {3, 104, 16, 8}},
      {{1, 4096, 4096, 0}, S_OK, {1, 4096, 4096, 0}},
      {{1, 1, 64, 0}, S_OK, {1, 64, 64, 0}},
      {{1, 100, 0, 0}, VFW_E_BADALIGN, {}},
      {{1, 100, 3, 0}, VFW_E_BADALIGN, {}},
      {{1, 100, 24, 0}, VFW_E_BADALIGN, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "request " << c.request.cBuffers << "x" << c.request.cbBuffer << " align "
                                    << c.request.cbAlign << " prefix " << c.request.cbPrefix);
    ALLOCATOR_PROPERTIES request = c.request;
    ALLOCATOR_PROPERTIES actual = {-1, -1, -1, -1};
    const bool wineAccepts = wine && c.request.cbAlign != 0;
    EXPECT_EQ(wineAccepts ? S_OK : c.result, allocator->SetProperties(&request, &actual));
    if (c.result != S_OK) continue;
    EXPECT_EQ(c.actual.cBuffers, actual.cBuffers);
    EXPECT_EQ(wine ? c.request.cbBuffer : c.actual.cbBuffer, actual.cbBuffer);
    EXPECT_EQ(c.actual.cbAlign, actual.cbAlign);
    EXPECT_EQ(c.actual.cbPrefix, actual.cbPrefix);
    ALLOCATOR_PROPERTIES got = {};
    EXPECT_EQ(S_OK, allocator->GetProperties(&got));
    EXPECT_EQ(0, std::memcmp(&got, &actual, sizeof got));
  }
}

// Committed, or with samples still out after a Decommit, the allocator
// refuses new properties; once the last sample is back it takes them again.
TEST_P(AllocatorContract, SetPropertiesRefusedWhileCommittedOrBuffersOut) {
  Prepare(2, 256);
  ALLOCATOR_PROPERTIES request = {4, 512, 1, 0};
  ALLOCATOR_PROPERTIES actual = {};
  EXPECT_EQ(VFW_E_ALREADY_COMMITTED, allocator->SetProperties(&request, &actual));

  IMediaSample* sample = Get();
  ASSERT_NE(nullptr, sample);
  EXPECT_EQ(S_OK, allocator->Decommit());
  EXPECT_EQ(VFW_E_BUFFERS_OUTSTANDING, allocator->SetProperties(&request, &actual));
  // The outstanding sample's memory stays usable until it comes back.
  BYTE* data = nullptr;
  ASSERT_EQ(S_OK, sample->GetPointer(&data));
  std::memset(data, 0x5a, 256);
  EXPECT_EQ(0u, sample->Release());

  EXPECT_EQ(S_OK, allocator->SetProperties(&request, &actual));
  EXPECT_EQ(512, actual.cbBuffer);
  EXPECT_EQ(4, actual.cBuffers);
}

// A Commit soon after a Decommit, with a sample still out, serves the same
// pool: the sample out comes back into it.
TEST_P(AllocatorContract, CommitAgainWhileASampleIsOut) {
  Prepare(2, 64);
  IMediaSample* early = Get();
  ASSERT_NE(nullptr, early);
  EXPECT_EQ(S_OK, allocator->Decommit());
  EXPECT_EQ(S_OK, allocator->Commit());
  IMediaSample* second = Get();
  ASSERT_NE(nullptr, second);
  IMediaSample* none = nullptr;
  EXPECT_EQ(VFW_E_TIMEOUT, allocator->GetBuffer(&none, nullptr, nullptr, AM_GBF_NOWAIT));
  EXPECT_EQ(0u, early->Release());
  IMediaSample* again = Get(AM_GBF_NOWAIT);
  ASSERT_NE(nullptr, again);
  EXPECT_EQ(0u, again->Release());
  EXPECT_EQ(0u, second->Release());
}

// GetBuffer needs a committed allocator; Commit needs properties (Wine
// fault: Wine 8 reports the unset properties as VFW_E_BADALIGN, from their
// zero alignment).
TEST_P(AllocatorContract, GetBufferNeedsCommit) {
  IMediaSample* sample = reinterpret_cast<IMediaSample*>(1);
  EXPECT_EQ(VFW_E_NOT_COMMITTED, allocator->GetBuffer(&sample, nullptr, nullptr, 0));
  EXPECT_EQ(nullptr, sample);
  EXPECT_EQ(wine ? VFW_E_BADALIGN : VFW_E_SIZENOTSET, allocator->Commit());

  Prepare(1, 64);
  sample = Get();
  ASSERT_NE(nullptr, sample);
  EXPECT_EQ(0u, sample->Release());
  EXPECT_EQ(S_OK, allocator->Decommit());
  EXPECT_EQ(S_OK, allocator->Decommit());  // a second Decommit is harmless
  sample = reinterpret_cast<IMediaSample*>(1);
  EXPECT_EQ(VFW_E_NOT_COMMITTED, allocator->GetBuffer(&sample, nullptr, nullptr, 0));
  EXPECT_EQ(nullptr, sample);
  // Committing again serves buffers again.
  EXPECT_EQ(S_OK, allocator->Commit());
  sample = Get();
  ASSERT_NE(nullptr, sample);
  EXPECT_EQ(0u, sample->Release());
}

// Each buffer's prefix starts on the alignment, and the buffer follows it in
// memory of its own (Wine fault: Wine 8 packs prefix and buffer one after
// the other without aligning, so under Wine only the layout is checked).
TEST_P(AllocatorContract, BuffersAreAlignedAndDistinct) {
  Prepare(3, 100, 64, 16);
  const LONG size = wine ? 100 : 112;
  IMediaSample* samples[3] = {};
  BYTE* data[3] = {};
  for (int i = 0; i < 3; ++i) {
    samples[i] = Get();
    ASSERT_NE(nullptr, samples[i]);
    ASSERT_EQ(S_OK, samples[i]->GetPointer(&data[i]));
    if (!wine) {
      EXPECT_EQ(0u, reinterpret_cast<std::uintptr_t>(data[i] - 16) % 64) << static_cast<void*>(data[i]);
    }
    EXPECT_EQ(size, samples[i]->GetSize());
    std::memset(data[i] - 16, 0xa5, 16 + size);  // prefix and buffer are writable
  }
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < i; ++j) EXPECT_GE(data[i] > data[j] ? data[i] - data[j] : data[j] - data[i], 16 + size);
  }
  for (IMediaSample* s : samples) EXPECT_EQ(0u, s->Release());
}

// All buffers out: AM_GBF_NOWAIT gives VFW_E_TIMEOUT at once, and a plain
// GetBuffer waits until another thread releases a sample, then gets it.
TEST_P(AllocatorContract, GetBufferBlocksUntilASampleIsReleased) {
  Prepare(1, 64);
  IMediaSample* held = Get();
  ASSERT_NE(nullptr, held);
  IMediaSample* none = reinterpret_cast<IMediaSample*>(1);
  EXPECT_EQ(VFW_E_TIMEOUT, allocator->GetBuffer(&none, nullptr, nullptr, AM_GBF_NOWAIT));
  EXPECT_EQ(nullptr, none);

  std::promise<void> started;
  auto waiter = std::async(std::launch::async, [&] {
    IMediaSample* sample = nullptr;
    started.set_value();
    HRESULT hr = allocator->GetBuffer(&sample, nullptr, nullptr, 0);
    if (sample) sample->Release();
    return hr;
  });
  started.get_future().wait();
  // The waiter cannot have a buffer while this thread holds the only one.
  EXPECT_EQ(std::future_status::timeout, waiter.wait_for(std::chrono::milliseconds(100)));
  EXPECT_EQ(0u, held->Release());
  ASSERT_EQ(std::future_status::ready, waiter.wait_for(kWatchdog));
  EXPECT_EQ(S_OK, waiter.get());
}

// A Decommit ends a GetBuffer that waits for a buffer, with
// VFW_E_NOT_COMMITTED (Wine fault: Wine 8 gives the waiter VFW_E_TIMEOUT).
TEST_P(AllocatorContract, DecommitEndsABlockedGetBuffer) {
  Prepare(1, 64);
  IMediaSample* held = Get();
  ASSERT_NE(nullptr, held);
  std::promise<void> started;
  auto waiter = std::async(std::launch::async, [&] {
    IMediaSample* sample = reinterpret_cast<IMediaSample*>(1);
    started.set_value();
    HRESULT hr = allocator->GetBuffer(&sample, nullptr, nullptr, 0);
    return std::make_pair(hr, sample);
  });
  started.get_future().wait();
  EXPECT_EQ(std::future_status::timeout, waiter.wait_for(std::chrono::milliseconds(100)));
  EXPECT_EQ(S_OK, allocator->Decommit());
  ASSERT_EQ(std::future_status::ready, waiter.wait_for(kWatchdog));
  auto [hr, sample] = waiter.get();
  EXPECT_EQ(wine ? VFW_E_TIMEOUT : VFW_E_NOT_COMMITTED, hr);
  EXPECT_EQ(nullptr, sample);
  EXPECT_EQ(0u, held->Release());
}

// A sample as GetBuffer hands it out: no times, no flags, no media type, and
// the given data length (the buffer's size at first, then what the last user
// left: the length is not reset).
void ExpectFresh(IMediaSample* sample, LONG length) {
  REFERENCE_TIME start = 1, stop = 2;
  EXPECT_EQ(VFW_E_SAMPLE_TIME_NOT_SET, sample->GetTime(&start, &stop));
  LONGLONG mstart = 1, mstop = 2;
  EXPECT_EQ(VFW_E_MEDIA_TIME_NOT_SET, sample->GetMediaTime(&mstart, &mstop));
  EXPECT_EQ(S_FALSE, sample->IsSyncPoint());
  EXPECT_EQ(S_FALSE, sample->IsPreroll());
  EXPECT_EQ(S_FALSE, sample->IsDiscontinuity());
  EXPECT_EQ(length, sample->GetActualDataLength());
  AM_MEDIA_TYPE* type = reinterpret_cast<AM_MEDIA_TYPE*>(1);
  EXPECT_EQ(S_FALSE, sample->GetMediaType(&type));
  EXPECT_EQ(nullptr, type);
}

// A sample that comes back on its last Release is handed out again with its
// times, flags and media type reset; its data length stays.
TEST_P(AllocatorContract, ReleasedSampleComesBackReset) {
  Prepare(1, 128);
  IMediaSample* sample = Get();
  ASSERT_NE(nullptr, sample);
  ExpectFresh(sample, 128);

  REFERENCE_TIME start = 1000, stop = 2000;
  EXPECT_EQ(S_OK, sample->SetTime(&start, &stop));
  LONGLONG mstart = 5, mstop = 6;
  EXPECT_EQ(S_OK, sample->SetMediaTime(&mstart, &mstop));
  EXPECT_EQ(S_OK, sample->SetSyncPoint(TRUE));
  EXPECT_EQ(S_OK, sample->SetPreroll(TRUE));
  EXPECT_EQ(S_OK, sample->SetDiscontinuity(TRUE));
  EXPECT_EQ(S_OK, sample->SetActualDataLength(17));
  EXPECT_EQ(VFW_E_BUFFER_OVERFLOW, sample->SetActualDataLength(129));
  WAVEFORMATEX format = {};
  format.wFormatTag = WAVE_FORMAT_PCM;
  AM_MEDIA_TYPE mt = {};
  mt.majortype = MEDIATYPE_Audio;
  mt.subtype = MEDIASUBTYPE_PCM;
  mt.formattype = FORMAT_WaveFormatEx;
  mt.cbFormat = sizeof format;
  mt.pbFormat = reinterpret_cast<BYTE*>(&format);
  EXPECT_EQ(S_OK, sample->SetMediaType(&mt));

  // The values read back while the sample is out.
  EXPECT_EQ(S_OK, sample->GetTime(&start, &stop));
  EXPECT_EQ(1000, start);
  EXPECT_EQ(2000, stop);
  EXPECT_EQ(S_OK, sample->IsSyncPoint());
  EXPECT_EQ(S_OK, sample->IsDiscontinuity());
  EXPECT_EQ(17, sample->GetActualDataLength());
  AM_MEDIA_TYPE* copy = nullptr;
  ASSERT_EQ(S_OK, sample->GetMediaType(&copy));
  ASSERT_NE(nullptr, copy);
  EXPECT_TRUE(IsEqualGUID(copy->subtype, MEDIASUBTYPE_PCM));
  EXPECT_NE(mt.pbFormat, copy->pbFormat);  // a deep copy
  CoTaskMemFree(copy->pbFormat);
  CoTaskMemFree(copy);

  // References: the sample goes back only on the last one.
  EXPECT_EQ(2u, sample->AddRef());
  EXPECT_EQ(1u, sample->Release());
  EXPECT_EQ(0u, sample->Release());
  sample = Get();
  ASSERT_NE(nullptr, sample);
  ExpectFresh(sample, 17);
  EXPECT_EQ(0u, sample->Release());
}

// A sample out keeps its allocator: the allocator's last reference may go
// first (a receiver that holds a sample past its disconnection), committed or
// decommitted. The sample stays usable, and its own last Release frees what
// is left (the sanitizer build sees a use after free or a leak).
//
// Wine fault (Wine 8): its allocator frees the buffers with its last
// reference, and the write into the sample's buffer faults.
TEST_P(AllocatorContract, SampleOutlivesTheAllocatorsLastReference) {
  if (wine) GTEST_SKIP() << "Wine's allocator frees the buffers of samples still out";
  for (const bool decommitFirst : {false, true}) {
    SCOPED_TRACE(decommitFirst ? "decommitted first" : "still committed");
    if (!allocator) Create();
    ASSERT_NE(nullptr, allocator);
    Prepare(2, 64);
    IMediaSample* sample = Get();
    ASSERT_NE(nullptr, sample);
    if (decommitFirst) {
      EXPECT_EQ(S_OK, allocator->Decommit());
    }
    allocator->Release();  // the count it returns may include the sample's reference
    allocator = nullptr;
    BYTE* data = nullptr;
    ASSERT_EQ(S_OK, sample->GetPointer(&data));
    std::memset(data, 0x5a, 64);
    REFERENCE_TIME start = 1, stop = 2;
    EXPECT_EQ(S_OK, sample->SetTime(&start, &stop));
    EXPECT_EQ(S_OK, sample->SetActualDataLength(64));
    EXPECT_EQ(0u, sample->Release());
  }
}

// IMediaSample2::GetProperties reports the same state in one record.
TEST_P(AllocatorContract, SampleOffersIMediaSample2) {
  if (GetParam() == Allocator::kTool) GTEST_SKIP() << "the tool's samples offer IMediaSample only, which its peers read";
  Prepare(1, 32);
  IMediaSample* sample = Get();
  ASSERT_NE(nullptr, sample);
  IMediaSample2* sample2 = nullptr;
  ASSERT_EQ(S_OK, sample->QueryInterface(IID_IMediaSample2, reinterpret_cast<void**>(&sample2)));
  REFERENCE_TIME start = 10, stop = 20;
  sample->SetTime(&start, &stop);
  sample->SetSyncPoint(TRUE);
  sample->SetActualDataLength(8);
  AM_SAMPLE2_PROPERTIES props = {};
  ASSERT_EQ(S_OK, sample2->GetProperties(sizeof props, reinterpret_cast<BYTE*>(&props)));
  EXPECT_EQ(sizeof props, props.cbData);
  EXPECT_EQ(8, props.lActual);
  EXPECT_EQ(10, props.tStart);
  EXPECT_EQ(20, props.tStop);
  EXPECT_EQ(static_cast<DWORD>(AM_SAMPLE_SPLICEPOINT | AM_SAMPLE_TIMEVALID | AM_SAMPLE_STOPVALID),
            props.dwSampleFlags);
  EXPECT_EQ(32, props.cbBuffer);
  BYTE* data = nullptr;
  sample->GetPointer(&data);
  EXPECT_EQ(data, props.pbBuffer);
  EXPECT_EQ(nullptr, props.pMediaType);
  EXPECT_EQ(1u, sample2->Release());
  EXPECT_EQ(0u, sample->Release());
}

INSTANTIATE_TEST_SUITE_P(Allocators, AllocatorContract, ::testing::Values(Allocator::kSystem, Allocator::kTool),
                         [](const ::testing::TestParamInfo<Allocator>& info) {
                           return info.param == Allocator::kTool ? "Tool" : "System";
                         });

}  // namespace
