#include "tools/graph_sink.h"

#include <mmreg.h>

#include "baseclasses/media_type.h"
#include "filter/media_type_rules.h"
#include "tools/sample_allocator.h"

namespace {

// {3E0C9A51-7B62-4D1E-8F33-5A9D2C6B7E11}
const GUID CLSID_BrellanToolSink = {0x3e0c9a51, 0x7b62, 0x4d1e, {0x8f, 0x33, 0x5a, 0x9d, 0x2c, 0x6b, 0x7e, 0x11}};

// The WAVEFORMATEX of a type this sink takes, else null.
const WAVEFORMATEX* StereoFormat(const AM_MEDIA_TYPE& mt) {
  if (!IsEqualGUID(mt.majortype, MEDIATYPE_Audio)) return nullptr;
  const WAVEFORMATEX* wfx = WaveFormatOf(mt, sizeof(WAVEFORMAT));
  if (!wfx) return nullptr;
  const bool tagOk = wfx->wFormatTag == WAVE_FORMAT_PCM || wfx->wFormatTag == WAVE_FORMAT_DOLBY_AC3_SPDIF;
  if (!tagOk || wfx->nChannels != 2 || wfx->nBlockAlign != 4) return nullptr;
  if (mt.cbFormat >= sizeof(PCMWAVEFORMAT) && wfx->wBitsPerSample != 16) return nullptr;
  return wfx;
}

}  // namespace

// ---- Pin ----

CToolSinkPin::CToolSinkPin(CToolSink* filter, CCritSec* lock, HRESULT* phr)
    : CBaseInputPin("brellan-decode sink pin", filter, lock, phr, L"In"), sink(filter) {}

HRESULT CToolSinkPin::CheckMediaType(const CMediaType* pmt) {
  PcmLayout layout;
  return StereoFormat(*pmt) || PcmLayoutOfType(*pmt, &layout) ? S_OK : S_FALSE;
}

bool CToolSinkPin::Announce(const AM_MEDIA_TYPE& mt) {
  if (const WAVEFORMATEX* wfx = StereoFormat(mt)) {
    frameBytes = 4;
    sink->target->OnFormat(wfx->nSamplesPerSec, wfx->wFormatTag == WAVE_FORMAT_DOLBY_AC3_SPDIF, kStereoLayout);
    return true;
  }
  PcmLayout layout;
  if (!PcmLayoutOfType(mt, &layout)) return false;
  frameBytes = PcmFrameBytes(layout);
  sink->target->OnFormat(reinterpret_cast<const WAVEFORMATEX*>(mt.pbFormat)->nSamplesPerSec, false, layout);
  return true;
}

HRESULT CToolSinkPin::SetMediaType(const CMediaType* pmt) {
  const HRESULT hr = CBaseInputPin::SetMediaType(pmt);
  if (FAILED(hr)) return hr;
  Announce(*pmt);
  return hr;
}

STDMETHODIMP CToolSinkPin::GetAllocator(IMemAllocator** allocator) {
  if (!allocator) return E_POINTER;
  CAutoLock lock(m_pLock);
  if (!m_pAllocator && !(m_pAllocator = CToolAllocator::Create())) {
    *allocator = nullptr;
    return E_OUTOFMEMORY;
  }
  *allocator = m_pAllocator;
  m_pAllocator->AddRef();
  return S_OK;
}

// Reads only what the sink uses (a new type, the data and its length),
// not every property as the base class does: this runs once per decoded
// frame, and what it touches competes with the decoder for the caches.
STDMETHODIMP CToolSinkPin::Receive(IMediaSample* sample) {
  if (!sample) return E_POINTER;
  CAutoLock streaming(&sink->receiveLock);
  HRESULT hr = CheckStreaming();
  if (hr != S_OK) return hr;
  AM_MEDIA_TYPE* type = nullptr;
  if (sample->GetMediaType(&type) == S_OK && type) {
    const bool taken = Announce(*type);  // false for a type the sink refuses
    DeleteMediaType(type);
    if (!taken) return VFW_E_INVALIDMEDIATYPE;
  }
  BYTE* data = nullptr;
  if (FAILED(sample->GetPointer(&data)) || !data) return E_POINTER;
  const long length = sample->GetActualDataLength();
  if (length <= 0) return S_OK;
  const uint32_t whole = static_cast<uint32_t>(length) - static_cast<uint32_t>(length) % frameBytes;
  return sink->target->OnData(data, whole) ? S_OK : E_FAIL;
}

STDMETHODIMP CToolSinkPin::EndOfStream() {
  {
    CAutoLock streaming(&sink->receiveLock);
    const HRESULT hr = CheckStreaming();
    if (hr != S_OK) return hr;
    sink->target->OnEndOfStream();
  }
  IBaseFilter* self = sink;
  sink->NotifyEvent(EC_COMPLETE, S_OK, reinterpret_cast<LONG_PTR>(self));
  return S_OK;
}

// ---- Filter ----

CToolSink* CToolSink::Create(ISinkTarget* target) {
  HRESULT hr = S_OK;
  CToolSink* sink = new CToolSink(target, &hr);
  sink->AddRef();
  return sink;
}

CToolSink::CToolSink(ISinkTarget* target, HRESULT* phr)
    : CBaseFilter("brellan-decode sink", nullptr, &lock, CLSID_BrellanToolSink, phr), target(target) {
  pin.reset(new CToolSinkPin(this, &lock, phr));
}

STDMETHODIMP CToolSink::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (IsEqualIID(riid, IID_IAMFilterMiscFlags)) return GetInterface(static_cast<IAMFilterMiscFlags*>(this), ppv);
  return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP_(ULONG) CToolSink::GetMiscFlags() { return AM_FILTER_MISC_FLAGS_IS_RENDERER; }
