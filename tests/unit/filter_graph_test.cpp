// The decoder filter as hosts see it: its COM contract, pins, control
// interface and state changes, and streams run through the platform's filter
// graph (Wine's on win32, compat's natively) from a push source to a
// recording renderer, compared with the decoders run directly.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#ifndef _WIN32
#include <brellan_com.h>
#endif

#include "decoders/ac3/ac3_decoder.h"
#include "decoders/ac3/inverse_transform.h"
#include "decoders/common/ac3_sync.h"
#include "decoders/common/stream_decoder.h"
#include "decoders/pcm_spdif/ac3_spdif_packer.h"
#include "decoders/pcm_spdif/lpcm_decoder.h"
#include "filter/output_pin.h"
#include "filter/pes_walk.h"
#include "platform/aligned_alloc.h"
#include "tests/support/filter_test_access.h"
#include "tests/support/media.h"
#include "tests/support/recording_sink.h"
#include "tests/unit/filter_test_graph.h"

namespace {

using namespace filter_test;

REFERENCE_TIME FramesDurationAt48k(uint32_t frames) { return REFERENCE_TIME(frames * 10000000.0 / 48000); }

// ---- COM contract ----

TEST_F(FilterTest, InterfacesAnsweredAndRefused) {
  Filter f;
  ASSERT_EQ(S_OK, f.created);
  struct Case {
    const char* name;
    const IID* iid;
    bool answered;
  } cases[] = {
      {"IUnknown", &IID_IUnknown, true},
      {"IBaseFilter", &IID_IBaseFilter, true},
      {"IMediaFilter", &IID_IMediaFilter, true},
      {"IPersist", &IID_IPersist, true},
      {"IAMovieSetup", &IID_IAMovieSetup, true},
      {"ISpecifyPropertyPages", &IID_ISpecifyPropertyPages, true},
      {"IAudioDecoderControl", &IID_IAudioDecoderControl, true},
      {"IAudioDecoderStatistics", &IID_IAudioDecoderStatistics, true},
      {"IMediaSeeking (output pin only)", &IID_IMediaSeeking, false},
      {"IPin", &IID_IPin, false},
      {"IMemInputPin", &IID_IMemInputPin, false},
  };
  ComRef<IUnknown> identity;
  ASSERT_EQ(S_OK, f.base->QueryInterface(IID_IUnknown, identity.OutVoid()));
  for (const Case& c : cases) {
    ComRef<IUnknown> answer;
    const HRESULT hr = f.base->QueryInterface(*c.iid, answer.OutVoid());
    EXPECT_EQ(c.answered ? S_OK : E_NOINTERFACE, hr) << c.name;
    if (!c.answered) {
      EXPECT_EQ(nullptr, answer.Get()) << c.name;
      continue;
    }
    ComRef<IUnknown> back;
    ASSERT_EQ(S_OK, answer->QueryInterface(IID_IUnknown, back.OutVoid())) << c.name;
    EXPECT_EQ(identity.Get(), back.Get()) << c.name;
  }
  // Every reference taken above is back: two held here (base and control)
  // plus identity.
  EXPECT_EQ(4u, f.base->AddRef());
  EXPECT_EQ(3u, f.base->Release());
}

// An outer object that aggregates the filter and counts its own references.
class COuter : public IUnknown {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (IsEqualGUID(riid, IID_IUnknown)) {
      *ppv = static_cast<IUnknown*>(this);
      AddRef();
      return S_OK;
    }
    return inner ? inner->QueryInterface(riid, ppv) : E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
  STDMETHODIMP_(ULONG) Release() override { return --refs; }
  ULONG refs = 1;
  IUnknown* inner = nullptr;
};

TEST_F(FilterTest, AggregatedFilterDelegatesToItsOuterObject) {
  COuter outer;
  Filter f(&outer);
  ASSERT_EQ(S_OK, f.created);
  outer.inner = f.filter->GetInner();
  f.filter->NonDelegatingAddRef();
  for (const IID* iid : {&IID_IAudioDecoderControl, &IID_ISpecifyPropertyPages, &IID_IBaseFilter}) {
    IUnknown* p = nullptr;
    ASSERT_EQ(S_OK, outer.QueryInterface(*iid, reinterpret_cast<void**>(&p)));
    EXPECT_EQ(2u, outer.refs);  // the interface's AddRef went to the outer object
    IUnknown* identity = nullptr;
    ASSERT_EQ(S_OK, p->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)));
    EXPECT_EQ(static_cast<IUnknown*>(&outer), identity);
    identity->Release();
    p->Release();
    EXPECT_EQ(1u, outer.refs);
  }
  EXPECT_EQ(0u, f.filter->NonDelegatingRelease());
}

TEST_F(FilterTest, PinsPagesAndANewFilter) {
  Filter f;
  ASSERT_EQ(S_OK, f.created);
  EXPECT_EQ(2, f.filter->GetPinCount());
  EXPECT_NE(nullptr, f.filter->GetPin(0));
  EXPECT_NE(nullptr, f.filter->GetPin(1));
  EXPECT_EQ(nullptr, f.filter->GetPin(2));
  EXPECT_EQ(nullptr, f.filter->GetPin(-1));
  PIN_DIRECTION in = PINDIR_OUTPUT, out = PINDIR_INPUT;
  f.filter->GetPin(0)->QueryDirection(&in);
  f.filter->GetPin(1)->QueryDirection(&out);
  EXPECT_EQ(PINDIR_INPUT, in);
  EXPECT_EQ(PINDIR_OUTPUT, out);

  ComRef<ISpecifyPropertyPages> pages;
  ASSERT_EQ(S_OK, f.base->QueryInterface(IID_ISpecifyPropertyPages, pages.OutVoid()));
  CAUUID list = {};
  ASSERT_EQ(S_OK, pages->GetPages(&list));
  ASSERT_EQ(2u, list.cElems);
  EXPECT_TRUE(IsEqualGUID(CLSID_AudioDecoderPropertyPage, list.pElems[0]));
  EXPECT_TRUE(IsEqualGUID(CLSID_AudioDecoderSettingsPage, list.pElems[1]));
  CoTaskMemFree(list.pElems);

  const DecoderStatus s = Status(f.control.Get());
  EXPECT_EQ(uint32_t(AUDIO_STREAM_AC3), s.streamCode);
  for (uint32_t v : s.inputFormat) EXPECT_EQ(0u, v);
  for (uint32_t v : s.outputFormat) EXPECT_EQ(0u, v);
  EXPECT_EQ(0, s.compressedInput);
  EXPECT_EQ(uint32_t(AUDIO_OUTPUT_STEREO), s.outputMode);
  EXPECT_EQ(0, s.passthroughActive);
  EXPECT_EQ(0, s.spdifEnabled);
  EXPECT_EQ(kDecoderAc3, f.filter->CurrentSlot());
}

// ---- Control interface ----

TEST_F(FilterTest, ControlRecordsAreCheckedBeforeUse) {
  Filter f;
  ASSERT_EQ(S_OK, f.created);
  IAudioDecoderControl* c = f.control.Get();

  std::unique_ptr<SoundDeviceList> list(new SoundDeviceList);
  std::memset(list.get(), 0xAB, sizeof *list);
  list->cbSize = sizeof(SoundDeviceList) - 1;
  EXPECT_EQ(E_INVALIDARG, c->GetSoundDevices(list.get()));
  EXPECT_EQ(0xAB, reinterpret_cast<BYTE*>(list.get())[100]);  // untouched
  EXPECT_EQ(E_INVALIDARG, c->GetSoundDevices(nullptr));
  list->cbSize = sizeof(SoundDeviceList);
  ASSERT_EQ(S_OK, c->GetSoundDevices(list.get()));
  EXPECT_LE(list->deviceCount, 19u);
  EXPECT_EQ(0u, list->selectedDevice);
  for (uint32_t i = list->deviceCount; i < AUDIO_DECODER_MAX_DEVICES; ++i) {
    const BYTE* entry = reinterpret_cast<const BYTE*>(&list->devices[i]);
    EXPECT_EQ(std::vector<BYTE>(sizeof(SoundDeviceEntry), 0), std::vector<BYTE>(entry, entry + sizeof(SoundDeviceEntry)));
  }
  EXPECT_EQ('\0', list->downstreamName[0]);

  DecoderStatus status;
  std::memset(&status, 0xCD, sizeof status);
  status.cbSize = 51;
  EXPECT_EQ(E_INVALIDARG, c->GetStatus(&status));
  EXPECT_EQ(0xCDCDCDCDu, status.streamCode);
  EXPECT_EQ(E_INVALIDARG, c->GetStatus(nullptr));

  EXPECT_EQ(E_POINTER, c->GetAc3Settings(nullptr));
  EXPECT_EQ(E_POINTER, c->SetAc3Settings(nullptr));
  EXPECT_EQ(S_OK, c->SetMute(TRUE));
  EXPECT_TRUE(f.filter->Muted());
  EXPECT_EQ(S_OK, c->SetMute(0x100));  // only the low byte counts
  EXPECT_FALSE(f.filter->Muted());
}

TEST_F(FilterTest, Ac3SettingsGoToTheRegistryUnclamped) {
  Filter f;
  ASSERT_EQ(S_OK, f.created);
  IAudioDecoderControl* c = f.control.Get();
  Ac3SettingsRecord s = {};
  s.cbSize = 0;
  s.hdr = 300;
  const DWORD before = StoredDword("HDR", 12345);
  EXPECT_EQ(S_FALSE, c->SetAc3Settings(&s));
  EXPECT_EQ(before, StoredDword("HDR", 12345));

  s.cbSize = sizeof s;
  s.surroundCompatible = 0;
  s.dialogNormalization = 1;
  s.compressionMode = 2;
  s.ldr = 17;
  s.enableLfe = 1;
  EXPECT_EQ(S_OK, c->SetAc3Settings(&s));
  EXPECT_EQ(300u, StoredDword("HDR", 0));
  EXPECT_EQ(17u, StoredDword("LDR", 0));
  EXPECT_EQ(2u, StoredDword("CompressionMode", 0));
  EXPECT_EQ(0u, StoredDword("SurroundCompatible", 9));
  EXPECT_EQ(1u, StoredDword("EnableLFE", 0));

  Ac3SettingsRecord back;
  std::memset(&back, 0, sizeof back);
  EXPECT_EQ(S_OK, c->GetAc3Settings(&back));
  EXPECT_EQ(300, back.hdr);
  EXPECT_EQ(17, back.ldr);
  EXPECT_EQ(2, back.compressionMode);
  EXPECT_EQ(1, back.dialogNormalization);
  EXPECT_EQ(1, back.enableLfe);
  EXPECT_EQ(0, back.cbSize);  // not touched
}

TEST_F(FilterTest, Ac3SettingThatCannotBeReadKeepsTheCallersValue) {
  Filter f;
  ASSERT_EQ(S_OK, f.created);
  // Eight bytes do not read into a DWORD: the store treats the value as
  // absent, and the field keeps what the caller put there.
  PutRawValue(kSettingsPath, "EnableLFE", REG_BINARY, {1, 2, 3, 4, 5, 6, 7, 8});
  Ac3SettingsRecord s = {};
  s.enableLfe = 7;
  s.hdr = 9;
  EXPECT_EQ(S_OK, f.control->GetAc3Settings(&s));
  EXPECT_EQ(7, s.enableLfe);
  EXPECT_EQ(0, s.hdr);  // read from the registry (default 0)
}

TEST_F(FilterTest, SpdifSwitchOnlyWhileUnconnected) {
  Filter f;
  ASSERT_EQ(S_OK, f.created);
  EXPECT_EQ(S_OK, f.control->SetSpdifOutput(TRUE));
  DecoderStatus s = Status(f.control.Get());
  EXPECT_EQ(1, s.spdifEnabled);
  EXPECT_EQ(uint32_t(AUDIO_OUTPUT_SPDIF), s.outputMode);
  EXPECT_EQ(0u, StoredDword("AC3SPDIFEnabled", 5));  // memory only
}

// ---- Unconnected state changes ----

TEST_F(FilterTest, PauseWithoutAnInputConnectionKeepsTheFilterStopped) {
  Filter f;
  ASSERT_EQ(S_OK, f.created);
  EXPECT_EQ(S_OK, f.base->Pause());
  FILTER_STATE state = State_Running;
  EXPECT_EQ(S_OK, f.base->GetState(0, &state));
  EXPECT_EQ(State_Stopped, state);
  EXPECT_EQ(S_OK, f.base->Stop());
}

// ---- In a graph ----

TEST_F(FilterTest, SettingsReloadOnlyAtTheStartOfStreaming) {
  Graph g(InputType(MEDIATYPE_Audio, MEDIASUBTYPE_DOLBY_AC3));
  g.source->SetEndOfStream(false);
  ASSERT_EQ(S_OK, g.Build());
  IAudioDecoderControl* c = g.filter.control.Get();
  EXPECT_EQ(E_FAIL, c->SetSpdifOutput(TRUE));  // connected

  // The output pin's S/PDIF setting shows whether it reloaded its settings.
  PutDword("AC3SPDIFEnabled", 1);
  ASSERT_EQ(S_OK, g.filter.base->Pause());  // stopped to paused: reload
  EXPECT_EQ(State_Paused, g.State());
  EXPECT_EQ(1, Status(c).spdifEnabled);
  PutDword("AC3SPDIFEnabled", 0);
  ASSERT_EQ(S_OK, g.filter.base->Pause());  // paused to paused: nothing
  EXPECT_EQ(1, Status(c).spdifEnabled);
  ASSERT_EQ(S_OK, g.filter.base->Run(0));
  EXPECT_EQ(State_Running, g.State());
  ASSERT_EQ(S_OK, g.filter.base->Pause());  // running to paused: nothing
  EXPECT_EQ(1, Status(c).spdifEnabled);
  ASSERT_EQ(S_OK, g.filter.base->Stop());
  EXPECT_EQ(State_Stopped, g.State());
  EXPECT_EQ(S_OK, g.filter.base->Stop());  // stopped to stopped
  ASSERT_EQ(S_OK, g.filter.base->Run(0));  // stopped to running, through Pause: reload
  EXPECT_EQ(State_Running, g.State());
  EXPECT_EQ(0, Status(c).spdifEnabled);
  ASSERT_EQ(S_OK, g.filter.base->Stop());
}

Bytes Sample() { return ReadFileBytes(TreePath("samples/bbb_short_5p1.ac3")); }

std::vector<Bytes> Ac3Frames(const Bytes& stream) {
  std::vector<Bytes> frames;
  size_t pos = 0;
  while (pos + kAc3SyncInfoBytes <= stream.size()) {
    const Ac3SyncInfo info = ParseAc3SyncInfo(stream.data() + pos);
    if (!info.valid || pos + info.frameBytes > stream.size()) break;
    frames.emplace_back(stream.begin() + pos, stream.begin() + pos + info.frameBytes);
    pos += info.frameBytes;
  }
  return frames;
}

// A private-stream-1 PES packet (AC-3 sub-stream 0x80) with a PTS.
Bytes Ac3PesPacket(const Bytes& payload, uint64_t pts) { return MakePesPacket(0xBD, {0x80, 1, 0, 1}, payload, pts); }

// What the AC-3 decoder (or packer) delivers when fed the stream directly,
// with the same settings as the filter's.
RecordingSink DecodeDirectly(const Bytes& stream, bool spdif) {
  RecordingSink sink;
  CRegistryKey settings("Halvo", "Brellan", "2.5");
  std::unique_ptr<CInverseTransform> transform(CreateBestInverseTransform());
  std::unique_ptr<CStreamDecoder> decoder;
  if (spdif)
    decoder.reset(new CAc3SpdifPacker(&sink));
  else
    decoder.reset(new CAc3Decoder(&sink, transform.get(), &settings));
  decoder->Decode(stream.data(), static_cast<uint32_t>(stream.size()));
  return sink;
}

TEST_F(FilterTest, Ac3ElementaryStreamDecodesAsTheDecoderDoesAndIsStampedFromZero) {
  const Bytes stream = Sample();
  ASSERT_FALSE(stream.empty());
  Graph g(InputType(MEDIATYPE_Audio, MEDIASUBTYPE_DOLBY_AC3));
  g.source->SetBuffers(Chunks(stream, 1000));
  ASSERT_EQ(S_OK, g.Build());
  ASSERT_TRUE(g.RunToEnd());

  const RecordingSink direct = DecodeDirectly(stream, false);
  const std::vector<RecordedSample> samples = g.renderer->Samples();
  ASSERT_GE(direct.deliveries.size(), 10u);
  ASSERT_EQ(direct.deliveries.size(), samples.size());
  EXPECT_TRUE(AllBytes(samples) == direct.AllBytes());
  for (size_t i = 0; i < samples.size(); ++i) {
    ASSERT_EQ(S_OK, samples[i].timeResult) << i;
    EXPECT_EQ(REFERENCE_TIME(i) * 320000, samples[i].start) << i;
    EXPECT_EQ(REFERENCE_TIME(i) * 320000 + 319891, samples[i].stop) << i;
    EXPECT_TRUE(samples[i].flags & AM_SAMPLE_SPLICEPOINT) << i;
  }
  EXPECT_EQ(1, g.renderer->EndOfStreamCount());
  const DecoderStatus s = Status(g.filter.control.Get());
  EXPECT_EQ(uint32_t(AUDIO_STREAM_AC3), s.streamCode);
  EXPECT_EQ(1, s.compressedInput);
  EXPECT_EQ(0, s.passthroughActive);
  EXPECT_EQ(1u, s.outputFormat[0]);
  EXPECT_EQ(2u, s.outputFormat[1]);
  EXPECT_EQ(48000u, s.outputFormat[2]);
  EXPECT_EQ(192000u, s.outputFormat[3]);
}

TEST_F(FilterTest, Ac3PesPacketsAreStampedFromTheirPts) {
  const Bytes stream = Sample();
  const std::vector<Bytes> frames = Ac3Frames(stream);
  ASSERT_GT(frames.size(), 4u);
  Graph g(InputType(MEDIATYPE_MPEG2_PES, MEDIASUBTYPE_DOLBY_AC3));
  // One frame per packet, two packets per sample; the PTS run from one second
  // in steps of 32 ms (2880 ticks) plus one tick, which is dropped.
  std::vector<PushBuffer> buffers;
  for (size_t i = 0; i < frames.size(); i += 2) {
    PushBuffer b;
    for (size_t k = i; k < std::min(frames.size(), i + 2); ++k)
      for (uint8_t byte : Ac3PesPacket(frames[k], 90000 + 2880 * k + 1)) b.bytes.push_back(byte);
    buffers.push_back(b);
  }
  g.source->SetBuffers(buffers);
  ASSERT_EQ(S_OK, g.Build());
  ASSERT_TRUE(g.RunToEnd());

  const RecordingSink direct = DecodeDirectly(stream, false);
  const std::vector<RecordedSample> samples = g.renderer->Samples();
  ASSERT_EQ(frames.size(), samples.size());
  EXPECT_TRUE(AllBytes(samples) == direct.AllBytes());
  for (size_t k = 0; k < samples.size(); ++k) {
    const REFERENCE_TIME pts = PtsToTime(90000 + 2880 * k + 1);
    EXPECT_EQ(pts, samples[k].start) << k;
    EXPECT_EQ(pts + 319891, samples[k].stop) << k;
  }
}

TEST_F(FilterTest, Ac3WithSpdifOnPassesTheFramesThroughAsTheAc3PackerDoes) {
  PutDword("AC3SPDIFEnabled", 1);
  const Bytes stream = Sample();
  Graph g(InputType(MEDIATYPE_Audio, MEDIASUBTYPE_DOLBY_AC3));
  g.source->SetBuffers(Chunks(stream, 777));
  ASSERT_EQ(S_OK, g.Build());
  EXPECT_EQ(kDecoderAc3Spdif, g.filter.filter->CurrentSlot());
  AM_MEDIA_TYPE mt;
  ASSERT_EQ(S_OK, g.renderer->InputPin()->ConnectionMediaType(&mt));
  EXPECT_TRUE(IsEqualGUID(MEDIASUBTYPE_DOLBY_AC3_SPDIF, mt.subtype));
  FreeMediaType(mt);
  ASSERT_TRUE(g.RunToEnd());

  const RecordingSink direct = DecodeDirectly(stream, true);
  const std::vector<RecordedSample> samples = g.renderer->Samples();
  ASSERT_GE(direct.deliveries.size(), 10u);
  ASSERT_TRUE(direct.deliveries[0].passthrough);
  ASSERT_EQ(direct.deliveries.size(), samples.size());
  EXPECT_TRUE(AllBytes(samples) == direct.AllBytes());
  const DecoderStatus s = Status(g.filter.control.Get());
  EXPECT_EQ(1, s.passthroughActive);
  EXPECT_EQ(uint32_t(AUDIO_OUTPUT_SPDIF), s.outputMode);
  EXPECT_EQ(uint32_t(WAVE_FORMAT_DOLBY_AC3_SPDIF), s.outputFormat[0]);
}

TEST_F(FilterTest, MutedOutputKeepsLengthsAndStamps) {
  const Bytes stream = Sample();
  Graph g(InputType(MEDIATYPE_Audio, MEDIASUBTYPE_DOLBY_AC3));
  g.source->SetBuffers(Chunks(stream, 4096));
  ASSERT_EQ(S_OK, g.Build());
  ASSERT_EQ(S_OK, g.filter.control->SetMute(TRUE));
  ASSERT_TRUE(g.RunToEnd());
  const RecordingSink direct = DecodeDirectly(stream, false);
  const std::vector<RecordedSample> samples = g.renderer->Samples();
  ASSERT_EQ(direct.deliveries.size(), samples.size());
  for (size_t i = 0; i < samples.size(); ++i) {
    EXPECT_EQ(direct.deliveries[i].bytes.size(), samples[i].bytes.size());
    EXPECT_EQ(Bytes(samples[i].bytes.size(), 0), Bytes(samples[i].bytes.begin(), samples[i].bytes.end())) << i;
    EXPECT_EQ(REFERENCE_TIME(i) * 320000, samples[i].start);
  }
}

TEST_F(FilterTest, DownstreamNameAfterConnection) {
  Graph g(InputType(MEDIATYPE_Audio, MEDIASUBTYPE_DOLBY_AC3));
  ASSERT_EQ(S_OK, g.Build());
  std::unique_ptr<SoundDeviceList> list(new SoundDeviceList);
  list->cbSize = sizeof *list;
  ASSERT_EQ(S_OK, g.filter.control->GetSoundDevices(list.get()));
  EXPECT_STREQ("renderer", list->downstreamName);
}

PushBuffer Timed(const Bytes& bytes, REFERENCE_TIME start) {
  PushBuffer b;
  b.bytes = bytes;
  b.hasTimes = true;
  b.start = start;
  b.stop = start + 1;
  return b;
}

// A sample's start time becomes the output position; audio before zero is
// trimmed frame by frame (208 at 48 kHz) or dropped whole.
TEST_F(FilterTest, OutputStampsFollowSampleTimesAndTrimBeforeZero) {
  const std::vector<Bytes> frames = Ac3Frames(Sample());
  const RecordingSink direct = DecodeDirectly(Sample(), false);
  struct Case {
    REFERENCE_TIME start;
    size_t firstFrame;  // the decoded frame the first output sample comes from
    uint32_t skipped;   // frames trimmed from its front
    REFERENCE_TIME firstStart;
  } cases[] = {
      {5000000, 0, 0, 5000000},
      {-10000, 0, 49, 192},
      {-400000, 1, 385, 80},  // frame 0 ends before zero (at -80000)
  };
  for (const Case& c : cases) {
    Graph g(InputType(MEDIATYPE_Audio, MEDIASUBTYPE_DOLBY_AC3));
    // Only the first sample has a time; the rest follow on from it.
    std::vector<PushBuffer> buffers = {Timed(frames[0], c.start)};
    for (size_t i = 1; i < frames.size(); ++i) buffers.push_back(Timed(frames[i], 0));
    for (size_t i = 1; i < frames.size(); ++i) buffers[i].hasTimes = false;
    g.source->SetBuffers(buffers);
    ASSERT_EQ(S_OK, g.Build());
    ASSERT_TRUE(g.RunToEnd());
    const std::vector<RecordedSample> samples = g.renderer->Samples();
    ASSERT_EQ(frames.size() - c.firstFrame, samples.size()) << c.start;
    const RecordedSample& first = samples[0];
    const Bytes& want = direct.deliveries[c.firstFrame].bytes;
    EXPECT_EQ(c.firstStart, first.start) << c.start;
    EXPECT_EQ(Bytes(want.begin() + 4 * c.skipped, want.end()), first.bytes) << c.start;
    EXPECT_EQ(first.start + FramesDurationAt48k(1536 - c.skipped - 1) + 100, first.stop) << c.start;
    EXPECT_EQ(first.start + FramesDurationAt48k(1536 - c.skipped), samples[1].start) << c.start;
  }
}

// Stop does not wait for a delivery that the renderer holds: it returns,
// and the graph still stops once the renderer lets go.
TEST_F(FilterTest, StopReturnsWhileDeliveryIsBlockedDownstream) {
  const Bytes stream = Sample();
  Graph g(InputType(MEDIATYPE_Audio, MEDIASUBTYPE_DOLBY_AC3));
  g.source->SetBuffers(Chunks(stream, 1000));
  ASSERT_EQ(S_OK, g.Build());
  g.renderer->SetBlockInReceive(true);
  ASSERT_TRUE(SUCCEEDED(g.control->Run()));
  ASSERT_TRUE(g.renderer->WaitBlocked(kDeadlineMs));
  EXPECT_EQ(S_OK, Watched("the filter's Stop", [&] { return g.filter.base->Stop(); }));
  EXPECT_EQ(State_Stopped, g.State());
  g.renderer->SetBlockInReceive(false);
  EXPECT_TRUE(SUCCEEDED(Watched("the graph's Stop", [&] { return g.control->Stop(); })));
  EXPECT_GE(g.renderer->Samples().size(), 1u);
  // The locks are free: the filter starts and stops again.
  EXPECT_TRUE(SUCCEEDED(Watched("Pause", [&] { return g.filter.base->Pause(); })));
  EXPECT_EQ(S_OK, Watched("Stop", [&] { return g.filter.base->Stop(); }));
}

// With S/PDIF on, a type change to LPCM switches the output to PCM in the
// next sample's type, and AC-3 back to IEC 61937; the data is what the
// packer and the decoder give directly.
TEST_F(FilterTest, TypeChangesSwitchDecodersAndTheOutputFormat) {
  PutDword("AC3SPDIFEnabled", 1);
  const Bytes ac3 = Sample();
  Bytes lpcm;
  for (int i = 0; i < 4 * 3000; ++i) lpcm.push_back(BYTE(i * 7));
  auto lpcmType = std::make_shared<CMediaType>(InputType(MEDIATYPE_Audio, MEDIASUBTYPE_DVD_LPCM_AUDIO));
  auto ac3Type = std::make_shared<CMediaType>(InputType(MEDIATYPE_Audio, MEDIASUBTYPE_DOLBY_AC3));
  // LPCM in samples of 2000 bytes (the decoder takes payloads of at most
  // 2060), the type on the first.
  const std::vector<PushBuffer> lpcmSamples = Chunks(lpcm, 2000);
  std::vector<PushBuffer> buffers(1);
  buffers[0].bytes = ac3;
  for (const PushBuffer& b : lpcmSamples) buffers.push_back(b);
  buffers[1].type = lpcmType;
  buffers.push_back(PushBuffer());
  buffers.back().bytes = ac3;
  buffers.back().type = ac3Type;

  RecordingSink expected;
  CAc3SpdifPacker packer(&expected);
  CLpcmDecoder bare(&expected);
  bare.SetBareSamples(true);
  packer.Decode(ac3.data(), uint32_t(ac3.size()));
  packer.Interrupt(false);
  packer.Reset();
  const size_t firstLpcm = expected.deliveries.size();
  for (const PushBuffer& b : lpcmSamples) bare.Decode(b.bytes.data(), uint32_t(b.bytes.size()));
  bare.Interrupt(false);
  const size_t secondAc3 = expected.deliveries.size();
  ASSERT_GT(secondAc3, firstLpcm);
  packer.Decode(ac3.data(), uint32_t(ac3.size()));

  Graph g(InputType(MEDIATYPE_Audio, MEDIASUBTYPE_DOLBY_AC3));
  g.source->SetBuffers(buffers);
  ASSERT_EQ(S_OK, g.Build());
  ASSERT_TRUE(g.RunToEnd());
  const std::vector<RecordedSample> samples = g.renderer->Samples();
  ASSERT_EQ(expected.deliveries.size(), samples.size());
  EXPECT_TRUE(AllBytes(samples) == expected.AllBytes());
  for (size_t i = 0; i < samples.size(); ++i) {
    const bool switches = i == firstLpcm || i == secondAc3;
    EXPECT_EQ(switches, samples[i].typeChanged) << i << " of " << samples.size() << ", LPCM from " << firstLpcm
                                                << ", AC-3 again from " << secondAc3;
    if (!samples[i].typeChanged) continue;
    EXPECT_TRUE(samples[i].flags & AM_SAMPLE_DATADISCONTINUITY) << i;
    const WAVEFORMATEX* wfx = reinterpret_cast<const WAVEFORMATEX*>(samples[i].type.Format());
    ASSERT_NE(nullptr, wfx);
    EXPECT_EQ(i == firstLpcm ? WAVE_FORMAT_PCM : WAVE_FORMAT_DOLBY_AC3_SPDIF, wfx->wFormatTag) << i;
    EXPECT_EQ(48000u, wfx->nSamplesPerSec);
    EXPECT_TRUE(IsEqualGUID(MEDIASUBTYPE_DOLBY_AC3_SPDIF, samples[i].type.subtype));  // the connection's
  }
  EXPECT_EQ(kDecoderAc3Spdif, g.filter.filter->CurrentSlot());
}

// A stream turning to DTS while S/PDIF output is off: the graph hears of it.
TEST_F(FilterTest, TypeChangeToDtsWithoutSpdifPostsTheEvent) {
  auto dtsType = std::make_shared<CMediaType>(InputType(MEDIATYPE_Audio, MEDIASUBTYPE_DTS));
  std::vector<PushBuffer> buffers = {PushBuffer(), PushBuffer()};
  buffers[0].bytes = Sample();
  buffers[1].bytes = Bytes(100, 0);
  buffers[1].type = dtsType;
  Graph g(InputType(MEDIATYPE_Audio, MEDIASUBTYPE_DOLBY_AC3));
  g.source->SetBuffers(buffers);
  ASSERT_EQ(S_OK, g.Build());
  ComRef<IMediaEvent> events;
  ASSERT_EQ(S_OK, g.graph->QueryInterface(IID_IMediaEvent, events.OutVoid()));
  ASSERT_TRUE(SUCCEEDED(g.control->Run()));
  bool seen = false;
  const DWORD begin = GetTickCount();
  while (!seen && GetTickCount() - begin < kDeadlineMs) {
    LONG code = 0;
    LONG_PTR p1 = 0, p2 = 0;
    if (events->GetEvent(&code, &p1, &p2, 100) != S_OK) continue;
    if (code == kEventDtsWithoutSpdif) {
      seen = true;
      EXPECT_EQ(static_cast<LONG_PTR>(0xE0000003u), p1);
      EXPECT_EQ(0, p2);
    }
    events->FreeEventParams(code, p1, p2);
  }
  EXPECT_TRUE(seen);
  g.control->Stop();
  const DecoderStatus s = Status(g.filter.control.Get());
  EXPECT_EQ(uint32_t(AUDIO_STREAM_DTS), s.streamCode);
}

// A graph that offers no IGraphConfig: refused, and the filter stays out.
class CGraphWithoutConfig : public IFilterGraph {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    *ppv = nullptr;
    if (!IsEqualGUID(riid, IID_IUnknown) && !IsEqualGUID(riid, IID_IFilterGraph)) return E_NOINTERFACE;
    *ppv = static_cast<IFilterGraph*>(this);
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP AddFilter(IBaseFilter*, LPCWSTR) override { return E_NOTIMPL; }
  STDMETHODIMP RemoveFilter(IBaseFilter*) override { return E_NOTIMPL; }
  STDMETHODIMP EnumFilters(IEnumFilters**) override { return E_NOTIMPL; }
  STDMETHODIMP FindFilterByName(LPCWSTR, IBaseFilter**) override { return E_NOTIMPL; }
  STDMETHODIMP ConnectDirect(IPin*, IPin*, const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
  STDMETHODIMP Reconnect(IPin*) override { return E_NOTIMPL; }
  STDMETHODIMP Disconnect(IPin*) override { return E_NOTIMPL; }
  STDMETHODIMP SetDefaultSyncSource() override { return E_NOTIMPL; }
};

TEST_F(FilterTest, JoiningAGraphWithoutGraphConfigFails) {
  Filter f;
  ASSERT_EQ(S_OK, f.created);
  CGraphWithoutConfig graph;
  EXPECT_EQ(E_NOINTERFACE, f.base->JoinFilterGraph(&graph, L"decoder"));
  FILTER_INFO info = {};
  ASSERT_EQ(S_OK, f.base->QueryFilterInfo(&info));
  EXPECT_EQ(nullptr, info.pGraph);
  if (info.pGraph) info.pGraph->Release();
}

// A 44.1 kHz input format: PCM offered at 44.1 kHz, and buffers of a
// quarter second of it.
TEST_F(FilterTest, OutputRateAndBuffersFollowTheInputFormat) {
  CMediaType input = InputType(MEDIATYPE_Audio, MEDIASUBTYPE_DOLBY_AC3);
  WAVEFORMATEX wfx = {};
  wfx.nChannels = 2;
  wfx.nSamplesPerSec = 44100;
  input.SetFormatType(&FORMAT_WaveFormatEx);
  input.SetFormat(reinterpret_cast<const BYTE*>(&wfx), sizeof wfx);
  Graph g(input);
  ASSERT_EQ(S_OK, g.Build());
  AM_MEDIA_TYPE mt;
  ASSERT_EQ(S_OK, g.renderer->InputPin()->ConnectionMediaType(&mt));
  ASSERT_GE(mt.cbFormat, sizeof(WAVEFORMATEX));
  const WAVEFORMATEX* out = reinterpret_cast<const WAVEFORMATEX*>(mt.pbFormat);
  EXPECT_EQ(44100u, out->nSamplesPerSec);
  EXPECT_EQ(176400u, out->nAvgBytesPerSec);
  FreeMediaType(mt);
  IMemAllocator* allocator = static_cast<CAudioDecoderOutputPin*>(g.filter.filter->GetPin(1))->Allocator();
  ASSERT_NE(nullptr, allocator);
  ALLOCATOR_PROPERTIES props = {};
  ASSERT_EQ(S_OK, allocator->GetProperties(&props));
  EXPECT_EQ(2, props.cBuffers);
  EXPECT_EQ(44100, props.cbBuffer);
  const DecoderStatus s = Status(g.filter.control.Get());
  EXPECT_EQ(44100u, s.inputFormat[2]);
  EXPECT_EQ(2u, s.inputFormat[1]);
}

// Asking the output pin for its types changes nothing. The output connects
// at 48 kHz before an LPCM input at 44.1 kHz arrives; the LPCM decoder never
// announces a rate, so the output keeps the connection's 48 kHz, whether or
// not an application enumerated the offered types in between.
TEST_F(FilterTest, EnumeratingTheOutputTypesChangesNothing) {
  CMediaType input = InputType(MEDIATYPE_Audio, MEDIASUBTYPE_DVD_LPCM_AUDIO);
  WAVEFORMATEX wfx = {};
  wfx.wFormatTag = WAVE_FORMAT_PCM;
  wfx.nChannels = 2;
  wfx.nSamplesPerSec = 44100;
  wfx.nAvgBytesPerSec = 176400;
  wfx.nBlockAlign = 4;
  wfx.wBitsPerSample = 16;
  input.SetFormatType(&FORMAT_WaveFormatEx);
  input.SetFormat(reinterpret_cast<const BYTE*>(&wfx), sizeof wfx);
  Bytes pcm;
  for (int i = 0; i < 4 * 4800; ++i) pcm.push_back(BYTE(i * 5));

  std::vector<RecordedSample> runs[2];
  for (int enumerate = 0; enumerate < 2; ++enumerate) {
    Graph g(input);
    g.source->SetBuffers(Chunks(pcm, 1920));
    ASSERT_EQ(S_OK, g.Build(true));
    if (enumerate) {
      ComRef<IEnumMediaTypes> types;
      ASSERT_EQ(S_OK, g.filter.filter->GetPin(1)->EnumMediaTypes(types.Out()));
      AM_MEDIA_TYPE* mt = nullptr;
      int offered = 0;
      while (types->Next(1, &mt, nullptr) == S_OK) {
        DeleteMediaType(mt);
        ++offered;
      }
      EXPECT_EQ(4, offered);
    }
    ASSERT_TRUE(g.RunToEnd());
    runs[enumerate] = g.renderer->Samples();
  }
  ASSERT_FALSE(runs[0].empty());
  ASSERT_EQ(runs[0].size(), runs[1].size());
  for (size_t i = 0; i < runs[0].size(); ++i) {
    EXPECT_FALSE(runs[0][i].typeChanged) << i;
    EXPECT_EQ(runs[0][i].typeChanged, runs[1][i].typeChanged) << i;
    EXPECT_EQ(runs[0][i].start, runs[1][i].start) << i;
    EXPECT_EQ(runs[0][i].stop, runs[1][i].stop) << i;
  }
  // 1920 bytes of 48 kHz stereo: 480 frames, 100000 in 100 ns units.
  EXPECT_EQ(100000, runs[1][1].start - runs[1][0].start);
}

// A change of rate between two AC-3 frames: the first sample at the new
// rate carries a type with it and is marked a discontinuity.
TEST_F(FilterTest, RateChangeAttachesTheNewFormat) {
  REQUIRE_MEDIA("ac3/mutagen_silence-44-s.ac3");
  const Bytes first = Sample();
  const Bytes second = ReadFileBytes(MediaPath("ac3/mutagen_silence-44-s.ac3"));
  Graph g(InputType(MEDIATYPE_Audio, MEDIASUBTYPE_DOLBY_AC3));
  std::vector<PushBuffer> buffers = Chunks(first, 4096);
  for (const PushBuffer& b : Chunks(second, 4096)) buffers.push_back(b);
  g.source->SetBuffers(buffers);
  ASSERT_EQ(S_OK, g.Build());
  ASSERT_TRUE(g.RunToEnd());
  const size_t at48k = Ac3Frames(first).size();
  const std::vector<RecordedSample> samples = g.renderer->Samples();
  ASSERT_GT(samples.size(), at48k + 1);
  for (size_t i = 0; i < samples.size(); ++i) EXPECT_EQ(i == at48k, samples[i].typeChanged) << i;
  const RecordedSample& changed = samples[at48k];
  EXPECT_TRUE(changed.flags & AM_SAMPLE_DATADISCONTINUITY);
  const WAVEFORMATEX* wfx = reinterpret_cast<const WAVEFORMATEX*>(changed.type.Format());
  ASSERT_NE(nullptr, wfx);
  EXPECT_EQ(44100u, wfx->nSamplesPerSec);
  EXPECT_EQ(176400u, wfx->nAvgBytesPerSec);
  // Stamps at 44.1 kHz: 1536 frames last 348299.
  EXPECT_EQ(changed.start + 348172, changed.stop);
  EXPECT_EQ(changed.start + 348299, samples[at48k + 1].start);
}

// The statistics interface counts what one run brought: frames decoded and
// concealed (a frame with a broken CRC), the format change to 44.1 kHz, and
// the bytes in and out.
TEST_F(FilterTest, StatisticsCountFramesConcealmentChangesAndBytes) {
  REQUIRE_MEDIA("ac3/mutagen_silence-44-s.ac3");
  Bytes first = Sample();
  const Bytes second = ReadFileBytes(MediaPath("ac3/mutagen_silence-44-s.ac3"));
  const size_t frames48k = Ac3Frames(first).size();
  const size_t frames44k = Ac3Frames(second).size();
  ASSERT_GT(frames48k, 2u);
  const size_t secondFrame = Ac3Frames(first)[0].size();
  first[secondFrame + 100] ^= 0x5A;  // inside the second frame: its CRC fails
  Graph g(InputType(MEDIATYPE_Audio, MEDIASUBTYPE_DOLBY_AC3));
  std::vector<PushBuffer> buffers = Chunks(first, 4096);
  for (const PushBuffer& b : Chunks(second, 4096)) buffers.push_back(b);
  g.source->SetBuffers(buffers);
  ASSERT_EQ(S_OK, g.Build());
  ComRef<IAudioDecoderStatistics> statistics;
  ASSERT_EQ(S_OK, g.filter.base->QueryInterface(IID_IAudioDecoderStatistics, statistics.OutVoid()));

  DecoderStatistics wrong = {};
  wrong.cbSize = sizeof wrong - 1;
  wrong.bytesIn = 7;
  EXPECT_EQ(E_INVALIDARG, statistics->GetStatistics(&wrong));
  EXPECT_EQ(7u, wrong.bytesIn);
  EXPECT_EQ(E_INVALIDARG, statistics->GetStatistics(nullptr));

  ASSERT_TRUE(g.RunToEnd());
  DecoderStatistics stats = {};
  stats.cbSize = sizeof stats;
  ASSERT_EQ(S_OK, statistics->GetStatistics(&stats));
  EXPECT_EQ(sizeof stats, stats.cbSize);
  EXPECT_EQ(frames48k + frames44k, stats.framesDecoded);
  EXPECT_EQ(1u, stats.framesConcealed);
  EXPECT_EQ(1u, stats.streamChanges);
  EXPECT_EQ(first.size() + second.size(), stats.bytesIn);
  EXPECT_EQ(AllBytes(g.renderer->Samples()).size(), stats.bytesOut);
  EXPECT_EQ((frames48k + frames44k) * 1536 * 4, stats.bytesOut);
}

// Seeking is answered by the output pin through a pass-through that it
// aggregates; the filter itself offers none (see InterfacesAnsweredAndRefused).
TEST_F(FilterTest, OutputPinAnswersSeekingThroughAPassThrough) {
  Graph g(InputType(MEDIATYPE_Audio, MEDIASUBTYPE_DOLBY_AC3));
  ASSERT_EQ(S_OK, g.Build());
  IPin* output = g.filter.filter->GetPin(1);
  for (const IID* iid : {&IID_IMediaSeeking, &IID_IMediaPosition}) {
    ComRef<IUnknown> seeking;
    ASSERT_EQ(S_OK, output->QueryInterface(*iid, seeking.OutVoid()));
    ComRef<IPin> back;
    ASSERT_EQ(S_OK, seeking->QueryInterface(IID_IPin, back.OutVoid()));
    EXPECT_EQ(output, back.Get());
  }
  ComRef<IMediaSeeking> seeking;
  ASSERT_EQ(S_OK, output->QueryInterface(IID_IMediaSeeking, seeking.OutVoid()));
  GUID format = GUID_NULL;
  // Passed upstream to the source, whose pin has no seeking: an error, not a crash.
  EXPECT_TRUE(FAILED(seeking->GetTimeFormat(&format)));
}

// MPEG input whose format declares more than two channels is received but
// not decoded; with two channels the same stream is.
TEST_F(FilterTest, MultichannelMpegIsReceivedButNotDecoded) {
  REQUIRE_MEDIA("mp2/fate_cavs.mp2");
  const Bytes stream = ReadFileBytes(MediaPath("mp2/fate_cavs.mp2"));
  for (WORD channels : {6, 2}) {
    CMediaType input = InputType(MEDIATYPE_Audio, MEDIASUBTYPE_MPEG1AudioPayload);
    BYTE block[22] = {};
    WAVEFORMATEX wfx = {};
    wfx.wFormatTag = WAVE_FORMAT_MPEG;
    wfx.nChannels = channels;
    wfx.nSamplesPerSec = 48000;
    std::memcpy(block, &wfx, sizeof wfx);
    block[18] = 2;  // ACM_MPEG_LAYER2
    input.SetFormatType(&FORMAT_WaveFormatEx);
    input.SetFormat(block, sizeof block);
    Graph g(input);
    g.source->SetBuffers(Chunks(stream, 2048));
    ASSERT_EQ(S_OK, g.Build());
    ASSERT_TRUE(g.RunToEnd()) << channels;
    EXPECT_EQ(channels == 2, !g.renderer->Samples().empty()) << channels;
    const DecoderStatus s = Status(g.filter.control.Get());
    EXPECT_EQ(uint32_t(AUDIO_STREAM_MPEG_LAYER2), s.streamCode);
    EXPECT_EQ(channels, s.inputFormat[1]);
  }
}

// New AC-3 settings reach the running filter's decoder at its next start of
// streaming, not before.
TEST_F(FilterTest, Ac3SettingsTakeHoldAtTheNextStartOfStreaming) {
  const Bytes stream = Sample();
  Graph g(InputType(MEDIATYPE_Audio, MEDIASUBTYPE_DOLBY_AC3));
  g.source->SetBuffers(Chunks(stream, 2048));
  ASSERT_EQ(S_OK, g.Build());
  ASSERT_TRUE(g.RunToEnd());
  const size_t n = g.renderer->Samples().size();
  ASSERT_GT(n, 0u);
  // The same decoder directly: one pass, then new settings and a reset, as
  // the filter's next start of streaming does.
  RecordingSink direct;
  CRegistryKey settings("Halvo", "Brellan", "2.5");
  std::unique_ptr<CInverseTransform> transform(CreateBestInverseTransform());
  CAc3Decoder decoder(&direct, transform.get(), &settings);
  decoder.Decode(stream.data(), uint32_t(stream.size()));
  EXPECT_TRUE(AllBytes(g.renderer->Samples()) == direct.AllBytes());
  direct.deliveries.clear();

  Ac3SettingsRecord s = {};
  ASSERT_EQ(S_OK, g.filter.control->GetAc3Settings(&s));
  s.cbSize = sizeof s;
  s.surroundCompatible = !s.surroundCompatible;
  s.compressionMode = 2;
  ASSERT_EQ(S_OK, g.filter.control->SetAc3Settings(&s));
  decoder.LoadSettings();
  decoder.Reset();
  decoder.Decode(stream.data(), uint32_t(stream.size()));
  const Bytes changed = direct.AllBytes();

  ASSERT_TRUE(SUCCEEDED(g.control->Run()));
  const DWORD begin = GetTickCount();
  while (g.renderer->Samples().size() < 2 * n && GetTickCount() - begin < kDeadlineMs) Sleep(10);
  g.control->Stop();
  std::vector<RecordedSample> all = g.renderer->Samples();
  ASSERT_EQ(2 * n, all.size());
  const Bytes second = AllBytes(std::vector<RecordedSample>(all.begin() + n, all.end()));
  EXPECT_TRUE(second == changed);
  EXPECT_FALSE(second == AllBytes(std::vector<RecordedSample>(all.begin(), all.begin() + n)));
}

TEST_F(FilterTest, PinInterfacesAnsweredAndRefused) {
  Filter f;
  ASSERT_EQ(S_OK, f.created);
  struct Case {
    int pin;
    const char* name;
    const IID* iid;
    bool answered;
  } cases[] = {
      {0, "IPin", &IID_IPin, true},
      {0, "IMemInputPin", &IID_IMemInputPin, true},
      {0, "IQualityControl", &IID_IQualityControl, true},
      {0, "IMediaSeeking", &IID_IMediaSeeking, false},
      {0, "IPinFlowControl", &IID_IPinFlowControl, false},
      {0, "IBaseFilter", &IID_IBaseFilter, false},
      {1, "IPin", &IID_IPin, true},
      {1, "IQualityControl", &IID_IQualityControl, true},
      {1, "IPinFlowControl", &IID_IPinFlowControl, true},
      {1, "IMediaSeeking", &IID_IMediaSeeking, true},
      {1, "IMediaPosition", &IID_IMediaPosition, true},
      {1, "IMemInputPin", &IID_IMemInputPin, false},
      {1, "IAudioDecoderControl", &IID_IAudioDecoderControl, false},
  };
  for (const Case& c : cases) {
    ComRef<IUnknown> answer;
    EXPECT_EQ(c.answered ? S_OK : E_NOINTERFACE, f.filter->GetPin(c.pin)->QueryInterface(*c.iid, answer.OutVoid()))
        << c.pin << " " << c.name;
  }
  // A pin's references are the filter's: two held here, plus this one.
  EXPECT_EQ(3u, f.filter->GetPin(1)->AddRef());
  EXPECT_EQ(2u, f.filter->GetPin(1)->Release());
}

TEST_F(FilterTest, ReferencesBalanceAfterAGraphRun) {
  Filter f;
  ASSERT_EQ(S_OK, f.created);
  {
    Graph g(InputType(MEDIATYPE_Audio, MEDIASUBTYPE_DOLBY_AC3));
    // The graph's filter is this test's: hand it in.
    g.filter.base = f.base;
    g.filter.control = f.control;
    g.filter.filter = f.filter;
    g.filter.created = f.created;
    g.source->SetBuffers(Chunks(Sample(), 2048));
    ASSERT_EQ(S_OK, g.Build());
    ASSERT_TRUE(g.RunToEnd());
    ComRef<IUnknown> seeking;
    f.filter->GetPin(1)->QueryInterface(IID_IMediaSeeking, seeking.OutVoid());
  }
  // The graph is gone: only this test's two references remain.
  EXPECT_EQ(3u, f.base->AddRef());
  EXPECT_EQ(2u, f.base->Release());
  EXPECT_FALSE(f.filter->GetPin(0)->IsConnected());
  EXPECT_FALSE(f.filter->GetPin(1)->IsConnected());
}

#ifndef _WIN32
// ---- Sound devices (natively, over given device lists) ----

// The devices the platform reports when a filter is created, as the control
// interface lists them: each entry's module and description, the count at
// most 19, and every entry from the count on zero.
TEST_F(FilterTest, ControlInterfaceListsTheDevicesFoundAtCreation) {
  const struct {
    int devices;
    uint32_t counted;
  } cases[] = {{0, 0}, {3, 3}, {25, 19}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.devices) + " devices");
    std::string pcm;
    for (int i = 0; i < c.devices; ++i)
      pcm += "00-" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ": id" + std::to_string(i) + " : Out " +
             std::to_string(i) + " : playback 1 : capture 1\n";
    BrellanUseSoundDeviceTexts(TRUE, pcm.c_str(), nullptr);
    Filter f;
    BrellanUseSoundDeviceTexts(FALSE, nullptr, nullptr);
    ASSERT_EQ(S_OK, f.created);
    auto list = std::make_unique<SoundDeviceList>();
    std::memset(list.get(), 0x5A, sizeof *list);
    list->cbSize = sizeof *list;
    ASSERT_EQ(S_OK, f.control->GetSoundDevices(list.get()));
    EXPECT_EQ(c.counted, list->deviceCount);
    EXPECT_EQ(0u, list->selectedDevice);
    for (uint32_t i = 0; i < AUDIO_DECODER_MAX_DEVICES; ++i) {
      const SoundDeviceEntry& e = list->devices[i];
      if (i < c.counted) {
        EXPECT_STREQ(("hw:0," + std::to_string(i)).c_str(), e.moduleName) << i;
        EXPECT_STREQ(("Out " + std::to_string(i)).c_str(), e.description) << i;
      } else {
        const SoundDeviceEntry zero = {};
        EXPECT_EQ(0, std::memcmp(&zero, &e, sizeof e)) << i;
      }
    }
  }
}
#endif

// ---- Reception order ----

// What the per-sample step asks of the decoders and the sink, in order, as
// one log: decoders as "<name>.Call", the sink's calls bare.
struct CallLog {
  void Add(const std::string& entry) {
    CAutoLock lock(&guard);
    entries.push_back(entry);
  }
  std::string Joined() {
    CAutoLock lock(&guard);
    std::string all;
    for (const std::string& e : entries) all += (all.empty() ? "" : " ") + e;
    return all;
  }
  CCritSec guard;
  std::vector<std::string> entries;
};

class SpyDecoder : public CStreamDecoder {
 public:
  SpyDecoder(const char* name, CallLog* log, CRecordingRenderer* renderer)
      : CStreamDecoder(nullptr), name(name), log(log), renderer(renderer) {}
  uint32_t Decode(const uint8_t*, uint32_t length) override {
    log->Add(name + ".Decode(" + std::to_string(length) + ")");
    return length;
  }
  void Interrupt(bool discontinuity) override {
    log->Add(name + ".Interrupt(" + std::to_string(int(discontinuity)) + ")");
    endsOfStreamAtLastInterrupt = renderer->EndOfStreamCount();
  }
  void Reset() override { log->Add(name + ".Reset"); }
  std::atomic<int> endsOfStreamAtLastInterrupt{-1};

 private:
  const std::string name;
  CallLog* const log;
  CRecordingRenderer* const renderer;
};

class SpySink : public IPcmSink {
 public:
  explicit SpySink(CallLog* log) : log(log) {}
  void SetSampleRate(uint32_t) override {}
  void Deliver(const void*, uint32_t, bool) override { log->Add("Deliver"); }
  void FlushPending(bool discontinuity) override { log->Add("FlushPending(" + std::to_string(int(discontinuity)) + ")"); }
  void ResetOutput() override {}
  void PostStreamError(int32_t) override {}
  void SetStartTime(int64_t start) override { log->Add("SetStartTime(" + std::to_string(start) + ")"); }
  void SetSurroundCompatible(bool) override {}

 private:
  CallLog* const log;
};

// Spies in the AC-3 and LPCM slots and in place of the sink, for as long as
// it lives; the filter's own are put back before the filter goes.
struct SpiedFilter {
  SpiedFilter(CAudioDecoderFilter* filter, CRecordingRenderer* renderer)
      : filter(filter), ac3("ac3", &log, renderer), lpcm("lpcm", &log, renderer), sink(&log) {
    ownAc3 = CAudioDecoderFilterTestAccess::SwapDecoder(filter, kDecoderAc3, &ac3);
    ownLpcm = CAudioDecoderFilterTestAccess::SwapDecoder(filter, kDecoderLpcm, &lpcm);
    CAudioDecoderFilterTestAccess::SetStepSink(filter, &sink);
  }
  ~SpiedFilter() {
    CAudioDecoderFilterTestAccess::SwapDecoder(filter, kDecoderAc3, ownAc3);
    CAudioDecoderFilterTestAccess::SwapDecoder(filter, kDecoderLpcm, ownLpcm);
    CAudioDecoderFilterTestAccess::SetStepSink(filter, nullptr);
  }
  CAudioDecoderFilter* const filter;
  CallLog log;
  SpyDecoder ac3, lpcm;
  SpySink sink;
  CStreamDecoder* ownAc3 = nullptr;
  CStreamDecoder* ownLpcm = nullptr;
};

// One sample with the given flags (AC-3 current; a type change turns to
// LPCM), elementary or as two PES packets, then end of stream: the decoder
// and sink calls in the order the step makes them. Every log opens with the
// start of streaming (decoder reset, output from time 0) applied at the
// first sample, and ends with the interrupt of end of stream, which comes
// before end of stream goes downstream.
TEST_F(FilterTest, ReceptionOrderOfTheSampleFlags) {
  const REFERENCE_TIME kSampleTime = 5000000;
  const std::string open = "ac3.Reset SetStartTime(0) ";
  const struct {
    const char* name;
    bool dataDiscontinuity, typeChange, timeValid, timeDiscontinuity;
    const char* elementary;
    const char* pes;  // packets with PTS 1 s and 1.04 s
  } cases[] = {
      {"no flags", false, false, false, false,
       "ac3.Decode(4) FlushPending(0) ac3.Interrupt(1)",
       "SetStartTime(10000000) ac3.Decode(4) FlushPending(0) SetStartTime(10400000) ac3.Decode(4) FlushPending(0) "
       "ac3.Interrupt(1)"},
      {"data discontinuity", true, false, false, false,
       "ac3.Interrupt(0) ac3.Decode(4) FlushPending(0) ac3.Interrupt(1)",
       "ac3.Interrupt(0) SetStartTime(10000000) ac3.Decode(4) FlushPending(0) SetStartTime(10400000) ac3.Decode(4) "
       "FlushPending(0) ac3.Interrupt(1)"},
      {"time valid", false, false, true, false,
       "SetStartTime(5000000) ac3.Decode(4) FlushPending(0) ac3.Interrupt(1)",
       "SetStartTime(5000000) ac3.Decode(4) FlushPending(0) SetStartTime(10400000) ac3.Decode(4) FlushPending(0) "
       "ac3.Interrupt(1)"},
      {"time discontinuity", false, false, false, true,
       "ac3.Decode(4) FlushPending(0) ac3.Interrupt(1) ac3.Interrupt(1)",
       "SetStartTime(10000000) ac3.Decode(4) FlushPending(0) SetStartTime(10400000) ac3.Decode(4) FlushPending(0) "
       "ac3.Interrupt(1) ac3.Interrupt(1)"},
      {"type change", false, true, false, false,
       "ac3.Interrupt(0) ac3.Reset lpcm.Reset lpcm.Decode(4) FlushPending(0) lpcm.Interrupt(1)",
       "ac3.Interrupt(0) ac3.Reset lpcm.Reset SetStartTime(10000000) lpcm.Decode(4) FlushPending(0) "
       "lpcm.Interrupt(0) lpcm.Reset lpcm.Reset SetStartTime(10400000) lpcm.Decode(4) FlushPending(0) "
       "lpcm.Interrupt(1)"},
      {"all four", true, true, true, true,
       "ac3.Interrupt(0) ac3.Interrupt(0) ac3.Reset lpcm.Reset SetStartTime(5000000) lpcm.Decode(4) "
       "FlushPending(0) lpcm.Interrupt(1) lpcm.Interrupt(1)",
       "ac3.Interrupt(0) ac3.Interrupt(0) ac3.Reset lpcm.Reset SetStartTime(5000000) lpcm.Decode(4) "
       "FlushPending(0) lpcm.Interrupt(0) lpcm.Reset lpcm.Reset SetStartTime(10400000) lpcm.Decode(4) "
       "FlushPending(0) lpcm.Interrupt(0) lpcm.Reset lpcm.Reset lpcm.Interrupt(1) lpcm.Interrupt(1)"},
  };
  const Bytes payload = {0x0B, 0x77, 0x12, 0x34};
  for (const auto& c : cases) {
    for (const bool pes : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (pes ? ", PES" : ", elementary"));
      const GUID& major = pes ? MEDIATYPE_MPEG2_PES : MEDIATYPE_Audio;
      Graph g(InputType(major, MEDIASUBTYPE_DOLBY_AC3));
      PushBuffer b;
      b.bytes = payload;
      if (pes) {
        b.bytes = Ac3PesPacket(payload, 90000);
        const Bytes second = Ac3PesPacket(payload, 93600);
        b.bytes.insert(b.bytes.end(), second.begin(), second.end());
      }
      b.discontinuity = c.dataDiscontinuity;
      b.timeDiscontinuity = c.timeDiscontinuity;
      b.hasTimes = c.timeValid;
      b.start = kSampleTime;
      b.stop = kSampleTime + 1;
      if (c.typeChange) b.type = std::make_shared<CMediaType>(InputType(major, MEDIASUBTYPE_DVD_LPCM_AUDIO));
      g.source->SetBuffers({b});
      ASSERT_EQ(S_OK, g.Build());
      SpiedFilter spied(g.filter.filter, g.renderer.Get());
      ASSERT_TRUE(g.RunToEnd());
      EXPECT_EQ(open + (pes ? c.pes : c.elementary), spied.log.Joined());
      SpyDecoder& last = c.typeChange ? spied.lpcm : spied.ac3;
      EXPECT_EQ(0, last.endsOfStreamAtLastInterrupt.load());
      EXPECT_EQ(1, g.renderer->EndOfStreamCount());
      EXPECT_EQ(c.typeChange ? kDecoderLpcm : kDecoderAc3, g.filter.filter->CurrentSlot());
    }
  }
}

// ---- New segments ----

// A new segment from upstream in mid-stream (whole AC-3 frames, one per
// sample): downstream it starts at 0 with the source's stop and rate 1.0,
// and the output clock restarts at 0, so the first samples after it are
// stamped as the stream's first ones were.
TEST_F(FilterTest, NewSegmentGoesDownstreamFromZeroAndRestartsTheStamps) {
  const std::vector<Bytes> frames = Ac3Frames(Sample());
  ASSERT_GT(frames.size(), 6u);
  const size_t kSegmentAt = 4;
  const REFERENCE_TIME kStop = 70000000;
  std::vector<PushBuffer> buffers(frames.size());
  for (size_t k = 0; k < frames.size(); ++k) buffers[k].bytes = frames[k];
  buffers[kSegmentAt].newSegment = true;
  buffers[kSegmentAt].segmentStart = 20000000;
  buffers[kSegmentAt].segmentStop = kStop;
  buffers[kSegmentAt].segmentRate = 2.0;

  Graph g(InputType(MEDIATYPE_Audio, MEDIASUBTYPE_DOLBY_AC3));
  g.source->SetBuffers(buffers);
  ASSERT_EQ(S_OK, g.Build());
  ASSERT_TRUE(g.RunToEnd());

  const std::vector<RecordedSegment> segments = g.renderer->Segments();
  ASSERT_EQ(1u, segments.size());
  EXPECT_EQ(0, segments[0].start);
  EXPECT_EQ(kStop, segments[0].stop);
  EXPECT_EQ(1.0, segments[0].rate);
  const std::vector<RecordedSample> samples = g.renderer->Samples();
  const size_t before = segments[0].samplesBefore;
  ASSERT_EQ(kSegmentAt, before);  // one sample per frame
  ASSERT_EQ(frames.size(), samples.size());
  EXPECT_GT(samples[before - 1].start, 0);
  ASSERT_GE(samples.size(), 2 * before);
  for (size_t k = before; k < 2 * before; ++k) {
    EXPECT_EQ(S_OK, samples[k].timeResult) << k;
    EXPECT_EQ(samples[k - before].start, samples[k].start) << k;
    EXPECT_EQ(samples[k - before].stop, samples[k].stop) << k;
  }
}

// ---- Construction without memory ----

// Every aligned allocation of the creation fails in turn. The filter object
// itself: no object. One of the nine parts it owns (settings store, two
// pins, inverse transform, five decoders): E_OUTOFMEMORY through the result
// pointer. A settings string: the defaults stand and creation succeeds.
// Each object is then destroyed as the class factory does, without a crash
// or (under AddressSanitizer) a leak.
TEST_F(FilterTest, ConstructionWithoutMemoryReportsOutOfMemory) {
  const int kParts = 9;
  int outOfMemory = 0;
  long n = 0;
  for (;; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n));
    HRESULT hr = S_OK;
    AlignedFailAllocationForTest(n);
    CUnknown* object = CAudioDecoderFilter::CreateInstance(nullptr, &hr);
    const bool failed = AlignedFailAllocationForTest(-1);
    if (!failed) {
      ASSERT_NE(nullptr, object);
      EXPECT_EQ(S_OK, hr);
      delete object;
      break;
    }
    if (n == 0) {
      EXPECT_EQ(nullptr, object);
      continue;
    }
    ASSERT_NE(nullptr, object);
    EXPECT_TRUE(hr == S_OK || hr == E_OUTOFMEMORY) << std::hex << hr;
    if (hr == E_OUTOFMEMORY) ++outOfMemory;
    delete object;
  }
  EXPECT_EQ(kParts, outOfMemory) << "of " << n << " allocations";
}

}  // namespace
