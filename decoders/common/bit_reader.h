#pragma once
// Byte store with most-significant-bit-first reads, for the AC-3 and MPEG
// frame parsers.
//
// Storage: 32-bit words, each complete word holding four consecutive stream
// bytes as a host-order integer with the earliest byte in its most
// significant position. Append converts every word it completes; a partly
// written word stays in stream byte order until then.
//
// Reads past the appended bytes return zero bits and never touch memory
// outside the storage, however far a damaged frame's fields send the read
// position. Every byte of the storage past the appended ones is kept zero, so
// that a caller reading many fields in a row can take the words directly
// (DirectWords) and still read zeros past the end.

#include <cstdint>
#include <cstring>

class CBitReader {
 public:
  // Allocates room for `capacity` bytes (truncated to a multiple of 4) plus
  // spare, 16-byte aligned. capacity() is 0 when the allocation failed; the
  // reader then accepts no bytes and reads zeros.
  explicit CBitReader(uint32_t capacity);
  ~CBitReader();
  CBitReader(const CBitReader&) = delete;
  CBitReader& operator=(const CBitReader&) = delete;

  // Forgets the stored bytes (clearing them) and rewinds the read position.
  void Reset();

  // Copies `n` bytes to the end of the store. Returns the number taken: `n`,
  // or fewer when the store is full (the rest is dropped).
  uint32_t Append(const uint8_t* bytes, uint32_t n);

  // Appends zero bytes until the length is a multiple of 8.
  void PadToEightBytes();

  // The next n bits (1..32), first bit most significant, right-aligned.
  uint32_t GetBits(uint32_t n) {
    const uint32_t value = Peek(n);
    bitPos += n;
    return value;
  }
  uint32_t GetBit() { return GetBits(1); }
  uint32_t Get3() { return GetBits(3); }
  uint32_t Get4() { return GetBits(4); }
  uint32_t Get5() { return GetBits(5); }
  uint32_t Get7() { return GetBits(7); }

  // The next n bits (1..32) in the top n bits of the result, lower bits zero:
  // read as signed, a two's-complement mantissa scaled by 2^31.
  int32_t GetBitsLeftAligned(uint32_t n) {
    const uint32_t value = Peek(n);
    bitPos += n;
    return static_cast<int32_t>(n == 32 ? value : value << (32 - n));
  }

  void SkipBits(uint32_t n) { bitPos += n; }
  uint32_t BitPosition() const { return bitPos; }
  void SetBitPosition(uint32_t pos) { bitPos = pos; }

  // Direct reads, for a loop that reads many fields without the checks of
  // GetBits: the stored words when every appended byte is in a complete word
  // and the `bits` bits from the read position, and the 64 after them, lie
  // inside the storage; else null. `bits` is at most kDirectReadBits. The
  // caller reads bit position p from words p >> 5 and (p >> 5) + 1, as in
  // DirectPeek32, and sets the position itself when it is done.
  static constexpr uint32_t kDirectReadBits = 4096;
  const uint32_t* DirectWords(uint32_t bits) const {
    if ((length & 3) != 0 || bits > kDirectReadBits) return nullptr;
    const uint64_t last = static_cast<uint64_t>(bitPos) + bits + 64;
    return last <= (static_cast<uint64_t>(capacity) + kDirectSpareBytes) * 8 ? words : nullptr;
  }

  uint32_t Length() const { return length; }
  uint32_t Capacity() const { return capacity; }
  // Stream byte k, or 0 past the stored bytes.
  uint8_t ByteAt(uint32_t k) const;

 private:
  // The next n bits without advancing.
  uint32_t Peek(uint32_t n) const {
    const uint32_t i = bitPos >> 5;
    // Fast path: words i and i+1 are both complete and inside the stream.
    if (static_cast<uint64_t>(i) * 4 + 8 <= (length & ~3u)) {
      const uint64_t pair = (static_cast<uint64_t>(words[i]) << 32) | words[i + 1];
      return static_cast<uint32_t>((pair << (bitPos & 31)) >> (64 - n));
    }
    return PeekSlow(n);
  }
  uint32_t PeekSlow(uint32_t n) const;

  // Zero bytes kept after the capacity, so that a direct read run that starts
  // inside the stream never leaves the storage.
  static constexpr uint32_t kDirectSpareBytes = kDirectReadBits / 8 + 16;

  uint32_t* words;    // owned, 16-byte aligned
  uint32_t bitPos;    // next bit to read, from the first appended byte
  uint32_t length;    // bytes appended since Reset
  uint32_t capacity;  // bytes the store takes
};

// The 32 bits from bit position `pos` of words handed out by DirectWords,
// first bit most significant.
inline uint32_t DirectPeek32(const uint32_t* words, uint32_t pos) {
  // Words i and i + 1 in one load: on this little-endian host word i lands
  // in the low half, so the halves are swapped to put it on top.
  uint64_t pair;
  std::memcpy(&pair, words + (pos >> 5), sizeof pair);
  pair = (pair << 32) | (pair >> 32);
  return static_cast<uint32_t>((pair << (pos & 31)) >> 32);
}

// Converts `count` 32-bit words from stream byte order to the store's word
// order. Two versions with identical results: one word at a time, and two
// words per 64-bit operation. Exposed for the tests.
void ConvertWordsScalar(uint32_t* words, uint32_t count);
void ConvertWords64(uint32_t* words, uint32_t count);
