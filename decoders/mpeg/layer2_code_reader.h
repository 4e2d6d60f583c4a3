#pragma once
// Most-significant-bit-first reads of the sample codes of a Layer II frame,
// from a plain copy of the frame's bytes.
//
// The codes make up most of a frame's reads. This cursor keeps its position
// in a local variable and reads eight bytes at a time, which the general bit
// reader (CBitReader) cannot offer to a loop that also stores vectors.
//
// Reads past `length` return zero bits: the eight bytes after `length` must
// be zero, and the read position is clamped to them, so no read leaves
// bytes[0 .. length + 8) whatever the side information claims.

#include <cstdint>
#include <cstring>

class CCodeReader {
 public:
  // `data` holds `dataLength` bytes followed by eight zero bytes; reading
  // starts at bit `bitPos`.
  CCodeReader(const uint8_t* data, uint32_t dataLength, uint32_t bitPos)
      : bytes(data), length(dataLength), pos(bitPos) {}

  // The next n bits (1..32), first bit most significant, right-aligned.
  uint32_t GetBits(uint32_t n) {
    uint32_t at = pos >> 3;
    if (at > length) at = length;
    uint64_t word;
    std::memcpy(&word, bytes + at, 8);
    word = __builtin_bswap64(word);
    const uint32_t value = static_cast<uint32_t>((word << (pos & 7)) >> (64 - n));
    pos += n;
    return value;
  }

  uint32_t BitPosition() const { return pos; }

 private:
  const uint8_t* bytes;
  uint32_t length;
  uint32_t pos;
};
