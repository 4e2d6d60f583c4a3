#pragma once
// Helpers of the filter's graph tests: a filter held through its COM
// interfaces, a graph of the test push source, the filter and the recording
// renderer, registry access to the filter's settings and stream cutting.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>
#include <cstdint>
#include <vector>

#include "filter/audio_decoder_control.h"
#include "filter/audio_decoder_filter.h"
#include "settings/registry_key.h"
#include "tests/support/filters/com_ref.h"
#include "tests/support/filters/push_source.h"
#include "tests/support/filters/recording_renderer.h"
#include "tests/support/registry_sandbox.h"

namespace filter_test {

using Bytes = std::vector<uint8_t>;


constexpr DWORD kDeadlineMs = 20000;
constexpr char kSettingsPath[] = "software\\Halvo\\Brellan\\2.5\\AudioDecoder";

inline void PutDword(const char* name, DWORD value) {
  PutRawValue(kSettingsPath, name, REG_DWORD,
              {BYTE(value), BYTE(value >> 8), BYTE(value >> 16), BYTE(value >> 24)});
}

inline DWORD StoredDword(const char* name, DWORD absent) {
  CRegistryKey key("Halvo", "Brellan", "2.5");
  uint32_t v = absent;
  key.GetDwordAt("AudioDecoder", name, &v, absent);
  return v;
}

// A new filter held through its IBaseFilter, with direct access to the object.
struct Filter {
  explicit Filter(IUnknown* outer = nullptr) {
    CUnknown* object = CAudioDecoderFilter::CreateInstance(outer, &created);
    filter = static_cast<CAudioDecoderFilter*>(object);
    if (!outer) {
      object->NonDelegatingQueryInterface(IID_IBaseFilter, base.OutVoid());
      object->NonDelegatingQueryInterface(IID_IAudioDecoderControl, control.OutVoid());
    }
  }
  HRESULT created = E_FAIL;
  CAudioDecoderFilter* filter = nullptr;
  ComRef<IBaseFilter> base;
  ComRef<IAudioDecoderControl> control;
};

inline DecoderStatus Status(IAudioDecoderControl* control) {
  DecoderStatus s = {};
  s.cbSize = sizeof s;
  EXPECT_EQ(S_OK, control->GetStatus(&s));
  return s;
}

// COM for the test's thread (multithreaded apartment).
struct ComApartment {
  ComApartment() : hr(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
  ~ComApartment() {
    if (SUCCEEDED(hr)) CoUninitialize();
  }
  HRESULT hr;
};

class FilterTest : public RegistrySandboxTest {
 protected:
  explicit FilterTest(const char* tag = "filter_graph") : RegistrySandboxTest(tag) {}
  void SetUp() override {
    RegistrySandboxTest::SetUp();
#ifdef _WIN32
    // The filter's own key, in the test prefix's registry: start from defaults.
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, "software\\Halvo");
#endif
  }
  ComApartment com;
};


inline CMediaType InputType(const GUID& major, const GUID& subtype) {
  CMediaType mt(&major);
  mt.SetSubtype(&subtype);
  return mt;
}

struct Graph {
  explicit Graph(const CMediaType& inputType) : source(CPushSource::Create(inputType)), renderer(CRecordingRenderer::Create()) {}

  // Source to filter, then filter to renderer; or the output first, before
  // the input type is known.
  HRESULT Build(bool outputFirst = false) {
    if (FAILED(filter.created)) return filter.created;
    HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                  graph.OutVoid());
    if (FAILED(hr)) return hr;
    if (FAILED(hr = graph->QueryInterface(IID_IMediaControl, control.OutVoid()))) return hr;
    if (FAILED(hr = graph->AddFilter(source.Get(), L"source"))) return hr;
    if (FAILED(hr = graph->AddFilter(filter.base.Get(), L"decoder"))) return hr;
    if (FAILED(hr = graph->AddFilter(renderer.Get(), L"renderer"))) return hr;
    if (outputFirst && FAILED(hr = graph->ConnectDirect(filter.filter->GetPin(1), renderer->InputPin(), nullptr)))
      return hr;
    if (FAILED(hr = graph->ConnectDirect(source->OutputPin(), filter.filter->GetPin(0), nullptr))) return hr;
    return outputFirst ? S_OK : graph->ConnectDirect(filter.filter->GetPin(1), renderer->InputPin(), nullptr);
  }

  // Runs until the renderer has the end of stream; stops the graph.
  bool RunToEnd() {
    if (FAILED(control->Run())) return false;
    const bool ended = renderer->WaitEndOfStream(kDeadlineMs) != FALSE;
    control->Stop();
    return ended;
  }

  FILTER_STATE State() {
    FILTER_STATE s = State_Running;
    filter.base->GetState(0, &s);
    return s;
  }

  ~Graph() {
    if (control) control->Stop();
  }

  Filter filter;
  ComRef<CPushSource> source;
  ComRef<CRecordingRenderer> renderer;
  ComRef<IGraphBuilder> graph;
  ComRef<IMediaControl> control;
};

inline std::vector<PushBuffer> Chunks(const Bytes& stream, size_t size) {
  std::vector<PushBuffer> buffers;
  for (size_t pos = 0; pos < stream.size(); pos += size) {
    PushBuffer b;
    for (size_t i = pos; i < std::min(stream.size(), pos + size); ++i) b.bytes.push_back(stream[i]);
    buffers.push_back(b);
  }
  return buffers;
}

inline Bytes AllBytes(const std::vector<RecordedSample>& samples) {
  Bytes all;
  for (const RecordedSample& s : samples) all.insert(all.end(), s.bytes.begin(), s.bytes.end());
  return all;
}

// A PES packet with a PTS: `substream` bytes (private stream 1's four) go
// before the payload.
inline Bytes MakePesPacket(uint8_t streamId, const Bytes& substream, const Bytes& payload, uint64_t pts) {
  Bytes p = {0, 0, 1, streamId, 0, 0, 0x81, 0x80, 5,
             BYTE(0x21 | ((pts >> 29) & 0x0E)), BYTE(pts >> 22), BYTE(0x01 | ((pts >> 14) & 0xFE)), BYTE(pts >> 7),
             BYTE(0x01 | ((pts << 1) & 0xFE))};
  for (uint8_t b : substream) p.push_back(b);
  for (uint8_t b : payload) p.push_back(b);
  const size_t length = p.size() - 6;
  p[4] = BYTE(length >> 8);
  p[5] = BYTE(length);
  return p;
}

// Runs `call` on a thread of its own; a call that has not returned within
// the deadline ends the program (a hang becomes a failure). Returns the
// call's result, and its duration in *ms when asked.
inline HRESULT Watched(const char* what, const std::function<HRESULT()>& call, double* ms = nullptr) {
  CAMEvent done(TRUE);
  HRESULT hr = E_FAIL;
  const auto begin = std::chrono::steady_clock::now();
  std::thread worker([&] {
    hr = call();
    done.Set();
  });
  if (!done.Wait(kDeadlineMs)) {
    std::fprintf(stderr, "%s did not return within %lu ms\n", what, static_cast<unsigned long>(kDeadlineMs));
    std::abort();
  }
  worker.join();
  if (ms) *ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
  return hr;
}

}  // namespace filter_test
