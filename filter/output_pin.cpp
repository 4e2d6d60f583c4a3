#include "filter/output_pin.h"

#include <algorithm>
#include <cstring>

#include "baseclasses/pos_pass_thru.h"
#include "filter/audio_decoder_filter.h"
#include "filter/filter_status.h"
#include "filter/input_pin.h"
#include "filter/media_type_rules.h"
#include "filter/output_timing.h"
#include "settings/decoder_settings.h"

namespace {

const uint32_t kInitialSampleSize = 6144;
const WORD kTagPcm = WAVE_FORMAT_PCM;
const WORD kTagSpdif = WAVE_FORMAT_DOLBY_AC3_SPDIF;

}  // namespace

// The object and pin names are the ones the pin has always had, as the
// input pin's are.
CAudioDecoderOutputPin::CAudioDecoderOutputPin(CAudioDecoderFilter* filter, HRESULT* phr,
                                               CSettingsStore* store, CFilterStatus* status)
    : CDynamicOutputPin("Dravo audio output pin", filter, filter->FilterLock(), phr, L"Audio Out"),
      filter(filter),
      store(store),
      status(status),
      pendingStart(0),
      pendingStartValid(false),
      position(0),
      sampleStart(0),
      framesInSample(0),
      formatCheckPending(true),
      heldSample(nullptr),
      writePosition(nullptr),
      sampleCapacity(0),
      outputRate(kDefaultInputRate),
      sampleSize(kInitialSampleSize),
      spdifEnabled(false),
      spdifOnly(false),
      outputChannels(kOutputChannelsStereo),
      seekingPassThru(nullptr),
      flushing(false),
      streamChanges(0),
      bytesOut(0) {
  LoadSettings();
  m_bTryMyTypesFirst = true;
}

CAudioDecoderOutputPin::~CAudioDecoderOutputPin() {
  ReleaseFillingSample();
  if (seekingPassThru) seekingPassThru->Release();
}

STDMETHODIMP CAudioDecoderOutputPin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (IsEqualGUID(riid, IID_IMediaSeeking) || IsEqualGUID(riid, IID_IMediaPosition)) {
    if (!seekingPassThru) {
      CAudioDecoderInputPin* input = filter->InputPin();
      const HRESULT hr = CreatePosPassThru(GetOwner(), FALSE, input, &seekingPassThru);
      if (FAILED(hr)) return hr;
    }
    return seekingPassThru->QueryInterface(riid, ppv);
  }
  return CDynamicOutputPin::NonDelegatingQueryInterface(riid, ppv);
}

void CAudioDecoderOutputPin::LoadSettings() {
  if (!store) return;
  OutputPinSettings current;
  current.spdifEnabled = SpdifEnabled();
  current.spdifOnly = spdifOnly.load(std::memory_order_relaxed);
  current.outputChannels = outputChannels.load(std::memory_order_relaxed);
  const OutputPinSettings loaded = LoadOutputPinSettings(store, current);
  SetSpdifEnabled(loaded.spdifEnabled);
  spdifOnly.store(loaded.spdifOnly, std::memory_order_relaxed);
  outputChannels.store(loaded.outputChannels, std::memory_order_relaxed);
  askedValid = false;
}

HRESULT CAudioDecoderOutputPin::Run(REFERENCE_TIME) { return S_OK; }

HRESULT CAudioDecoderOutputPin::Active() {
  flushing = false;
  return CDynamicOutputPin::Active();
}

// ---- Media types ----

// With "OutputChannels" 0 the stream's layout (as the input type suggests
// it) is offered first; the stereo types follow for a downstream pin that
// refuses it.
HRESULT CAudioDecoderOutputPin::GetMediaType(int position, CMediaType* pmt) {
  PcmLayout streamLayout;
  const bool offerLayout = StreamChannels() && !SpdifEnabled() &&
                           StreamLayoutToOffer(filter->CurrentSlot(), filter->InputChannels(), &streamLayout);
  // A query only answers: the rate the output runs at is set when a
  // connection completes (CompleteConnect), not when a type is offered.
  const uint32_t rate = ClampOutputRate(filter->InputRate());
  OfferedOutputType offered;
  const HRESULT hr = GetOfferedOutputType(position, SpdifEnabled(), rate, &offered, offerLayout ? &streamLayout : nullptr);
  if (hr != S_OK) return hr;
  pmt->InitMediaType();
  pmt->SetType(&MEDIATYPE_Audio);
  pmt->SetSubtype(&offered.subtype);
  pmt->SetFormatType(&FORMAT_WaveFormatEx);
  pmt->SetTemporalCompression(FALSE);
  pmt->SetSampleSize(sampleSize);
  if (!pmt->SetFormat(reinterpret_cast<const BYTE*>(&offered.format), offered.formatBytes)) return E_OUTOFMEMORY;
  return S_OK;
}

HRESULT CAudioDecoderOutputPin::CheckMediaType(const CMediaType* pmt) {
  uint32_t typeSampleSize = sampleSize;  // a check only answers
  return CheckOutputType(*pmt, SpdifEnabled(), spdifOnly.load(std::memory_order_relaxed), &typeSampleSize,
                         StreamChannels());
}

// The type of a connection attempt, which the receiver may still refuse:
// the current decoder changes only in CompleteConnect.
HRESULT CAudioDecoderOutputPin::SetMediaType(const CMediaType* pmt) {
  if (FAILED(sampleType.Set(*pmt))) return E_OUTOFMEMORY;
  NoteTypeRate();
  CheckOutputType(*pmt, SpdifEnabled(), spdifOnly.load(std::memory_order_relaxed), &sampleSize, StreamChannels());
  if (!PcmLayoutOfType(*pmt, &typeLayout)) typeLayout = kStereoLayout;
  askedValid = false;
  if (IsEqualGUID(pmt->subtype, MEDIASUBTYPE_DOLBY_AC3_SPDIF) && SpdifEnabled()) {
    status->SetOutputFormat(kFormatChannels, filter->InputChannels());
  } else {
    status->SetOutputFormat(kFormatChannels, typeLayout.channels);
  }
  if (const WAVEFORMATEX* wfx = InputWaveFormat(*pmt)) {
    status->SetOutputFormat(kFormatTag, wfx->wFormatTag);
    status->SetOutputFormat(kFormatRate, wfx->nSamplesPerSec);
    status->SetOutputFormat(kFormatAverage, wfx->nAvgBytesPerSec);
  }
  return CDynamicOutputPin::SetMediaType(pmt);
}

HRESULT CAudioDecoderOutputPin::CompleteConnect(IPin* receivePin) {
  const HRESULT hr = CDynamicOutputPin::CompleteConnect(receivePin);
  if (FAILED(hr)) return hr;
  filter->SelectPacker(PackerForOutputType(m_mt, SpdifEnabled(), filter->CurrentSlot()));

  // The downstream filter's name, for the control interface.
  PIN_INFO info = {};
  if (SUCCEEDED(receivePin->QueryPinInfo(&info)) && info.pFilter) {
    FILTER_INFO filterInfo = {};
    if (SUCCEEDED(info.pFilter->QueryFilterInfo(&filterInfo))) {
      status->SetDownstreamName(filterInfo.achName);
      if (filterInfo.pGraph) filterInfo.pGraph->Release();
    }
    info.pFilter->Release();
  }

  const uint32_t rate = ConnectionRate();
  filter->SetInputRate(rate);
  if (rate != outputRate.load(std::memory_order_relaxed)) SetSampleRate(rate);
  outputRate.store(rate, std::memory_order_relaxed);
  return S_OK;
}

// The rate a connection completed now runs at: the input's, where the
// output can take it.
uint32_t CAudioDecoderOutputPin::ConnectionRate() const {
  const uint32_t rate = filter->InputRate();
  return IsAcceptedOutputRate(rate) ? rate : kDefaultInputRate;
}

// Sized from the connection type's WAVEFORMATEX; a type without one (subtype
// GUID_NULL) gets the 16-bit stereo PCM that the sink then writes at the
// connection's rate.
HRESULT CAudioDecoderOutputPin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
  const WAVEFORMATEX* wfx = SampleFormat();
  const uint32_t perSecond = wfx ? wfx->nAvgBytesPerSec : PcmFrameBytes(kStereoLayout) * ConnectionRate();
  request->cBuffers = 2;
  request->cbBuffer = static_cast<long>(perSecond / 4);
  ALLOCATOR_PROPERTIES actual = {};
  const HRESULT hr = allocator->SetProperties(request, &actual);
  return FAILED(hr) ? hr : S_OK;
}

// ---- Downstream calls ----

STDMETHODIMP CAudioDecoderOutputPin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double) {
  CAutoLock lock(filter->StreamingLock());
  DeliverNewSegment(start, stop, 1.0);
  position = start;
  return S_OK;
}

STDMETHODIMP CAudioDecoderOutputPin::Notify(IBaseFilter*, Quality q) {
  CAudioDecoderInputPin* input = filter->InputPin();
  return input ? input->PassNotify(q) : E_FAIL;
}

void CAudioDecoderOutputPin::PassEndOfStream() {
  HRESULT hr = S_OK;
  CAutoUsingOutputPin use(this, &hr);
  DeliverEndOfStream();
}

void CAudioDecoderOutputPin::PassBeginFlush() {
  flushing = true;
  HRESULT hr = S_OK;
  CAutoUsingOutputPin use(this, &hr);
  DeliverBeginFlush();
}

void CAudioDecoderOutputPin::PassEndFlush() {
  HRESULT hr = S_OK;
  CAutoUsingOutputPin use(this, &hr);
  DeliverEndFlush();
  flushing = false;
}

// ---- IPcmSink ----

void CAudioDecoderOutputPin::SetSampleRate(uint32_t hz) {
  formatCheckPending.store(true, std::memory_order_relaxed);
  if (!IsAcceptedOutputRate(hz) || hz == outputRate.load(std::memory_order_relaxed)) return;
  outputRate.store(hz, std::memory_order_relaxed);
  filter->SetInputRate(hz);
}

void CAudioDecoderOutputPin::SetStartTime(int64_t start) {
  pendingStart = start;
  pendingStartValid = true;
}

void CAudioDecoderOutputPin::SetSurroundCompatible(bool on) {
  status->SetSurroundCompatible(on);
}

void CAudioDecoderOutputPin::ResetOutput() {
  formatCheckPending.store(true, std::memory_order_relaxed);
  sampleStart.store(0, std::memory_order_relaxed);
  framesInSample.store(0, std::memory_order_relaxed);
}

void CAudioDecoderOutputPin::PostStreamError(int32_t code) { filter->NotifyEvent(EC_STREAM_ERROR_STOPPED, code, 1); }

bool CAudioDecoderOutputPin::TakesLayout(const PcmLayout& layout) {
  if (!StreamChannels() || SpdifEnabled() || !IsConnected()) return false;
  if (layout == typeLayout) return true;
  if (askedValid.load(std::memory_order_acquire) && layout == askedLayout) return askedAnswer;
  WAVEFORMATEXTENSIBLE format;
  const uint32_t bytes = FillPcmFormat(layout, ClampOutputRate(outputRate.load(std::memory_order_relaxed)), &format);
  CMediaType mt;
  mt.SetType(&MEDIATYPE_Audio);
  mt.SetSubtype(&MEDIASUBTYPE_PCM);
  mt.SetFormatType(&FORMAT_WaveFormatEx);
  mt.SetTemporalCompression(FALSE);
  mt.SetSampleSize(format.Format.nBlockAlign);
  bool accepted = false;
  IPin* downstream = GetConnected();
  if (mt.SetFormat(reinterpret_cast<const BYTE*>(&format), bytes) && downstream)
    accepted = downstream->QueryAccept(&mt) == S_OK;
  askedLayout = layout;
  askedAnswer = accepted;
  askedValid.store(true, std::memory_order_release);
  return accepted;
}

void CAudioDecoderOutputPin::Deliver(const void* data, uint32_t frames, bool passthrough) {
  DeliverFrames(data, frames, passthrough, kStereoLayout);
}

void CAudioDecoderOutputPin::DeliverLayout(const void* data, uint32_t frames, const PcmLayout& layout) {
  DeliverFrames(data, frames, false, layout);
}

// The frames of a new layout start a sample of their own, which carries
// the layout's type.
void CAudioDecoderOutputPin::UseLayout(const PcmLayout& layout) {
  if (layout != deliveredLayout) {
    if (heldSample) SendFillingSample();
    deliveredLayout = layout;
    frameBytes = PcmFrameBytes(layout);
  }
  if (deliveredLayout != typeLayout) formatCheckPending.store(true, std::memory_order_relaxed);
}

void CAudioDecoderOutputPin::DeliverFrames(const void* data, uint32_t frames, bool passthrough,
                                           const PcmLayout& layout) {
  if (flushing.load(std::memory_order_relaxed)) return;  // stale output: dropped until the flush ends
  status->SetPassthroughActive(passthrough);
  if (layout != deliveredLayout || layout != typeLayout) UseLayout(layout);
  if (pendingStartValid) {
    if (!heldSample) position = pendingStart;
    pendingStartValid = false;
  }
  const uint32_t rate = ClampOutputRate(outputRate.load(std::memory_order_relaxed));
  outputRate.store(rate, std::memory_order_relaxed);

  const uint8_t* in = static_cast<const uint8_t*>(data);
  if (position < 0) {
    const uint32_t skipped = TrimBeforeZero(&position, frames, rate);
    if (skipped == frames) return;
    in += frameBytes * skipped;
    frames -= skipped;
  }

  const FormatSwitch change = CheckOutputKind();
  if (frames == 0) formatCheckPending.store(true, std::memory_order_relaxed);

  // One sample per pass; an empty block still sends one empty sample.
  do {
    if (!heldSample && !ObtainSample()) return;
    if (sampleCapacity == 0) {
      // Buffers smaller than one frame: the block cannot be delivered.
      ReleaseFillingSample();
      return;
    }
    uint32_t written = 0;
    FillSample(in, frames, &written);
    const int64_t start = sampleStart.load(std::memory_order_relaxed);
    const int64_t sampleEnd = SampleEndTime(start, written, rate);
    position += FramesDuration(written, rate);
    heldSample->SetActualDataLength(static_cast<long>(framesInSample.load(std::memory_order_relaxed) * frameBytes));
    if (formatCheckPending.load(std::memory_order_relaxed)) {
      // The usual case: the type already has this kind, layout and rate.
      const bool typeFits = change == kKeepFormat && deliveredLayout == typeLayout && rate == typeRate;
      if (!typeFits && !UpdateFormat(change)) {
        // The receiver refuses the new format: nothing goes out in it.
        ReleaseFillingSample();
        return;
      }
      formatCheckPending.store(false, std::memory_order_relaxed);
    }
    if (flushing.load(std::memory_order_relaxed)) {
      // The flush began while this sample was filled.
      ReleaseFillingSample();
      return;
    }
    REFERENCE_TIME s = start, e = sampleEnd;
    heldSample->SetTime(&s, &e);
    heldSample->SetMediaTime(&s, &e);
    heldSample->SetSyncPoint(TRUE);
    const HRESULT hr = SendFillingSample();
    if (hr != S_OK) return;  // the rest of the block is dropped
  } while (frames > 0);
}

// S/PDIF output follows the current decoder: PCM for the decoders, IEC 61937
// for the packers. The switch is made in the format of the next sample.
CAudioDecoderOutputPin::FormatSwitch CAudioDecoderOutputPin::CheckOutputKind() {
  if (!SpdifEnabled()) {
    status->SetOutputFormat(kFormatChannels, deliveredLayout.channels);
    return kKeepFormat;
  }
  status->SetOutputFormat(kFormatChannels, filter->InputChannels());
  // A connection type without a format block counts as PCM.
  const WAVEFORMATEX* wfx = SampleFormat();
  const WORD tag = wfx ? wfx->wFormatTag : kTagPcm;
  const DecoderSlot slot = filter->CurrentSlot();
  FormatSwitch change = kKeepFormat;
  if ((slot == kDecoderLpcm || slot == kDecoderMpeg) && tag == kTagSpdif) change = kToPcm;
  if ((slot == kDecoderAc3Spdif || slot == kDecoderDtsSpdif) && tag != kTagSpdif) change = kToSpdif;
  if (change != kKeepFormat) formatCheckPending.store(true, std::memory_order_relaxed);
  return change;
}

bool CAudioDecoderOutputPin::ObtainSample() {
  IMediaSample* sample = nullptr;
  if (FAILED(GetDeliveryBuffer(&sample, nullptr, nullptr, 0)) || !sample) return false;
  BYTE* buffer = nullptr;
  if (FAILED(sample->GetPointer(&buffer)) || !buffer) {
    sample->Release();  // not kept: nothing may be written into it later
    return false;
  }
  heldSample = sample;
  sampleStart.store(position, std::memory_order_relaxed);
  writePosition = buffer;
  framesInSample.store(0, std::memory_order_relaxed);
  sampleCapacity = SampleCapacityFrames(sample->GetSize(), sampleSize, frameBytes);
  return true;
}

// One copy (or, muted, one fill of zeros) for the whole run of frames that
// fits the sample being filled; mute is read once per run.
void CAudioDecoderOutputPin::FillSample(const uint8_t*& data, uint32_t& frames, uint32_t* written) {
  const uint32_t filled = framesInSample.load(std::memory_order_relaxed);
  const uint32_t n = filled < sampleCapacity ? std::min(frames, sampleCapacity - filled) : 0;
  *written = n;
  if (n == 0) return;  // an empty block: `data` may be null
  const size_t bytes = static_cast<size_t>(n) * frameBytes;
  if (filter->Muted()) {
    std::memset(writePosition, 0, bytes);
  } else {
    std::memcpy(writePosition, data, bytes);
    data += bytes;
  }
  writePosition += bytes;
  framesInSample.store(filled + n, std::memory_order_relaxed);
  frames -= n;
}

// The sink reads and edits the tag, channels, rates and block alignment
// only, so a WAVEFORMAT's 14 bytes are enough.
WAVEFORMATEX* CAudioDecoderOutputPin::SampleFormat() {
  return const_cast<WAVEFORMATEX*>(WaveFormatOf(sampleType, sizeof(WAVEFORMAT)));
}

// Without a peer there is nobody to refuse (nor to deliver to).
bool CAudioDecoderOutputPin::DownstreamAccepts(const AM_MEDIA_TYPE& mt) {
  IPin* peer = GetConnected();
  return !peer || peer->QueryAccept(&mt) == S_OK;
}

// Whether IEC 61937 can go out: the connection carries it, or the receiver
// accepts the type that would be attached to switch to it.
bool CAudioDecoderOutputPin::DownstreamTakesSpdif() {
  if (const WAVEFORMATEX* connected = InputWaveFormat(m_mt))
    if (connected->wFormatTag == kTagSpdif) return true;
  CMediaType spdif;
  if (FAILED(spdif.Set(sampleType))) return false;
  WAVEFORMATEX wfx;
  FillStereo16(&wfx, kTagSpdif, ClampOutputRate(outputRate.load(std::memory_order_relaxed)));
  if (!spdif.SetFormat(reinterpret_cast<const BYTE*>(&wfx), sizeof wfx)) return false;
  spdif.SetFormatType(&FORMAT_WaveFormatEx);
  return DownstreamAccepts(spdif);
}

// The format block of the output type, and the type attached to the sample
// when the output changes between PCM and IEC 61937 or changes rate, once
// the receiver accepts it. False when it refuses: the block stays as it was.
bool CAudioDecoderOutputPin::UpdateFormat(FormatSwitch change) {
  const bool accepted = EditFormat(change);
  NoteTypeRate();
  return accepted;
}

bool CAudioDecoderOutputPin::EditFormat(FormatSwitch change) {
  const uint32_t rate = outputRate.load(std::memory_order_relaxed);
  WAVEFORMATEX* wfx = SampleFormat();
  if (!wfx) {
    WAVEFORMATEX pcm;
    FillStereo16(&pcm, kTagPcm, rate);
    if (!sampleType.SetFormat(reinterpret_cast<const BYTE*>(&pcm), sizeof pcm)) return true;
    sampleType.SetFormatType(&FORMAT_WaveFormatEx);
    wfx = SampleFormat();
  }
  const bool relayout = change == kKeepFormat && deliveredLayout != typeLayout;
  if (change == kKeepFormat && !relayout && wfx->nSamplesPerSec == rate) return true;

  CMediaType previous;
  const bool saved = SUCCEEDED(previous.Set(sampleType));
  const PcmLayout previousLayout = typeLayout;
  if (relayout) {
    // PCM of another channel layout: the block of that layout.
    WAVEFORMATEXTENSIBLE format;
    const uint32_t bytes = FillPcmFormat(deliveredLayout, rate, &format);
    if (!sampleType.SetFormat(reinterpret_cast<const BYTE*>(&format), bytes)) return true;
    wfx = SampleFormat();
    typeLayout = deliveredLayout;
  }
  if (change != kKeepFormat) wfx->wFormatTag = change == kToPcm ? kTagPcm : kTagSpdif;
  wfx->nSamplesPerSec = rate;
  wfx->nAvgBytesPerSec = rate * (wfx->nBlockAlign ? wfx->nBlockAlign : 4u);
  if (!DownstreamAccepts(sampleType)) {
    if (saved) sampleType.Set(previous);
    typeLayout = previousLayout;
    return false;
  }
  if (relayout) {
    status->SetOutputFormat(kFormatTag, wfx->wFormatTag);
    status->SetOutputFormat(kFormatChannels, typeLayout.channels);
  }
  heldSample->SetDiscontinuity(TRUE);
  heldSample->SetMediaType(&sampleType);
  streamChanges.store(streamChanges.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
  if (change != kKeepFormat) {
    status->SetOutputFormat(kFormatTag, wfx->wFormatTag);
    status->SetOutputFormat(kFormatChannels, change == kToPcm ? 2 : filter->InputChannels());
  }
  status->SetOutputFormat(kFormatRate, rate);
  return true;
}

void CAudioDecoderOutputPin::NoteTypeRate() {
  const WAVEFORMATEX* wfx = SampleFormat();
  typeRate = wfx ? wfx->nSamplesPerSec : 0;
}

HRESULT CAudioDecoderOutputPin::SendFillingSample() {
  HRESULT hr = S_OK;
  {
    CAutoUsingOutputPin use(this, &hr);
    if (SUCCEEDED(hr)) hr = Deliver(heldSample);
  }
  if (hr == S_OK) {
    const uint64_t sent = static_cast<uint64_t>(framesInSample.load(std::memory_order_relaxed)) * frameBytes;
    bytesOut.store(bytesOut.load(std::memory_order_relaxed) + sent, std::memory_order_relaxed);
  }
  ReleaseFillingSample();
  return hr;
}

void CAudioDecoderOutputPin::ReleaseFillingSample() {
  if (!heldSample) return;
  heldSample->Release();
  heldSample = nullptr;
  writePosition = nullptr;
}

void CAudioDecoderOutputPin::FlushPending(bool discontinuity) {
  if (!heldSample || !IsConnected()) return;  // the usual case: Deliver sent all it filled
  // A yield before the last sample goes out, as after each input sample:
  // a thread waiting to stop or flush the filter gets its turn first.
  Sleep(0);
  CAutoLock lock(filter->StreamingLock());
  outputRate.store(ClampOutputRate(outputRate.load(std::memory_order_relaxed)), std::memory_order_relaxed);
  if (!heldSample) return;
  if (flushing) {
    ReleaseFillingSample();
    return;
  }
  heldSample->SetTime(nullptr, nullptr);
  heldSample->SetSyncPoint(FALSE);
  heldSample->SetActualDataLength(static_cast<long>(framesInSample.load(std::memory_order_relaxed) * frameBytes));
  heldSample->SetDiscontinuity(discontinuity ? TRUE : FALSE);
  SendFillingSample();
}
