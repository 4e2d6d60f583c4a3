#pragma once
// Downmix to two output signals (ATSC A/52 section 7.8), in two stages: a
// term goes into the frequency domain (on the source channel's 256
// coefficients, before the gain and the transforms) when the source's block
// switching matches the destination's, so that the source needs no
// transform of its own; the other terms are added after the transforms, on
// the 512 time values. Together the stages apply every term exactly once.
//
// Mix terms (SC: the "SurroundCompatible" setting; cmix, smix: the stream's
// centre and surround mix levels; channels in A/52 order):
//   3/0  L += c C, R += c C                        c = 0.707 with SC, else cmix
//   2/1  SC: L -= 0.707 S, R += 0.707 S;   else L, R += 0.707 smix S
//   3/1  C as in 3/0; S as in 2/1
//   2/2  SC: S = Ls + Rs, then as in 2/1;  else L += smix Ls, R += smix Rs
//   3/2  C as in 3/0; Ls, Rs as in 2/2
// 1+1, 1/0 and 2/0 have no terms.

#include <cstdint>

#include "decoders/ac3/ac3_kernels.h"
#include "decoders/ac3/ac3_state.h"

struct Ac3MixTerm {
  uint8_t source;     // channel index
  uint8_t dest;       // the left or right source's channel index
  float coefficient;
  bool frequency;     // done in the frequency stage
};

struct Ac3MixPlan {
  uint8_t leftSource, rightSource;   // channels that become the two outputs
  float leftGain, rightGain;         // normalising gains of the output conversion
  float centreMix, surroundMix;      // the stream's levels (A/52 Tables 5.9, 5.10)
  bool folded[kAc3MaxChannels];      // mixed away in the frequency stage: no gain, no transform
  bool sumSurrounds;                 // S = Ls + Rs is formed (SC with two surrounds)
  bool sumInFrequency;               // ... on coefficients (Ls, Rs block switching equal)
  uint8_t termCount;
  Ac3MixTerm terms[4];
};

// Ac3PlanMix that keeps its last plan: a block whose plan inputs (channel
// mode, mix levels, the block-switch flags of its channels, the two
// settings) equal the previous call's gets that plan again without planning,
// as nearly every block of a stream does. One per decoder.
class CAc3MixPlanner {
 public:
  const Ac3MixPlan& Plan(const Ac3Bsi& bsi, const bool* blksw, bool surroundCompatible, bool normalise);

 private:
  uint32_t key = ~0u;  // the inputs packed; never a packed value
  Ac3MixPlan plan{};
};

// Centre and surround mix levels by cmixlev and surmixlev (reserved code 3
// as 0.596 and 0.5).
extern const float kAc3CentreMixLevels[4];
extern const float kAc3SurroundMixLevels[4];

// Plans the block's downmix from the channel mode, the block-switch flags
// and the settings. `normalise` false forces both gains to 1 for the modes
// with more than two channels (line mode, and RF mode with compre).
void Ac3PlanMix(const Ac3Bsi& bsi, const bool* blksw, bool surroundCompatible, bool normalise, Ac3MixPlan& plan);

// The frequency stage on the 256 coefficients of each channel: the surround
// sum when planned there, then every term marked `frequency`. `active`, when
// not null, gives per channel the bin from which its coefficients are all
// zero (its end bin); only bins below a source's value (rounded up to a
// multiple of 4) are mixed, which gives the same result as mixing all 256,
// and each destination's value is raised to cover what it received.
void Ac3MixFrequency(const Ac3MixPlan& plan, float* const* channels, uint16_t* active = nullptr,
                     const Ac3Kernels& kernels = Ac3HostKernels());

// The frequency stage as Ac3MixFrequency, then the block's dynamic-range
// gain `g` (when Ac3GainMatters(g)) on every channel that is not folded, on
// its bins below `active` (the rest are zero). Where every term goes to both
// outputs in the frequency stage (the usual case of every mode with more
// than two channels) the mix and the gain of the two outputs are one pass
// (mixPairs), which gives the same values; the surround sum is then not
// stored in Ls.
void Ac3MixFrequencyAndGain(const Ac3MixPlan& plan, uint32_t nfchans, float g, float* const* channels,
                            uint16_t* active, const Ac3Kernels& kernels = Ac3HostKernels());

// The time stage on the 512 transform outputs: the surround sum when not
// done before, then every remaining term.
void Ac3MixTime(const Ac3MixPlan& plan, float* const* channels, const Ac3Kernels& kernels = Ac3HostKernels());

// Adds 3.16 times the LFE's 512 transform outputs to the left source and,
// when it is another channel, to the right source.
void Ac3MixLfe(const Ac3MixPlan& plan, const float* lfe, float* const* channels,
               const Ac3Kernels& kernels = Ac3HostKernels());
