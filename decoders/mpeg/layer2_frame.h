#pragma once
// Layer II frame body (ISO/IEC 11172-3 sections 2.4.1.6 and 2.4.3.3): bit
// allocation, scale-factor selection, scale factors, then twelve granules of
// three samples per subband and channel, requantised to floats.
//
// The side information is read with the frame's bit reader, positioned just
// after the header (and after the CRC word when there is one); the sample
// codes with a code cursor over the same bytes, from where the side
// information ended. Both return zero bits beyond the frame's bytes, so a
// damaged frame never leads outside the frame buffer.

#include <cstdint>

#include "decoders/common/bit_reader.h"
#include "decoders/mpeg/layer2_code_reader.h"
#include "decoders/mpeg/layer2_tables.h"
#include "decoders/mpeg/mpeg_header.h"

constexpr uint32_t kLayer2Granules = 12;

// Subband samples scaled so that a full-scale sample (1.0 in the standard's
// units) is kSubbandScale: the scale the synthesis works in.
constexpr float kSubbandScale = 16384.0f;

// One granule: channel, subband 0..31, sample slot 0..2. The fourth slot
// is padding that stays 0.0, so that the three samples of a subband fill one
// 16-byte vector.
struct Layer2Granule {
  alignas(16) float samples[2][kLayer2Subbands][4];
};

// One coded triple of a granule, in bit-stream order.
struct Layer2Code {
  uint8_t sb;
  uint8_t ch;  // 0 or 1; 2 for a joint-stereo subband shared by both channels
  uint8_t c;   // class 1..17
};

// Scale factor times step, per coded triple, for one part of the frame
// (granules 4p..4p+3): what a sample value is multiplied by. Joint triples
// use both entries (left, right); the others the first.
struct Layer2Factors {
  float f[2 * 32][2];
};

struct Layer2SideInfo {
  uint32_t channels;  // 1 or 2
  uint32_t sbLimit;   // coded subbands of the allocation table
  uint32_t bound;     // first subband coded once for both channels
  uint8_t allocClass[2][kLayer2Subbands];    // class per channel and subband
  uint8_t scaleIndex[2][kLayer2Subbands][3];  // scale-factor index per part
  Layer2Code codes[2 * kLayer2Subbands];     // allocated triples, in stream order
  uint32_t codeCount;
};

// Reads bit allocation, scale-factor selection and scale factors of one
// frame described by `header` into `side`. Subbands without allocation keep
// no scale factors (their entries are left as they were).
void ReadLayer2SideInfo(CBitReader& reader, const MpegHeader& header, Layer2SideInfo* side);

// Writes 0.0 into every sample of `granule` that `side` leaves without
// allocation (class 0, and every subband from sbLimit up). Granule reads
// overwrite only allocated samples, so this runs once per frame.
void ClearUnallocated(const Layer2SideInfo& side, Layer2Granule* granule);

// The factors of part `part` (0..2) of the frame.
void ComputeLayer2Factors(const Layer2SideInfo& side, uint32_t part, Layer2Factors* factors);

// Reads one granule's codes from `reader` into the allocated samples of
// `granule`, scaled by kSubbandScale, with the factors of the granule's part.
// The padding slot of an allocated subband may be written too, with 0.0.
void ReadLayer2Granule(CCodeReader& reader, const Layer2SideInfo& side, const Layer2Factors& factors,
                       Layer2Granule* granule);

// The three sample values of class `c` (1..17) as signed integers, value
// times 2/L being the standard's requantised fraction (before the scale
// factor). Exposed for the tests.
void ReadLayer2Codes(CBitReader& reader, uint32_t c, int32_t values[3]);
