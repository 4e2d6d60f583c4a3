#pragma once
// An IPcmSink that records every call, for decoder tests.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "decoders/common/pcm_sink.h"

class RecordingSink : public IPcmSink {
 public:
  struct Delivery {
    std::vector<uint8_t> bytes;  // frames * the layout's frame bytes
    uint32_t frames;
    bool passthrough;
    uint32_t rate;  // the last SetSampleRate before this delivery (0 if none)
    PcmLayout layout;  // kStereoLayout for Deliver
  };

  void SetSampleRate(uint32_t hz) override {
    rate = hz;
    calls.push_back("SetSampleRate(" + std::to_string(hz) + ")");
  }
  void Deliver(const void* data, uint32_t frames, bool passthrough) override {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    deliveries.push_back(Delivery{std::vector<uint8_t>(p, p + frames * 4u), frames, passthrough, rate, kStereoLayout});
    calls.push_back("Deliver(" + std::to_string(frames) + (passthrough ? ",true)" : ",false)"));
    if (onDeliver) onDeliver();
  }
  // Answers `takesLayouts` (every layout asked about is recorded).
  bool TakesLayout(const PcmLayout& layout) override {
    asked.push_back(layout);
    return takesLayouts;
  }
  void DeliverLayout(const void* data, uint32_t frames, const PcmLayout& layout) override {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    deliveries.push_back(Delivery{std::vector<uint8_t>(p, p + frames * PcmFrameBytes(layout)), frames, false, rate,
                                  layout});
    calls.push_back("DeliverLayout(" + std::to_string(frames) + "," + std::to_string(layout.channels) + ")");
    if (onDeliver) onDeliver();
  }
  void FlushPending(bool discontinuity) override {
    calls.push_back(discontinuity ? "FlushPending(true)" : "FlushPending(false)");
  }
  void ResetOutput() override { calls.push_back("ResetOutput()"); }
  void PostStreamError(int32_t code) override { calls.push_back("PostStreamError(" + std::to_string(code) + ")"); }
  void SetSurroundCompatible(bool on) override {
    calls.push_back(on ? "SetSurroundCompatible(true)" : "SetSurroundCompatible(false)");
  }

  // All delivered bytes, concatenated.
  std::vector<uint8_t> AllBytes() const {
    std::vector<uint8_t> all;
    for (const Delivery& d : deliveries) all.insert(all.end(), d.bytes.begin(), d.bytes.end());
    return all;
  }
  // All delivered samples as signed 16-bit values (left, right, left, ...,
  // or every channel of a frame in turn).
  std::vector<int16_t> AllSamples() const {
    std::vector<uint8_t> b = AllBytes();
    std::vector<int16_t> s(b.size() / 2);
    for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<int16_t>(b[2 * i] | (b[2 * i + 1] << 8));
    return s;
  }
  uint64_t TotalFrames() const {
    uint64_t n = 0;
    for (const Delivery& d : deliveries) n += d.frames;
    return n;
  }

  std::vector<Delivery> deliveries;
  std::vector<std::string> calls;
  uint32_t rate = 0;
  bool takesLayouts = false;
  std::vector<PcmLayout> asked;
  // Called inside Deliver after recording, so a test can act (call Interrupt,
  // say) at the moment the decoder is blocked in the sink.
  std::function<void()> onDeliver;
};
