#include "decoders/common/bit_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "platform/aligned_alloc.h"

namespace {

std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(n);
  for (uint8_t& b : v) b = static_cast<uint8_t>(rng());
  return v;
}

// Reference: bit `k` of the stream, most significant bit of byte 0 first.
uint32_t RefBits(const std::vector<uint8_t>& s, uint64_t pos, uint32_t n) {
  uint32_t v = 0;
  for (uint32_t i = 0; i < n; ++i) {
    const uint64_t k = pos + i;
    const uint32_t bit = (k / 8 < s.size()) ? (s[k / 8] >> (7 - k % 8)) & 1 : 0;
    v = (v << 1) | bit;
  }
  return v;
}

TEST(BitReader, ReadsSyncWordAfterReset) {
  CBitReader r(64);
  const uint8_t sync[] = {0x0B, 0x77};
  r.Append(sync, 2);
  r.Reset();
  r.Append(sync, 2);
  r.PadToEightBytes();
  EXPECT_EQ(r.GetBits(16), 0x0B77u);
}

TEST(BitReader, LeftAlignedReadPutsBitsOnTop) {
  CBitReader r(64);
  const uint8_t b[] = {0xB0, 0, 0, 0, 0, 0, 0, 0};  // 1 0 1 1 0 ...
  r.Append(b, 8);
  EXPECT_EQ(static_cast<uint32_t>(r.GetBitsLeftAligned(5)), 0xB0000000u);
  EXPECT_EQ(r.BitPosition(), 5u);
  // Read as signed, the top bit gives a negative mantissa.
  r.SetBitPosition(0);
  EXPECT_LT(r.GetBitsLeftAligned(3), 0);
}

TEST(BitReader, PadToEightBytes) {
  CBitReader r(64);
  const uint8_t b[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  r.Append(b, 8);
  r.PadToEightBytes();
  EXPECT_EQ(r.Length(), 8u);  // already a multiple of 8: nothing added
  r.Append(b, 3);
  r.PadToEightBytes();
  EXPECT_EQ(r.Length(), 16u);
  r.SetBitPosition(64);
  EXPECT_EQ(r.GetBits(32), 0x01020300u);
  EXPECT_EQ(r.GetBits(32), 0u);
}

// Whatever the split of the appends, every read of every width at every
// position gives the stream's bits.
TEST(BitReader, PiecewiseAppendMatchesWholeAppend) {
  const std::vector<uint8_t> frame = RandomBytes(1000, 7);
  CBitReader whole(1024), pieces(1024);
  whole.Append(frame.data(), 1000);
  whole.PadToEightBytes();
  pieces.Append(frame.data(), 8);
  const uint32_t sizes[] = {1, 3, 5};
  uint32_t at = 8, k = 0;
  while (at < frame.size()) {
    uint32_t n = sizes[k++ % 3];
    if (n > frame.size() - at) n = static_cast<uint32_t>(frame.size() - at);
    EXPECT_EQ(pieces.Append(frame.data() + at, n), n);
    at += n;
  }
  pieces.PadToEightBytes();
  ASSERT_EQ(whole.Length(), pieces.Length());
  for (uint32_t pos = 0; pos < 8000; pos += 13) {
    for (uint32_t n = 1; n <= 32; ++n) {
      whole.SetBitPosition(pos);
      pieces.SetBitPosition(pos);
      const uint32_t expected = RefBits(frame, pos, n);
      ASSERT_EQ(whole.GetBits(n), expected) << "pos " << pos << " n " << n;
      ASSERT_EQ(pieces.GetBits(n), expected) << "pos " << pos << " n " << n;
    }
  }
}

// Fills the reader's 256 bytes with a frame of random bytes, resets it and
// appends the first n bytes of `frame`.
void LoadAfterLongerFrame(CBitReader& r, const std::vector<uint8_t>& frame, uint32_t n, uint32_t seed) {
  const std::vector<uint8_t> old = RandomBytes(256, seed);
  r.Append(old.data(), 256);
  r.Reset();
  r.Append(frame.data(), n);
}

// Reads beyond the appended bytes are zero, also without padding (a partial
// last word), also far beyond the storage, and also when the storage still
// holds bytes of an earlier, longer frame.
TEST(BitReader, ReadsPastLengthAreZero) {
  CBitReader r(256);
  const std::vector<uint8_t> frame = RandomBytes(13, 2);
  LoadAfterLongerFrame(r, frame, 13, 1);
  struct Case { uint32_t pos, n; } cases[] = {
      {0, 32}, {80, 32}, {96, 32}, {100, 7}, {103, 1}, {104, 32}, {200, 32},
      {256 * 8 - 1, 32}, {256 * 8 + 40, 32}, {0x7FFFFFF0u, 32}, {0xFFFFFFE0u, 32}};
  for (const Case& c : cases) {
    r.SetBitPosition(c.pos);
    EXPECT_EQ(r.GetBits(c.n), RefBits(frame, c.pos, c.n)) << "pos " << c.pos;
  }
  for (uint32_t k = 0; k < 20; ++k) EXPECT_EQ(r.ByteAt(k), k < 13 ? frame[k] : 0) << k;
}

// Direct reads see the same bits as GetBits, zeros past the appended bytes
// (also where an earlier, longer frame left bytes before a Reset), and are
// refused where a run could leave the storage or a word is still partial.
TEST(BitReader, DirectWordsReadLikeGetBits) {
  CBitReader r(256);
  const std::vector<uint8_t> frame = RandomBytes(40, 5);
  LoadAfterLongerFrame(r, frame, 37, 4);
  EXPECT_EQ(r.DirectWords(64), nullptr);  // 37 bytes: the last word is partial
  r.PadToEightBytes();
  const uint32_t* words = r.DirectWords(CBitReader::kDirectReadBits);
  ASSERT_NE(words, nullptr);
  std::vector<uint8_t> padded(frame.begin(), frame.begin() + 37);
  for (const uint32_t pos : {0u, 5u, 31u, 32u, 33u, 250u, 290u, 296u, 300u, 1000u, 256u * 8 + 100, 256u * 8 + 4000}) {
    EXPECT_EQ(DirectPeek32(words, pos), RefBits(padded, pos, 32)) << "pos " << pos;
  }
  // From every position where a run is allowed, its last read stays inside
  // the storage (the sanitizer build checks the memory) and reads zeros;
  // the allowed positions end somewhere past the capacity.
  uint32_t allowed = 0;
  for (uint32_t pos = 0; pos < 256 * 8 + 2 * CBitReader::kDirectReadBits; pos += 3) {
    r.SetBitPosition(pos);
    const uint32_t* w = r.DirectWords(CBitReader::kDirectReadBits);
    if (!w) continue;
    allowed = pos;
    if (pos >= 37 * 8) {
      EXPECT_EQ(DirectPeek32(w, pos + CBitReader::kDirectReadBits), 0u) << "pos " << pos;
    }
  }
  EXPECT_GE(allowed, 256u * 8);
  r.SetBitPosition(allowed + 3);
  EXPECT_EQ(r.DirectWords(CBitReader::kDirectReadBits), nullptr);
  EXPECT_EQ(r.DirectWords(CBitReader::kDirectReadBits + 1), nullptr);  // longer runs are never direct
  r.SetBitPosition(0xFFFFFFF0u);
  EXPECT_EQ(r.DirectWords(16), nullptr);
}

TEST(BitReader, AppendStopsAtCapacity) {
  CBitReader r(10);  // truncated to 8
  EXPECT_EQ(r.Capacity(), 8u);
  const std::vector<uint8_t> b = RandomBytes(20, 3);
  EXPECT_EQ(r.Append(b.data(), 5), 5u);
  EXPECT_EQ(r.Append(b.data() + 5, 15), 3u);
  EXPECT_EQ(r.Length(), 8u);
  EXPECT_EQ(r.Append(b.data(), 1), 0u);
  r.PadToEightBytes();
  EXPECT_EQ(r.GetBits(32), RefBits(b, 0, 32));
  EXPECT_EQ(r.GetBits(32), RefBits(b, 32, 32));
  EXPECT_EQ(r.GetBits(32), 0u);
}

TEST(BitReader, WordConversionsAgree) {
  for (uint32_t count = 0; count < 9; ++count) {
    std::vector<uint8_t> bytes = RandomBytes(count * 4, count);
    std::vector<uint32_t> a(count), b(count);
    if (count) {
      std::memcpy(a.data(), bytes.data(), count * 4);
      std::memcpy(b.data(), bytes.data(), count * 4);
    }
    ConvertWordsScalar(a.data(), count);
    ConvertWords64(b.data(), count);
    EXPECT_EQ(a, b);
    for (uint32_t w = 0; w < count; ++w)
      EXPECT_EQ(a[w], (uint32_t(bytes[4 * w]) << 24) | (bytes[4 * w + 1] << 16) | (bytes[4 * w + 2] << 8) |
                          bytes[4 * w + 3]);
  }
}

TEST(AlignedAlloc, BlocksAreSixteenByteAligned) {
  // Many sizes, so that the heap hands out blocks at both 8- and 16-byte
  // boundaries; every returned pointer must be 16-byte aligned and writable.
  std::vector<void*> blocks;
  for (size_t size = 0; size < 300; ++size) {
    void* p = AlignedNew(size);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u) << size;
    std::memset(p, 0xAB, size);
    blocks.push_back(p);
  }
  for (void* p : blocks) AlignedDelete(p);
  AlignedDelete(nullptr);
}

struct AlignedThing : CAlignedObject {
  alignas(16) float v[4];
};

TEST(AlignedAlloc, ClassNewUsesAlignedBlocks) {
  for (int i = 0; i < 50; ++i) {
    AlignedThing* t = new AlignedThing;
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(t) % 16, 0u);
    delete t;
  }
}

}  // namespace
