#pragma once
// IEC 61937 data bursts: compressed audio frames carried over an IEC 60958
// (S/PDIF) link as if they were 16-bit stereo PCM.
//
// Glossary (IEC 61937-1, burst preamble):
//   Pa  sync word 1, 0xF872
//   Pb  sync word 2, 0x4E1F
//   Pc  burst info; its low bits give the data type: 1 AC-3, 3 pause,
//       11 DTS type I (512 samples per frame)
//   Pd  length code: the payload length in bits
//   repetition period: the PCM frames one burst occupies (AC-3 1536,
//       DTS type I 512); after the payload the period is padded with zeros.
//
// A burst is laid out in stream byte order (each 16-bit word high byte
// first, payload bytes in their original order) and then every byte pair is
// swapped, which gives the little-endian 16-bit words the PCM link carries.
// A payload of odd length pairs its last byte with a zero padding byte.

#include <cstdint>

namespace iec61937 {

constexpr uint16_t kPa = 0xF872;
constexpr uint16_t kPb = 0x4E1F;
constexpr uint16_t kTypeAc3 = 0x0001;
constexpr uint16_t kTypePause = 0x0003;
constexpr uint16_t kTypeDtsI = 0x000B;

// Pa, Pb, Pc, Pd.
constexpr uint32_t kPreambleBytes = 8;
// Repetition periods in bytes (4 bytes per PCM frame).
constexpr uint32_t kAc3PeriodBytes = 1536 * 4;
constexpr uint32_t kDtsIPeriodBytes = 512 * 4;

// Starts one burst in burst[0, periodBytes) in stream byte order: writes the
// preamble Pa Pb Pc Pd and zeroes the padding, from the end of a payload of
// `payloadBytes` bytes up to `dirtyEnd`. The bytes from dirtyEnd to the end
// of the period must already be zero (a caller reusing its buffer knows how
// far its previous burst reached); pass periodBytes when nothing is known.
// The payload itself is left for the caller, at the returned position
// (burst + kPreambleBytes). Requires kPreambleBytes + payloadBytes <= periodBytes.
uint8_t* BeginBurst(uint8_t* burst, uint32_t periodBytes, uint16_t pc, uint16_t pd, uint32_t payloadBytes,
                    uint32_t dirtyEnd);

// The pause burst (data type 3) filling a whole period, in stream byte
// order: Pd counts the bits left in the period after the preamble
// (49088 for the 6144-byte AC-3 period). `dirtyEnd` as for BeginBurst.
// Returns the bytes that are not zero padding (kPreambleBytes).
uint32_t WritePauseBurst(uint8_t* burst, uint32_t periodBytes, uint32_t dirtyEnd);

// Swaps the two bytes of every 16-bit pair in data[0, bytes); `bytes` is
// even. In place; `data` needs no alignment. Eight bytes a step (a burst
// is at most a few kilobytes per frame: no vector kernel is needed).
void SwapBytePairs(uint8_t* data, uint32_t bytes);
// The same one pair at a time: the reference the fast version is tested against.
void SwapBytePairsScalar(uint8_t* data, uint32_t bytes);

}  // namespace iec61937
