#pragma once
// MPEG-1 audio decoder: Layer II to 16-bit stereo PCM (ISO/IEC 11172-3).
// Layer I frames are recognised and skipped, their rate announced; Layer III
// and the lower sampling frequencies of MPEG-2 and MPEG-2.5 are recognised
// and stepped over without a word to the sink, so that no false header
// inside their frames is ever decoded; free format and the other refused
// headers never start a frame (mpeg_header.h).
//
// Stream handling: the input is searched byte by byte for a 0xFF followed by
// a valid second header byte; eight bytes are then gathered and the first
// four checked as a header. An accepted MPEG-1 Layer I or II header
// announces its sample rate (SetSampleRate); every accepted header starts the collection of a frame of the length the
// header gives, padding slot included. A refused header is dropped and the
// search goes on at its second byte. The CRC word is skipped, not checked.
//
// False syncs: byte patterns inside other data (Layer III, random bytes)
// pass the header check now and then. A frame found by a search (at the
// start, after Reset or Interrupt, or after bytes that begin no header) is
// therefore decoded only once the three bytes right after it begin a header
// with the same ID, layer and sampling frequency; when they do not, the frame
// is dropped and the search looks again from its second byte. A frame that
// begins right where a decoded frame ended needs no such check, so steady
// decoding is unchanged. A frame still waiting for its check when the stream
// is interrupted (at the end, say) is dropped.
//
// Output: each Layer II frame yields twelve granules of 96 stereo frames
// (mono is copied to both sides). PCM gathers in a pending buffer and goes to
// the sink as SetSampleRate(rate) then Deliver(pcm, frames, false):
//   - after a granule, once more than 400 frames are pending (so a steady
//     stream gives blocks of 480 frames, five granules);
//   - at once, whatever is pending, when a Decode call ends inside a frame
//     body and on Interrupt. An Interrupt that finds nothing pending makes the
//     next granule go out at once;
//   - at once, before the first granule of a frame whose sample rate differs
//     from the pending PCM's. Every block is announced with the rate of the
//     frames it came from.
//
// Frames that arrive whole within Decode calls and end exactly where a call
// ends leave their remainder pending across calls.

#include <cstdint>

#include "decoders/common/bit_reader.h"
#include "decoders/common/stream_decoder.h"
#include "decoders/mpeg/layer2_frame.h"
#include "decoders/mpeg/mpeg_header.h"
#include "decoders/mpeg/mpeg_synthesis.h"
#include "decoders/mpeg/synthesis_window.h"

class CMpegAudioDecoder : public CStreamDecoder {
 public:
  static constexpr uint32_t kFrameBufferBytes = 4096;
  static constexpr uint32_t kPendingFrames = 1024;
  static constexpr uint32_t kDeliverAbove = 800;  // 16-bit values pending

  struct Counts {
    uint64_t layerIIFrames;  // decoded
    uint64_t layerIFrames;   // recognised and skipped
    uint64_t otherFrames;    // Layer III, MPEG-2 and MPEG-2.5: recognised and stepped over
  };

  // With the fastest kernels the processor runs (MpegHostKernels).
  explicit CMpegAudioDecoder(IPcmSink* target);
  // With the kernel set `kind`, or the plain set when this processor does
  // not run `kind` (for tests and benchmarks). Kernel() tells which.
  CMpegAudioDecoder(IPcmSink* target, WindowKernelKind kind);

  // Consumes `data`: completes the frame being collected, decodes every frame
  // completed, keeps a partial frame or header for the next call. Returns
  // `length` when the input was used up; 0 when a call that starts searching
  // with no header byte held finds no 0xFF (nothing is consumed), and 0 when
  // Interrupt was called while Decode was inside the sink (the rest of the
  // input and of the frame being decoded are then dropped). `data` may be
  // null when `length` is 0.
  uint32_t Decode(const uint8_t* data, uint32_t length) override;

  // Marks the running Decode as interrupted, delivers the pending PCM at
  // once, then calls the sink's FlushPending(discontinuity).
  void Interrupt(bool discontinuity) override;

  // Calls the sink's ResetOutput(), drops the partial frame, the pending PCM
  // and the synthesis history, and searches for a header again.
  void Reset() override;

  WindowKernelKind Kernel() const { return synthesis.Kind(); }
  const Counts& FrameCounts() const { return counts; }

 private:
  // Runs the search, the frame collection and the check of a searched
  // frame over data[*pos..length), advancing *pos; `callEnds` when the
  // Decode call ends with these bytes (not so for the replay). Returns false
  // when Interrupt was called during a delivery; returns early, with bytes
  // left, when a refused candidate put bytes in the replay.
  bool Consume(const uint8_t* data, uint32_t* pos, uint32_t length, bool callEnds);
  // Takes bytes from data[pos..length) while searching; returns the new
  // position. Leaves `searching` false once a header is accepted.
  uint32_t Search(const uint8_t* data, uint32_t pos, uint32_t length);
  // Checks the eight gathered header bytes and, when accepted, starts the
  // collection of the frame body; a refused header is searched again from
  // its second byte (data, pos and length: where the bytes came from).
  void CheckHeader(const uint8_t* data, uint32_t pos, uint32_t length);
  // Takes the three bytes after a searched frame; decodes the frame when they
  // begin a header of the same stream, else searches its bytes again.
  // Returns false when Interrupt was called during a delivery.
  bool Confirm(const uint8_t* data, uint32_t* pos, uint32_t length);
  // Drops the candidate whose `n` bytes are `bytes` and has the search go on
  // at bytes[1]: those bytes come first, then data[pos..length) when that
  // is the replay itself (else the caller's data follows in Decode).
  void SearchAgain(const uint8_t* bytes, uint32_t n, const uint8_t* data, uint32_t pos, uint32_t length);
  // Decodes the collected frame. Returns false when it stopped because
  // Interrupt was called during a delivery.
  bool DecodeFrame();
  // Appends the granule's frames to the pending PCM and runs the delivery
  // rule. Returns false when Interrupt was called during a delivery.
  bool EmitGranule();
  // Delivers the pending PCM when more than kDeliverAbove values are pending
  // or a flush was requested.
  void RunDeliveryRule();

  // The frame being collected, from header byte 4 on, twice: in the bit
  // reader, which parses the CRC word and the side information, and as plain
  // bytes (followed by eight zero bytes once complete) for the sample codes'
  // cursor (layer2_code_reader.h).
  CBitReader frameReader;
  uint8_t frameCopy[kFrameBufferBytes + 8];
  uint32_t frameCopyLength;
  uint8_t header[8];
  uint32_t headerCount;    // bytes of `header` held, 0..8
  bool searching;          // false while a frame body is collected
  int32_t frameRemaining;  // bytes of the frame still to collect
  MpegHeader frame;        // header of the frame being collected
  Counts counts;

  // The check of frames found by a search.
  static constexpr uint32_t kConfirmBytes = 3;  // sync, ID, layer, sampling frequency
  static constexpr uint32_t kReplayBytes = kFrameBufferBytes + 16;
  bool trusted;            // the header being gathered began where a decoded frame ended
  bool frameTrusted;       // so did the frame being collected
  bool confirming;         // a searched frame is complete and waits for its check
  uint8_t confirm[kConfirmBytes];
  uint32_t confirmCount;
  uint8_t replay[kReplayBytes];  // bytes of a refused candidate, to search again
  uint32_t replayLength;
  uint32_t replayPos;
  bool restart;            // the replay was just filled: Consume returns

  Layer2SideInfo side;
  Layer2Factors factors;
  Layer2Granule granule;
  CMpegSynthesis synthesis;

  alignas(16) int16_t pcmPending[kPendingFrames * 2];
  uint32_t pendingCount;  // 16-bit values held (twice the frames)
  uint32_t pendingRate;   // sample rate of the pending PCM's frames
  bool flushRequested;
};
