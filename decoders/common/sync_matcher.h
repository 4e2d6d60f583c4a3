#pragma once
// The sync match of the streams whose frames begin with two sync bytes
// (AC-3 0x0B 0x77, DTS 0x7F 0xFE): the AC-3 decoder and the IEC 61937
// packers share it, so that all of them cut a stream at the same bytes. The
// first eight bytes of a candidate frame are gathered before its header is
// judged: with nothing held, everything before the first sync byte is
// dropped at once; a repeat of the first sync byte where the second is due
// keeps the match at one byte; once both sync bytes matched, the next six
// bytes are taken unchecked. The owner judges the eight bytes and calls
// Clear(): a refused header's bytes are not scanned again.

#include <cstdint>
#include <cstring>

class CSyncMatcher {
 public:
  static constexpr uint32_t kHeaderBytes = 8;

  CSyncMatcher(uint8_t first, uint8_t second) : sync0(first), sync1(second) {}

  // One step of the match over [p, end), p < end; returns where it stopped.
  // Complete() tells when the eight header bytes are held.
  const uint8_t* Step(const uint8_t* p, const uint8_t* end) {
    if (held == 0) {
      p = SkipToSyncByte(p, end);
      if (p == end) return p;
      header[0] = *p++;
      held = 1;
      return p;
    }
    if (held == 1) {
      const uint8_t b = *p++;
      if (b == sync1) {
        header[1] = b;
        held = 2;
      } else if (b != sync0) {
        held = 0;
      }
      return p;
    }
    const uint32_t available = static_cast<uint32_t>(end - p);
    const uint32_t n = available < kHeaderBytes - held ? available : kHeaderBytes - held;
    std::memcpy(header + held, p, n);
    held += n;
    return p + n;
  }

  // The first sync byte in [p, end), or end; nothing is held meanwhile.
  const uint8_t* SkipToSyncByte(const uint8_t* p, const uint8_t* end) const {
    if (p == end) return end;  // also an empty call, whose pointer may be null
    const void* hit = std::memchr(p, sync0, static_cast<size_t>(end - p));
    return hit ? static_cast<const uint8_t*>(hit) : end;
  }

  bool Complete() const { return held == kHeaderBytes; }
  uint32_t Held() const { return held; }
  const uint8_t* Header() const { return header; }
  uint8_t FirstSyncByte() const { return sync0; }
  void Clear() { held = 0; }

 private:
  uint8_t sync0;
  uint8_t sync1;
  uint8_t header[kHeaderBytes] = {};
  uint32_t held = 0;  // header bytes held, 0..8
};
