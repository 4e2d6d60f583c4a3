#pragma once
// Where a decoding run sends the stream it chose. brellan-decode's own
// target is the decoder filter in a graph (CGraphTarget); the tests put the
// filter's decoders, fed directly, in its place to compare the two.

#include <cstddef>
#include <cstdint>
#include <string>

#include "settings/settings_store.h"
#include "tools/output_series.h"
#include "tools/program_stream.h"
#include "tools/stream_detect.h"

struct StreamSetup {
  StreamKind kind;          // the elementary stream's kind
  int programStreamId;      // its audio stream id in a program stream, -1 for an elementary stream
  bool ac3Passthrough;      // AC-3 leaves as IEC 61937 (DTS always does)
  COutputSeries* output;    // where the frames go; not owned
  CSettingsStore* store;    // the run's settings; not owned, may be null
};

class IStreamTarget {
 public:
  virtual ~IStreamTarget() = default;

  // Gets ready for the stream. False with a sentence in *error.
  virtual bool Start(const StreamSetup& setup, std::string* error) = 0;
  // The next bytes of an elementary stream, in pieces of any size.
  virtual void SendElementary(const uint8_t* data, size_t n) = 0;
  // The next packet of the program stream's chosen stream; `gap` when
  // damaged packets were dropped before it.
  virtual void SendPacket(const AudioPacket& packet, bool gap) = 0;
  // End of stream: what is held is handed over.
  virtual void Finish() = 0;

  // After Finish: frames concealed, and LPCM bytes at the end too few for a
  // whole sample group (not decoded).
  virtual uint64_t FramesConcealed() const = 0;
  virtual uint64_t UndecodedLpcmBytes() const = 0;
  // What stopped the stream: the stream turned to DTS with S/PDIF output
  // off; the first failure to take a piece (S_OK while none).
  virtual bool DtsWithoutSpdif() const { return false; }
  virtual HRESULT SendResult() const { return S_OK; }
};
