#pragma once
// CAudioDecoderFilter: "Halvo MPEG Non-Pro Audio Decoder", one input pin and
// one output pin around the stream decoders, of which exactly one is current.
//
// Ownership: the filter creates the settings store, both pins, the AC-3
// inverse transform and one instance of every decoder at construction, and
// deletes them in its destructor; nothing is created while streaming.
//
// Threads and locks. Three locks, always taken in this order, each of the
// later ones possibly while holding the earlier ones, never the reverse:
//   1. the filter lock (the base filter's, and both pins' lock): filter
//      state, pin state (connection, media types, allocator) and the
//      settings the output pin copies;
//   2. the streaming lock: the streaming path, i.e. the current decoder, the
//      output pin's sample bookkeeping (position, pending start, format of
//      the next sample) and the pin flags set while streaming;
//   3. the settings-copy lock ("settings" below): the AC-3 settings read
//      at the start of streaming, handed to the streaming thread.
// No thread holds the filter lock while it delivers downstream, so a query
// answers while a delivery is blocked in a paused renderer. Nothing an
// application calls waits on the streaming lock, except EndFlush and
// NewSegment, which come after a BeginFlush has released the delivery.
//
// | Entry point                  | Thread             | Locks, in order     | State touched                                   |
// |------------------------------|--------------------|---------------------|-------------------------------------------------|
// | Pause (from stopped)         | application        | filter, settings    | settings copies, reset requests, pins activated |
// | Pause/Run (otherwise)        | application        | filter              | m_State, pins activated                         |
// | Stop                         | application        | filter (after 30 ms)| stop event, m_State, allocators decommitted,    |
// |                              |                    |                     | reset request                                   |
// | JoinFilterGraph, QI          | application        | filter              | graph, output pin's graph configuration         |
// | pin queries (ConnectedTo,    | any                | filter, or none     | read only: connection, media type, offered types|
// |  ConnectionMediaType,        |                    |                     |                                                 |
// |  QueryAccept, EnumMediaTypes)|                    |                     |                                                 |
// | Connect, ReceiveConnection,  | application        | filter              | pin state; input: decoder choice, rate, status's|
// |  Disconnect (while stopped)  |                    |                     | input side; output: packer choice, status's     |
// |                              |                    |                     | output format and downstream name               |
// | input Receive                | upstream streaming | streaming           | decoders, output pin's sample bookkeeping,      |
// |                              |                    |                     | status's output side; a sample's new type:      |
// |                              |                    |                     | decoder choice, rate, status's input side       |
// |   (first sample of a run)    |                    |  + settings         | AC-3 decoder's settings from the copy           |
// | input EndOfStream            | upstream streaming | streaming           | current decoder interrupted, end of stream      |
// |                              |                    |                     | passed on (dropped while flushing)              |
// | input NewSegment             | upstream (either)  | streaming           | current decoder reset, output position 0        |
// | input BeginFlush             | application/seek   | filter              | flushing flags of both pins, stop event;        |
// |                              |                    |                     | the delivery in progress drops its output       |
// | input EndFlush               | application/seek   | streaming           | current decoder reset, flushing flags cleared   |
// | output Notify, seeking       | downstream         | none                | passed upstream                                 |
// | IAudioDecoderControl         | application        | none                | atomics (status, mute, S/PDIF switch); the      |
// |                              |                    |                     | settings store (its own locking)                |
//
// What the control interface reports lives in `status` (CFilterStatus),
// atomics that its methods read without a lock while the streaming thread
// writes them.

#include <atomic>
#include <cstdint>

#include "baseclasses/filter.h"
#include "baseclasses/locks.h"
#include "decoders/ac3/ac3_settings.h"
#include "platform/aligned_alloc.h"
#include "filter/audio_decoder_control.h"
#include "filter/audio_decoder_statistics.h"
#include "filter/filter_status.h"
#include "filter/media_type_rules.h"
#include "filter/sound_devices.h"

class CAc3Decoder;
class CAc3SpdifPacker;
class CAudioDecoderInputPin;
class CAudioDecoderOutputPin;
class CDtsSpdifPacker;
class CInverseTransform;
class CLpcmDecoder;
class CMpegAudioDecoder;
class CRegistryKey;
class CStreamDecoder;
class IPcmSink;

// The filter's property pages, in the order GetPages names them: the
// version page ("Copyrights") and the settings page ("Settings").
extern "C" const CLSID CLSID_AudioDecoderPropertyPage;
extern "C" const CLSID CLSID_AudioDecoderSettingsPage;

// Graph event posted when a stream turns to DTS while S/PDIF output is off
// (audio_decoder_control.h).
const long kEventDtsWithoutSpdif = AUDIO_DECODER_EC_DTS_WITHOUT_SPDIF;
const LONG_PTR kEventDtsWithoutSpdifParam = static_cast<LONG_PTR>(AUDIO_DECODER_EC_DTS_WITHOUT_SPDIF_PARAM);

class CAudioDecoderFilter : public CBaseFilter,
                            public ISpecifyPropertyPages,
                            public IAudioDecoderControl,
                            public IAudioDecoderStatistics,
                            public CAlignedObject {
 public:
  // The class factory's creation function: the new filter, or null when it
  // cannot be allocated. A failure during construction comes back in *phr.
  static CUnknown* WINAPI CreateInstance(IUnknown* outer, HRESULT* phr);

  CAudioDecoderFilter(const char* name, IUnknown* outer, HRESULT* phr);
  ~CAudioDecoderFilter() override;

  DECLARE_IUNKNOWN
  // ISpecifyPropertyPages, IAudioDecoderControl and IAudioDecoderStatistics,
  // else CBaseFilter's.
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // CBaseFilter
  int GetPinCount() override;
  CBasePin* GetPin(int n) override;  // 0 input, 1 output, else null
  const AMOVIESETUP_FILTER* GetSetupData() override;  // null: the factory template has it

  // IMediaFilter / IBaseFilter
  STDMETHODIMP Stop() override;
  STDMETHODIMP Pause() override;
  STDMETHODIMP JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) override;

  // ISpecifyPropertyPages
  STDMETHODIMP GetPages(CAUUID* pages) override;

  // IAudioDecoderControl (audio_decoder_control.h has the contracts)
  STDMETHODIMP GetSoundDevices(SoundDeviceList* list) override;
  STDMETHODIMP GetStatus(DecoderStatus* record) override;
  STDMETHODIMP SetSpdifOutput(BOOL on) override;
  STDMETHODIMP SetMute(BOOL on) override;
  STDMETHODIMP GetAc3Settings(Ac3SettingsRecord* record) override;
  STDMETHODIMP SetAc3Settings(const Ac3SettingsRecord* record) override;

  // IAudioDecoderStatistics (audio_decoder_statistics.h has the contract)
  STDMETHODIMP GetStatistics(DecoderStatistics* stats) override;

  // ---- Steps the pins call ----

  // The steps of the input pin's entry points; the table at the top of
  // this file gives their threads and locks.
  // The per-sample step: sample flags, start time, Decode and FlushPending.
  // S_FALSE when the filter is stopped or the input pin flushing.
  HRESULT ProcessSample(const AM_SAMPLE2_PROPERTIES& props, const uint8_t* data, uint32_t length);
  HRESULT EndOfStreamStep();
  HRESULT BeginFlushStep();
  HRESULT EndFlushStep();
  HRESULT NewSegmentStep(REFERENCE_TIME stop);
  // What an input type does to the filter (media_type_rules.h): at
  // connection, both; for a sample that brings a new type, the check's part
  // (on the streaming thread, before the sample is processed).
  void ApplyInputConnection(const InputTypeCheck& check, const InputTypeChoice& choice, const AM_MEDIA_TYPE& mt);
  void ApplySampleTypeCheck(const InputTypeCheck& check);
  // 0 makes the AC-3 packer current, 1 the DTS packer; else nothing.
  void SelectPacker(PackerChoice which);
  // Resets asked for by Stop and Pause, carried out by the streaming thread
  // before it processes its next sample.
  enum { kResetDecoder = 1, kStartAtZero = 2, kApplyAc3Settings = 4, kApplyLpcmMode = 8, kCheckSpdifRoute = 16 };
  void RequestStreamingReset(int what);
  // True while paused or running. Takes no lock.
  bool IsStreaming() const { return m_State != State_Stopped; }

  // ---- State the pins share ----
  CCritSec* FilterLock() { return &filterLock; }
  CCritSec* StreamingLock() { return &streamingLock; }
  CAudioDecoderInputPin* InputPin() const { return inputPin; }
  DecoderSlot CurrentSlot() const { return current.load(std::memory_order_relaxed); }
  CStreamDecoder* CurrentDecoder() const { return decoders[CurrentSlot()]; }
  bool Muted() const { return muted.load(std::memory_order_relaxed); }
  uint32_t InputRate() const { return inputRate.load(std::memory_order_relaxed); }
  void SetInputRate(uint32_t hz) { inputRate.store(hz, std::memory_order_relaxed); }
  uint32_t InputChannels() const { return status.InputFormat(kFormatChannels); }

 private:
  // Tests put decoders and a step sink of their own in place of the
  // filter's (tests/support/filter_test_access.h).
  friend class CAudioDecoderFilterTestAccess;

  HRESULT CreateParts(HRESULT* phr);
  void SetCurrent(DecoderSlot slot) { current.store(slot, std::memory_order_relaxed); }
  void ReadAc3Settings();
  void ApplyStreamingReset();
  void ChangeTypeInStream(const AM_MEDIA_TYPE& mt);
  void SetInputFormat(const AM_MEDIA_TYPE& mt);
  // The decoders' frame counts into the statistics; on the streaming thread.
  void PublishFrameCounts();

  CCritSec filterLock;
  CCritSec streamingLock;
  CCritSec settingsCopyLock;
  CAMEvent stopEvent;
  CRegistryKey* store;  // the settings store
  CInverseTransform* transform;
  CAc3Decoder* ac3;
  CAc3SpdifPacker* ac3Spdif;
  CDtsSpdifPacker* dts;
  CMpegAudioDecoder* mpeg;
  CLpcmDecoder* lpcm;
  CStreamDecoder* decoders[kDecoderSlots];  // by DecoderSlot; null where allocation failed
  std::atomic<DecoderSlot> current;
  std::atomic<int> pendingReset;  // kResetDecoder, kStartAtZero, kApplyAc3Settings, kApplyLpcmMode
  Ac3Settings ac3SettingsCopy;    // read at the start of streaming; under settingsCopyLock
  std::atomic<bool> lpcmBare;     // the LPCM mode that kApplyLpcmMode applies
  CAudioDecoderInputPin* inputPin;
  CAudioDecoderOutputPin* outputPin;
  IPcmSink* stepSink;  // where the per-sample step hands start times and flushes: the output pin

  std::atomic<uint32_t> inputRate;
  std::atomic<bool> muted;
  uint32_t deviceCount;
  uint32_t selectedDevice;
  SoundDeviceTable devices;
  CFilterStatus status;  // the output pin writes the output side
  // Statistics the streaming thread writes (its only writer) and
  // GetStatistics reads; the output pin keeps the output's own.
  std::atomic<uint64_t> bytesIn;
  std::atomic<uint64_t> framesDecoded;
  std::atomic<uint64_t> framesConcealed;
};
