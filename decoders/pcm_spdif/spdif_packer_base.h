#pragma once
// The frame cutter both IEC 61937 packers share: the sync matcher over the
// first eight header bytes (decoders/common/sync_matcher.h), a per-codec
// header check, collection of
// the frame body into the burst buffer across Decode calls, and delivery of
// one repetition period per frame. A codec supplies only its constants
// (SpdifFormat) and its header check (CheckHeader).

#include <cstdint>

#include "decoders/common/stream_decoder.h"
#include "decoders/common/sync_matcher.h"
#include "decoders/pcm_spdif/iec61937_burst.h"

// The per-codec constants.
struct SpdifFormat {
  uint8_t sync0;            // the two sync bytes (CSyncMatcher)
  uint8_t sync1;
  uint32_t periodBytes;     // bytes delivered per frame (the repetition period), at most 6144
  uint32_t pauseBursts;     // periods after Reset sent as pause bursts in place of the frame
  bool rawWhenPeriodFull;   // a frame of exactly periodBytes goes out swapped, without preamble
};

// What a codec's header check reports for an accepted frame.
struct SpdifFrame {
  uint32_t frameBytes;  // the whole frame, header included; at least 8
  uint16_t dataType;    // Pc
  uint16_t lengthCode;  // Pd
  uint32_t sampleRate;  // passed to SetSampleRate before each delivery, Hz
};

class CSpdifPackerBase : public CStreamDecoder {
 public:
  static constexpr uint32_t kHeaderBytes = CSyncMatcher::kHeaderBytes;
  static constexpr uint32_t kBufferBytes = iec61937::kAc3PeriodBytes;

  // Consumes the whole input unless interrupted. For each complete frame:
  // SetSampleRate(frame rate), then Deliver(burst, periodBytes / 4, true),
  // from inside this call. Bytes outside frames are dropped; a frame split
  // over calls is delivered in the call that completes it. Returns `length`,
  // or 0 when the interrupted flag was found set (after a sink call, or set
  // by another thread while a frame completed: that frame is then delivered
  // by the next Decode that brings input).
  uint32_t Decode(const uint8_t* data, uint32_t length) final;

  // Clears the interrupted flag, abandons any partial header or frame, and
  // restarts the pause-burst count. The sink is not called.
  void Reset() override;

  // Bursts delivered since construction (Reset does not clear it).
  uint64_t BurstsDelivered() const { return burstsDelivered; }

 protected:
  CSpdifPackerBase(IPcmSink* target, const SpdifFormat& codec);

  // The codec's check of the eight header bytes (the two sync bytes already
  // matched). Returns false to drop them; scanning then resumes after them.
  virtual bool CheckHeader(const uint8_t* header, SpdifFrame& parsed) const = 0;

  // False: each period is delivered as zeros (still flagged pass-through).
  bool outputEnabled;

 private:
  const uint8_t* MatchHeader(const uint8_t* p, const uint8_t* end);
  void StartFrame(const uint8_t* header);
  const uint8_t* CollectBody(const uint8_t* p, const uint8_t* end);
  bool FinishFrame();
  void DeliverBurst();

  alignas(16) uint8_t burstBuffer[kBufferBytes];
  const SpdifFormat format;
  SpdifFrame frame;         // the frame being collected
  CSyncMatcher sync;
  bool searching;           // matching a header; false while collecting a body
  bool discarding;          // the frame does not fit a period: its body is skipped, not stored
  uint32_t writePos;        // next byte of burstBuffer for frame bytes
  uint32_t frameRemaining;  // body bytes still due
  uint32_t burstCount;      // bursts delivered since Reset, counted up to pauseBursts
  uint32_t dirtyBytes;      // burstBuffer is all zero from here on: only this much needs clearing
  uint64_t burstsDelivered = 0;
};
