#pragma once
// The command-line decoder's IPcmSink: takes what the decoder delivers and
// hands it to a WAV or raw writer, keeping the counts the summary reports.

#include <cstdint>
#include <cstdio>
#include <string>

#include "decoders/common/pcm_sink.h"
#include "tools/audio_writer.h"

class CFileSink : public IPcmSink {
 public:
  static constexpr uint32_t kDefaultRate = 48000;  // until a decoder sets one (LPCM never does)

  // `writer` receives the bytes; `labelled` says whether the output carries
  // a rate in its header (WAV), in which case a rate change after the first
  // delivery keeps the header's rate and prints one warning line naming
  // `outputName` to `warnings`. Nothing is owned.
  CFileSink(IAudioWriter* writer, bool labelled, std::FILE* warnings, const std::string& outputName);

  // Replaces the writer; only before the first delivery.
  void SetWriter(IAudioWriter* to) { writer = to; }
  // Goes on into another writer (the next part of the output): its first
  // delivery begins it at the rate then current. The counts go on.
  void ContinueInto(IAudioWriter* to) {
    writer = to;
    writerBegun = false;
    warnedRate = false;
  }

  // Takes rates of 32000..48000 Hz divisible by 100; ignores others.
  void SetSampleRate(uint32_t hz) override;
  // The first delivery starts the writer at the current rate (a sink
  // without a writer fails). Every delivery
  // is written at once (nothing is held back); after a write error the sink
  // drops everything and Failed() turns true.
  void Deliver(const void* data, uint32_t frames, bool passthrough) override;
  // Frames of another layout; a writer begun in another layout keeps it
  // (the output series starts a new part at a layout change).
  void DeliverLayout(const void* data, uint32_t frames, const PcmLayout& layout) override;
  void FlushPending(bool) override {}
  void ResetOutput() override {}
  void PostStreamError(int32_t) override {}
  void SetSurroundCompatible(bool on) override { surroundCompatible = on; }

  bool Started() const { return started; }
  const PcmLayout& Layout() const { return layout; }  // of the last delivery
  bool Failed() const { return failed; }
  uint32_t HeaderRate() const { return headerRate; }  // the first delivery's rate
  uint32_t CurrentRate() const { return rate; }
  uint64_t Frames() const { return frames; }          // frames delivered, of any layout
  uint64_t Deliveries() const { return deliveries; }
  double Seconds() const { return seconds; }          // each delivery at its own rate
  bool Passthrough() const { return passthrough; }    // the last delivery's flag
  bool SurroundCompatible() const { return surroundCompatible; }

 private:
  IAudioWriter* writer;
  bool labelled;
  std::FILE* warnings;
  std::string outputName;
  uint32_t rate;
  uint32_t headerRate;
  bool started;
  bool writerBegun;
  bool failed;
  bool warnedRate;
  bool passthrough;
  bool surroundCompatible;
  PcmLayout layout = kStereoLayout;
  void Write(const void* data, uint32_t count, bool isPassthrough, const PcmLayout& layout);
  uint64_t frames;
  uint64_t deliveries;
  double seconds;
};
