#include "tests/support/ac3_frame_builder.h"

#include <algorithm>

#include "decoders/ac3/ac3_bit_allocation.h"
#include "decoders/ac3/ac3_bsi.h"
#include "decoders/ac3/ac3_exponents.h"
#include "decoders/ac3/ac3_mantissas.h"
#include "decoders/ac3/ac3_rematrix.h"
#include "decoders/common/ac3_sync.h"
#include "tests/support/ac3_stream_editor.h"
#include "tests/support/bit_writer.h"

namespace {

// Mantissa width in bits by bap (A/52 Table 7.18); 0 for bap 0 and the
// grouped baps 1, 2 and 4.
const uint8_t kMantissaBits[16] = {0, 0, 0, 3, 0, 4, 5, 6, 7, 8, 9, 10, 11, 12, 14, 16};

// Group codes that walk the running exponent from `start` to `target`, and
// the exponents they decode to (D15).
void ExponentRamp(uint8_t start, uint8_t target, uint32_t groups, std::vector<uint32_t>& codes, uint8_t* exps) {
  int v = start;
  exps[0] = start;
  for (uint32_t g = 0; g < groups; ++g) {
    int d[3];
    for (int& di : d) {
      di = std::max(-2, std::min(2, static_cast<int>(target) - v));
      v += di;
      exps[1 + 3 * g + (&di - d)] = static_cast<uint8_t>(v);
    }
    codes.push_back(static_cast<uint32_t>(25 * (d[0] + 2) + 5 * (d[1] + 2) + (d[2] + 2)));
  }
}

struct Builder {
  const Ac3BuildConfig& c;
  BitWriter w;
  uint32_t nfch;
  uint16_t endBin[5];
  uint8_t exps[7][256] = {};
  uint8_t baps[7][256] = {};
  Ac3AllocParams alloc{};
  Ac3DeltaAlloc deltas[6]{};

  explicit Builder(const Ac3BuildConfig& config) : c(config), nfch(kAc3ChannelsOfMode[config.acmod & 7]) {}

  void SyncAndBsi() {
    w.Put(0x0B77, 16);
    w.Put(0, 16);  // crc1, set at the end
    w.Put(c.fscod, 2);
    w.Put(c.frmsizecod, 6);
    w.Put(c.bsid, 5);
    w.Put(0, 3);  // bsmod
    w.Put(c.acmod, 3);
    if ((c.acmod & 1) && c.acmod != 1) w.Put(c.cmixlev, 2);
    if (c.acmod & 4) w.Put(c.surmixlev, 2);
    if (c.acmod == 2) w.Put(0, 2);
    w.Put(c.lfeon, 1);
    w.Put(c.dialnorm, 5);
    w.Put(c.compr >= 0, 1);
    if (c.compr >= 0) w.Put(static_cast<uint32_t>(c.compr), 8);
    w.Put(0, 2);  // langcode, audprodie
    if (c.acmod == 0) w.Put(0, 5 + 1 + 1 + 1);  // dialnorm2, compr2e, langcod2e, audprodi2e
    w.Put(0, 2);  // copyrightb, origbs
    w.Put(0, 2);  // timecod1e, timecod2e
    w.Put(c.addbsiBytes > 0, 1);
    if (c.addbsiBytes > 0) {
      w.Put(c.addbsiBytes - 1, 6);
      for (uint32_t i = 0; i < c.addbsiBytes; ++i) w.Put(0xA5, 8);
    }
  }

  bool Coupled() const { return c.coupling; }
  uint32_t CplStart(uint32_t b) const {
    const int begf = (b >= 1 && c.cplbegfBlock1 >= 0) ? c.cplbegfBlock1 : c.cplbegf;
    return static_cast<uint32_t>(begf) * 12 + 37;
  }

  void Coupling(uint32_t b) {
    const bool send = (b == 0 && !c.cplStrategyReuseInBlock0) || (b == 1 && c.cplbegfBlock1 >= 0);
    w.Put(send, 1);
    if (send) {
      w.Put(c.coupling, 1);
      if (c.coupling) {
        for (uint32_t ch = 0; ch < nfch; ++ch) w.Put(1, 1);
        if (c.acmod == 2) w.Put(0, 1);  // phsflginu
        const uint32_t begf = b == 0 ? c.cplbegf : static_cast<uint32_t>(c.cplbegfBlock1);
        w.Put(begf, 4);
        w.Put(c.cplendf, 4);
        for (uint32_t sb = 1; sb < c.cplendf + 3 - begf; ++sb) w.Put(0, 1);  // one band per sub-band
      }
    }
    if (!c.coupling) return;
    const uint32_t begf = (b >= 1 && c.cplbegfBlock1 >= 0) ? c.cplbegfBlock1 : c.cplbegf;
    const uint32_t bands = c.cplendf + 3 - begf;
    for (uint32_t ch = 0; ch < nfch; ++ch) {
      w.Put(b == 0, 1);  // cplcoe
      if (b == 0) {
        w.Put(0, 2);
        for (uint32_t band = 0; band < bands; ++band) w.Put(0, 8);
      }
    }
  }

  void Rematrix(uint32_t b) {
    if (c.acmod != 2) return;
    const bool send = b == 0 && !c.rematReuseInBlock0;
    w.Put(send, 1);
    if (!send) return;
    const uint32_t bands = Ac3RematrixBands(c.coupling, c.cplbegf);
    for (uint32_t band = 0; band < bands; ++band) w.Put((c.rematFlags >> band) & 1u, 1);
  }

  void Exponents(uint32_t b) {
    const bool fresh = b == 0;
    if (c.coupling) w.Put(fresh ? kAc3ExpD15 : kAc3ExpReuse, 2);
    for (uint32_t ch = 0; ch < nfch; ++ch) w.Put(fresh ? kAc3ExpD15 : kAc3ExpReuse, 2);
    if (c.lfeon) w.Put(fresh, 1);
    if (!fresh) return;
    for (uint32_t ch = 0; ch < nfch; ++ch) {
      const int own = c.channel[ch].bandwidth;
      const uint32_t chbwcod = own >= 0 ? static_cast<uint32_t>(own) : c.chbwcod;
      endBin[ch] = static_cast<uint16_t>(c.coupling ? CplStart(0) : chbwcod * 3 + 73);
      if (!c.coupling) w.Put(chbwcod, 6);
    }
    if (c.coupling) {
      const uint32_t start = CplStart(0), end = c.cplendf * 12 + 73u;
      w.Put(12, 4);  // cplabsexp: reference 24
      for (uint32_t g = 0; g < (end - start) / 3; ++g) w.Put(62, 7);  // no change
      std::fill(exps[5] + start, exps[5] + end, 24);
    }
    for (uint32_t ch = 0; ch < nfch; ++ch) ChannelExponents(ch, Ac3ChannelExpGroups(endBin[ch], kAc3ExpD15), true);
    if (c.lfeon) ChannelExponents(6, 2, false);
  }
  void ChannelExponents(uint32_t row, uint32_t groups, bool gainrng) {
    const Ac3BuildChannel& chan = row == 6 ? c.lfe : c.channel[row];
    const uint8_t start = std::min<uint8_t>(chan.exponent, 15);
    std::vector<uint32_t> codes;
    ExponentRamp(start, chan.exponent, groups, codes, exps[row]);
    w.Put(start, 4);
    for (uint32_t code : codes) w.Put(code, 7);
    if (gainrng) w.Put(0, 2);
  }

  void AllocAndRest(uint32_t b) {
    const bool fresh = b == 0;
    w.Put(fresh, 1);  // baie
    if (fresh) {
      alloc.sdcycod = 2, alloc.fdcycod = 1, alloc.sgaincod = 1, alloc.dbpbcod = 2, alloc.floorcod = 4;
      w.Put(2, 2), w.Put(1, 2), w.Put(1, 2), w.Put(2, 2), w.Put(4, 3);
    }
    w.Put(fresh, 1);  // snroffste
    if (fresh) {
      alloc.csnroffst = c.csnroffst;
      w.Put(c.csnroffst, 6);
      const uint32_t rows = nfch + (c.coupling ? 1 : 0) + (c.lfeon ? 1 : 0);
      for (uint32_t i = 0; i < rows; ++i) w.Put(c.fsnroffst, 4), w.Put(4, 3);
      for (uint32_t row = 0; row < 7; ++row) alloc.fsnroffst[row] = c.fsnroffst, alloc.fgaincod[row] = 4;
    }
    if (c.coupling) {
      w.Put(fresh, 1);
      if (fresh) w.Put(0, 6);
    }
    const bool delta = fresh && c.delta;
    w.Put(delta, 1);
    if (delta) {
      if (c.coupling) w.Put(kAc3DeltaNone, 2);
      for (uint32_t ch = 0; ch < nfch; ++ch) w.Put(ch == 0 ? kAc3DeltaNew : kAc3DeltaNone, 2);
      w.Put(c.deltaSegments - 1u, 3);
      deltas[0] = Ac3DeltaAlloc{kAc3DeltaNew, c.deltaSegments, {}, {}, {}};
      for (uint32_t seg = 0; seg < c.deltaSegments; ++seg) {
        w.Put(c.deltaOffset, 5), w.Put(c.deltaLength, 4), w.Put(c.deltaValue, 3);
        deltas[0].offset[seg] = c.deltaOffset, deltas[0].length[seg] = c.deltaLength, deltas[0].value[seg] = c.deltaValue;
      }
    }
    const bool skip = fresh && c.skipBytes > 0;
    w.Put(skip, 1);
    if (skip) {
      w.Put(c.skipBytes, 9);
      for (uint32_t i = 0; i < c.skipBytes; ++i) w.Put(0, 8);
    }
  }

  void Allocate() {
    Ac3AllocRequest r{};
    r.sampleRateCode = c.fscod;
    r.params = &alloc;
    r.fgaincod = 4;
    r.fsnroffst = c.fsnroffst;
    for (uint32_t ch = 0; ch < nfch; ++ch) {
      r.end = endBin[ch];
      r.delta = &deltas[ch];
      Ac3Allocate(r, exps[ch], baps[ch]);
    }
    if (c.lfeon) {
      r.end = 7, r.lfe = true, r.delta = nullptr;
      Ac3Allocate(r, exps[6], baps[6]);
    }
  }

  // The most positive (or negative) code of each quantiser, in stream order
  // with A/52's grouping.
  void Mantissas(uint32_t row, uint32_t end, bool negative, uint32_t groupLeft[3]) {
    for (uint32_t bin = 0; bin < end; ++bin) {
      const uint32_t bap = baps[row][bin];
      switch (bap) {
        case 0: break;
        case 1: if (groupLeft[0]-- == 0) { w.Put(negative ? 0 : 26, 5); groupLeft[0] = 2; } break;
        case 2: if (groupLeft[1]-- == 0) { w.Put(negative ? 0 : 124, 7); groupLeft[1] = 2; } break;
        case 4: if (groupLeft[2]-- == 0) { w.Put(negative ? 0 : 120, 7); groupLeft[2] = 1; } break;
        case 3: w.Put(negative ? 0 : 6, 3); break;
        case 5: w.Put(negative ? 0 : 14, 4); break;
        default: {
          const uint32_t bits = kMantissaBits[bap];
          w.Put(negative ? (1u << (bits - 1)) : (1u << (bits - 1)) - 1, bits);
        }
      }
    }
  }

  void Block(uint32_t b) {
    for (uint32_t ch = 0; ch < nfch; ++ch) w.Put(c.channel[ch].blockSwitch, 1);
    for (uint32_t ch = 0; ch < nfch; ++ch) w.Put(c.channel[ch].dither, 1);
    const bool dyn = b == 0 && c.dynrng != 0;
    w.Put(dyn, 1);
    if (dyn) w.Put(static_cast<uint8_t>(c.dynrng), 8);
    if (c.acmod == 0) w.Put(0, 1);
    Coupling(b);
    Rematrix(b);
    Exponents(b);
    AllocAndRest(b);
    if (b == 0) Allocate();
    uint32_t groupLeft[3] = {0, 0, 0};
    for (uint32_t ch = 0; ch < nfch; ++ch) Mantissas(ch, endBin[ch], c.channel[ch].negative, groupLeft);
    if (c.lfeon) Mantissas(6, 7, c.lfe.negative, groupLeft);
  }
};

}  // namespace

std::vector<uint8_t> BuildAc3Frame(const Ac3BuildConfig& config) {
  Builder b(config);
  b.SyncAndBsi();
  for (uint32_t block = 0; block < 6; ++block) b.Block(block);
  const uint32_t frameBytes = kAc3FrameSizeBits[config.fscod % 3][config.frmsizecod % 40] / 8;
  if (frameBytes == 0 || b.w.bytes.size() + 2 > frameBytes) return {};
  std::vector<uint8_t> frame = b.w.bytes;
  frame.resize(frameBytes, 0);
  FixAc3FrameCrcs(frame.data(), frameBytes);
  return frame;
}

std::vector<uint8_t> RepeatFrames(const std::vector<uint8_t>& frame, uint32_t count) {
  std::vector<uint8_t> out;
  for (uint32_t i = 0; i < count; ++i) out.insert(out.end(), frame.begin(), frame.end());
  return out;
}
