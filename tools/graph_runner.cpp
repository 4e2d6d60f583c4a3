#include "tools/graph_runner.h"

#include <cstdio>

#include "tools/decoder_module.h"

namespace {

template <class T>
void ReleaseInto(T*& p) {
  if (p) p->Release();
  p = nullptr;
}

}  // namespace

CGraphRunner::~CGraphRunner() { Release(); }

void CGraphRunner::Release() {
  if (mediaControl && running) mediaControl->Stop();
  running = false;
  // Removing the filters breaks their connections, so that no reference
  // cycle keeps them alive.
  if (graph) {
    if (sink) graph->RemoveFilter(sink);
    if (decoder) graph->RemoveFilter(decoder);
    if (source) graph->RemoveFilter(source);
  }
  ReleaseInto(control);
  ReleaseInto(statistics);
  ReleaseInto(decoder);
  ReleaseInto(source);
  ReleaseInto(sink);
  ReleaseInto(events);
  ReleaseInto(mediaControl);
  ReleaseInto(graph);
  if (comStarted) CoUninitialize();
  comStarted = false;
}

bool CGraphRunner::Add(IBaseFilter* filter, const wchar_t* name, std::string* error) {
  const HRESULT hr = graph->AddFilter(filter, name);
  if (SUCCEEDED(hr)) return true;
  *error = "cannot add a filter to the graph (" + HexResult(hr) + ")";
  return false;
}

bool CGraphRunner::Connect(IPin* out, IPin* in, const char* what, std::string* error) {
  const HRESULT hr = graph->ConnectDirect(out, in, nullptr);
  if (SUCCEEDED(hr)) return true;
  *error = std::string("the decoder filter does not connect to ") + what + " (" + HexResult(hr) + ")";
  return false;
}

bool CGraphRunner::Build(StreamKind kind, int pesAudioId, bool spdif, ISinkTarget* target, std::string* error) {
  comStarted = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
  HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                reinterpret_cast<void**>(&graph));
  if (SUCCEEDED(hr)) hr = graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&mediaControl));
  if (SUCCEEDED(hr)) hr = graph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&events));
  if (FAILED(hr)) {
    *error = "cannot create the filter graph (" + HexResult(hr) + ")";
    return false;
  }
  if (!CreateDecoderFilter(&decoder, error)) return false;
  hr = decoder->QueryInterface(IID_IAudioDecoderControl, reinterpret_cast<void**>(&control));
  if (SUCCEEDED(hr) && spdif) hr = control->SetSpdifOutput(TRUE);
  if (FAILED(hr)) {
    *error = "the decoder filter refuses its control interface (" + HexResult(hr) + ")";
    return false;
  }
  hr = decoder->QueryInterface(IID_IAudioDecoderStatistics, reinterpret_cast<void**>(&statistics));
  if (FAILED(hr)) {
    *error = "the decoder filter refuses its statistics interface (" + HexResult(hr) + "); is brellan_audio.ax "
             "older than brellan-decode?";
    return false;
  }
  source = CToolSource::Create(kind, pesAudioId);
  sink = CToolSink::Create(target);
  if (!Add(source, L"brellan-decode source", error) || !Add(decoder, HALVO_AUDIO_DECODER_NAME_W, error) ||
      !Add(sink, L"brellan-decode sink", error))
    return false;
  IEnumPins* pins = nullptr;
  IPin* decoderPins[2] = {nullptr, nullptr};
  if (SUCCEEDED(decoder->EnumPins(&pins))) {
    ULONG got = 0;
    pins->Next(2, decoderPins, &got);
    pins->Release();
  }
  bool connected = decoderPins[0] && decoderPins[1] &&
                   Connect(source->OutputPin(), decoderPins[0], "the input's stream", error) &&
                   Connect(decoderPins[1], sink->InputPin(), "the output file", error);
  if (!decoderPins[0] || !decoderPins[1]) *error = "the decoder filter lacks its pins";
  for (IPin* pin : decoderPins) ReleaseInto(pin);
  return connected;
}

bool CGraphRunner::Start(std::string* error) {
  const HRESULT hr = mediaControl->Run();
  running = SUCCEEDED(hr);
  if (!running) *error = "the filter graph does not run (" + HexResult(hr) + ")";
  return running;
}

HRESULT CGraphRunner::Send(const uint8_t* data, size_t n, bool discontinuity) {
  const HRESULT hr = source->Send(data, n, discontinuity);
  if (hr != S_OK && sendResult == S_OK) sendResult = hr;
  return hr;
}

void CGraphRunner::TakeEvents() {
  LONG code = 0;
  LONG_PTR param1 = 0, param2 = 0;
  while (events->GetEvent(&code, &param1, &param2, 0) == S_OK) {
    if (code == AUDIO_DECODER_EC_DTS_WITHOUT_SPDIF) dtsWithoutSpdif = true;
    if (code == EC_ERRORABORT || code == EC_STREAM_ERROR_STOPPED) errorEvent = code;
    events->FreeEventParams(code, param1, param2);
  }
}

void CGraphRunner::Finish() {
  if (running) source->SendEndOfStream();
  TakeEvents();
  if (running) mediaControl->Stop();
  running = false;
  TakeEvents();
}

uint64_t CGraphRunner::FramesConcealed() const {
  DecoderStatistics stats = {};
  stats.cbSize = sizeof stats;
  if (!statistics || FAILED(statistics->GetStatistics(&stats))) return 0;
  return stats.framesConcealed;
}

bool ListSoundDevices(SoundDeviceList* list, std::string* error) {
  const bool com = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
  IBaseFilter* filter = nullptr;
  bool ok = CreateDecoderFilter(&filter, error);
  IAudioDecoderControl* control = nullptr;
  if (ok && FAILED(filter->QueryInterface(IID_IAudioDecoderControl, reinterpret_cast<void**>(&control)))) {
    *error = "the decoder filter refuses its control interface";
    ok = false;
  }
  if (ok) {
    list->cbSize = sizeof *list;
    const HRESULT hr = control->GetSoundDevices(list);
    if (FAILED(hr)) *error = "the decoder filter cannot list the sound devices (" + HexResult(hr) + ")";
    ok = SUCCEEDED(hr);
  }
  ReleaseInto(control);
  ReleaseInto(filter);
  if (com) CoUninitialize();
  return ok;
}
