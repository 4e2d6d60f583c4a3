#pragma once
// The channels of delivered PCM: a count and a speaker mask with the bits of
// WAVEFORMATEXTENSIBLE's dwChannelMask (the SPEAKER_* values of the Windows
// audio headers). The samples of one frame are in the order of the mask's
// bits, lowest first, as WAVEFORMATEXTENSIBLE lays them out.

#include <cstdint>

enum : uint32_t {
  kSpeakerFrontLeft = 0x1,
  kSpeakerFrontRight = 0x2,
  kSpeakerFrontCenter = 0x4,
  kSpeakerLowFrequency = 0x8,
  kSpeakerBackLeft = 0x10,
  kSpeakerBackRight = 0x20,
  kSpeakerBackCenter = 0x100,
  kSpeakerSideLeft = 0x200,
  kSpeakerSideRight = 0x400,
};

constexpr uint32_t kMaxPcmChannels = 8;

struct PcmLayout {
  uint32_t channels;  // 1..8, the number of bits set in `mask`
  uint32_t mask;      // kSpeaker* bits
};

inline bool operator==(const PcmLayout& a, const PcmLayout& b) { return a.channels == b.channels && a.mask == b.mask; }
inline bool operator!=(const PcmLayout& a, const PcmLayout& b) { return !(a == b); }

constexpr PcmLayout kStereoLayout = {2, kSpeakerFrontLeft | kSpeakerFrontRight};

// The layout of `mask`: its bit count as the channel count.
inline PcmLayout PcmLayoutOfMask(uint32_t mask) {
  uint32_t n = 0;
  for (uint32_t m = mask; m; m &= m - 1) ++n;
  return PcmLayout{n, mask};
}

// Bytes of one 16-bit frame in `layout`.
inline uint32_t PcmFrameBytes(const PcmLayout& layout) { return 2u * layout.channels; }
