#include "filter/audio_decoder_filter.h"

#include <cstring>
#include <initializer_list>

#include "decoders/ac3/ac3_decoder.h"
#include "decoders/ac3/inverse_transform.h"
#include "decoders/mpeg/mpeg_audio_decoder.h"
#include "decoders/pcm_spdif/ac3_spdif_packer.h"
#include "decoders/pcm_spdif/dts_spdif_packer.h"
#include "decoders/pcm_spdif/lpcm_decoder.h"
#include "filter/input_pin.h"
#include "filter/output_pin.h"
#include "settings/decoder_settings.h"
#include "settings/registry_key.h"

namespace {

const char kFilterName[] = HALVO_AUDIO_DECODER_NAME;
const DWORD kStopReleaseMs = 30;  // lets a delivery blocked downstream see the stop event

}  // namespace

CUnknown* WINAPI CAudioDecoderFilter::CreateInstance(IUnknown* outer, HRESULT* phr) {
  CAudioDecoderFilter* filter = new CAudioDecoderFilter(kFilterName, outer, phr);
  return filter;  // null when the allocation failed; the factory reports E_OUTOFMEMORY
}

CAudioDecoderFilter::CAudioDecoderFilter(const char* name, IUnknown* outer, HRESULT* phr)
    : CBaseFilter(name, outer, &filterLock, CLSID_HalvoAudioDecoder, phr),
      stopEvent(TRUE, nullptr),
      store(nullptr),
      transform(nullptr),
      ac3(nullptr),
      ac3Spdif(nullptr),
      dts(nullptr),
      mpeg(nullptr),
      lpcm(nullptr),
      decoders(),
      current(kDecoderAc3),
      pendingReset(0),
      ac3SettingsCopy(),
      lpcmBare(false),
      inputPin(nullptr),
      outputPin(nullptr),
      stepSink(nullptr),
      inputRate(kDefaultInputRate),
      muted(false),
      deviceCount(0),
      selectedDevice(0),
      devices(),
      status(),
      bytesIn(0),
      framesDecoded(0),
      framesConcealed(0) {
  HRESULT local = S_OK;
  if (!phr) phr = &local;
  *phr = S_OK;
  store = new CRegistryKey(kProductCompany, kProductName, kProductVersion);
  deviceCount = FindSoundDevices(&devices);
  const HRESULT parts = CreateParts(phr);
  if (SUCCEEDED(*phr) && FAILED(parts)) *phr = parts;
  if (SUCCEEDED(*phr) && !stopEvent.Handle()) *phr = E_FAIL;
}

// Pins, transform and decoders, in the order the decoders read their
// settings: the output pin first, then the AC-3 decoder.
HRESULT CAudioDecoderFilter::CreateParts(HRESULT* phr) {
  outputPin = new CAudioDecoderOutputPin(this, phr, store, &status);
  inputPin = new CAudioDecoderInputPin(this, phr);
  transform = CreateBestInverseTransform();
  IPcmSink* sink = outputPin;
  stepSink = sink;
  ac3 = transform ? new CAc3Decoder(sink, transform, store) : nullptr;
  ac3Spdif = new CAc3SpdifPacker(sink);
  dts = new CDtsSpdifPacker(sink);
  mpeg = new CMpegAudioDecoder(sink);
  lpcm = new CLpcmDecoder(sink);
  // The LPCM mix-down follows the AC-3 decoder's "EnableLFE".
  if (lpcm && ac3) lpcm->SetMixLfe(ac3->Settings().enableLfe);
  decoders[kDecoderAc3] = ac3;
  decoders[kDecoderAc3Spdif] = ac3Spdif;
  decoders[kDecoderDtsSpdif] = dts;
  decoders[kDecoderMpeg] = mpeg;
  decoders[kDecoderLpcm] = lpcm;
  SetCurrent(kDecoderAc3);
  if (ac3) ac3SettingsCopy = ac3->Settings();

  bool complete = store && outputPin && inputPin && transform;
  for (CStreamDecoder* d : decoders) complete = complete && d;
  return complete ? S_OK : E_OUTOFMEMORY;
}

CAudioDecoderFilter::~CAudioDecoderFilter() {
  for (CBasePin* pin : {static_cast<CBasePin*>(inputPin), static_cast<CBasePin*>(outputPin)}) {
    if (!pin) continue;
    pin->Inactive();
    if (pin->IsConnected()) pin->Disconnect();
  }
  delete store;
  for (CStreamDecoder*& d : decoders) {
    delete d;
    d = nullptr;
  }
  delete transform;
  delete outputPin;
  delete inputPin;
}

// ---- COM identity ----

STDMETHODIMP CAudioDecoderFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  CAutoLock lock(&filterLock);
  if (IsEqualGUID(riid, IID_ISpecifyPropertyPages)) return GetInterface(static_cast<ISpecifyPropertyPages*>(this), ppv);
  if (IsEqualGUID(riid, IID_IAudioDecoderControl)) return GetInterface(static_cast<IAudioDecoderControl*>(this), ppv);
  if (IsEqualGUID(riid, IID_IAudioDecoderStatistics))
    return GetInterface(static_cast<IAudioDecoderStatistics*>(this), ppv);
  return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

int CAudioDecoderFilter::GetPinCount() { return 2; }

CBasePin* CAudioDecoderFilter::GetPin(int n) {
  if (n == 0) return inputPin;
  if (n == 1) return outputPin;
  return nullptr;
}

const AMOVIESETUP_FILTER* CAudioDecoderFilter::GetSetupData() { return nullptr; }

STDMETHODIMP CAudioDecoderFilter::GetPages(CAUUID* pages) {
  if (!pages) return E_POINTER;
  const GUID ids[] = {CLSID_AudioDecoderPropertyPage, CLSID_AudioDecoderSettingsPage};
  pages->cElems = 0;
  pages->pElems = static_cast<GUID*>(CoTaskMemAlloc(sizeof ids));
  if (!pages->pElems) return E_OUTOFMEMORY;
  pages->cElems = sizeof ids / sizeof ids[0];
  for (ULONG i = 0; i < pages->cElems; ++i) pages->pElems[i] = ids[i];
  return S_OK;
}

// ---- State changes ----

STDMETHODIMP CAudioDecoderFilter::Pause() {
  if (m_State == State_Paused) return S_OK;
  if (m_State == State_Stopped) stopEvent.Reset();
  CAutoLock lock(&filterLock);
  if (m_State == State_Stopped) {
    // The start of streaming: settings as stored now, a fresh decoder and
    // output stamped from time 0 unless the first sample brings a time.
    outputPin->LoadSettings();
    ReadAc3Settings();
    RequestStreamingReset(kApplyAc3Settings | kResetDecoder | kStartAtZero | kCheckSpdifRoute);
  }
  if (!inputPin->IsConnected()) return S_OK;
  return CBaseFilter::Pause();
}

// The AC-3 settings as stored at the start of streaming, into the copy that
// the streaming thread gives the decoder before its first sample.
void CAudioDecoderFilter::ReadAc3Settings() {
  CAutoLock lock(&settingsCopyLock);
  LoadAc3Settings(store, ac3SettingsCopy);
}

STDMETHODIMP CAudioDecoderFilter::Stop() {
  if (m_State == State_Stopped) return S_OK;
  stopEvent.Set();
  Sleep(kStopReleaseMs);
  CAutoLock lock(&filterLock);
  CBaseFilter::Stop();
  m_State = State_Stopped;
  RequestStreamingReset(kResetDecoder);
  return S_OK;
}

STDMETHODIMP CAudioDecoderFilter::JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) {
  CAutoLock lock(&filterLock);
  if (!graph) {
    const HRESULT hr = CBaseFilter::JoinFilterGraph(nullptr, name);
    if (FAILED(hr)) return hr;
    outputPin->SetConfigInfo(nullptr, stopEvent.Handle());
    return S_OK;
  }
  IGraphConfig* config = nullptr;
  HRESULT hr = graph->QueryInterface(IID_IGraphConfig, reinterpret_cast<void**>(&config));
  if (FAILED(hr)) return hr;
  hr = CBaseFilter::JoinFilterGraph(graph, name);
  if (SUCCEEDED(hr)) outputPin->SetConfigInfo(config, stopEvent.Handle());  // kept without a reference
  config->Release();
  return FAILED(hr) ? hr : S_OK;
}

// ---- Steps of the input pin ----

void CAudioDecoderFilter::RequestStreamingReset(int what) { pendingReset.fetch_or(what, std::memory_order_acq_rel); }

// A decoder is reset (and the AC-3 decoder given its settings) only on the
// streaming thread: Stop and Pause do not wait for a Receive in progress, so
// doing it on their thread would race with the decoder's Decode.
void CAudioDecoderFilter::ApplyStreamingReset() {
  if (pendingReset.load(std::memory_order_acquire) == 0) return;
  const int what = pendingReset.exchange(0, std::memory_order_acq_rel);
  if ((what & kApplyAc3Settings) && ac3) {
    CAutoLock lock(&settingsCopyLock);
    ac3->UseSettings(ac3SettingsCopy);
    lpcm->SetMixLfe(ac3SettingsCopy.enableLfe);
  }
  if (what & kApplyLpcmMode) lpcm->SetBareSamples(lpcmBare.load(std::memory_order_relaxed));
  if (what & kResetDecoder) CurrentDecoder()->Reset();
  if (what & kStartAtZero) stepSink->SetStartTime(0);
  if ((what & kCheckSpdifRoute) && CurrentSlot() == kDecoderDtsSpdif && outputPin->SpdifEnabled()) {
    // DTS is only passed through: where the receiver refuses IEC 61937 it
    // gives nothing, as with S/PDIF output off.
    const bool spdif = outputPin->DownstreamTakesSpdif();
    dts->SetOutputEnabled(spdif);
    if (!spdif) NotifyEvent(kEventDtsWithoutSpdif, kEventDtsWithoutSpdifParam, 0);
  }
}

HRESULT CAudioDecoderFilter::ProcessSample(const AM_SAMPLE2_PROPERTIES& props, const uint8_t* data,
                                           uint32_t length) {
  if (!IsStreaming() || inputPin->IsFlushing()) return S_FALSE;
  ApplyStreamingReset();
  const DWORD flags = props.dwSampleFlags;
  if (flags & AM_SAMPLE_DATADISCONTINUITY) CurrentDecoder()->Interrupt(false);
  if ((flags & AM_SAMPLE_TYPECHANGED) && props.pMediaType) ChangeTypeInStream(*props.pMediaType);
  if (flags & AM_SAMPLE_TIMEVALID) stepSink->SetStartTime(props.tStart);
  if (length) {
    // Multichannel MPEG (MPEG-2 extension) is not decoded.
    if (InputChannels() > 2 && CurrentSlot() == kDecoderMpeg) length = 0;
    bytesIn.store(bytesIn.load(std::memory_order_relaxed) + length, std::memory_order_relaxed);
    CurrentDecoder()->Decode(data, length);
    stepSink->FlushPending(false);
    PublishFrameCounts();
  }
  if (flags & AM_SAMPLE_TIMEDISCONTINUITY) CurrentDecoder()->Interrupt(true);
  // After each sample the streaming thread gives up the processor once, so
  // that a thread waiting to stop or flush the filter gets its turn.
  Sleep(0);
  return S_OK;
}

// End of stream pushes out what the decoder holds; while flushing it is
// dropped with the rest of the stream.
HRESULT CAudioDecoderFilter::EndOfStreamStep() {
  CAutoLock lock(&streamingLock);
  if (inputPin->IsFlushing()) return S_OK;
  ApplyStreamingReset();
  CurrentDecoder()->Interrupt(true);
  PublishFrameCounts();
  outputPin->PassEndOfStream();
  return S_OK;
}

// Both pins' flags go up first, so that the Receive in progress delivers
// nothing more and returns; then the flush goes downstream, which releases
// a delivery blocked there. The streaming lock is not taken: that Receive
// may hold it.
HRESULT CAudioDecoderFilter::BeginFlushStep() {
  CAutoLock lock(&filterLock);
  // Gives a Receive in progress a turn to finish its current step before
  // the flush begins; nothing depends on it, it only spares work.
  Sleep(0);
  inputPin->SetFlushing(true);
  outputPin->PassBeginFlush();
  return S_OK;
}

// Under the streaming lock: the Receive in progress has returned (it
// delivers nothing once the flush began), and the next waits for the flags
// to come down. The decoder starts afresh with the first sample after the
// flush.
HRESULT CAudioDecoderFilter::EndFlushStep() {
  CAutoLock lock(&streamingLock);
  ApplyStreamingReset();
  CurrentDecoder()->Reset();
  outputPin->PassEndFlush();
  inputPin->SetFlushing(false);
  return S_OK;
}

HRESULT CAudioDecoderFilter::NewSegmentStep(REFERENCE_TIME stop) {
  CAutoLock lock(&streamingLock);
  ApplyStreamingReset();
  CurrentDecoder()->Reset();
  return outputPin->NewSegment(0, stop, 1.0);
}

// ---- Media types ----

// At connection the filter is stopped, but a Receive from before the Stop
// may still be decoding: the LPCM decoder's mode changes on the streaming
// thread.
void CAudioDecoderFilter::ApplyInputConnection(const InputTypeCheck& check, const InputTypeChoice& choice,
                                               const AM_MEDIA_TYPE& mt) {
  SetInputRate(check.inputRate);
  if (check.setsLpcmBare) {
    lpcmBare.store(check.lpcmBare, std::memory_order_relaxed);
    RequestStreamingReset(kApplyLpcmMode);
  }
  SetInputFormat(mt);
  SetCurrent(choice.decoder);
  status.SetStreamKind(choice.streamKind);
  status.SetCompressedInput(choice.compressed);
}

void CAudioDecoderFilter::ApplySampleTypeCheck(const InputTypeCheck& check) {
  SetInputRate(check.inputRate);
  if (check.setsLpcmBare) lpcm->SetBareSamples(check.lpcmBare);
}

void CAudioDecoderFilter::SetInputFormat(const AM_MEDIA_TYPE& mt) {
  if (const WAVEFORMATEX* wfx = InputWaveFormat(mt)) status.SetInputFormat(*wfx);
}

void CAudioDecoderFilter::SelectPacker(PackerChoice which) {
  if (which == PackerChoice::kAc3) SetCurrent(kDecoderAc3Spdif);
  if (which == PackerChoice::kDts) SetCurrent(kDecoderDtsSpdif);
}

// A sample that brings a new type: the current decoder stops and forgets,
// the type picks the next one, which starts afresh.
void CAudioDecoderFilter::ChangeTypeInStream(const AM_MEDIA_TYPE& mt) {
  CurrentDecoder()->Interrupt(false);
  CurrentDecoder()->Reset();
  // IEC 61937 only where the receiver takes it: else AC-3 is decoded and
  // DTS gives nothing.
  const bool spdif = outputPin->SpdifEnabled() && outputPin->DownstreamTakesSpdif();
  const TypeChangeChoice choice = ChooseDecoderForTypeChange(mt, CurrentSlot(), spdif);
  if (choice.dts) {
    if (CurrentSlot() != kDecoderDtsSpdif) dts->SetOutputEnabled(spdif);
    if (!spdif) NotifyEvent(kEventDtsWithoutSpdif, kEventDtsWithoutSpdifParam, 0);
  }
  SetInputFormat(mt);
  if (choice.compressed != CompressedFlag::kUnchanged)
    status.SetCompressedInput(choice.compressed == CompressedFlag::kSet);
  SetCurrent(choice.decoder);
  CurrentDecoder()->Reset();
}
