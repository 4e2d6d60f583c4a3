// The output pin as every decoder's sink, driven directly: a pin whose
// delivery buffers and downstream Receive are the test's own, so that the
// cutting of blocks into samples, the stamps, trimming before zero, mute,
// rate changes and the faults of buffers and receivers are seen sample by
// sample.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "filter/media_type_rules.h"
#include "filter/output_pin.h"
#include "tests/unit/filter_test_graph.h"

namespace {

using namespace filter_test;

// A media sample over a buffer of its own.
class CFakeSample : public IMediaSample {
 public:
  CFakeSample(LONG size, bool readable) : buffer(size > 0 ? size : 0), readable(readable) {}
  virtual ~CFakeSample() {}
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!IsEqualGUID(riid, IID_IUnknown) && !IsEqualGUID(riid, IID_IMediaSample)) return E_NOINTERFACE;
    *ppv = static_cast<IMediaSample*>(this);
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
  STDMETHODIMP_(ULONG) Release() override { return --refs; }
  STDMETHODIMP GetPointer(BYTE** p) override {
    *p = readable ? buffer.data() : nullptr;
    return readable ? S_OK : E_FAIL;
  }
  STDMETHODIMP_(LONG) GetSize() override { return static_cast<LONG>(buffer.size()); }
  STDMETHODIMP GetTime(REFERENCE_TIME* s, REFERENCE_TIME* e) override {
    if (!timed) return VFW_E_SAMPLE_TIME_NOT_SET;
    *s = start;
    *e = stop;
    return S_OK;
  }
  STDMETHODIMP SetTime(REFERENCE_TIME* s, REFERENCE_TIME* e) override {
    timed = s != nullptr;
    if (s) start = *s;
    if (e) stop = *e;
    return S_OK;
  }
  STDMETHODIMP IsSyncPoint() override { return sync ? S_OK : S_FALSE; }
  STDMETHODIMP SetSyncPoint(BOOL on) override {
    sync = on != FALSE;
    return S_OK;
  }
  STDMETHODIMP IsPreroll() override { return S_FALSE; }
  STDMETHODIMP SetPreroll(BOOL) override { return S_OK; }
  STDMETHODIMP_(LONG) GetActualDataLength() override { return actual; }
  STDMETHODIMP SetActualDataLength(LONG n) override {
    actual = n;
    return S_OK;
  }
  STDMETHODIMP GetMediaType(AM_MEDIA_TYPE** mt) override {
    *mt = nullptr;
    return S_FALSE;
  }
  STDMETHODIMP SetMediaType(AM_MEDIA_TYPE* mt) override {
    type = *mt;
    typed = true;
    return S_OK;
  }
  STDMETHODIMP IsDiscontinuity() override { return discontinuity ? S_OK : S_FALSE; }
  STDMETHODIMP SetDiscontinuity(BOOL on) override {
    discontinuity = on != FALSE;
    return S_OK;
  }
  STDMETHODIMP GetMediaTime(LONGLONG*, LONGLONG*) override { return VFW_E_MEDIA_TIME_NOT_SET; }
  STDMETHODIMP SetMediaTime(LONGLONG*, LONGLONG*) override { return S_OK; }

  std::vector<BYTE> buffer;
  bool readable;
  ULONG refs = 1;
  bool timed = false, sync = false, discontinuity = false, typed = false;
  REFERENCE_TIME start = 0, stop = 0;
  LONG actual = 0;
  CMediaType type;
};

// The status that the test's pin writes, constructed before the pin.
struct TestPinStatus {
  CFilterStatus pinStatus;
};

// The output pin with the test's buffers and receiver.
class CTestSinkPin : private TestPinStatus, public CAudioDecoderOutputPin {
 public:
  explicit CTestSinkPin(CAudioDecoderFilter* filter) : CAudioDecoderOutputPin(filter, &hr, nullptr, &pinStatus) {}
  ~CTestSinkPin() override {
    for (CFakeSample* s : samples) delete s;
  }
  HRESULT GetDeliveryBuffer(IMediaSample** out, REFERENCE_TIME*, REFERENCE_TIME*, DWORD) override {
    if (!bufferAvailable) return VFW_E_NOT_COMMITTED;
    samples.push_back(new CFakeSample(bufferBytes, readable));
    *out = samples.back();
    return S_OK;
  }
  HRESULT Deliver(IMediaSample* sample) override {
    delivered.push_back(static_cast<CFakeSample*>(sample));
    return delivered.size() == refuseAfter ? S_FALSE : S_OK;
  }
  using CAudioDecoderOutputPin::Deliver;

  HRESULT hr = S_OK;
  LONG bufferBytes = 48000;
  bool bufferAvailable = true;
  bool readable = true;
  size_t refuseAfter = 0;  // the receiver answers S_FALSE to this delivery (1-based)
  std::vector<CFakeSample*> samples;    // every sample handed out
  std::vector<CFakeSample*> delivered;  // in order
};

class FilterOutputSink : public FilterTest {
 protected:
  FilterOutputSink() : FilterTest("filter_output_sink") {}
  void SetUp() override {
    FilterTest::SetUp();
    ASSERT_EQ(S_OK, filter.created);
    pin.reset(new CTestSinkPin(filter.filter));
  }
  void TearDown() override {
    for (CFakeSample* s : pin->samples) EXPECT_EQ(0u, s->refs) << "a sample was kept";
    pin.reset();
    FilterTest::TearDown();
  }
  void Deliver(uint32_t frames) {
    block.resize(frames * 4);
    for (size_t i = 0; i < block.size(); ++i) block[i] = BYTE(i * 13 + frames);
    pin->Deliver(block.data(), frames, false);
  }
  Filter filter;
  std::unique_ptr<CTestSinkPin> pin;
  std::vector<BYTE> block;
};

TEST_F(FilterOutputSink, StampsOfTheExamples) {
  struct Case {
    uint32_t rate;
    int64_t position;
    uint32_t frames;
    size_t samples;
    int64_t start, end, next;
    uint32_t firstFrames;
  } cases[] = {
      {48000, 1000, 1536, 1, 1000, 1000 + 319891, 1000 + 320000, 1536},
      {44100, 0, 1536, 1, 0, 348172, 348299, 1536},
      {48000, 0, 1, 1, 0, 100, 208, 1},
      // 49 frames of 208 trimmed; the end is trunc(1486 x 10^7 / 48000 + 100).
      {48000, -10000, 1536, 1, 192, 192 + 309683, 192 + 309791, 1487},
      // Dropped whole: -80000 after it, so the next block loses 385 frames.
      {48000, -400000, 1536, 0, 0, 0, 80, 0},
      {48000, 0, 3000, 2, 0, 319891, 625000, 1536},  // cut at the 1536-frame capacity
  };
  for (const Case& c : cases) {
    pin.reset(new CTestSinkPin(filter.filter));
    pin->SetSampleRate(c.rate);
    pin->SetStartTime(c.position);
    Deliver(c.frames);
    ASSERT_EQ(c.samples, pin->delivered.size()) << c.rate << " " << c.position;
    // The next block without a time follows on from the position reached.
    Deliver(1536);
    ASSERT_EQ(c.samples + 1, pin->delivered.size());
    EXPECT_EQ(c.next, pin->delivered.back()->start) << c.rate << " " << c.position;
    if (c.samples == 0) continue;
    const CFakeSample* first = pin->delivered[0];
    EXPECT_TRUE(first->timed && first->sync);
    EXPECT_FALSE(first->discontinuity);
    EXPECT_EQ(c.start, first->start) << c.rate << " " << c.position;
    EXPECT_EQ(c.end, first->stop) << c.rate << " " << c.position;
    EXPECT_EQ(LONG(c.firstFrames * 4), first->actual);
  }
}

TEST_F(FilterOutputSink, TrimmedSampleCarriesTheBlocksLaterFrames) {
  pin->SetStartTime(-10000);
  Deliver(1536);
  ASSERT_EQ(1u, pin->delivered.size());
  const CFakeSample* s = pin->delivered[0];
  ASSERT_EQ(LONG(1487 * 4), s->actual);
  EXPECT_EQ(0, std::memcmp(s->buffer.data(), block.data() + 49 * 4, 1487 * 4));
}

TEST_F(FilterOutputSink, EmptyBlockSendsOneEmptySyncSample) {
  Deliver(0);
  ASSERT_EQ(1u, pin->delivered.size());
  EXPECT_EQ(0, pin->delivered[0]->actual);
  EXPECT_TRUE(pin->delivered[0]->sync);
  EXPECT_EQ(pin->delivered[0]->start, pin->delivered[0]->stop);
}

TEST_F(FilterOutputSink, ReceiverRefusalDropsTheRestOfTheBlock) {
  pin->refuseAfter = 1;
  Deliver(3000);
  EXPECT_EQ(1u, pin->delivered.size());
  pin->refuseAfter = 0;
  Deliver(100);  // the next block starts afresh
  EXPECT_EQ(2u, pin->delivered.size());
}

TEST_F(FilterOutputSink, MuteWritesSilenceOfTheSameShape) {
  ASSERT_EQ(S_OK, filter.control->SetMute(TRUE));
  Deliver(1536);
  pin->Deliver(block.data(), 512, true);  // a burst
  ASSERT_EQ(2u, pin->delivered.size());
  for (const CFakeSample* s : pin->delivered) {
    EXPECT_EQ(std::vector<BYTE>(s->actual, 0), std::vector<BYTE>(s->buffer.begin(), s->buffer.begin() + s->actual));
  }
  EXPECT_EQ(LONG(1536 * 4), pin->delivered[0]->actual);
  EXPECT_EQ(320000, pin->delivered[1]->start);
}

TEST_F(FilterOutputSink, RateChangesAttachTheFormatAndBadRatesAreIgnored) {
  pin->SetSampleRate(48000);
  Deliver(1536);
  pin->SetSampleRate(22050);  // ignored, but the format is compared again
  Deliver(1536);
  pin->SetSampleRate(44100);
  Deliver(1536);
  Deliver(1536);  // no SetSampleRate: not compared
  ASSERT_EQ(4u, pin->delivered.size());
  // The first sample gives the type its format block (the pin has no
  // connection type here); the rate is unchanged after 22050.
  EXPECT_FALSE(pin->delivered[1]->typed);
  EXPECT_EQ(320000 + 320000, pin->delivered[2]->start);
  ASSERT_TRUE(pin->delivered[2]->typed);
  EXPECT_TRUE(pin->delivered[2]->discontinuity);
  const WAVEFORMATEX* wfx = reinterpret_cast<const WAVEFORMATEX*>(pin->delivered[2]->type.Format());
  ASSERT_NE(nullptr, wfx);
  EXPECT_EQ(44100u, wfx->nSamplesPerSec);
  EXPECT_EQ(176400u, wfx->nAvgBytesPerSec);
  EXPECT_EQ(WAVE_FORMAT_PCM, wfx->wFormatTag);
  EXPECT_FALSE(pin->delivered[3]->typed);
  EXPECT_EQ(pin->delivered[2]->start + 348299, pin->delivered[3]->start);
}

// A sample carries a new format exactly when the output's rate differs from
// the one in the type's format block, also right after the type itself was
// replaced (a new connection type) while the decoder's rate stayed: the
// check that finds nothing to do compares with the block's rate as it is
// now, not as it was at the last sample.
TEST_F(FilterOutputSink, FormatFollowsTheTypeAfterTheTypeIsReplaced) {
  struct Step {
    const char* name;
    uint32_t newTypeRate;  // a type of this rate set on the pin first, 0 for none
    uint32_t decoderRate;  // SetSampleRate before the block
    bool typed;            // the sample carries a type, of `decoderRate`
  };
  const Step steps[] = {
      {"connection type at the decoder's rate", 44100, 44100, false},
      {"same rate again", 0, 44100, false},
      {"new connection type of another rate, the decoder's unchanged", 48000, 44100, true},
      {"after the switch", 0, 44100, false},
      {"the decoder's rate changes", 0, 48000, true},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    if (step.newTypeRate) {
      WAVEFORMATEX wfx;
      FillStereo16(&wfx, WAVE_FORMAT_PCM, step.newTypeRate);
      CMediaType type(&MEDIATYPE_Audio);
      type.SetSubtype(&MEDIASUBTYPE_PCM);
      type.SetFormatType(&FORMAT_WaveFormatEx);
      ASSERT_TRUE(type.SetFormat(reinterpret_cast<const BYTE*>(&wfx), sizeof wfx));
      ASSERT_EQ(S_OK, pin->SetMediaType(&type));
    }
    const size_t before = pin->delivered.size();
    pin->SetSampleRate(step.decoderRate);
    Deliver(480);
    ASSERT_EQ(before + 1, pin->delivered.size());
    const CFakeSample* sample = pin->delivered.back();
    EXPECT_EQ(step.typed, sample->typed);
    EXPECT_EQ(step.typed, sample->discontinuity);
    if (step.typed) {
      const WAVEFORMATEX* wfx = reinterpret_cast<const WAVEFORMATEX*>(sample->type.Format());
      ASSERT_NE(nullptr, wfx);
      EXPECT_EQ(step.decoderRate, wfx->nSamplesPerSec);
      EXPECT_EQ(4 * step.decoderRate, wfx->nAvgBytesPerSec);
    }
  }
}

// The connection type's format block as the sink reads it: a WAVEFORMATEX
// only under FORMAT_WaveFormatEx and with its first 14 bytes (tag to block
// alignment). Such a block is edited for a new rate and attached, and it
// sizes the buffers (a quarter second of its byte rate); any other block is
// left alone, and the sink writes 16-bit stereo PCM of its own, with buffers
// for that at the connection's rate.
TEST_F(FilterOutputSink, ConnectionFormatBlockAsTheSinkReadsIt) {
  const struct {
    const char* name;
    const GUID* formatType;
    ULONG bytes;
    bool wave;  // read (and edited) as the output's WAVEFORMATEX
  } cases[] = {
      {"WAVEFORMATEX", &FORMAT_WaveFormatEx, 18, true},
      {"PCMWAVEFORMAT", &FORMAT_WaveFormatEx, 16, true},
      {"WAVEFORMAT", &FORMAT_WaveFormatEx, 14, true},
      {"short of a WAVEFORMAT", &FORMAT_WaveFormatEx, 13, false},
      {"no format type", &GUID_NULL, 18, false},
      {"another format type", &FORMAT_DolbyAC3, 18, false},
  };
  for (const auto& c : cases) {
    filter.filter->SetInputRate(48000);  // the last case's SetSampleRate moved it
    pin.reset(new CTestSinkPin(filter.filter));
    std::vector<BYTE> block(c.bytes);
    WAVEFORMATEX pcm;
    FillStereo16(&pcm, WAVE_FORMAT_PCM, 48000);
    std::memcpy(block.data(), &pcm, std::min<size_t>(c.bytes, sizeof pcm));
    CMediaType type(&MEDIATYPE_Audio);
    type.SetFormatType(c.formatType);
    ASSERT_TRUE(type.SetFormat(block.data(), c.bytes));
    ASSERT_EQ(S_OK, pin->SetMediaType(&type)) << c.name;

    ComRef<IMemAllocator> allocator;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator,
                                     allocator.OutVoid()));
    ALLOCATOR_PROPERTIES request = {};
    request.cbAlign = 1;
    EXPECT_EQ(S_OK, pin->DecideBufferSize(allocator.Get(), &request)) << c.name;
    EXPECT_EQ(2, request.cBuffers) << c.name;
    EXPECT_EQ(48000, request.cbBuffer) << c.name;  // 192000 bytes a second either way

    pin->SetSampleRate(44100);
    Deliver(1536);
    ASSERT_EQ(1u, pin->delivered.size()) << c.name;
    const CFakeSample* sample = pin->delivered[0];
    EXPECT_EQ(c.wave, sample->typed) << c.name;
    if (!sample->typed) continue;
    EXPECT_TRUE(IsEqualGUID(*c.formatType, sample->type.formattype)) << c.name;
    ASSERT_EQ(c.bytes, sample->type.cbFormat) << c.name;
    const WAVEFORMATEX* wfx = reinterpret_cast<const WAVEFORMATEX*>(sample->type.Format());
    EXPECT_EQ(44100u, wfx->nSamplesPerSec) << c.name;
    EXPECT_EQ(176400u, wfx->nAvgBytesPerSec) << c.name;
  }
}

// The faults the pin must survive: buffers smaller than a frame, a buffer
// whose memory cannot be reached, and no buffer at all (decommitted).
TEST_F(FilterOutputSink, BufferFaultsDropTheBlockAndKeepNoSample) {
  Deliver(1536);
  ASSERT_EQ(1u, pin->delivered.size());
  pin->readable = false;  // a sample whose memory cannot be reached is let go at once
  Deliver(1536);
  EXPECT_EQ(1u, pin->delivered.size());
  pin->readable = true;
  Deliver(1536);  // nothing written through a stale pointer
  ASSERT_EQ(2u, pin->delivered.size());
  EXPECT_EQ(0, std::memcmp(pin->delivered[1]->buffer.data(), block.data(), 1536 * 4));

  pin->bufferBytes = 3;  // no frame fits: the call must still return
  Watched("Deliver into buffers smaller than a frame", [&] {
    Deliver(1536);
    return S_OK;
  });
  EXPECT_EQ(2u, pin->delivered.size());
  pin->bufferBytes = 48000;
  pin->bufferAvailable = false;  // decommitted
  Deliver(1536);
  EXPECT_EQ(2u, pin->delivered.size());
  pin->bufferAvailable = true;
  Deliver(1536);
  EXPECT_EQ(3u, pin->delivered.size());
}

}  // namespace
