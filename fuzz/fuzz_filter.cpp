// Drives the decoder filter's input pin with arbitrary samples: random sample
// flags and times, media types from the accepted set attached as type
// changes, random lengths, into a filter connected for elementary input and
// one connected for PES input, both running in the platform's graph with a
// renderer that drops what it receives. Every call must return, and nothing
// may be read or written outside its buffer.
//
// Input: byte 0 bit 0 chooses the PES filter; then samples, each a header of
// four bytes (sample flags; media type to attach, 0 for none; length, 16
// bits little-endian, cut to what remains) and its data.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "baseclasses/input_pin.h"
#include "filter/audio_decoder_filter.h"
#include "tests/support/filters/push_source.h"

namespace {

// A renderer that accepts any audio type and drops every sample.
class CDropRenderer;

class CDropPin : public CBaseInputPin {
 public:
  CDropPin(CBaseFilter* filter, CCritSec* lock, HRESULT* phr) : CBaseInputPin("drop pin", filter, lock, phr, L"In") {}
  HRESULT CheckMediaType(const CMediaType* pmt) override {
    return IsEqualGUID(pmt->majortype, MEDIATYPE_Audio) ? S_OK : S_FALSE;
  }
};

class CDropRenderer : public CBaseFilter {
 public:
  CDropRenderer() : CBaseFilter("drop renderer", nullptr, &lock, GUID_NULL), pin(this, &lock, &hr) {}
  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override { return n == 0 ? &pin : nullptr; }
  CDropPin* Pin() { return &pin; }

 private:
  CCritSec lock;
  HRESULT hr = S_OK;
  CDropPin pin;
};

CMediaType Type(const GUID& major, const GUID& subtype) {
  CMediaType mt(&major);
  mt.SetSubtype(&subtype);
  return mt;
}

// The accepted subtypes a sample may switch to, some with a format block.
std::vector<CMediaType> TypeChanges() {
  std::vector<CMediaType> types;
  for (const GUID* sub : {&MEDIASUBTYPE_DOLBY_AC3, &MEDIASUBTYPE_DTS, &MEDIASUBTYPE_DVD_LPCM_AUDIO,
                          &MEDIASUBTYPE_MPEG2_AUDIO, &MEDIASUBTYPE_MPEG1AudioPayload, &MEDIASUBTYPE_SDDS})
    types.push_back(Type(MEDIATYPE_Audio, *sub));
  CMediaType six = Type(MEDIATYPE_Audio, MEDIASUBTYPE_MPEG2_AUDIO);
  WAVEFORMATEX wfx = {};
  wfx.nChannels = 6;
  wfx.nSamplesPerSec = 48000;
  six.SetFormatType(&FORMAT_WaveFormatEx);
  six.SetFormat(reinterpret_cast<const BYTE*>(&wfx), sizeof wfx);
  types.push_back(six);
  return types;
}

struct Chain {
  IGraphBuilder* graph = nullptr;
  IMediaControl* control = nullptr;
  IMemInputPin* input = nullptr;

  explicit Chain(const GUID& major) {
    HRESULT hr = S_OK;
    CUnknown* object = CAudioDecoderFilter::CreateInstance(nullptr, &hr);
    IBaseFilter* filter = nullptr;
    object->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&filter));
    CPushSource* source = CPushSource::Create(Type(major, MEDIASUBTYPE_DOLBY_AC3));
    source->SetEndOfStream(false);
    CDropRenderer* renderer = new CDropRenderer;
    CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                     reinterpret_cast<void**>(&graph));
    graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
    graph->AddFilter(source, L"source");
    graph->AddFilter(filter, L"decoder");
    graph->AddFilter(renderer, L"renderer");
    CAudioDecoderFilter* decoder = static_cast<CAudioDecoderFilter*>(object);
    if (FAILED(graph->ConnectDirect(source->OutputPin(), decoder->GetPin(0), nullptr)) ||
        FAILED(graph->ConnectDirect(decoder->GetPin(1), renderer->Pin(), nullptr)) || FAILED(control->Run()))
      std::abort();
    decoder->GetPin(0)->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&input));
    source->Release();
    filter->Release();
  }
};

struct World {
  World() : elementary(MEDIATYPE_Audio), pes(MEDIATYPE_MPEG2_PES), types(TypeChanges()) {
    CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator,
                     reinterpret_cast<void**>(&allocator));
    ALLOCATOR_PROPERTIES want = {1, 65536, 1, 0}, got = {};
    if (!allocator || FAILED(allocator->SetProperties(&want, &got)) || FAILED(allocator->Commit())) std::abort();
  }
  static World& Get() {
    static const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    (void)com;
    static World* world = new World;  // lives for the process: the graphs keep running
    return *world;
  }
  Chain elementary, pes;
  std::vector<CMediaType> types;
  IMemAllocator* allocator = nullptr;
};

const DWORD kFlagBits = AM_SAMPLE_SPLICEPOINT | AM_SAMPLE_PREROLL | AM_SAMPLE_DATADISCONTINUITY |
                        AM_SAMPLE_TIMEVALID | AM_SAMPLE_STOPVALID | AM_SAMPLE_TIMEDISCONTINUITY;

void Send(World& w, IMemInputPin* pin, uint8_t flags, uint8_t type, const uint8_t* data, uint32_t length) {
  IMediaSample* sample = nullptr;
  if (FAILED(w.allocator->GetBuffer(&sample, nullptr, nullptr, 0)) || !sample) std::abort();
  BYTE* buffer = nullptr;
  sample->GetPointer(&buffer);
  std::memcpy(buffer, data, length);
  IMediaSample2* sample2 = nullptr;
  sample->QueryInterface(IID_IMediaSample2, reinterpret_cast<void**>(&sample2));
  AM_SAMPLE2_PROPERTIES props = {};
  sample2->GetProperties(sizeof props, reinterpret_cast<BYTE*>(&props));
  props.dwSampleFlags = flags & kFlagBits;
  props.lActual = static_cast<LONG>(length);
  props.tStart = (static_cast<int8_t>(flags) - 16) * 100000;  // some before zero
  props.tStop = props.tStart + 1;
  props.pMediaType = nullptr;
  sample2->SetProperties(sizeof props, reinterpret_cast<const BYTE*>(&props));
  if (type != 0) sample->SetMediaType(&w.types[type % w.types.size()]);
  sample2->Release();
  pin->Receive(sample);
  sample->Release();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  World& w = World::Get();
  IMemInputPin* pin = (data[0] & 1) ? w.pes.input : w.elementary.input;
  size_t pos = 1;
  while (pos + 4 <= size) {
    const uint8_t flags = data[pos], type = data[pos + 1];
    size_t length = data[pos + 2] | (data[pos + 3] << 8);
    pos += 4;
    if (length > size - pos) length = size - pos;
    Send(w, pin, flags, type, data + pos, static_cast<uint32_t>(length));
    pos += length;
  }
  return 0;
}
