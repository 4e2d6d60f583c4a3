#pragma once
// Builds DVD-Video LPCM test input from known samples: the sample-group
// layout, payloads with their 3-byte header, and a minimal MPEG-2 program
// stream around them for reference decoders.

#include <cstdint>
#include <vector>

// A test tone: `frames` frames of `channels` interleaved signed samples of
// `wordBits` bits (right-aligned in int32). Channel c is a sine of its own
// frequency with peak `peak` (a fraction of full scale, 0..1).
std::vector<int32_t> MakeLpcmTone(uint32_t frames, uint32_t channels, uint32_t wordBits, double peak,
                                  uint32_t rate = 48000);

// Byte 1 of the LPCM header for the given word length (16/20/24/28), rate
// (48000..192000, a multiple of 48000) and channel count (1..8).
uint8_t LpcmHeaderByte1(uint32_t wordBits, uint32_t rate, uint32_t channels);

// Packs interleaved samples (an even number of frames) into sample groups:
// per group the upper 16 bits of sample 0 for each channel (big-endian), the
// same for sample 1, then the low-order bits of sample 0's channels followed
// by sample 1's (bytes for 24-bit, nibbles high-first for 20-bit, 12-bit
// fields for 28-bit).
std::vector<uint8_t> PackLpcmGroups(const std::vector<int32_t>& samples, uint32_t channels, uint32_t wordBits);

// Cuts `groupBytes` into payloads, each the header (0, byte1, 0x80) followed
// by the next `dataSizes[i]` bytes (sizes cycled; the last payload takes what
// is left, and a remainder under 13 bytes joins the payload before it when
// the two fit in 2057).
std::vector<std::vector<uint8_t>> MakeLpcmPayloads(const std::vector<uint8_t>& groupBytes, uint8_t byte1,
                                                   const std::vector<uint32_t>& dataSizes);

// How the decoder delivers more than two channels: mixed down to stereo
// (the LFE included when mixLfe), or unmixed where the sink takes them.
struct LpcmOutputMode {
  bool unmixed = false;
  bool mixLfe = false;
};

// What the decoder should output for whole groups of `samples` (interleaved,
// `wordBits` bits each, an even number of frames), from a fresh gain state
// `divisor` (64 for a new decoder; updated): interleaved 16-bit values.
// Mono doubled and stereo as they are; more channels mixed down to stereo
// by the usual matrices (fronts straight, centre and surrounds at -3 dB, the
// LFE only when asked) or all of them unmixed, as `mode` says. Every second
// group dropped at 96 kHz; 24-bit with two or more channels divided by the
// divisor (truncated toward zero, saturated to 16 bits), the divisor
// doubling up to 256 after a group whose quotient magnitudes (of every
// channel used), ORed, exceed 32766; otherwise the upper 16 bits.
std::vector<int16_t> ExpectedLpcmOutput(const std::vector<int32_t>& samples, uint32_t channels, uint32_t wordBits,
                                        uint32_t rate, int32_t& divisor, LpcmOutputMode mode = LpcmOutputMode());

// An MPEG-2 program stream: one pack per payload, each holding a private
// stream 1 PES packet (sub-stream 0xA0) with a presentation time computed
// from the sample count so far; then the end code.
std::vector<uint8_t> WrapLpcmProgramStream(const std::vector<std::vector<uint8_t>>& payloads, uint32_t wordBits,
                                           uint32_t rate, uint32_t channels);
