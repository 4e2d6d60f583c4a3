#include "tools/stream_follow.h"

#include <algorithm>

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
      Skip(1);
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
