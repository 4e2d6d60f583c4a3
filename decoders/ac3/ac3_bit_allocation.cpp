#include "decoders/ac3/ac3_bit_allocation.h"

#include <algorithm>
#include <cstdlib>

#include "decoders/ac3/ac3_tables.h"

namespace {

// Per-call scratch of the allocation, indexed by band.
struct AllocScratch {
  int32_t bandPsd[kAc3Bands];
  int32_t excite[kAc3Bands];
  int32_t mask[kAc3Bands];
};

// latab by the difference c of logadd's operands itself, at c + kLogAddSpan
// for c in -kLogAddSpan .. kLogAddSpan, and the table's last entry (0) in
// the one slot after: an index limited to that slot (one unsigned minimum,
// which also catches c below -kLogAddSpan) stands for every c beyond, so
// that a step of the integration, a chain of such steps, costs a minimum
// instead of an absolute value, a halving and a clip.
constexpr int32_t kLogAddSpan = 511;
constexpr uint32_t kLogAddBeyond = 2 * kLogAddSpan + 1;
struct LogAddByDifference {
  uint8_t add[kLogAddBeyond + 1];
};
LogAddByDifference BuildLogAddByDifference() {
  LogAddByDifference t{};
  for (int32_t c = -kLogAddSpan; c <= kLogAddSpan; ++c) {
    t.add[c + kLogAddSpan] = static_cast<uint8_t>(kAc3LogAdd[std::min(std::abs(c) >> 1, 255)]);
  }
  t.add[kLogAddBeyond] = static_cast<uint8_t>(kAc3LogAdd[255]);
  return t;
}

// A/52 section 7.2.2.3, logadd: the larger operand plus latab of half the
// difference; `t` from BuildLogAddByDifference.
inline int32_t LogAdd(const LogAddByDifference& t, int32_t a, int32_t b) {
  const uint32_t at = static_cast<uint32_t>(a - b + kLogAddSpan);  // wraps for c below -kLogAddSpan
  return std::max(a, b) + t.add[std::min(at, kLogAddBeyond)];
}

// A/52 section 7.2.2.2: the PSD of a bin from its exponent.
inline int32_t Psd(uint8_t exponent) { return 3072 - (static_cast<int32_t>(exponent) << 7); }

// Bands 0..27 hold one bin each (A/52 Table 7.35), so that band = bin there.
constexpr uint32_t kSingleBinBands = 28;

// Walks the request's bins band by band: perBin(bin) for the one-bin bands
// below bin 28 (where band = bin), then perBand(band, first, last) for each
// later band, clipped to the request's end.
template <class PerBin, class PerBand>
inline void WalkBands(const Ac3AllocRequest& r, PerBin perBin, PerBand perBand) {
  uint32_t bin = r.start;
  const uint32_t singleEnd = std::min(r.end, kSingleBinBands);
  for (; bin < singleEnd; ++bin) perBin(bin);
  if (bin >= r.end) return;
  const Ac3BandTables& bands = Ac3Bands();
  for (uint32_t band = bands.bandOfBin[bin]; bin < r.end; ++band) {
    const uint32_t last = std::min<uint32_t>(bands.bandEnd[band], r.end);
    perBand(band, bin, last);
    bin = last;
  }
}

// A/52 section 7.2.2.2 and 7.2.2.3: exponents to PSD, integrated per band.
// A one-bin band's integral is its bin's PSD, copied without the band loop.
// A band's integration is one chain of dependent steps (each logadd waits
// for the last), but bands are independent of each other: two bands of the
// same width (every width above one comes in an even number of bands) are
// integrated in one loop, so that their chains run side by side.
void IntegratePsd(const Ac3AllocRequest& r, const uint8_t* exps, AllocScratch& s) {
  static const LogAddByDifference table = BuildLogAddByDifference();  // built once, thread-safe
  auto one = [&](uint32_t band, uint32_t first, uint32_t last) {
    int32_t sum = Psd(exps[first]);
    for (uint32_t bin = first + 1; bin < last; ++bin) sum = LogAdd(table, sum, Psd(exps[bin]));
    s.bandPsd[band] = sum;
  };
  // The band waiting for a partner of its width, if any.
  bool waiting = false;
  uint32_t wBand = 0, wFirst = 0, wLast = 0;
  WalkBands(
      r, [&](uint32_t bin) { s.bandPsd[bin] = Psd(exps[bin]); },
      [&](uint32_t band, uint32_t first, uint32_t last) {
        if (!waiting) {
          waiting = true, wBand = band, wFirst = first, wLast = last;
          return;
        }
        if (last - first != wLast - wFirst) {
          one(wBand, wFirst, wLast);
          wBand = band, wFirst = first, wLast = last;
          return;
        }
        int32_t a = Psd(exps[wFirst]), b = Psd(exps[first]);
        for (uint32_t k = 1; k < last - first; ++k) {
          a = LogAdd(table, a, Psd(exps[wFirst + k]));
          b = LogAdd(table, b, Psd(exps[first + k]));
        }
        s.bandPsd[wBand] = a;
        s.bandPsd[band] = b;
        waiting = false;
      });
  if (waiting) one(wBand, wFirst, wLast);
}

// A/52 section 7.2.2.4, calc_lowcomp.
inline int32_t LowComp(int32_t a, int32_t b0, int32_t b1, uint32_t band) {
  if (band < 7) {
    if (b0 + 256 == b1) return 384;
    if (b0 > b1) return std::max(0, a - 64);
  } else if (band < 20) {
    if (b0 + 256 == b1) return 320;
    if (b0 > b1) return std::max(0, a - 64);
  } else {
    return std::max(0, a - 128);
  }
  return a;
}

struct Leaks {
  int32_t fast, slow;
};

// A/52 section 7.2.2.4, the low bands of a channel that starts at bin 0: the
// excitation with low-frequency compensation up to band 22 (or the LFE's 7).
// Returns the band where the plain leak recursion takes over.
uint32_t ExciteLowBands(const Ac3AllocRequest& r, uint32_t bandEnd, int32_t fgain, int32_t sgain, AllocScratch& s,
                        Leaks& leak) {
  const Ac3AllocParams& p = *r.params;
  const int32_t* psd = s.bandPsd;
  int32_t lowcomp = LowComp(0, psd[0], psd[1], 0);
  s.excite[0] = psd[0] - fgain - lowcomp;
  lowcomp = LowComp(lowcomp, psd[1], psd[2], 1);
  s.excite[1] = psd[1] - fgain - lowcomp;
  uint32_t begin = 7;
  for (uint32_t band = 2; band < 7; ++band) {
    const bool skip = r.lfe && band == 6;  // the LFE has no band 7 to compare with
    if (!skip) lowcomp = LowComp(lowcomp, psd[band], psd[band + 1], band);
    leak.fast = psd[band] - fgain;
    leak.slow = psd[band] - sgain;
    s.excite[band] = leak.fast - lowcomp;
    if (!skip && psd[band] <= psd[band + 1]) {
      begin = band + 1;
      break;
    }
  }
  const uint32_t lowEnd = std::min<uint32_t>(bandEnd, 22);
  for (uint32_t band = begin; band < lowEnd; ++band) {
    if (!(r.lfe && band == 6)) lowcomp = LowComp(lowcomp, psd[band], psd[band + 1], band);
    leak.fast = std::max(leak.fast - kAc3FastDecay[p.fdcycod], psd[band] - fgain);
    leak.slow = std::max(leak.slow - kAc3SlowDecay[p.sdcycod], psd[band] - sgain);
    s.excite[band] = std::max(leak.fast - lowcomp, leak.slow);
  }
  return 22;
}

// A/52 section 7.2.2.4: the excitation function over the request's bands.
void Excite(const Ac3AllocRequest& r, uint32_t bandStart, uint32_t bandEnd, AllocScratch& s) {
  const Ac3AllocParams& p = *r.params;
  const int32_t fgain = kAc3FastGain[r.fgaincod & 7];
  const int32_t sgain = kAc3SlowGain[p.sgaincod & 3];
  Leaks leak{r.fastLeak, r.slowLeak};
  uint32_t begin = bandStart;
  if (bandStart == 0) begin = ExciteLowBands(r, bandEnd, fgain, sgain, s, leak);
  for (uint32_t band = begin; band < bandEnd; ++band) {
    leak.fast = std::max(leak.fast - kAc3FastDecay[p.fdcycod], s.bandPsd[band] - fgain);
    leak.slow = std::max(leak.slow - kAc3SlowDecay[p.sdcycod], s.bandPsd[band] - sgain);
    s.excite[band] = std::max(leak.fast, leak.slow);
  }
}

// A/52 section 7.2.2.5: the masking curve, the hearing threshold as its floor.
void Mask(const Ac3AllocRequest& r, uint32_t bandStart, uint32_t bandEnd, AllocScratch& s) {
  const int32_t knee = kAc3DbPerBit[r.params->dbpbcod & 3];
  const int32_t* hth = kAc3HearingThreshold[r.sampleRateCode];
  for (uint32_t band = bandStart; band < bandEnd; ++band) {
    int32_t e = s.excite[band];
    if (s.bandPsd[band] < knee) e += (knee - s.bandPsd[band]) >> 2;
    s.mask[band] = std::max(e, hth[band]);
  }
}

// A/52 section 7.2.2.6: delta bit allocation, for new or reused information,
// on the bands bandStart..bandEnd-1 (the others are not the request's).
void ApplyDelta(const Ac3DeltaAlloc* delta, uint32_t bandStart, uint32_t bandEnd, AllocScratch& s) {
  if (!delta || (delta->mode != kAc3DeltaNew && delta->mode != kAc3DeltaReuse)) return;
  uint32_t band = 0;
  for (uint32_t seg = 0; seg < delta->segments; ++seg) {
    band += delta->offset[seg];
    const int32_t v = delta->value[seg];
    const int32_t change = (v >= 4 ? v - 3 : v - 4) * 128;
    for (uint32_t k = 0; k < delta->length[seg]; ++k, ++band) {
      if (band >= bandStart && band < bandEnd) s.mask[band] += change;
    }
  }
}

// The bap table indexed by address + kBapPad for addresses -kBapPad ..
// 63 + kBapPad, with A/52's clipping of the address to 0..63 built in.
constexpr int32_t kMaxExpStep = 4 * 63;  // 4 x the largest exponent read (exponents are masked to 6 bits)
constexpr int32_t kBapPad = kMaxExpStep;
struct PaddedBapTable {
  uint8_t bap[64 + 2 * kBapPad];
};

PaddedBapTable BuildPaddedBaps() {
  PaddedBapTable t{};
  for (int32_t i = 0; i < 64 + 2 * kBapPad; ++i) t.bap[i] = kAc3BapTable[std::min(63, std::max(0, i - kBapPad))];
  return t;
}

// A/52 section 7.2.2.7: SNR offset, floor and the bap table. The address
// (psd - mask) >> 5 is ((3072 - mask) >> 5) - 4 * exponent exactly, because
// psd = 3072 - 128 * exponent; once the band part is limited to
// 0 .. 63 + kMaxExpStep, the padded table does the clipping.
void ComputeBaps(const Ac3AllocRequest& r, const uint8_t* exps, AllocScratch& s, uint8_t* baps) {
  static const PaddedBapTable padded = BuildPaddedBaps();  // built once, thread-safe
  const Ac3AllocParams& p = *r.params;
  const int32_t snrOffset = ((static_cast<int32_t>(p.csnroffst) - 15) * 16 + r.fsnroffst) * 4;
  const int32_t floor = kAc3Floor[p.floorcod & 7];
  // The bap table row of a band: its clipped address, offset into the table.
  auto bandRow = [&](uint32_t band) {
    int32_t m = s.mask[band] - snrOffset - floor;
    if (m < 0) m = 0;
    m = (m & 0x1fe0) + floor;
    const int32_t bandAddress = std::min(63 + kMaxExpStep, std::max(0, (3072 - m) >> 5));
    return padded.bap + kBapPad + bandAddress;
  };
  WalkBands(
      r, [&](uint32_t bin) { baps[bin] = bandRow(bin)[-4 * static_cast<int32_t>(exps[bin] & 63)]; },
      [&](uint32_t band, uint32_t first, uint32_t last) {
        const uint8_t* row = bandRow(band);
        for (uint32_t bin = first; bin < last; ++bin) baps[bin] = row[-4 * static_cast<int32_t>(exps[bin] & 63)];
      });
}

}  // namespace

void Ac3Allocate(const Ac3AllocRequest& request, const uint8_t* exps, uint8_t* baps) {
  if (request.start >= request.end || request.end > 253) return;
  // Each stage writes the bands bandStart..bandEnd-1 before the next reads
  // them, and only those count. The one read beyond is the low-frequency
  // compensation's look at band + 1 (up to band 22): in a range that ends
  // below band 23 (the LFE's, or a short one) it reads 0 there.
  AllocScratch s;
  const Ac3BandTables& bands = Ac3Bands();
  const uint32_t bandStart = bands.bandOfBin[request.start];
  const uint32_t bandEnd = bands.bandOfBin[request.end - 1] + 1u;
  constexpr uint32_t kLookaheadBands = 23;
  if (bandEnd < kLookaheadBands) std::fill(s.bandPsd + bandEnd, s.bandPsd + kLookaheadBands, 0);
  IntegratePsd(request, exps, s);
  Excite(request, bandStart, bandEnd, s);
  Mask(request, bandStart, bandEnd, s);
  ApplyDelta(request.delta, bandStart, bandEnd, s);
  ComputeBaps(request, exps, s, baps);
}
