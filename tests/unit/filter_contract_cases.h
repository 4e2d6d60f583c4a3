#pragma once
// The filter's DirectShow contract as a demanding application tries it, in a
// real graph: our push source, the decoder and a renderer that behaves as
// real ones do (it holds the first sample while paused, and with OfferOnly
// accepts only the types it offers). The cases run against the filter linked
// into the test (compat's graph natively, Wine's on win32) and against the
// registered DLL in Wine's graph (tests/wine); `make` gives the decoder.
//
// A call that should answer at once but waits for the held delivery is a
// failure here, not a hang: it runs on a thread of its own, and once the
// wait is over the graph runs, which releases it.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>

#include "tests/support/filters/pin_of.h"
#include "tests/support/lpcm_packer.h"
#include "tests/support/media.h"
#include "tests/unit/filter_direct_decoder.h"
#include "tests/unit/filter_test_graph.h"

namespace filter_contract {

using namespace filter_test;
using DecoderMaker = std::function<ComRef<IBaseFilter>()>;

// How long a query may take before it counts as waiting for the delivery.
constexpr DWORD kAnswerMs = 5000;

// A type with an 18-byte WAVEFORMATEX (and for MPEG the layer field).
inline CMediaType WaveType(const GUID& major, const GUID& subtype, WORD tag, DWORD rate, WORD layer = 0) {
  CMediaType mt = InputType(major, subtype);
  BYTE block[40] = {};
  WAVEFORMATEX* wfx = reinterpret_cast<WAVEFORMATEX*>(block);
  FillStereo16(wfx, tag, rate);
  const ULONG size = layer ? 40 : 18;
  if (layer) {
    wfx->cbSize = 22;
    std::memcpy(block + 18, &layer, sizeof layer);
  }
  mt.SetFormatType(&FORMAT_WaveFormatEx);
  mt.SetFormat(block, size);
  return mt;
}

inline CMediaType PcmType() { return WaveType(MEDIATYPE_Audio, MEDIASUBTYPE_PCM, WAVE_FORMAT_PCM, 48000); }

inline CMediaType NullSubtypeType() {
  CMediaType mt(&MEDIATYPE_Audio);
  mt.SetSubtype(&GUID_NULL);
  mt.SetFormatType(&FORMAT_None);
  return mt;
}

// Streams of the tests. AC-3 comes with the tree; MPEG audio only with the
// shared media (empty without it).
inline Bytes Ac3Stream() { return ReadFileBytes(TreePath("samples/bbb_short_5p1.ac3")); }
inline Bytes MpegStream() {
  const std::string path = MediaPath("mp2/fate_cavs.mp2");
  return FileExists(path) ? ReadFileBytes(path) : Bytes();
}
// Two seconds of a 48 kHz 16-bit stereo tone as DVD LPCM payloads (from
// the LPCM header on) of 2000 bytes.
inline std::vector<Bytes> LpcmPayloads() {
  const std::vector<int32_t> tone = MakeLpcmTone(96000, 2, 16, 0.5);
  return MakeLpcmPayloads(PackLpcmGroups(tone, 2, 16), LpcmHeaderByte1(16, 48000, 2), {2000});
}
// DTS core frames of 1024 bytes, 512 samples each (ETSI TS 102 114 section
// 5.3.1: sync word, FTYPE 1, SHORT 31, NBLKS 15, FSIZE 1023), silent payload.
inline Bytes DtsStream(int frames) {
  Bytes s;
  for (int i = 0; i < frames; ++i) {
    const uint8_t header[8] = {0x7F, 0xFE, 0x80, 0x01, 0xFC, 0x3C, 0x3F, 0xF0};
    s.insert(s.end(), header, header + 8);
    s.resize(s.size() + 1024 - 8, 0);
  }
  return s;
}

// PES packets of `payloads`, `perSample` to a media sample.
inline std::vector<PushBuffer> PesSamples(uint8_t streamId, const Bytes& substream, const std::vector<Bytes>& payloads,
                                          size_t perSample) {
  std::vector<PushBuffer> buffers;
  for (size_t i = 0; i < payloads.size(); ++i) {
    if (i % perSample == 0) buffers.emplace_back();
    const Bytes p = MakePesPacket(streamId, substream, payloads[i], 3600 * i);
    buffers.back().bytes.insert(buffers.back().bytes.end(), p.begin(), p.end());
  }
  return buffers;
}

inline std::vector<Bytes> Pieces(const Bytes& stream, size_t size) {
  std::vector<Bytes> pieces;
  for (const PushBuffer& b : Chunks(stream, size)) pieces.push_back(b.bytes);
  return pieces;
}

// A stream as the tests feed it: its input type, its media samples, and
// what the filter must deliver for it (the decoder fed directly).
struct Feed {
  std::string name;
  CMediaType type;
  std::vector<PushBuffer> buffers;
  DecoderSlot slot;
  std::vector<Bytes> pieces;  // the payloads in order, for the direct decoder
  bool empty() const { return buffers.empty(); }
  Bytes Expected() const {
    CDirect direct(slot);
    for (const Bytes& p : pieces) direct.Decode(p);
    direct.Interrupt(true);
    return direct.sink.AllBytes();
  }
};

inline Feed Ac3Elementary(size_t sampleBytes) {
  const Bytes ac3 = Ac3Stream();
  return {"AC-3 in " + std::to_string(sampleBytes) + "-byte samples", InputType(MEDIATYPE_Audio, MEDIASUBTYPE_DOLBY_AC3),
          Chunks(ac3, sampleBytes), kDecoderAc3, {ac3}};
}
inline Feed Ac3Pes() {
  const std::vector<Bytes> payloads = Pieces(Ac3Stream(), 2000);
  return {"AC-3 as MPEG-2 PES", InputType(MEDIATYPE_MPEG2_PES, MEDIASUBTYPE_DOLBY_AC3),
          PesSamples(0xBD, {0x80, 1, 0, 1}, payloads, 4), kDecoderAc3, payloads};
}
inline Feed MpegPes() {
  const std::vector<Bytes> payloads = Pieces(MpegStream(), 2000);
  return {"MPEG audio as MPEG-2 PES", InputType(MEDIATYPE_MPEG2_PES, MEDIASUBTYPE_MPEG2_AUDIO),
          payloads.empty() ? std::vector<PushBuffer>() : PesSamples(0xC0, {}, payloads, 4), kDecoderMpeg, payloads};
}
inline Feed MpegElementary() {
  const Bytes mpeg = MpegStream();
  return {"MPEG audio in 4096-byte samples", InputType(MEDIATYPE_Audio, MEDIASUBTYPE_MPEG2_AUDIO), Chunks(mpeg, 4096),
          kDecoderMpeg, {mpeg}};
}
inline Feed LpcmPes() {
  const std::vector<Bytes> payloads = LpcmPayloads();
  return {"DVD LPCM as MPEG-2 PES", InputType(MEDIATYPE_MPEG2_PES, MEDIASUBTYPE_DVD_LPCM_AUDIO),
          PesSamples(0xBD, {0xA0, 1, 0, 4}, payloads, 4), kDecoderLpcm, payloads};
}

// Source, decoder and renderer in a graph of CLSID_FilterGraph.
struct ContractGraph {
  ContractGraph(const DecoderMaker& make, const Feed& feed)
      : decoder(make()), source(CPushSource::Create(feed.type)), renderer(CRecordingRenderer::Create()) {
    source->SetBuffers(feed.buffers);
    renderer->HoldWhilePaused(true);
  }
  ~ContractGraph() {
    if (control) control->Stop();
  }

  // The output connected with `outputType` (null: negotiated).
  HRESULT Build(const AM_MEDIA_TYPE* outputType = nullptr) {
    if (!decoder) return E_FAIL;
    HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                  graph.OutVoid());
    if (FAILED(hr)) return hr;
    if (FAILED(hr = graph->QueryInterface(IID_IMediaControl, control.OutVoid()))) return hr;
    if (FAILED(hr = graph->QueryInterface(IID_IMediaEvent, events.OutVoid()))) return hr;
    if (FAILED(hr = graph->AddFilter(source.Get(), L"source"))) return hr;
    if (FAILED(hr = graph->AddFilter(decoder.Get(), L"decoder"))) return hr;
    if (FAILED(hr = graph->AddFilter(renderer.Get(), L"renderer"))) return hr;
    in = PinOf(decoder.Get(), PINDIR_INPUT);
    out = PinOf(decoder.Get(), PINDIR_OUTPUT);
    if (!in || !out) return E_FAIL;
    if (FAILED(hr = graph->ConnectDirect(source->OutputPin(), in.Get(), nullptr))) return hr;
    return graph->ConnectDirect(out.Get(), renderer->InputPin(), outputType);
  }

  // Paused, with the renderer holding the first sample.
  bool PauseUntilHeld() {
    if (FAILED(control->Pause())) return false;
    return renderer->WaitBlocked(kDeadlineMs) != FALSE;
  }

  // Runs until the renderer has the end of stream; stops the graph.
  bool RunToEnd() {
    if (FAILED(control->Run())) return false;
    const bool ended = renderer->WaitEndOfStream(kDeadlineMs) != FALSE;
    control->Stop();
    return ended;
  }

  // Whether event `code` came, within the deadline.
  bool EventSeen(long code) {
    const DWORD begin = GetTickCount();
    while (GetTickCount() - begin < kDeadlineMs) {
      LONG got = 0;
      LONG_PTR p1 = 0, p2 = 0;
      if (events->GetEvent(&got, &p1, &p2, 100) != S_OK) continue;
      events->FreeEventParams(got, p1, p2);
      if (got == code) return true;
    }
    return false;
  }

  ComRef<IBaseFilter> decoder;
  ComRef<CPushSource> source;
  ComRef<CRecordingRenderer> renderer;
  ComRef<IGraphBuilder> graph;
  ComRef<IMediaControl> control;
  ComRef<IMediaEvent> events;
  ComRef<IPin> in, out;
};

// Runs `ask` on a thread of its own while the graph is paused with the
// renderer holding a sample. Whether it returned in kAnswerMs; either way
// the graph then runs (releasing a call that waits) and the thread is
// joined, so that the caller may go on.
inline bool AnsweredWhileHeld(ContractGraph& g, const std::function<void()>& ask) {
  CAMEvent answered(TRUE);
  std::thread asker([&] {
    ComApartment com;
    ask();
    answered.Set();
  });
  const bool inTime = answered.Wait(kAnswerMs) != FALSE;
  g.control->Run();
  asker.join();
  return inTime;
}

inline std::vector<Feed> PesFeeds() { return {Ac3Pes(), MpegPes(), LpcmPes()}; }

// A feed made of the shared media, which a fresh clone lacks: said so.
inline bool Absent(const Feed& f) {
  if (!f.empty()) return false;
  std::cout << f.name << ": skipped, the shared media are absent\n";
  return true;
}

// ---- Pin queries while a delivery is held ----

inline void PinQueriesAnswerWhileTheRendererHoldsASample(const DecoderMaker& make) {
  std::vector<Feed> feeds = PesFeeds();
  feeds.push_back(Ac3Elementary(2048));
  const CMediaType layer1 = WaveType(MEDIATYPE_Audio, MEDIASUBTYPE_MPEG1AudioPayload, WAVE_FORMAT_MPEG, 48000, 1);
  for (const Feed& f : feeds) {
    if (Absent(f)) continue;
    SCOPED_TRACE(f.name);
    ContractGraph g(make, f);
    ASSERT_EQ(S_OK, g.Build());
    ASSERT_TRUE(g.PauseUntilHeld());
    HRESULT inType = E_FAIL, outType = E_FAIL, sameType = E_FAIL, layerI = E_FAIL, outAccept = E_FAIL, offered = E_FAIL;
    const bool inTime = AnsweredWhileHeld(g, [&] {
      AM_MEDIA_TYPE mt = {};
      inType = g.in->ConnectionMediaType(&mt);
      if (inType == S_OK) {
        sameType = g.in->QueryAccept(&mt);
        FreeMediaType(mt);
      }
      outType = g.out->ConnectionMediaType(&mt);
      if (outType == S_OK) {
        outAccept = g.out->QueryAccept(&mt);
        FreeMediaType(mt);
      }
      layerI = g.in->QueryAccept(&layer1);
      ComRef<IEnumMediaTypes> types;
      if (SUCCEEDED(g.out->EnumMediaTypes(types.Out()))) {
        AM_MEDIA_TYPE* first = nullptr;
        offered = types->Next(1, &first, nullptr);
        if (first) DeleteMediaType(first);
      }
    });
    EXPECT_TRUE(inTime) << "a pin query waited for the held delivery";
    EXPECT_EQ(S_OK, inType);
    EXPECT_EQ(S_OK, outType);
    EXPECT_EQ(S_OK, sameType);
    EXPECT_EQ(S_OK, outAccept);
    EXPECT_EQ(S_FALSE, layerI);
    EXPECT_EQ(S_OK, offered);
    g.control->Stop();
  }
}

// ---- Queries change nothing ----

// A type asked about while streaming, and refused or not, leaves the stream
// as it was: every sample is delivered and decoded as the connection says.
inline void QueryAcceptLeavesTheStreamAlone(const DecoderMaker& make) {
  const struct {
    Feed feed;
    CMediaType asked;
  } cases[] = {
      {Ac3Elementary(2048), WaveType(MEDIATYPE_Audio, MEDIASUBTYPE_MPEG1AudioPayload, WAVE_FORMAT_MPEG, 48000, 1)},
      {Ac3Pes(), WaveType(MEDIATYPE_Audio, MEDIASUBTYPE_MPEG1Audio, WAVE_FORMAT_MPEGLAYER3, 48000)},
      {LpcmPes(), InputType(MEDIATYPE_Audio, MEDIASUBTYPE_DVD_LPCM_AUDIO)},  // would be bare samples
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.feed.name);
    const Bytes want = c.feed.Expected();
    ASSERT_FALSE(want.empty());
    ContractGraph g(make, c.feed);
    ASSERT_EQ(S_OK, g.Build());
    ASSERT_TRUE(g.PauseUntilHeld());
    EXPECT_TRUE(AnsweredWhileHeld(g, [&] { g.in->QueryAccept(&c.asked); }));
    EXPECT_TRUE(g.renderer->WaitEndOfStream(kDeadlineMs)) << "the stream stopped after the query";
    g.control->Stop();
    EXPECT_EQ(static_cast<int>(c.feed.buffers.size()), g.source->Delivered());
    EXPECT_TRUE(AllBytes(g.renderer->Samples()) == want) << "the output differs from the connection's decoding";
  }

  // Asking about a 44.1 kHz type does not change the rate the output offers.
  ContractGraph g(make, Ac3Elementary(2048));
  ASSERT_EQ(S_OK, g.Build());
  const CMediaType at44 = WaveType(MEDIATYPE_Audio, MEDIASUBTYPE_DOLBY_AC3, 0, 44100);
  EXPECT_EQ(S_OK, g.in->QueryAccept(&at44));
  ComRef<IEnumMediaTypes> types;
  ASSERT_EQ(S_OK, g.out->EnumMediaTypes(types.Out()));
  AM_MEDIA_TYPE* first = nullptr;
  ASSERT_EQ(S_OK, types->Next(1, &first, nullptr));
  ASSERT_TRUE(first && first->pbFormat && first->cbFormat >= sizeof(WAVEFORMATEX));
  EXPECT_EQ(48000u, reinterpret_cast<WAVEFORMATEX*>(first->pbFormat)->nSamplesPerSec);
  DeleteMediaType(first);
}

// ---- Flushing ----

// BeginFlush from the application's thread while the renderer holds the
// first sample: once it reached the renderer, the Receive in progress
// delivers nothing more, and returns.
inline void NothingIsDeliveredDuringAFlush(const DecoderMaker& make) {
  const Feed feeds[] = {Ac3Elementary(8192), Ac3Pes(), LpcmPes(), MpegPes(), MpegElementary()};
  for (const Feed& f : feeds) {
    if (Absent(f)) continue;
    SCOPED_TRACE(f.name);
    ContractGraph g(make, f);
    g.source->SetEndOfStream(false);
    ASSERT_EQ(S_OK, g.Build());
    ASSERT_TRUE(g.PauseUntilHeld());
    HRESULT begun = E_FAIL;
    std::thread flusher([&] {
      ComApartment com;
      begun = g.source->BeginFlush();
    });
    // The source's thread ends once a Receive is refused for the flush.
    EXPECT_TRUE(g.source->WaitPushed(kDeadlineMs));
    flusher.join();
    EXPECT_EQ(S_OK, begun);
    EXPECT_EQ(1, g.renderer->BeginFlushCount());
    EXPECT_EQ(0, g.renderer->ReceivedWhileFlushing()) << "samples delivered after BeginFlush";
    EXPECT_EQ(S_OK, g.source->EndFlush());
    EXPECT_EQ(1, g.renderer->EndFlushCount());
    EXPECT_EQ(0, g.renderer->ReceivedWhileFlushing());
    g.control->Stop();
  }
}

// ---- Settings at the start of streaming ----

inline Ac3SettingsRecord Ac3Record(uint16_t compressionMode, uint16_t enableLfe, uint16_t surroundCompatible) {
  Ac3SettingsRecord r = {};
  r.cbSize = sizeof r;
  r.compressionMode = compressionMode;
  r.dialogNormalization = 1;
  r.surroundCompatible = surroundCompatible;
  r.enableLfe = enableLfe;
  return r;
}

inline uint32_t OutputMode(IAudioDecoderControl* control) {
  DecoderStatus s = {};
  s.cbSize = sizeof s;
  EXPECT_EQ(S_OK, control->GetStatus(&s));
  return s.outputMode;
}

// Settings written after Stop -> Pause but before the first sample apply
// from the next start of streaming, not to the run under way. (The second
// run's bytes are not those of a fresh decoder, which starts with another
// dither state: the status's downmix mode shows the settings there.)
inline void Ac3SettingsAreThoseOfTheStartOfStreaming(const DecoderMaker& make) {
  const Feed feed = Ac3Elementary(2048);
  ContractGraph g(make, feed);
  ComRef<IAudioDecoderControl> control;
  ASSERT_EQ(S_OK, g.decoder->QueryInterface(IID_IAudioDecoderControl, control.OutVoid()));
  Ac3SettingsRecord defaults = Ac3Record(3, 0, 1);
  ASSERT_EQ(S_OK, control->SetAc3Settings(&defaults));
  const Bytes before = feed.Expected();
  g.renderer->HoldWhilePaused(false);
  g.source->HoldStart(true);
  ASSERT_EQ(S_OK, g.Build());

  ASSERT_TRUE(SUCCEEDED(g.control->Pause()));
  Ac3SettingsRecord changed = Ac3Record(0, 1, 0);
  ASSERT_EQ(S_OK, control->SetAc3Settings(&changed));
  ASSERT_FALSE(before == feed.Expected()) << "the settings make no difference to this stream";
  g.source->StartPushing();
  ASSERT_TRUE(g.RunToEnd());
  EXPECT_TRUE(AllBytes(g.renderer->Samples()) == before) << "settings written after the start applied to the run";
  EXPECT_EQ(uint32_t(AUDIO_OUTPUT_SURROUND_COMPATIBLE), OutputMode(control.Get()));

  g.source->HoldStart(false);
  ASSERT_TRUE(g.RunToEnd());
  EXPECT_EQ(uint32_t(AUDIO_OUTPUT_STEREO), OutputMode(control.Get())) << "the next run did not take the settings";
}

// ---- An output type of subtype GUID_NULL ----

// Given by the application to a renderer that accepts it without offering
// it, or offered by the renderer itself: the output connects with it and
// streams PCM.
inline void NullSubtypeOutputStreams(const DecoderMaker& make) {
  const Feed feed = Ac3Elementary(2048);
  const Bytes want = feed.Expected();
  const CMediaType nullSubtype = NullSubtypeType();
  for (const AM_MEDIA_TYPE* given : {static_cast<const AM_MEDIA_TYPE*>(&nullSubtype),
                                     static_cast<const AM_MEDIA_TYPE*>(nullptr)}) {
    SCOPED_TRACE(given ? "given to ConnectDirect" : "offered by the renderer");
    ContractGraph g(make, feed);
    g.renderer->OfferOnly({nullSubtype}, given == nullptr);
    g.renderer->HoldWhilePaused(false);
    ASSERT_EQ(S_OK, g.Build(given));
    AM_MEDIA_TYPE mt = {};
    ASSERT_EQ(S_OK, g.out->ConnectionMediaType(&mt));
    EXPECT_TRUE(IsEqualGUID(GUID_NULL, mt.subtype));
    FreeMediaType(mt);
    ASSERT_TRUE(g.RunToEnd());
    EXPECT_TRUE(AllBytes(g.renderer->Samples()) == want);
  }
}

// ---- S/PDIF only where the renderer takes it ----

inline bool CarriesSpdifType(const std::vector<RecordedSample>& samples) {
  for (const RecordedSample& s : samples) {
    if (!s.typeChanged) continue;
    const WAVEFORMATEX* wfx = WaveFormatOf(s.type, sizeof(WAVEFORMAT));
    if (wfx && wfx->wFormatTag == WAVE_FORMAT_DOLBY_AC3_SPDIF) return true;
  }
  return false;
}

// With S/PDIF output on and a renderer that takes PCM only, AC-3 is decoded
// to PCM; DTS, which is only passed through, gives nothing and the DTS
// event. Also when a sample brings the type in mid-stream.
inline void SpdifOnlyWhereTheRendererTakesIt(const DecoderMaker& make) {
  PutDword("AC3SPDIFEnabled", 1);
  const Bytes ac3 = Ac3Stream();
  std::vector<PushBuffer> toDts = Chunks(ac3, 2048);
  const size_t ac3Samples = toDts.size();
  for (PushBuffer& b : Chunks(DtsStream(40), 2048)) toDts.push_back(b);
  toDts[ac3Samples].type = std::make_shared<CMediaType>(InputType(MEDIATYPE_Audio, MEDIASUBTYPE_DTS));
  std::vector<PushBuffer> toAc3 = Chunks(DtsStream(40), 2048);
  const size_t dtsSamples = toAc3.size();
  for (PushBuffer& b : Chunks(ac3, 2048)) toAc3.push_back(b);
  toAc3[dtsSamples].type = std::make_shared<CMediaType>(InputType(MEDIATYPE_Audio, MEDIASUBTYPE_DOLBY_AC3));
  const Bytes decoded = Ac3Elementary(2048).Expected();

  const struct {
    Feed feed;
    bool dtsEvent;
  } cases[] = {
      {Ac3Elementary(2048), false},
      {Ac3Pes(), false},
      {{"DTS", InputType(MEDIATYPE_Audio, MEDIASUBTYPE_DTS), Chunks(DtsStream(40), 2048), kDecoderDtsSpdif, {}}, true},
      {{"AC-3, then DTS", InputType(MEDIATYPE_Audio, MEDIASUBTYPE_DOLBY_AC3), toDts, kDecoderAc3, {}}, true},
      {{"DTS, then AC-3", InputType(MEDIATYPE_Audio, MEDIASUBTYPE_DTS), toAc3, kDecoderDtsSpdif, {}}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.feed.name);
    ContractGraph g(make, c.feed);
    g.renderer->OfferOnly({PcmType()});
    g.renderer->HoldWhilePaused(false);
    ASSERT_EQ(S_OK, g.Build());
    AM_MEDIA_TYPE mt = {};
    ASSERT_EQ(S_OK, g.out->ConnectionMediaType(&mt));
    EXPECT_TRUE(IsEqualGUID(MEDIASUBTYPE_PCM, mt.subtype));
    FreeMediaType(mt);
    ASSERT_TRUE(SUCCEEDED(g.control->Run()));
    ASSERT_TRUE(g.renderer->WaitEndOfStream(kDeadlineMs));
    if (c.dtsEvent) {
      EXPECT_TRUE(g.EventSeen(kEventDtsWithoutSpdif)) << "no DTS event";
    }
    g.control->Stop();
    const std::vector<RecordedSample> samples = g.renderer->Samples();
    EXPECT_FALSE(CarriesSpdifType(samples)) << "a sample carries an IEC 61937 type the renderer refuses";
    // The AC-3 part is decoded to PCM; DTS adds nothing.
    const Bytes got = AllBytes(samples);
    if (c.feed.name == "DTS") {
      EXPECT_TRUE(got.empty()) << got.size() << " bytes from DTS";
    } else {
      EXPECT_TRUE(got == decoded) << got.size() << " bytes, the AC-3 decoder's " << decoded.size();
    }
  }
  PutDword("AC3SPDIFEnabled", 0);
}

}  // namespace filter_contract
