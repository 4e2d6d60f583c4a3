#include "decoders/common/bit_reader.h"

#include <cstring>

#include "platform/aligned_alloc.h"

#if !defined(__BYTE_ORDER__) || __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "The word conversion below assumes a little-endian host (x86)."
#endif

namespace {
// Alignment slack of AlignedNewPadded.
const uint32_t kAlignSlack = 16;

inline uint32_t ByteSwap32(uint32_t v) { return __builtin_bswap32(v); }
}  // namespace

void ConvertWordsScalar(uint32_t* words, uint32_t count) {
  for (uint32_t w = 0; w < count; ++w) words[w] = ByteSwap32(words[w]);
}

void ConvertWords64(uint32_t* words, uint32_t count) {
  uint32_t w = 0;
  for (; w + 2 <= count; w += 2) {
    uint64_t pair;
    std::memcpy(&pair, words + w, 8);
    // Reversing all eight bytes also exchanges the two halves; rotating by 32
    // puts each reversed word back in its own place.
    pair = __builtin_bswap64(pair);
    pair = (pair >> 32) | (pair << 32);
    std::memcpy(words + w, &pair, 8);
  }
  if (w < count) words[w] = ByteSwap32(words[w]);
}

CBitReader::CBitReader(uint32_t requested) : words(nullptr), bitPos(0), length(0), capacity(0) {
  const uint32_t rounded = requested & ~3u;
  words = static_cast<uint32_t*>(AlignedNewPadded(rounded, kDirectSpareBytes + kAlignSlack));
  if (words) {
    capacity = rounded;
    std::memset(words, 0, rounded + kDirectSpareBytes);
  }
}

void CBitReader::Reset() {
  if (words) std::memset(words, 0, (length + 3) & ~3u);
  bitPos = 0;
  length = 0;
}

CBitReader::~CBitReader() { AlignedDelete(words); }

uint32_t CBitReader::Append(const uint8_t* bytes, uint32_t n) {
  if (n > capacity - length) n = capacity - length;
  if (n == 0) return 0;
  const uint32_t start = length;
  std::memcpy(reinterpret_cast<uint8_t*>(words) + start, bytes, n);
  length += n;
  // Words from the one holding `start` up to the last complete one have just
  // become complete (the one holding `start` was partial or empty before).
  const uint32_t first = start >> 2;
  const uint32_t end = length >> 2;
  if (end > first) ConvertWords64(words + first, end - first);
  return n;
}

void CBitReader::PadToEightBytes() {
  static const uint8_t zeros[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  const uint32_t pad = (8 - (length & 7)) & 7;
  if (pad) Append(zeros, pad);
}

uint8_t CBitReader::ByteAt(uint32_t k) const {
  if (k >= length) return 0;
  if (k < (length & ~3u)) return static_cast<uint8_t>(words[k >> 2] >> (24 - 8 * (k & 3)));
  return reinterpret_cast<const uint8_t*>(words)[k];  // partial word: stream order
}

uint32_t CBitReader::PeekSlow(uint32_t n) const {
  // Gathers the five bytes that can hold the n bits, each 0 past the stream.
  const uint32_t firstByte = bitPos >> 3;
  uint64_t window = 0;
  for (uint32_t k = 0; k < 5; ++k) {
    const uint64_t index = static_cast<uint64_t>(firstByte) + k;
    const uint8_t b = index < length ? ByteAt(static_cast<uint32_t>(index)) : 0;
    window = (window << 8) | b;
  }
  // window holds 40 bits; the wanted bits start (bitPos & 7) bits in.
  return static_cast<uint32_t>((window << (24 + (bitPos & 7))) >> (64 - n));
}
