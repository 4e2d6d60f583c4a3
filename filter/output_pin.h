#pragma once
// CAudioDecoderOutputPin ("Audio Out"): the filter's output pin, and the
// IPcmSink into which every decoder delivers.
//
// Delivery is synchronous: Deliver runs inside a decoder's Decode on the
// upstream streaming thread, cuts the frames into media samples, stamps them
// from the running position and sends each downstream before it returns. It
// blocks while the allocator has no free buffer or the downstream pin
// blocks; stopping the filter (decommit, stop event) or a flush releases it,
// and from the start of a flush to its end it delivers nothing. Its lock is
// the filter lock; the threads and locks of each entry point are in the
// table of audio_decoder_filter.h.

#include <atomic>
#include <cstdint>

#include "baseclasses/dynamic_output_pin.h"
#include "platform/aligned_alloc.h"
#include "decoders/common/pcm_sink.h"
#include "settings/decoder_settings.h"

class CAudioDecoderFilter;
class CFilterStatus;
class CSettingsStore;

class CAudioDecoderOutputPin : public CDynamicOutputPin, public IPcmSink, public CAlignedObject {
 public:
  // Reads the output settings from `store` (not owned; may be null).
  // Writes the output side of the filter's `status`.
  CAudioDecoderOutputPin(CAudioDecoderFilter* filter, HRESULT* phr, CSettingsStore* store, CFilterStatus* status);
  ~CAudioDecoderOutputPin() override;

  // IMediaSeeking and IMediaPosition through a pass-through to the input
  // pin, created on first demand; else the base class's.
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // CBasePin / CBaseOutputPin
  HRESULT Run(REFERENCE_TIME start) override;
  // The base class's, after a flush left unfinished by a stop is forgotten.
  HRESULT Active() override;
  HRESULT CheckMediaType(const CMediaType* pmt) override;
  HRESULT SetMediaType(const CMediaType* pmt) override;
  HRESULT CompleteConnect(IPin* receivePin) override;
  HRESULT GetMediaType(int position, CMediaType* pmt) override;
  // Two buffers of a quarter second of the output format each.
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
  using CDynamicOutputPin::Deliver;

  // IPin: passes a new segment downstream at rate 1.0 and restarts the
  // output clock at `start`.
  STDMETHODIMP NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;
  // IQualityControl: upstream through the input pin.
  STDMETHODIMP Notify(IBaseFilter* sender, Quality q) override;

  // IPcmSink
  void SetSampleRate(uint32_t hz) override;
  void Deliver(const void* data, uint32_t frames, bool passthrough) override;
  void FlushPending(bool discontinuity) override;
  void ResetOutput() override;
  void PostStreamError(int32_t code) override;
  void SetStartTime(int64_t start) override;
  void SetSurroundCompatible(bool on) override;
  // With "OutputChannels" 0, S/PDIF off and a connection: true for the
  // connection type's own layout, else what the downstream pin's
  // QueryAccept answers for PCM in `layout` (asked once per layout and
  // connection, on the streaming thread).
  bool TakesLayout(const PcmLayout& layout) override;
  void DeliverLayout(const void* data, uint32_t frames, const PcmLayout& layout) override;
  bool StreamChannels() const { return outputChannels.load(std::memory_order_relaxed) == kOutputChannelsStream; }

  // The filter's steps: end of stream and flushing passed downstream, each
  // inside a use of the pin (made even when the use cannot begin). From
  // PassBeginFlush to PassEndFlush the sink delivers nothing.
  void PassEndOfStream();
  void PassBeginFlush();
  void PassEndFlush();

  // "AC3SPDIFEnabled", "SPDIFoutOnly" and "OutputChannels" from the settings
  // store.
  void LoadSettings();
  bool SpdifEnabled() const { return spdifEnabled.load(std::memory_order_relaxed); }
  void SetSpdifEnabled(bool on) { spdifEnabled.store(on, std::memory_order_relaxed); }
  // Whether the receiver takes IEC 61937 bursts: the connection's type is
  // tag 0x92, or it accepts the type a switch to them would attach. On the
  // streaming thread (it reads the format of the next sample).
  bool DownstreamTakesSpdif();
  // Statistics: samples that carried a new format, and the bytes delivered
  // downstream. Written on the streaming thread only; read from any.
  uint64_t StreamChanges() const { return streamChanges.load(std::memory_order_relaxed); }
  uint64_t BytesOut() const { return bytesOut.load(std::memory_order_relaxed); }

 private:
  enum FormatSwitch { kKeepFormat, kToPcm, kToSpdif };
  uint32_t ConnectionRate() const;
  FormatSwitch CheckOutputKind();
  // Deliver and DeliverLayout: frames of `layout` (stereo for IEC 61937).
  void DeliverFrames(const void* data, uint32_t frames, bool passthrough, const PcmLayout& layout);
  void UseLayout(const PcmLayout& layout);
  bool ObtainSample();
  void FillSample(const uint8_t*& data, uint32_t& frames, uint32_t* written);
  bool UpdateFormat(FormatSwitch change);
  bool EditFormat(FormatSwitch change);  // UpdateFormat's edit of the block
  void NoteTypeRate();                   // typeRate from sampleType's block
  bool DownstreamAccepts(const AM_MEDIA_TYPE& mt);
  HRESULT SendFillingSample();
  void ReleaseFillingSample();
  WAVEFORMATEX* SampleFormat();

  CAudioDecoderFilter* const filter;
  CSettingsStore* const store;
  CFilterStatus* const status;

  // Start time handed over by SetStartTime, consumed by the next Deliver.
  int64_t pendingStart;
  bool pendingStartValid;
  int64_t position;  // time of the next frame to be delivered
  // Bookkeeping of the sample being filled; ResetOutput clears it from
  // other threads, hence atomics. No order between them is relied on, so
  // every access is relaxed: plain loads and stores on the per-sample path.
  std::atomic<int64_t> sampleStart;
  std::atomic<uint32_t> framesInSample;
  std::atomic<bool> formatCheckPending;
  IMediaSample* heldSample;  // the sample being filled: taken from the allocator, sent or released before Deliver returns
  uint8_t* writePosition;
  uint32_t sampleCapacity;
  std::atomic<uint32_t> outputRate;
  uint32_t sampleSize;
  CMediaType sampleType;
  uint32_t typeRate = 0;  // sampleType's nSamplesPerSec; 0 without a format block
  std::atomic<bool> spdifEnabled;
  std::atomic<bool> spdifOnly;
  std::atomic<uint32_t> outputChannels;  // "OutputChannels"
  // The layout `sampleType` describes (stereo for IEC 61937 and types
  // without a PCM block), and that of the frames being delivered; a sample
  // whose frames differ from the type carries a new type.
  PcmLayout typeLayout = kStereoLayout;
  PcmLayout deliveredLayout = kStereoLayout;
  uint32_t frameBytes = 4;
  // TakesLayout's last question to the downstream pin and its answer;
  // forgotten at each connection and start of streaming.
  std::atomic<bool> askedValid{false};
  PcmLayout askedLayout = kStereoLayout;
  bool askedAnswer = false;
  IUnknown* seekingPassThru;
  std::atomic<bool> flushing;  // between PassBeginFlush and PassEndFlush
  std::atomic<uint64_t> streamChanges;
  std::atomic<uint64_t> bytesOut;
};
