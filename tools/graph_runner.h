#pragma once
// The graph brellan-decode runs: its source filter, the decoder filter made
// by the module's class factory, and its sink filter, in the platform's
// filter graph manager (CLSID_FilterGraph: Windows' own on win32, compat's
// natively), connected directly, pin to pin.
//
// The caller's thread drives the stream: after Start, each Send passes one
// piece of input through the decoder filter into the sink before it returns,
// and Finish sends end of stream, takes the graph's events and stops.

#include <cstdint>
#include <string>

#include <dshow.h>

#include "filter/audio_decoder_control.h"
#include "filter/audio_decoder_statistics.h"
#include "tools/graph_sink.h"
#include "tools/graph_source.h"

class CGraphRunner {
 public:
  CGraphRunner() = default;
  ~CGraphRunner();
  CGraphRunner(const CGraphRunner&) = delete;
  CGraphRunner& operator=(const CGraphRunner&) = delete;

  // Builds and connects the graph for a source of `kind` (`pesAudioId` as
  // CToolSource::Create takes it) into `target` (not owned). `spdif` turns
  // S/PDIF output on through the filter's control interface before the pins
  // connect. False with a sentence in *error.
  bool Build(StreamKind kind, int pesAudioId, bool spdif, ISinkTarget* target, std::string* error);
  // Runs the graph. False with a sentence in *error.
  bool Start(std::string* error);
  // One piece of input (a PES packet, or elementary bytes); S_OK, or the
  // failure from the allocator or downstream.
  HRESULT Send(const uint8_t* data, size_t n, bool discontinuity);
  // The first failure of a Send (S_OK while none failed).
  HRESULT SendResult() const { return sendResult; }
  // End of stream, then the events, then Stop.
  void Finish();

  // What the graph said: the filter's event that the stream is DTS while
  // S/PDIF output is off, and an error event's code (0 for none).
  bool DtsWithoutSpdif() const { return dtsWithoutSpdif; }
  long ErrorEvent() const { return errorEvent; }
  // The control interface (null before Build succeeded).
  IAudioDecoderControl* Control() const { return control; }
  // The filter's count of frames it concealed (0 before Build succeeded).
  uint64_t FramesConcealed() const;

 private:
  bool Add(IBaseFilter* filter, const wchar_t* name, std::string* error);
  bool Connect(IPin* out, IPin* in, const char* what, std::string* error);
  void TakeEvents();
  void Release();

  bool comStarted = false;
  IGraphBuilder* graph = nullptr;
  IMediaControl* mediaControl = nullptr;
  IMediaEvent* events = nullptr;
  CToolSource* source = nullptr;
  IBaseFilter* decoder = nullptr;
  IAudioDecoderControl* control = nullptr;
  IAudioDecoderStatistics* statistics = nullptr;
  CToolSink* sink = nullptr;
  bool running = false;
  HRESULT sendResult = S_OK;
  bool dtsWithoutSpdif = false;
  long errorEvent = 0;
};

// The decoder filter's devices list (GetSoundDevices) for "brellan-decode
// devices". False with a sentence in *error.
bool ListSoundDevices(SoundDeviceList* list, std::string* error);
