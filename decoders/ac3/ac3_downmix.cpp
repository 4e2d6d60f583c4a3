#include "decoders/ac3/ac3_downmix.h"

#include <algorithm>

#include "decoders/ac3/ac3_dynamic_range.h"

namespace {

constexpr float kMinus3dB = 0.707f;  // the float nearest 0.707
constexpr float kLfeGain = 3.16f;
constexpr uint32_t kTimeValues = 512;
// Normalising gains with SC: 1 / 1.707, 1 / 2.414, 1 / 3.121.
constexpr float kScGain3 = 0.58582306f;
constexpr float kScGain4 = 0.4142502f;
constexpr float kScGain5 = 0.32041013f;

// Channel positions in A/52 order (Table 5.8) by acmod.
struct ModeLayout {
  int8_t left, centre, right, surround, leftSurround, rightSurround;
};
const ModeLayout kLayouts[8] = {
    {0, -1, 1, -1, -1, -1},   // 1+1: Ch1 Ch2
    {0, 0, 0, -1, -1, -1},    // 1/0: C
    {0, -1, 1, -1, -1, -1},   // 2/0
    {0, 1, 2, -1, -1, -1},    // 3/0
    {0, -1, 1, 2, -1, -1},    // 2/1
    {0, 1, 2, 3, -1, -1},     // 3/1
    {0, -1, 1, -1, 2, 3},     // 2/2
    {0, 1, 2, -1, 3, 4},      // 3/2
};

class CPlanner {
 public:
  CPlanner(const bool* blksw, Ac3MixPlan& plan) : blksw(blksw), plan(plan) {}

  // One term, in the frequency stage when the source matches its destination.
  void Single(int source, int dest, float coefficient) {
    Add(source, dest, coefficient, blksw[source] == blksw[dest]);
  }
  // Both terms of a source, in the frequency stage only when the source
  // matches both outputs. `forceTime` for a surround sum formed in time.
  void Pair(int source, float toLeft, float toRight, bool forceTime) {
    const bool freq = !forceTime && blksw[source] == blksw[plan.leftSource] && blksw[source] == blksw[plan.rightSource];
    Add(source, plan.leftSource, toLeft, freq);
    Add(source, plan.rightSource, toRight, freq);
  }
  void SingleUnlessTime(int source, int dest, float coefficient, bool forceTime) {
    Add(source, dest, coefficient, !forceTime && blksw[source] == blksw[dest]);
  }

 private:
  void Add(int source, int dest, float coefficient, bool frequency) {
    Ac3MixTerm& t = plan.terms[plan.termCount++];
    t.source = static_cast<uint8_t>(source);
    t.dest = static_cast<uint8_t>(dest);
    t.coefficient = coefficient;
    t.frequency = frequency;
  }
  const bool* blksw;
  Ac3MixPlan& plan;
};

float NormalisingGain(uint8_t acmod, bool sc, float cmix, float smix) {
  switch (acmod) {
    case 3: return sc ? kScGain3 : 1.0f / (1.0f + cmix);
    case 4: return sc ? kScGain3 : 1.0f / (1.0f + kMinus3dB * smix);
    case 5: return sc ? kScGain4 : 1.0f / (1.0f + cmix + kMinus3dB * smix);
    case 6: return sc ? kScGain4 : 1.0f / (1.0f + smix);
    case 7: return sc ? kScGain5 : 1.0f / (1.0f + cmix + smix);
    case 1: return kMinus3dB;
    default: return 1.0f;
  }
}

void PlanTerms(const Ac3Bsi& bsi, const bool* blksw, bool sc, Ac3MixPlan& plan) {
  const ModeLayout& m = kLayouts[bsi.acmod & 7];
  CPlanner planner(blksw, plan);
  const float c = sc ? kMinus3dB : plan.centreMix;
  if (bsi.acmod == 3 || bsi.acmod == 7) {
    planner.Single(m.centre, m.left, c);
    planner.Single(m.centre, m.right, c);
  }
  if (bsi.acmod == 5) planner.Pair(m.centre, c, c, false);
  if (bsi.acmod == 4 || bsi.acmod == 5) {
    const float s = kMinus3dB * plan.surroundMix;
    planner.Pair(m.surround, sc ? -kMinus3dB : s, sc ? kMinus3dB : s, false);
  }
  if (bsi.acmod < 6) return;
  if (!sc) {
    planner.Single(m.leftSurround, m.left, plan.surroundMix);
    planner.Single(m.rightSurround, m.right, plan.surroundMix);
    return;
  }
  // S = Ls + Rs, held in Ls.
  plan.sumSurrounds = true;
  plan.sumInFrequency = blksw[m.leftSurround] == blksw[m.rightSurround];
  const bool forceTime = !plan.sumInFrequency;
  if (bsi.acmod == 6) {
    planner.Pair(m.leftSurround, -kMinus3dB, kMinus3dB, forceTime);
  } else {
    planner.SingleUnlessTime(m.leftSurround, m.left, -kMinus3dB, forceTime);
    planner.SingleUnlessTime(m.leftSurround, m.right, kMinus3dB, forceTime);
  }
}

void MarkFolded(const Ac3Bsi& bsi, Ac3MixPlan& plan) {
  for (uint32_t ch = 0; ch < kAc3MaxChannels; ++ch) plan.folded[ch] = false;
  bool anyTime[kAc3MaxChannels] = {};
  bool anyTerm[kAc3MaxChannels] = {};
  for (uint32_t i = 0; i < plan.termCount; ++i) {
    anyTerm[plan.terms[i].source] = true;
    if (!plan.terms[i].frequency) anyTime[plan.terms[i].source] = true;
  }
  for (uint32_t ch = 0; ch < bsi.nfchans; ++ch) plan.folded[ch] = anyTerm[ch] && !anyTime[ch];
  if (plan.sumSurrounds && plan.sumInFrequency) plan.folded[kLayouts[bsi.acmod].rightSurround] = true;
  plan.folded[plan.leftSource] = false;
  plan.folded[plan.rightSource] = false;
}

// The kernels take `count` as a multiple of 4 (the caller rounds up; the
// extra bins are zero in the source and so change nothing).

// Bins to process for a source whose coefficients are zero from `active` on:
// rounded up to a multiple of 4.
inline uint32_t Span(const uint16_t* active, uint32_t source, uint32_t all) {
  if (!active) return all;
  const uint32_t n = (active[source] + 3u) & ~3u;
  return n < all ? n : all;
}
inline void Widen(uint16_t* active, uint32_t dest, uint32_t source) {
  if (active && active[dest] < active[source]) active[dest] = active[source];
}

// The terms of one stage; two terms of the same source, one to each output,
// go through together. `active` (frequency stage only, else null): per
// channel, the bin from which its coefficients are zero; updated for the
// destinations.
void ApplyTerms(const Ac3MixPlan& plan, float* const* channels, bool frequency, uint32_t count, uint16_t* active,
                const Ac3Kernels& k) {
  bool done[4] = {};
  for (uint32_t i = 0; i < plan.termCount; ++i) {
    const Ac3MixTerm& t = plan.terms[i];
    if (t.frequency != frequency || done[i]) continue;
    const Ac3MixTerm* partner = nullptr;
    for (uint32_t j = i + 1; j < plan.termCount; ++j) {
      const Ac3MixTerm& u = plan.terms[j];
      if (!done[j] && u.frequency == frequency && u.source == t.source && u.dest != t.dest) {
        partner = &u;
        done[j] = true;
        break;
      }
    }
    const uint32_t n = Span(active, t.source, count);
    if (partner) {
      k.addScaledPair(channels[t.dest], channels[partner->dest], channels[t.source], t.coefficient,
                      partner->coefficient, n);
      Widen(active, partner->dest, t.source);
    } else {
      k.addScaled(channels[t.dest], channels[t.source], t.coefficient, n);
    }
    Widen(active, t.dest, t.source);
  }
}

// The plan's terms as mixPairs takes them, when they all are in the
// frequency stage and come in pairs of one source to the left and then to
// the right output (two outputs apart); else 0 pairs. `span`: the bins to
// mix, the widest of the outputs and the sources.
uint32_t PairTerms(const Ac3MixPlan& plan, float* const* channels, const uint16_t* active, Ac3PairTerm* pairs,
                   uint32_t* span) {
  if (plan.leftSource == plan.rightSource || plan.termCount % 2 != 0) return 0;
  if (plan.sumSurrounds && !plan.sumInFrequency) return 0;
  uint32_t n = std::max(Span(active, plan.leftSource, kAc3Bins), Span(active, plan.rightSource, kAc3Bins));
  const uint8_t summed = plan.sumSurrounds ? plan.terms[plan.termCount - 1].source : 0xFF;
  for (uint32_t i = 0; i < plan.termCount; i += 2) {
    const Ac3MixTerm& l = plan.terms[i];
    const Ac3MixTerm& r = plan.terms[i + 1];
    if (!l.frequency || !r.frequency || l.source != r.source || l.dest != plan.leftSource ||
        r.dest != plan.rightSource)
      return 0;
    Ac3PairTerm& p = pairs[i / 2];
    p.a = channels[l.source];
    p.b = l.source == summed ? channels[l.source + 1] : nullptr;
    p.toLeft = l.coefficient;
    p.toRight = r.coefficient;
    n = std::max(n, Span(active, l.source, kAc3Bins));
    if (p.b) n = std::max(n, Span(active, l.source + 1u, kAc3Bins));
  }
  *span = n;
  return plan.termCount / 2;
}

}  // namespace

const float kAc3CentreMixLevels[4] = {0.707f, 0.596f, 0.5f, 0.596f};
const float kAc3SurroundMixLevels[4] = {0.707f, 0.5f, 0.0f, 0.5f};

void Ac3PlanMix(const Ac3Bsi& bsi, const bool* blksw, bool sc, bool normalise, Ac3MixPlan& plan) {
  const ModeLayout& m = kLayouts[bsi.acmod & 7];
  plan.leftSource = static_cast<uint8_t>(m.left);
  plan.rightSource = static_cast<uint8_t>(m.right);
  plan.centreMix = kAc3CentreMixLevels[bsi.cmixlev & 3];
  plan.surroundMix = kAc3SurroundMixLevels[bsi.surmixlev & 3];
  float gain = NormalisingGain(bsi.acmod, sc, plan.centreMix, plan.surroundMix);
  if (bsi.acmod >= 3 && !normalise) gain = 1.0f;
  plan.leftGain = plan.rightGain = gain;
  plan.sumSurrounds = false;
  plan.sumInFrequency = false;
  plan.termCount = 0;
  PlanTerms(bsi, blksw, sc, plan);
  MarkFolded(bsi, plan);
}

const Ac3MixPlan& CAc3MixPlanner::Plan(const Ac3Bsi& bsi, const bool* blksw, bool sc, bool normalise) {
  // acmod 3 bits, cmixlev and surmixlev 2 each, the settings 1 each, then
  // one block-switch bit per channel of the mode: 14 bits.
  uint32_t k = (bsi.acmod & 7u) | (bsi.cmixlev & 3u) << 3 | (bsi.surmixlev & 3u) << 5 | uint32_t{sc} << 7 |
               uint32_t{normalise} << 8;
  for (uint32_t ch = 0; ch < bsi.nfchans && ch < kAc3MaxChannels; ++ch) k |= uint32_t{blksw[ch]} << (9 + ch);
  if (k != key) {
    Ac3PlanMix(bsi, blksw, sc, normalise, plan);
    key = k;
  }
  return plan;
}

void Ac3MixFrequency(const Ac3MixPlan& plan, float* const* channels, uint16_t* active, const Ac3Kernels& k) {
  if (plan.sumSurrounds && plan.sumInFrequency) {
    const uint8_t ls = plan.terms[plan.termCount - 1].source;
    const uint32_t n = std::max(Span(active, ls, kAc3Bins), Span(active, ls + 1u, kAc3Bins));
    k.addInto(channels[ls], channels[ls + 1], n);
    Widen(active, ls, ls + 1u);
  }
  ApplyTerms(plan, channels, true, kAc3Bins, active, k);
}

void Ac3MixFrequencyAndGain(const Ac3MixPlan& plan, uint32_t nfchans, float g, float* const* channels,
                            uint16_t* active, const Ac3Kernels& k) {
  const bool scale = Ac3GainMatters(g);
  Ac3PairTerm pairs[2];
  uint32_t span = 0;
  const uint32_t pairCount = PairTerms(plan, channels, active, pairs, &span);
  bool gained[kAc3MaxChannels] = {};
  if (pairCount > 0) {
    k.mixPairs(channels[plan.leftSource], channels[plan.rightSource], pairs, pairCount, scale, g, span);
    gained[plan.leftSource] = gained[plan.rightSource] = true;
    if (active) active[plan.leftSource] = active[plan.rightSource] = static_cast<uint16_t>(span);
  } else {
    Ac3MixFrequency(plan, channels, active, k);
  }
  if (!scale) return;
  for (uint32_t ch = 0; ch < nfchans && ch < kAc3MaxChannels; ++ch) {
    if (plan.folded[ch] || gained[ch]) continue;
    const uint32_t n = active ? std::min<uint32_t>(active[ch], kAc3Bins) : kAc3Bins;
    Ac3ApplyGain(channels[ch], n, g, k);
  }
}

void Ac3MixTime(const Ac3MixPlan& plan, float* const* channels, const Ac3Kernels& k) {
  if (plan.sumSurrounds && !plan.sumInFrequency) {
    const uint8_t ls = plan.terms[plan.termCount - 1].source;
    k.addInto(channels[ls], channels[ls + 1], kTimeValues);
  }
  ApplyTerms(plan, channels, false, kTimeValues, nullptr, k);
}

void Ac3MixLfe(const Ac3MixPlan& plan, const float* lfe, float* const* channels, const Ac3Kernels& k) {
  k.addScaled(channels[plan.leftSource], lfe, kLfeGain, kTimeValues);
  if (plan.rightSource != plan.leftSource) k.addScaled(channels[plan.rightSource], lfe, kLfeGain, kTimeValues);
}
