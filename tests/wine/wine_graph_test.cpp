// brellan_audio.ax in graphs of Wine's filter graph manager, as an
// application builds them: the DLL registered with regsvr32, the graph from
// CLSID_FilterGraph and our filter from CoCreateInstance, added explicitly
// (its merit keeps graph builders from inserting it) and connected with
// ConnectDirect. Its output on AC-3, MPEG, LPCM and, with S/PDIF on, AC-3
// and DTS equals the decoders' (and packers') fed the same stream directly,
// which is what the native build's filter delivers. Also Wine's own
// DirectSound renderer downstream, and a seek request on the output pin
// reaching the upstream pin. One graph per run: Wine 8's WaitForCompletion
// returns at once when a graph runs a second time.
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "tests/support/filters/test_peer.h"
#include "tests/support/lpcm_packer.h"
#include "tests/support/media.h"
#include "tests/unit/filter_direct_decoder.h"
#include "tests/unit/filter_test_graph.h"
#include "tests/wine/wine_module.h"

// The README's example, compiled from README.md.
HRESULT AddHalvoDecoder(IGraphBuilder* graph, IPin* upstream, IPin* renderer, IBaseFilter** decoder);

namespace {

using namespace filter_test;
using wine_module::PinOf;

constexpr DWORD kCompletionMs = 30000;

// The stream decoded (or packed) directly, as the filter's current decoder
// would: one Decode per piece, then the end of stream's interruption.
Bytes Direct(DecoderSlot slot, const std::vector<Bytes>& pieces) {
  CDirect direct(slot);
  for (const Bytes& p : pieces) direct.Decode(p);
  direct.Interrupt(true);
  return direct.sink.AllBytes();
}

class WineGraph : public wine_module::RegisteredDllTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(com.hr));
    RegisteredDllTest::SetUp();
  }

  // The graph manager and our filter from the registered DLL, added.
  void NewGraph(bool spdif) {
    PutDword("AC3SPDIFEnabled", spdif ? 1 : 0);
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                     graph.OutVoid()));
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_HalvoAudioDecoder, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                     decoder.OutVoid()));
    ASSERT_TRUE(GetModuleHandleA("brellan_audio.ax")) << "the filter does not come from the DLL";
    ASSERT_EQ(S_OK, graph->AddFilter(decoder.Get(), L"Halvo MPEG Non-Pro Audio Decoder"));
  }

  // Runs the graph to EC_COMPLETE and stops it.
  void RunToCompletion() {
    ComRef<IMediaControl> control;
    ComRef<IMediaEvent> events;
    ASSERT_EQ(S_OK, graph->QueryInterface(IID_IMediaControl, control.OutVoid()));
    ASSERT_EQ(S_OK, graph->QueryInterface(IID_IMediaEvent, events.OutVoid()));
    ASSERT_TRUE(SUCCEEDED(control->Run()));
    long code = 0;
    EXPECT_EQ(S_OK, events->WaitForCompletion(kCompletionMs, &code));
    EXPECT_EQ(EC_COMPLETE, code);
    EXPECT_EQ(S_OK, control->Stop());
  }

  // The source with `buffers` of `type`, our filter and the recording
  // renderer: what the renderer received.
  Bytes Decode(const CMediaType& type, std::vector<PushBuffer> buffers, bool spdif) {
    NewGraph(spdif);
    ComRef<CPushSource> source(CPushSource::Create(type));
    ComRef<CRecordingRenderer> renderer(CRecordingRenderer::Create());
    source->SetBuffers(std::move(buffers));
    EXPECT_EQ(S_OK, graph->AddFilter(source.Get(), L"source"));
    EXPECT_EQ(S_OK, graph->AddFilter(renderer.Get(), L"renderer"));
    EXPECT_EQ(S_OK, graph->ConnectDirect(source->OutputPin(), PinOf(decoder.Get(), PINDIR_INPUT).Get(), nullptr));
    EXPECT_EQ(S_OK, graph->ConnectDirect(PinOf(decoder.Get(), PINDIR_OUTPUT).Get(), renderer->InputPin(), nullptr));
    RunToCompletion();
    EXPECT_EQ(1, renderer->EndOfStreamCount());
    return AllBytes(renderer->Samples());
  }

  ComApartment com;
  ComRef<IGraphBuilder> graph;
  ComRef<IBaseFilter> decoder;
};

Bytes FileOrEmpty(const std::string& path) { return FileExists(path) ? ReadFileBytes(path) : Bytes(); }

TEST_F(WineGraph, OutputEqualsTheDirectDecoders) {
  const Bytes ac3 = ReadFileBytes(TreePath("samples/bbb_short_5p1.ac3"));
  ASSERT_FALSE(ac3.empty());
  const Bytes mpeg = FileOrEmpty(MediaPath("mp2/fate_cavs.mp2"));
  const Bytes dts = FileOrEmpty(MediaPath("dts/fate_dts_core_5.1_754k.dts"));
  const std::vector<int32_t> tone = MakeLpcmTone(9600, 2, 16, 0.5);
  const std::vector<Bytes> lpcm = MakeLpcmPayloads(PackLpcmGroups(tone, 2, 16), LpcmHeaderByte1(16, 48000, 2), {2000});
  std::vector<PushBuffer> lpcmPackets;
  for (size_t i = 0; i < lpcm.size(); ++i) {
    PushBuffer b;
    b.bytes = MakePesPacket(0xBD, {0xA0, 1, 0, 4}, lpcm[i], 900 * i);
    lpcmPackets.push_back(b);
  }

  const struct {
    const char* name;
    GUID major, subtype;
    std::vector<PushBuffer> buffers;
    std::vector<Bytes> directPieces;
    DecoderSlot slot;
    bool spdif;
  } cases[] = {
      {"AC-3", MEDIATYPE_Audio, MEDIASUBTYPE_DOLBY_AC3, Chunks(ac3, 2048), {ac3}, kDecoderAc3, false},
      {"AC-3 to S/PDIF", MEDIATYPE_Audio, MEDIASUBTYPE_DOLBY_AC3, Chunks(ac3, 2048), {ac3}, kDecoderAc3Spdif, true},
      {"MPEG audio", MEDIATYPE_Audio, MEDIASUBTYPE_MPEG2_AUDIO, Chunks(mpeg, 2048), {mpeg}, kDecoderMpeg, false},
      {"DTS to S/PDIF", MEDIATYPE_Audio, MEDIASUBTYPE_DTS, Chunks(dts, 2048), {dts}, kDecoderDtsSpdif, true},
      {"DVD LPCM in PES", MEDIATYPE_MPEG2_PES, MEDIASUBTYPE_DVD_LPCM_AUDIO, lpcmPackets, lpcm, kDecoderLpcm, false},
  };
  for (const auto& c : cases) {
    if (c.buffers.empty()) {
      std::cout << c.name << ": skipped, its shared media file is absent (a fresh clone has no ../shared/media)\n";
      continue;
    }
    const Bytes want = Direct(c.slot, c.directPieces);
    ASSERT_GT(want.size(), 0u) << c.name;
    const Bytes got = Decode(InputType(c.major, c.subtype), c.buffers, c.spdif);
    EXPECT_TRUE(got == want) << c.name << ": " << got.size() << " bytes, the direct decoder " << want.size();
    std::cout << c.name << ": " << got.size() << " bytes through the DLL in Wine's graph, "
              << (got == want ? "identical to" : "DIFFERENT from") << " the direct decoder's " << want.size() << "\n";
  }
}

TEST_F(WineGraph, WinesDirectSoundRendererPlaysTheOutput) {
  const Bytes ac3 = ReadFileBytes(TreePath("samples/bbb_short_5p1.ac3"));
  ASSERT_FALSE(ac3.empty());
  NewGraph(false);
  ComRef<IBaseFilter> sound;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_DSoundRender, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                   sound.OutVoid()));
  ComRef<CPushSource> source(CPushSource::Create(InputType(MEDIATYPE_Audio, MEDIASUBTYPE_DOLBY_AC3)));
  source->SetBuffers(Chunks(ac3, 2048));
  ASSERT_EQ(S_OK, graph->AddFilter(source.Get(), L"source"));
  ASSERT_EQ(S_OK, graph->AddFilter(sound.Get(), L"DirectSound"));
  ASSERT_EQ(S_OK, graph->ConnectDirect(source->OutputPin(), PinOf(decoder.Get(), PINDIR_INPUT).Get(), nullptr));
  ComRef<IPin> out = PinOf(decoder.Get(), PINDIR_OUTPUT);
  ASSERT_EQ(S_OK, graph->ConnectDirect(out.Get(), PinOf(sound.Get(), PINDIR_INPUT).Get(), nullptr))
      << "no DirectSound device? (ALSA_CONFIG_PATH should name a null default device)";
  AM_MEDIA_TYPE mt = {};
  ASSERT_EQ(S_OK, out->ConnectionMediaType(&mt));
  EXPECT_TRUE(IsEqualGUID(MEDIASUBTYPE_PCM, mt.subtype));
  FreeMediaType(mt);
  RunToCompletion();
}

// While the filter's Receive is blocked in the renderer, its pins still say
// what they are connected to (Wine's graph asks while it runs a graph whose
// renderer holds the first sample until the run: the DirectSound case
// above). A watchdog turns a deadlock into a failure.
TEST_F(WineGraph, PinsAnswerWhileReceiveIsBlockedDownstream) {
  const Bytes ac3 = ReadFileBytes(TreePath("samples/bbb_short_5p1.ac3"));
  ASSERT_FALSE(ac3.empty());
  NewGraph(false);
  ComRef<CPushSource> source(CPushSource::Create(InputType(MEDIATYPE_Audio, MEDIASUBTYPE_DOLBY_AC3)));
  ComRef<CRecordingRenderer> renderer(CRecordingRenderer::Create());
  source->SetBuffers(Chunks(ac3, 2048));
  ASSERT_EQ(S_OK, graph->AddFilter(source.Get(), L"source"));
  ASSERT_EQ(S_OK, graph->AddFilter(renderer.Get(), L"renderer"));
  ComRef<IPin> in = PinOf(decoder.Get(), PINDIR_INPUT), out = PinOf(decoder.Get(), PINDIR_OUTPUT);
  ASSERT_EQ(S_OK, graph->ConnectDirect(source->OutputPin(), in.Get(), nullptr));
  ASSERT_EQ(S_OK, graph->ConnectDirect(out.Get(), renderer->InputPin(), nullptr));
  renderer->SetBlockInReceive(true);
  ComRef<IMediaControl> control;
  ASSERT_EQ(S_OK, graph->QueryInterface(IID_IMediaControl, control.OutVoid()));
  ASSERT_TRUE(SUCCEEDED(control->Pause()));
  ASSERT_TRUE(renderer->WaitBlocked(kCompletionMs));

  CAMEvent answered(TRUE);
  HRESULT inResult = E_FAIL, outResult = E_FAIL;
  std::thread asker([&] {
    IPin* peer = nullptr;
    inResult = in->ConnectedTo(&peer);
    if (peer) peer->Release();
    outResult = out->ConnectedTo(&peer);
    if (peer) peer->Release();
    answered.Set();
  });
  const bool inTime = answered.Wait(10000) != FALSE;
  renderer->ReleaseReceive();
  renderer->SetBlockInReceive(false);
  asker.join();
  EXPECT_TRUE(inTime) << "ConnectedTo waited for the blocked Receive";
  EXPECT_EQ(S_OK, inResult);
  EXPECT_EQ(S_OK, outResult);
  EXPECT_EQ(S_OK, control->Stop());
}

// The README's example puts the filter into a graph that then decodes.
TEST_F(WineGraph, TheReadmeExampleAddsTheFilter) {
  const Bytes ac3 = ReadFileBytes(TreePath("samples/bbb_short_5p1.ac3"));
  ASSERT_FALSE(ac3.empty());
  PutDword("AC3SPDIFEnabled", 0);
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                   graph.OutVoid()));
  ComRef<CPushSource> source(CPushSource::Create(InputType(MEDIATYPE_Audio, MEDIASUBTYPE_DOLBY_AC3)));
  ComRef<CRecordingRenderer> renderer(CRecordingRenderer::Create());
  source->SetBuffers(Chunks(ac3, 2048));
  ASSERT_EQ(S_OK, graph->AddFilter(source.Get(), L"source"));
  ASSERT_EQ(S_OK, graph->AddFilter(renderer.Get(), L"renderer"));
  ASSERT_EQ(S_OK, AddHalvoDecoder(graph.Get(), source->OutputPin(), renderer->InputPin(), decoder.Out()));
  ASSERT_TRUE(decoder);
  RunToCompletion();
  EXPECT_TRUE(AllBytes(renderer->Samples()) == Direct(kDecoderAc3, {ac3}));
}

// Records the seeking requests that reach the upstream pin.
class SeekingRecorder : public IMediaSeeking {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    *ppv = nullptr;
    if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IMediaSeeking)) return E_NOINTERFACE;
    *ppv = static_cast<IMediaSeeking*>(this);
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP GetCapabilities(DWORD* c) override {
    *c = AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanGetDuration;
    return S_OK;
  }
  STDMETHODIMP CheckCapabilities(DWORD*) override { return S_OK; }
  STDMETHODIMP IsFormatSupported(const GUID* f) override { return IsEqualGUID(*f, TIME_FORMAT_MEDIA_TIME) ? S_OK : S_FALSE; }
  STDMETHODIMP QueryPreferredFormat(GUID* f) override {
    *f = TIME_FORMAT_MEDIA_TIME;
    return S_OK;
  }
  STDMETHODIMP GetTimeFormat(GUID* f) override { return QueryPreferredFormat(f); }
  STDMETHODIMP IsUsingTimeFormat(const GUID* f) override { return IsFormatSupported(f); }
  STDMETHODIMP SetTimeFormat(const GUID* f) override { return IsFormatSupported(f) == S_OK ? S_OK : E_INVALIDARG; }
  STDMETHODIMP GetDuration(LONGLONG* d) override {
    *d = kDuration;
    return S_OK;
  }
  STDMETHODIMP GetStopPosition(LONGLONG* s) override { return GetDuration(s); }
  STDMETHODIMP GetCurrentPosition(LONGLONG* p) override {
    *p = current;
    return S_OK;
  }
  STDMETHODIMP ConvertTimeFormat(LONGLONG*, const GUID*, LONGLONG, const GUID*) override { return E_NOTIMPL; }
  STDMETHODIMP SetPositions(LONGLONG* position, DWORD flags, LONGLONG*, DWORD) override {
    ++requests;
    if (position && (flags & AM_SEEKING_PositioningBitsMask) == AM_SEEKING_AbsolutePositioning) current = *position;
    return S_OK;
  }
  STDMETHODIMP GetPositions(LONGLONG* c, LONGLONG* s) override {
    if (c) *c = current;
    if (s) *s = kDuration;
    return S_OK;
  }
  STDMETHODIMP GetAvailable(LONGLONG* e, LONGLONG* l) override { return GetPositions(e, l); }
  STDMETHODIMP SetRate(double) override { return S_OK; }
  STDMETHODIMP GetRate(double* r) override {
    *r = 1.0;
    return S_OK;
  }
  STDMETHODIMP GetPreroll(LONGLONG* p) override {
    *p = 0;
    return S_OK;
  }
  static constexpr LONGLONG kDuration = 600000000;  // one minute
  LONGLONG current = 0;
  int requests = 0;
};

TEST_F(WineGraph, ASeekOnTheOutputPinReachesTheUpstreamPin) {
  NewGraph(false);
  SeekingRecorder seeking;
  ComRef<TestFilter> upstream(TestFilter::Create(false, true));
  upstream->outScript.offered.push_back(InputType(MEDIATYPE_Audio, MEDIASUBTYPE_DOLBY_AC3));
  upstream->outScript.seeking = &seeking;
  ComRef<CRecordingRenderer> renderer(CRecordingRenderer::Create());
  ASSERT_EQ(S_OK, graph->AddFilter(upstream.Get(), L"upstream"));
  ASSERT_EQ(S_OK, graph->AddFilter(renderer.Get(), L"renderer"));
  ASSERT_EQ(S_OK, graph->ConnectDirect(upstream->out, PinOf(decoder.Get(), PINDIR_INPUT).Get(), nullptr));
  ASSERT_EQ(S_OK, graph->ConnectDirect(PinOf(decoder.Get(), PINDIR_OUTPUT).Get(), renderer->InputPin(), nullptr));

  ComRef<IMediaSeeking> outputSeeking;
  ASSERT_EQ(S_OK, PinOf(decoder.Get(), PINDIR_OUTPUT)->QueryInterface(IID_IMediaSeeking, outputSeeking.OutVoid()));
  LONGLONG duration = 0;
  EXPECT_EQ(S_OK, outputSeeking->GetDuration(&duration));
  EXPECT_EQ(SeekingRecorder::kDuration, duration);
  LONGLONG position = 250000000;  // 25 s
  EXPECT_EQ(S_OK, outputSeeking->SetPositions(&position, AM_SEEKING_AbsolutePositioning, nullptr,
                                              AM_SEEKING_NoPositioning));
  EXPECT_EQ(1, seeking.requests);
  EXPECT_EQ(250000000, seeking.current);
}

}  // namespace
