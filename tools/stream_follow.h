#pragma once
// Follows the frames of an elementary stream (AC-3, DTS or MPEG audio) as the
// input passes, to tell where they stop: a file made of two streams of
// different kinds (cat a.ac3 b.mp2) decodes only the first, and the user is
// to hear of the rest.
//
// A frame counts when it begins where the last counted frame ended, or when
// a frame of the same stream begins right after it; bytes between counted
// frames are skipped. What lies after the last counted frame is kept, up to
// kDetectWindow bytes, for DetectStreamKind.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tools/stream_detect.h"

class CStreamFollower {
 public:
  explicit CStreamFollower(StreamKind kind) : kind(kind) {}

  // The next `n` bytes of the input.
  void Feed(const uint8_t* data, size_t n);

  // After the last Feed: the kind of stream that begins after the last
  // counted frame (kUnknown when none does, or when it is `kind` again), and
  // in *end the input offset where that frame ended.
  StreamKind Finish(uint64_t* end);

 private:
  void Walk(bool atEnd);
  void Skip(size_t n);
  uint8_t FirstByte() const;  // the first byte of every frame of `kind`

  StreamKind kind;
  std::vector<uint8_t> window;  // input bytes; those from `at` on not yet walked
  size_t at = 0;
  uint64_t atOffset = 0;        // the input offset of window[at]
  uint64_t framesEnd = 0;       // input offset after the last counted frame
  bool counted = false;         // some frame counted
  std::vector<uint8_t> tail;    // the first bytes after framesEnd
};
