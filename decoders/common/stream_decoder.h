#pragma once
// Base of every stream decoder: fed elementary-stream bytes in pieces of any
// size, it finds its own frames and pushes output into an IPcmSink from inside
// Decode.

#include <atomic>
#include <cstdint>

#include "platform/aligned_alloc.h"
#include "decoders/common/pcm_sink.h"

class CStreamDecoder : public CAlignedObject {
 public:
  explicit CStreamDecoder(IPcmSink* target) : sink(target), interrupted(false) {}
  virtual ~CStreamDecoder() {}
  CStreamDecoder(const CStreamDecoder&) = delete;
  CStreamDecoder& operator=(const CStreamDecoder&) = delete;

  // Consumes `length` bytes at `data` (a partial frame is kept for the next
  // call) and delivers zero or more blocks to the sink before it returns.
  // Returns the bytes consumed; 0 when it stopped because Interrupt was called
  // while it was inside the sink. Callers may split the stream anywhere.
  virtual uint32_t Decode(const uint8_t* data, uint32_t length) = 0;

  // Makes a Decode running on another thread stop at its next check; most
  // decoders then have the sink push out what it holds.
  virtual void Interrupt(bool discontinuity) = 0;

  // Drops all buffered input and history; the decoder searches for a frame
  // start again.
  virtual void Reset() = 0;

 protected:
  // Written by the thread that calls Interrupt, read by the decoding thread
  // after each sink call. Nothing else is ordered by it, so relaxed access is
  // enough; the atomic only keeps the handshake free of a data race.
  void SetInterrupted() { interrupted.store(true, std::memory_order_relaxed); }
  void ClearInterrupted() { interrupted.store(false, std::memory_order_relaxed); }
  bool IsInterrupted() const { return interrupted.load(std::memory_order_relaxed); }

  // Gives the decoding thread a chance to run after Interrupt
  // (std::this_thread::yield): a Decode running on another thread may then
  // see the flag and stop before the caller goes on to flush or reset.
  static void YieldOnce();

  IPcmSink* const sink;  // not owned

 private:
  std::atomic<bool> interrupted;
};
