#include "decoders/ac3/ac3_audio_block.h"

#include <cstring>

#include "decoders/ac3/ac3_bit_allocation.h"
#include "decoders/ac3/ac3_rematrix.h"
#include "decoders/common/bit_reader.h"

namespace {

constexpr uint32_t kMaxBandwidthCode = 60;  // chbwcod above 60 is reserved
constexpr uint32_t kMaxDeltaBands = 50;

// What this block sent, for the bit-allocation decision (A/52 7.2.2).
struct BlockChanges {
  bool cplStrategy = false;                 // cplstre
  bool newExps[kAc3Rows] = {};              // exponents decoded in this block
  bool allocParams = false;                 // baie
  bool snrOffsets = false;                  // snroffste
  bool leaks = false;                       // cplleake
  bool deltaInfo = false;                   // deltbaie
};

class CBlockParser {
 public:
  CBlockParser(Ac3BlockContext& ctx, uint32_t block, uint32_t& errorFlags)
      : c(ctx), bits(*ctx.bits), bsi(*ctx.bsi), p(*ctx.params), cpl(ctx.params->cpl), first(block == 0),
        errors(errorFlags) {}

  bool Parse() {
    cpl.prevInUse = cpl.inUse;
    cpl.prevBeginFreq = cpl.beginFreq;
    BlockSwitchAndDither();
    DynamicRange();
    return CouplingStrategy() && CouplingCoordinates() && Rematrix() && ExpStrategies() && Bandwidth() &&
           CouplingExponents() && ChannelExponents() && LfeExponents() && AllocParams() && DeltaAllocation() &&
           SkipField() && (Allocate(), Mantissas(), true);
  }

 private:
  bool Fail(uint32_t flag) {
    errors |= flag;
    return false;
  }
  bool Coupled(uint32_t ch) const { return cpl.inUse && cpl.channel[ch]; }

  // blksw[ch], then dithflag[ch].
  void BlockSwitchAndDither() {
    for (uint32_t ch = 0; ch < bsi.nfchans; ++ch) p.blksw[ch] = bits.GetBit() != 0;
    for (uint32_t ch = 0; ch < bsi.nfchans; ++ch) p.dithflag[ch] = bits.GetBit() != 0;
  }

  // dynrnge/dynrng; in 1+1 mode dynrng2e/dynrng2 (ignored).
  void DynamicRange() {
    if (bits.GetBit()) p.dynrng = static_cast<int8_t>(static_cast<uint8_t>(bits.GetBits(8)));
    if (bsi.acmod == 0 && bits.GetBit()) bits.SkipBits(8);
  }

  // cplstre, cplinu, chincpl, phsflginu, cplbegf, cplendf, cplbndstrc.
  bool CouplingStrategy() {
    changes.cplStrategy = bits.GetBit() != 0;
    if (!changes.cplStrategy) return first ? Fail(kAc3ErrCplStrategyReuse) : true;
    cpl.inUse = bits.GetBit() != 0;
    if (!cpl.inUse) {
      std::memset(cpl.channel, 0, sizeof cpl.channel);
      return true;
    }
    for (uint32_t ch = 0; ch < bsi.nfchans; ++ch) cpl.channel[ch] = bits.GetBit() != 0;
    if (bsi.acmod == 2) cpl.phaseFlagsInUse = bits.GetBit() != 0;
    cpl.beginFreq = static_cast<uint8_t>(bits.Get4());
    cpl.endFreq = static_cast<uint8_t>(bits.Get4());
    if (cpl.beginFreq > cpl.endFreq + 2) return Fail(kAc3ErrCplRange);
    cpl.subbands = static_cast<uint8_t>(cpl.endFreq + 3 - cpl.beginFreq);
    cpl.bands = 1;
    cpl.bandStructure[0] = false;
    for (uint32_t sb = 1; sb < cpl.subbands; ++sb) {
      cpl.bandStructure[sb] = bits.GetBit() != 0;
      if (!cpl.bandStructure[sb]) ++cpl.bands;
    }
    cpl.startBin = static_cast<uint16_t>(cpl.beginFreq * 12 + 37);
    cpl.endBin = static_cast<uint16_t>(cpl.endFreq * 12 + 73);
    return true;
  }

  // cplcoe, mstrcplco, cplcoexp, cplcomant per coupled channel; phsflg.
  bool CouplingCoordinates() {
    if (!cpl.inUse) return true;
    bool anyCoupled = false, anySent = false;
    for (uint32_t ch = 0; ch < bsi.nfchans; ++ch) {
      if (!cpl.channel[ch]) continue;
      anyCoupled = true;
      if (!bits.GetBit()) {
        if (first || !cpl.prevInUse) return Fail(kAc3ErrCplCoordReuse);
        continue;
      }
      anySent = true;
      cpl.master[ch] = static_cast<uint8_t>(bits.GetBits(2));
      for (uint32_t band = 0; band < cpl.bands; ++band) {
        cpl.coordExp[ch][band] = static_cast<uint8_t>(bits.Get4());
        cpl.coordMant[ch][band] = static_cast<uint8_t>(bits.Get4());
      }
    }
    if (!anyCoupled) return Fail(kAc3ErrNoCoupledChannel);
    if (bsi.acmod == 2 && cpl.phaseFlagsInUse && anySent) bits.SkipBits(cpl.bands);  // phsflg, not applied
    return true;
  }

  // rematstr, rematflg (2/0 only).
  bool Rematrix() {
    if (bsi.acmod != 2) return true;
    if (!bits.GetBit()) return first ? Fail(kAc3ErrRematReuse) : true;
    const uint32_t bands = Ac3RematrixBands(cpl.inUse, cpl.beginFreq);
    for (uint32_t band = 0; band < bands; ++band) p.rematflg[band] = bits.GetBit() != 0;
    return true;
  }

  // cplexpstr, chexpstr, lfeexpstr.
  bool ExpStrategies() {
    if (cpl.inUse) {
      p.cplexpstr = static_cast<uint8_t>(bits.GetBits(2));
      if (p.cplexpstr == kAc3ExpReuse && (first || !cpl.prevInUse)) return Fail(kAc3ErrCplExpReuse);
    }
    for (uint32_t ch = 0; ch < bsi.nfchans; ++ch) p.chexpstr[ch] = static_cast<uint8_t>(bits.GetBits(2));
    if (bsi.lfeon) p.lfeexpstr = static_cast<uint8_t>(bits.GetBit());
    return true;
  }

  // chbwcod for uncoupled channels with new exponents; every channel's end bin.
  bool Bandwidth() {
    for (uint32_t ch = 0; ch < bsi.nfchans; ++ch) {
      if (Coupled(ch)) {
        p.endBin[ch] = cpl.startBin;
        continue;
      }
      if (p.chexpstr[ch] != kAc3ExpReuse) p.chbwcod[ch] = static_cast<uint8_t>(bits.GetBits(6));
      if (p.chbwcod[ch] > kMaxBandwidthCode) return Fail(kAc3ErrBandwidth);
      p.endBin[ch] = static_cast<uint16_t>(p.chbwcod[ch] * 3 + 73);
    }
    return true;
  }

  // Reads `groups` 7-bit exponent group codes into `codes`: from the
  // reader's words with a local position where they can be read directly
  // (the reader's own position, in memory that a byte store may alias,
  // would be stored and loaded again for every code), else one by one.
  void ReadGroups(uint32_t groups, uint8_t* codes) {
    const uint32_t* words = bits.DirectWords(7 * groups);
    if (!words) {
      for (uint32_t g = 0; g < groups; ++g) codes[g] = static_cast<uint8_t>(bits.Get7());
      return;
    }
    uint32_t pos = bits.BitPosition();
    for (uint32_t g = 0; g < groups; ++g, pos += 7) codes[g] = static_cast<uint8_t>(DirectPeek32(words, pos) >> 25);
    bits.SetBitPosition(pos);
  }

  // cplabsexp and the coupling exponent groups.
  bool CouplingExponents() {
    if (!cpl.inUse || p.cplexpstr == kAc3ExpReuse) return true;
    const uint8_t absexp = static_cast<uint8_t>(bits.Get4());
    const uint32_t groups = Ac3CouplingExpGroups(cpl.startBin, cpl.endBin, p.cplexpstr);
    uint8_t codes[kAc3MaxExpGroups];
    ReadGroups(groups, codes);
    for (uint32_t g = 0; g < groups; ++g) {
      if (codes[g] > 124) return Fail(kAc3ErrCplExpGroup);
    }
    uint8_t* dest = c.spectrum->exps[kAc3CplRow] + cpl.startBin - 1;
    changes.newExps[kAc3CplRow] = true;
    if (!DecodeAc3Exponents(*c.expDeltas, codes, groups, p.cplexpstr, static_cast<uint8_t>(absexp << 1), dest)) {
      return Fail(kAc3ErrExpRange);
    }
    return true;
  }

  // exps[ch][0], the groups and gainrng of each channel with new exponents.
  bool ChannelExponents() {
    for (uint32_t ch = 0; ch < bsi.nfchans; ++ch) {
      if (p.chexpstr[ch] == kAc3ExpReuse) {
        if (first) return Fail(kAc3ErrExpReuse);
        if (Coupled(ch) && cpl.beginFreq != cpl.prevBeginFreq) return Fail(kAc3ErrExpReuse);
        continue;
      }
      const uint8_t absexp = static_cast<uint8_t>(bits.Get4());
      const uint32_t groups = Ac3ChannelExpGroups(p.endBin[ch], p.chexpstr[ch]);
      uint8_t codes[kAc3MaxExpGroups];
      ReadGroups(groups, codes);
      p.gainrng[ch] = static_cast<uint8_t>(bits.GetBits(2));
      changes.newExps[ch] = true;
      if (!DecodeAc3Exponents(*c.expDeltas, codes, groups, p.chexpstr[ch], absexp, c.spectrum->exps[ch])) {
        return Fail(kAc3ErrExpRange);
      }
    }
    return true;
  }

  // lfeexps: absolute exponent and two D15 groups for bins 0..6.
  bool LfeExponents() {
    if (!bsi.lfeon) return true;
    if (!p.lfeexpstr) return first ? Fail(kAc3ErrLfeExpReuse) : true;
    const uint8_t absexp = static_cast<uint8_t>(bits.Get4());
    uint8_t codes[2];
    ReadGroups(2, codes);
    changes.newExps[kAc3LfeRow] = true;
    if (!DecodeAc3Exponents(*c.expDeltas, codes, 2, kAc3ExpD15, absexp, c.spectrum->exps[kAc3LfeRow])) {
      return Fail(kAc3ErrExpRange);
    }
    return true;
  }

  // baie, snroffste and cplleake with their parameters.
  bool AllocParams() {
    Ac3AllocParams& a = p.alloc;
    changes.allocParams = bits.GetBit() != 0;
    if (changes.allocParams) {
      a.sdcycod = static_cast<uint8_t>(bits.GetBits(2));
      a.fdcycod = static_cast<uint8_t>(bits.GetBits(2));
      a.sgaincod = static_cast<uint8_t>(bits.GetBits(2));
      a.dbpbcod = static_cast<uint8_t>(bits.GetBits(2));
      a.floorcod = static_cast<uint8_t>(bits.Get3());
    } else if (first) {
      return Fail(kAc3ErrBitAllocReuse);
    }
    changes.snrOffsets = bits.GetBit() != 0;
    if (changes.snrOffsets) {
      a.csnroffst = static_cast<uint8_t>(bits.GetBits(6));
      if (cpl.inUse) ReadFineOffset(kAc3CplRow);
      for (uint32_t ch = 0; ch < bsi.nfchans; ++ch) ReadFineOffset(ch);
      if (bsi.lfeon) ReadFineOffset(kAc3LfeRow);
    } else if (first) {
      return Fail(kAc3ErrSnrReuse);
    }
    if (cpl.inUse) {
      changes.leaks = bits.GetBit() != 0;
      if (changes.leaks) {
        a.cplfleak = static_cast<uint8_t>(bits.Get3());
        a.cplsleak = static_cast<uint8_t>(bits.Get3());
      } else if (first) {
        return Fail(kAc3ErrLeakReuse);
      }
    }
    return true;
  }
  void ReadFineOffset(uint32_t row) {
    p.alloc.fsnroffst[row] = static_cast<uint8_t>(bits.Get4());
    p.alloc.fgaincod[row] = static_cast<uint8_t>(bits.Get3());
  }

  // deltbaie, cpldeltbae, deltbae and the segments of each "new" one.
  bool DeltaAllocation() {
    changes.deltaInfo = bits.GetBit() != 0;
    if (!changes.deltaInfo) return true;
    if (cpl.inUse) p.delta[kAc3MaxChannels].mode = static_cast<uint8_t>(bits.GetBits(2));
    for (uint32_t ch = 0; ch < bsi.nfchans; ++ch) p.delta[ch].mode = static_cast<uint8_t>(bits.GetBits(2));
    if (cpl.inUse && p.delta[kAc3MaxChannels].mode == kAc3DeltaNew && !Segments(p.delta[kAc3MaxChannels])) {
      return false;
    }
    for (uint32_t ch = 0; ch < bsi.nfchans; ++ch) {
      if (p.delta[ch].mode == kAc3DeltaNew && !Segments(p.delta[ch])) return false;
    }
    return true;
  }
  bool Segments(Ac3DeltaAlloc& d) {
    d.segments = static_cast<uint8_t>(bits.Get3() + 1);
    uint32_t band = 0;
    for (uint32_t seg = 0; seg < d.segments; ++seg) {
      d.offset[seg] = static_cast<uint8_t>(bits.Get5());
      d.length[seg] = static_cast<uint8_t>(bits.Get4());
      d.value[seg] = static_cast<uint8_t>(bits.Get3());
      band += d.offset[seg] + d.length[seg];
      if (band > kMaxDeltaBands) return Fail(kAc3ErrDeltaRange);
    }
    return true;
  }

  // skiple, skipl and the skipped bytes.
  bool SkipField() {
    if (bits.GetBit()) bits.SkipBits(bits.GetBits(9) * 8);
    return true;
  }

  bool DeltaSent(uint32_t deltaRow) const { return changes.deltaInfo && p.delta[deltaRow].mode != kAc3DeltaReuse; }

  // A/52 7.2: the allocation of each row whose inputs changed in this block.
  void Allocate() {
    const bool params = changes.allocParams || changes.snrOffsets;
    Ac3AllocRequest r{};
    r.sampleRateCode = c.sampleRateCode;
    r.params = &p.alloc;
    if (cpl.inUse && (changes.newExps[kAc3CplRow] || params || changes.leaks || changes.cplStrategy ||
                      DeltaSent(kAc3MaxChannels))) {
      r.start = cpl.startBin;
      r.end = cpl.endBin;
      r.fastLeak = Ac3CouplingLeak(p.alloc.cplfleak);
      r.slowLeak = Ac3CouplingLeak(p.alloc.cplsleak);
      AllocateRow(r, kAc3CplRow, &p.delta[kAc3MaxChannels]);
    }
    r.fastLeak = r.slowLeak = 0;
    r.start = 0;
    for (uint32_t ch = 0; ch < bsi.nfchans; ++ch) {
      if (!(changes.newExps[ch] || changes.cplStrategy || params || DeltaSent(ch))) continue;
      r.end = p.endBin[ch];
      AllocateRow(r, ch, &p.delta[ch]);
    }
    if (bsi.lfeon && (changes.newExps[kAc3LfeRow] || params)) {
      r.end = kAc3LfeBins;
      r.lfe = true;
      AllocateRow(r, kAc3LfeRow, nullptr);
    }
  }
  void AllocateRow(Ac3AllocRequest& r, uint32_t row, const Ac3DeltaAlloc* delta) {
    r.fsnroffst = p.alloc.fsnroffst[row];
    r.fgaincod = p.alloc.fgaincod[row];
    r.delta = delta;
    Ac3Allocate(r, c.spectrum->exps[row], c.spectrum->baps[row]);
  }

  // A/52 7.3: mantissas in stream order, then the bins above each range cleared.
  void Mantissas() {
    CAc3MantissaReader& m = *c.mantissas;
    const Ac3Spectrum& s = *c.spectrum;
    m.BeginBlock();
    bool couplingDone = false;
    for (uint32_t ch = 0; ch < bsi.nfchans; ++ch) {
      errors |= m.Unpack(bits, s.baps[ch], s.exps[ch], c.channels[ch], 0, p.endBin[ch], p.dithflag[ch]);
      if (Coupled(ch) && !couplingDone) {
        // The coupling channel takes the dither flag of the channel after the
        // first coupled one (its own when it is the last channel).
        const uint32_t ditherFrom = (ch + 1 < bsi.nfchans) ? ch + 1 : ch;
        errors |= m.Unpack(bits, s.baps[kAc3CplRow], s.exps[kAc3CplRow], c.cplCoefs, cpl.startBin, cpl.endBin,
                           p.dithflag[ditherFrom]);
        couplingDone = true;
      }
    }
    if (bsi.lfeon) {
      errors |= m.Unpack(bits, s.baps[kAc3LfeRow], s.exps[kAc3LfeRow], c.lfeCoefs, 0, kAc3LfeBins, false);
    }
    for (uint32_t ch = 0; ch < bsi.nfchans; ++ch) {
      const uint32_t from = Coupled(ch) ? cpl.endBin : p.endBin[ch];
      std::memset(c.channels[ch] + from, 0, (kAc3Bins - from) * sizeof(float));
    }
  }

  Ac3BlockContext& c;
  CBitReader& bits;
  const Ac3Bsi& bsi;
  Ac3BlockParams& p;
  Ac3Coupling& cpl;
  const bool first;
  uint32_t& errors;
  BlockChanges changes;
};

}  // namespace

bool ParseAc3AudioBlock(Ac3BlockContext& ctx, uint32_t block, uint32_t& errorFlags) {
  CBlockParser parser(ctx, block, errorFlags);
  return parser.Parse();
}

void ResetAc3FrameDefaults(Ac3BlockParams& params) {
  params.dynrng = 0;
  for (Ac3DeltaAlloc& d : params.delta) {
    d.mode = kAc3DeltaNone;
    d.segments = 0;
  }
}
