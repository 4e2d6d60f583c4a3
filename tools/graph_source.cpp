#include "tools/graph_source.h"

#include <algorithm>

#include "tools/program_stream.h"
#include "tools/sample_allocator.h"

namespace {

// {3E0C9A51-7B62-4D1E-8F33-5A9D2C6B7E10}
const GUID CLSID_BrellanToolSource = {0x3e0c9a51, 0x7b62, 0x4d1e, {0x8f, 0x33, 0x5a, 0x9d, 0x2c, 0x6b, 0x7e, 0x10}};

const GUID& Subtype(StreamKind kind, bool pes) {
  switch (kind) {
    case StreamKind::kAc3:
      return MEDIASUBTYPE_DOLBY_AC3;
    case StreamKind::kDts:
      return MEDIASUBTYPE_DTS;
    case StreamKind::kMpegAudio:
      return pes ? MEDIASUBTYPE_MPEG2_AUDIO : MEDIASUBTYPE_MPEG1AudioPayload;
    default:
      return MEDIASUBTYPE_DVD_LPCM_AUDIO;
  }
}

}  // namespace

CMediaType SourceMediaType(StreamKind kind, int pesAudioId) {
  const bool pes = pesAudioId >= 0;
  CMediaType mt(pes ? &MEDIATYPE_MPEG2_PES : &MEDIATYPE_Audio);
  mt.SetSubtype(&Subtype(kind, pes));
  mt.SetFormatType(&GUID_NULL);
  return mt;
}

CToolSource* CToolSource::Create(StreamKind kind, int pesAudioId) {
  HRESULT hr = S_OK;
  CToolSource* source = new CToolSource(SourceMediaType(kind, pesAudioId), &hr);
  source->AddRef();
  return source;
}

CToolSource::CToolSource(const CMediaType& type, HRESULT* phr)
    : CBasePushSource("brellan-decode source", "brellan-decode source pin", CLSID_BrellanToolSource, type,
                      OversizeData::kWholeSamples, phr) {}

IMemAllocator* CToolSource::CreateAllocator() { return CToolAllocator::Create(); }

HRESULT CToolSource::Send(const uint8_t* data, size_t n, bool discontinuity) {
  while (n > 0) {
    SourceSample sample;
    sample.data = data;
    sample.length = static_cast<LONG>(std::min<size_t>(n, kBufferBytes));
    sample.discontinuity = discontinuity;
    const HRESULT hr = DeliverSample(sample);
    if (hr != S_OK) return hr;
    discontinuity = false;
    data += sample.length;
    n -= static_cast<size_t>(sample.length);
  }
  return S_OK;
}
