#pragma once
// The mantissa unpacking of CAc3MantissaReader::Unpack, as one source for
// the kernel sets: ac3_mantissa_unpack.cpp builds it plain and
// ac3_mantissa_unpack_sse2.cpp with SSE2 (whose float conversions then
// round as on x86-64). Include it in those two files only. Everything here
// has internal linkage, so that neither build's code can stand in for the
// other's at link time.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "decoders/ac3/ac3_kernels.h"
#include "decoders/ac3/ac3_mantissas.h"
#include "decoders/ac3/ac3_state.h"
#include "decoders/common/bit_reader.h"

namespace {
namespace unpack {

// Reads ahead of the frame's reader in 32-bit pieces and hands out bits from
// a local 64-bit window, so that a mantissa costs a shift, not a reader call;
// Finish sets the reader back to just after the bits used. Reads past the
// frame still come from the reader, so they still give zeros. The caller
// refills before a run of reads that together take at most Available()
// bits; the reads themselves check nothing.
class CBitWindow {
 public:
  explicit CBitWindow(CBitReader& reader) : reader(reader) {}
  CBitWindow(const CBitWindow&) = delete;
  CBitWindow& operator=(const CBitWindow&) = delete;
  void Finish() { reader.SetBitPosition(reader.BitPosition() - available); }

  // Tops the window up to at least 32 bits.
  void Refill() {
    if (available >= 32) return;
    window |= static_cast<uint64_t>(reader.GetBits(32)) << (32 - available);
    available += 32;
  }
  uint32_t Available() const { return available; }

  // The next `width` bits (1..16, at most Available()) left-aligned in a
  // signed 32-bit value; `mask` holds the top `width` bits set.
  int32_t TakeLeftAligned(uint32_t width, uint32_t mask) {
    const uint32_t v = static_cast<uint32_t>(window >> 32) & mask;
    window <<= width;
    available -= width;
    return static_cast<int32_t>(v);
  }

  // The next n bits (1..16, at most Available()), first bit most significant.
  uint32_t Get(uint32_t n) {
    const uint32_t v = static_cast<uint32_t>(window >> (64 - n));
    window <<= n;
    available -= n;
    return v;
  }

 private:
  CBitReader& reader;
  uint64_t window = 0;     // unread bits, left-aligned
  uint32_t available = 0;  // bits in the window (at most 63)
};

// P / 0x1000 as sixteen 4-bit fields, entry i in bits 4i..4i+3: a shift
// picks an entry without a memory load.
constexpr uint64_t StepNibbles() {
  uint64_t packed = 0;
  for (uint32_t i = 0; i < 16; ++i) packed |= static_cast<uint64_t>(CAc3Dither::kSteps[i] >> 12) << (4 * i);
  return packed;
}
constexpr uint64_t kStepNibbles = StepNibbles();
constexpr uint32_t kDitherT = 0x13312414u;
constexpr uint32_t kDitherB = 0x53242413u;

// Whether a 64-bit shift is one instruction. On 32-bit x86 it takes three
// and two registers for the constant, which the loops around the generator
// do not have to spare.
constexpr bool kWideRegisters = sizeof(void*) >= 8;

// The generator's words in locals for a run of steps (the values of
// CAc3Dither::Next). What one step waits for from the last is the P entry's
// index, the low four bits of c + t. Kept on its own, it follows from the
// last index, the new t and bits 16..19 of the new a, while the whole words
// are worked out beside them (CAc3Dither::Next's form waits for the whole of
// c). On 64-bit machines the index is kept four times over, a shift amount
// into kStepNibbles, and bits 16..19 of a come from (a + b) >> 12 and the
// entry: six simple operations from one index to the next. On 32-bit ones
// the index selects from the P table itself, and bits 16..19 of a are
// those of a >> 16, which c needs anyway.
class CDitherChain {
 public:
  explicit CDitherChain(CAc3Dither& d)
      : owner(d), a(d.a), b(d.b), c(d.c), key(((d.c + (kDitherT - d.b)) & 15u) * (kWideRegisters ? 4 : 1)) {}
  CDitherChain(const CDitherChain&) = delete;
  CDitherChain& operator=(const CDitherChain&) = delete;
  void Finish() { owner.a = a, owner.b = b, owner.c = c; }

  int32_t Step() {
    const uint32_t next = c + (kDitherT - b);  // its low four bits are the index
    b += kDitherB;
    const uint32_t sum = a + b;
    if constexpr (kWideRegisters) {
      const uint32_t p = static_cast<uint32_t>(kStepNibbles >> key) & 15u;
      a = sum + (p << 12);
      c = next + (a << 16) + static_cast<uint32_t>(static_cast<int32_t>(a) >> 16);
      // Low four bits of the next c + t: those of next + t' plus bits 16..19
      // of a, which are bits 4..7 of (sum >> 12) + p. Shifted right by 2,
      // that sum's two stray low bits fall below the field (the mask drops
      // them) and carry nothing into it.
      key = (key + ((kDitherT - b) << 2) + (((sum >> 12) + p) >> 2)) & 60u;
    } else {
      a = sum + CAc3Dither::kSteps[key];
      const uint32_t high = static_cast<uint32_t>(static_cast<int32_t>(a) >> 16);
      c = next + (a << 16) + high;
      key = (key + (kDitherT - b) + high) & 15u;  // a << 16 adds nothing to the low bits
    }
    return static_cast<int32_t>(c);
  }

 private:
  CAc3Dither& owner;
  uint32_t a, b, c;
  uint32_t key;  // the index, times four where kWideRegisters
};

// The run of bap-0 bins from `bin` (whose bap is 0) up to the next bin with
// bits or `stop`, filled with generator values; returns the bin after the
// run. Kept out of line, so that the generator's words do not take
// registers from the unpacking loop.
__attribute__((noinline)) size_t FillDither(CAc3Dither& dither, const uint8_t* baps, const uint8_t* exps,
                                            float* out, size_t bin, size_t stop) {
  CDitherChain chain(dither);
  do {
    out[bin] = static_cast<float>(chain.Step()) * kAc3ByteScales.dither[exps[bin]];
    ++bin;
  } while (bin < stop && baps[bin] == 0);
  chain.Finish();
  return bin;
}

// No bin takes more than 16 bits (bap 15); a group code takes at most 7.
constexpr uint32_t kMaxBinBits = 16;

// Widths of bap 6..15 (A/52 Table 7.18) and the masks of their top bits, by
// bap; 0 elsewhere (those baps never index them).
constexpr uint8_t kWideBits[16] = {0, 0, 0, 0, 0, 0, 5, 6, 7, 8, 9, 10, 11, 12, 14, 16};
constexpr uint32_t TopBits(uint32_t n) { return n == 0 ? 0u : ~0u << (32 - n); }
constexpr uint32_t kWideMask[16] = {0,           0,           0,           0,           0,           0,
                                    TopBits(5),  TopBits(6),  TopBits(7),  TopBits(8),  TopBits(9),  TopBits(10),
                                    TopBits(11), TopBits(12), TopBits(14), TopBits(16)};

// The next index of a packed group cache (`Bits` bits each), reading a new
// `CodeBits`-bit group code when only the marker is left.
template <uint32_t Bits, uint32_t CodeBits>
inline uint32_t TakeIndex(uint32_t& cache, const uint16_t* packedCodes, CBitWindow& w) {
  if (cache < 2) cache = packedCodes[w.Get(CodeBits)];
  const uint32_t index = cache & ((1u << Bits) - 1);
  cache >>= Bits;
  return index;
}

// Whether a bin of the plain class reads the 15-level table (bap 5) rather
// than the 7-level one (bap 3, and above 15).
constexpr bool IsFifteenLevel(uint32_t bap) { return bap == 5; }

// Class masks: a bit a bin, in words of the machine's width.
using MaskWord = Ac3MaskWord;
inline uint32_t LowestBit(MaskWord m) {
  return static_cast<uint32_t>(sizeof(MaskWord) == 8 ? __builtin_ctzll(m) : __builtin_ctz(static_cast<uint32_t>(m)));
}
constexpr uint32_t kWordBits = kAc3MaskWordBits;
constexpr uint32_t kMaskWords = kAc3MaskWords;

// Calls f(j) for every set bit j of the class mask, lowest first.
template <class F>
inline void ForEachBin(const MaskWord* mask, uint32_t words, F f) {
  for (uint32_t w = 0; w < words; ++w) {
    for (MaskWord m = mask[w]; m != 0; m &= m - 1) f(w * kWordBits + LowestBit(m));
  }
}

// The set bits of a class mask one after another, lowest first.
class CBinCursor {
 public:
  CBinCursor(const MaskWord* mask, uint32_t words) : mask(mask), words(words), word(0), bits(words ? mask[0] : 0) {}
  // The next bin into j; false when there is none left.
  bool Next(uint32_t& j) {
    while (bits == 0) {
      if (++word >= words) return false;
      bits = mask[word];
    }
    j = word * kWordBits + LowestBit(bits);
    bits &= bits - 1;
    return true;
  }

 private:
  const MaskWord* mask;
  uint32_t words, word;
  MaskWord bits;
};

// Values still in a group cache that holds `bits`-bit indices above its
// marker (0 when it is empty).
inline uint32_t CachedValues(uint32_t cache, uint32_t bits) {
  return cache < 2 ? 0 : (31 - static_cast<uint32_t>(__builtin_clz(cache))) / bits;
}

// Bin by bin sorted into classes of bap, for bits that lie inside the
// reader's storage.
struct CallPlan {
  uint32_t words;                              // mask words in use
  MaskWord mask[kAc3BinClasses][kMaskWords];   // bins of each class (bit j: bin start + j)
  uint16_t offset[256 + 16];                   // each bin's bits, from the call's first bit
  uint32_t totalBits;
  bool bad;                                    // some bap above 15
};

// Group codes: at every bin where a group starts, counting on from the
// values the caches still hold.
inline void MarkGroupStarts(const Ac3MantissaState& st, const CallPlan& plan, uint8_t* width) {
  const uint32_t groupClass[3] = {kAc3Class1, kAc3Class2, kAc3Class4};
  const uint32_t cached[3] = {CachedValues(st.cache1, 2), CachedValues(st.cache2, 3), CachedValues(st.cache4, 4)};
  const uint32_t perGroup[3] = {3, 3, 2};
  const uint8_t codeBits[3] = {5, 7, 7};
  for (uint32_t g = 0; g < 3; ++g) {
    // Bins of the class still to pass before the next group starts: first
    // those the cache serves, then after each start the rest of its group.
    uint32_t pass = cached[g];
    const uint32_t rest = perGroup[g] - 1;
    const MaskWord* mask = plan.mask[groupClass[g]];
    for (uint32_t w = 0; w < plan.words; ++w) {
      MaskWord m = mask[w];
      for (; pass > 0 && m != 0; --pass) m &= m - 1;
      while (m != 0) {
        width[w * kWordBits + LowestBit(m)] = codeBits[g];
        // Past the start and the rest of its group (1 or 2 bins), counting
        // what is left to pass in the next word.
        const MaskWord m1 = m & (m - 1);
        const MaskWord m2 = m1 & (m1 - 1);
        if (rest == 2) {
          pass = m1 == 0 ? 2 : m2 == 0 ? 1 : 0;
          m = m2 & (m2 - 1);
        } else {
          pass = m1 == 0 ? 1 : 0;
          m = m2;
        }
      }
    }
  }
}

// Sorts the bins into classes and gives every bin its bit offset, in three
// steps: classes and each bin's own width (a kernel), the group codes'
// widths at the bins where groups start, and the offsets as the running sum
// of the widths (a kernel).
inline void PlanCall(const Ac3MantissaState& st, const uint8_t* baps, uint32_t start, uint32_t end,
                     CallPlan& plan) {
  const uint32_t n = end - start;
  plan.words = (n + kWordBits - 1) / kWordBits;
  for (uint32_t c = 0; c < kAc3BinClasses; ++c) {
    for (uint32_t w = 0; w < plan.words; ++w) plan.mask[c][w] = 0;
  }
  // Bits of each bin, 16 spare entries of 0 after the last.
  alignas(16) uint8_t width[256 + 16];
  plan.bad = st.kernels->classifyBins(baps + start, 0, n, plan.mask, width) != 0;
  std::memset(width + n, 0, 16);
  MarkGroupStarts(st, plan, width);
  plan.totalBits = st.kernels->sumOffsets(width, n, plan.offset);
}

// The bits lie inside the reader's storage (`words`): each class is decoded
// by a loop of its own from the bins' offsets, in increasing bin order
// within it (the group caches and the dither generator see their bins in
// stream order). Returns whether some bap was above 15.
inline bool UnpackSorted(Ac3MantissaState& st, CBitReader& bits, const uint32_t* words, const uint8_t* baps,
                         const uint8_t* exps, float* out, uint32_t start, uint32_t end, bool useDither) {
  CallPlan plan;
  PlanCall(st, baps, start, end, plan);
  const uint32_t base = bits.BitPosition();
  const uint8_t* b = baps + start;
  const uint8_t* e = exps + start;
  float* o = out + start;
  const uint16_t* offset = plan.offset;
  auto top = [&](uint32_t j) { return DirectPeek32(words, base + offset[j]); };
  const Ac3PackedGroups& g = st.groups;
  const Ac3QuantTables& tables = st.tables;
  const Ac3ByteScales& scales = kAc3ByteScales;
  ForEachBin(plan.mask[kAc3ClassPlain], plan.words, [&](uint32_t j) {
    const uint32_t bap = b[j];
    const float v = IsFifteenLevel(bap) ? tables.level15[top(j) >> 28] : tables.level7[top(j) >> 29];
    o[j] = v * scales.pow2[e[j]];
  });
  uint32_t c1 = st.cache1, c2 = st.cache2, c4 = st.cache4;
  ForEachBin(plan.mask[kAc3Class1], plan.words, [&](uint32_t j) {
    if (c1 < 2) c1 = g.group3[top(j) >> 27];
    o[j] = g.level3[c1 & 3] * scales.pow2[e[j]];
    c1 >>= 2;
  });
  ForEachBin(plan.mask[kAc3Class2], plan.words, [&](uint32_t j) {
    if (c2 < 2) c2 = g.group5[top(j) >> 25];
    o[j] = g.level5[c2 & 7] * scales.pow2[e[j]];
    c2 >>= 3;
  });
  ForEachBin(plan.mask[kAc3Class4], plan.words, [&](uint32_t j) {
    if (c4 < 2) c4 = g.group11[top(j) >> 25];
    o[j] = g.level11[c4 & 15] * scales.pow2[e[j]];
    c4 >>= 4;
  });
  st.cache1 = c1, st.cache2 = c2, st.cache4 = c4;

  auto wide = [&](uint32_t j) {
    o[j] = static_cast<float>(static_cast<int32_t>(top(j) & kWideMask[b[j]])) * scales.left[e[j]];
  };
  if (useDither) {
    // The generator's steps depend on one another and on nothing else: each
    // turn of this loop takes one dither bin and one wide bin, so that the
    // wide bins are decoded while the generator's chain runs.
    CDitherChain chain(st.dither);
    auto zero = [&](uint32_t j) { o[j] = static_cast<float>(chain.Step()) * scales.dither[e[j]]; };
    CBinCursor zeros(plan.mask[kAc3ClassZero], plan.words), wides(plan.mask[kAc3ClassWide], plan.words);
    uint32_t jz = 0, jw = 0;
    bool moreZero = zeros.Next(jz), moreWide = wides.Next(jw);
    while (moreZero && moreWide) {
      zero(jz);
      wide(jw);
      moreZero = zeros.Next(jz);
      moreWide = wides.Next(jw);
    }
    for (; moreZero; moreZero = zeros.Next(jz)) zero(jz);
    for (; moreWide; moreWide = wides.Next(jw)) wide(jw);
    chain.Finish();
  } else {
    ForEachBin(plan.mask[kAc3ClassWide], plan.words, wide);
    ForEachBin(plan.mask[kAc3ClassZero], plan.words, [&](uint32_t j) { o[j] = 0.0f; });
  }
  bits.SetBitPosition(base + plan.totalBits);
  return plan.bad;
}

// One bin after another, through the reader's checked reads; one loop per
// dither setting. The caches are copied into locals and stored back at the
// end. The outer loop refills the bit window; the inner one decodes bins
// while the window holds enough bits for any bin, without calls, so that its
// state stays in registers. The commonest baps come first: 6..15 (one
// masked read, no table) and runs of bap 0 (a tight loop that reads no
// bits); runs of bap 0 with dither go to FillDither, which holds the
// generator's words in registers for the run. Returns whether some bap was
// above 15.
template <bool Dither>
inline bool UnpackBins(Ac3MantissaState& st, CBitReader& bits, const uint8_t* baps, const uint8_t* exps,
                       float* out, uint32_t start, uint32_t end) {
  uint32_t c1 = st.cache1, c2 = st.cache2, c4 = st.cache4;
  const Ac3PackedGroups& g = st.groups;
  const Ac3QuantTables& tables = st.tables;
  const Ac3ByteScales& scales = kAc3ByteScales;
  bool bad = false;
  CBitWindow w(bits);
  size_t bin = start;  // pointer-sized, so that indexing needs no extension
  const size_t stop = end;
  while (bin < stop) {
    w.Refill();
    while (bin < stop && w.Available() >= kMaxBinBits) {
      const uint32_t bap = baps[bin];
      const uint32_t e = exps[bin];  // any byte: the scale tables repeat every 64
      if (bap == 0) {
        if (Dither) {
          bin = FillDither(st.dither, baps, exps, out, bin, stop);
        } else {
          do {
            out[bin++] = 0.0f;
          } while (bin < stop && baps[bin] == 0);
        }
        continue;
      }
      if (bap - 6u < 10u) {
        out[bin] = static_cast<float>(w.TakeLeftAligned(kWideBits[bap], kWideMask[bap])) * scales.left[e];
        ++bin;
        continue;
      }
      float v;
      switch (bap) {
        case 1:
          v = g.level3[TakeIndex<2, 5>(c1, g.group3, w)];
          break;
        case 2:
          v = g.level5[TakeIndex<3, 7>(c2, g.group5, w)];
          break;
        case 3:
          v = tables.level7[w.Get(3)];
          break;
        case 4:
          v = g.level11[TakeIndex<4, 7>(c4, g.group11, w)];
          break;
        case 5:
          v = tables.level15[w.Get(4)];
          break;
        default:  // above 15: flagged, and read as bap 3
          bad = true;
          v = tables.level7[w.Get(3)];
          break;
      }
      out[bin] = v * scales.pow2[e];
      ++bin;
    }
  }
  w.Finish();
  st.cache1 = c1, st.cache2 = c2, st.cache4 = c4;
  return bad;
}

// CAc3MantissaReader::Unpack.
inline uint32_t Unpack(Ac3MantissaState& st, CBitReader& bits, const uint8_t* baps, const uint8_t* exps, float* out,
                       uint32_t start, uint32_t end, bool useDither) {
  if (end <= start) return 0;
  // Bins of one bap seldom follow each other, so that a branch on the bap
  // is mispredicted at almost every bin. The sorted form avoids that but
  // costs some time for every bin, which does not pay where most bins are
  // bap 0: their runs make the branches predictable. No bin takes more than
  // 16 bits (bap 15).
  bool bad;
  const uint32_t* words = bits.DirectWords(16 * (end - start));
  if (words && !st.kernels->mostlyZero(baps + start, end - start)) {
    bad = UnpackSorted(st, bits, words, baps, exps, out, start, end, useDither);
  } else if (useDither) {
    bad = UnpackBins<true>(st, bits, baps, exps, out, start, end);
  } else {
    bad = UnpackBins<false>(st, bits, baps, exps, out, start, end);
  }
  return bad ? static_cast<uint32_t>(kAc3ErrBap) : 0u;
}

}  // namespace unpack
}  // namespace
