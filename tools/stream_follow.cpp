#include "tools/stream_follow.h"

#include <algorithm>
#include <cstring>

uint8_t CStreamFollower::FirstByte() const {
  switch (kind) {
    case StreamKind::kAc3: return 0x0B;
    case StreamKind::kDts: return 0x7F;
    case StreamKind::kMpegAudio: return 0xFF;
    default: return 0x00;  // a program stream's start code
  }
}

void CStreamFollower::Feed(const uint8_t* data, size_t n) {
  window.erase(window.begin(), window.begin() + static_cast<std::ptrdiff_t>(at));
  at = 0;
  window.insert(window.end(), data, data + n);
  Walk(false);
}

void CStreamFollower::Skip(size_t n) {
  const size_t room = kDetectWindow - std::min(kDetectWindow, tail.size());
  const auto from = window.begin() + static_cast<std::ptrdiff_t>(at);
  tail.insert(tail.end(), from, from + static_cast<std::ptrdiff_t>(std::min(n, room)));
  at += n;
  atOffset += n;
}

void CStreamFollower::Walk(bool atEnd) {
  const size_t need = StreamHeaderBytes(kind);
  while (window.size() - at >= need) {
    const uint8_t* p = window.data() + at;
    const size_t left = window.size() - at;
    const uint32_t bytes = StreamUnitBytes(kind, p);
    bool counts = false;
    if (bytes != 0) {
      const bool chained = counted && atOffset == framesEnd;
      if (!chained && left < bytes + need && !atEnd) return;  // wait for the next header
      counts = chained || (left >= bytes + need && StreamContinues(kind, p, p + bytes));
      if (counts && left < bytes && !atEnd) return;  // wait for the frame's end
      counts = counts && left >= bytes;
    }
    if (!counts) {
      // On to the next byte that can begin a frame of the kind.
      const void* next = left > 1 ? std::memchr(p + 1, FirstByte(), left - 1)
                                  : nullptr;
      Skip(next ? static_cast<size_t>(static_cast<const uint8_t*>(next) - p) : left);
      continue;
    }
    at += bytes;
    atOffset += bytes;
    framesEnd = atOffset;
    counted = true;
    tail.clear();
  }
}

StreamKind CStreamFollower::Finish(uint64_t* end) {
  Walk(true);
  Skip(window.size() - at);
  *end = framesEnd;
  if (!counted || tail.empty()) return StreamKind::kUnknown;
  const StreamKind after = DetectStreamKind(tail.data(), tail.size());
  return after == kind ? StreamKind::kUnknown : after;
}
