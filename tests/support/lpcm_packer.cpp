#include "tests/support/lpcm_packer.h"

#include <algorithm>
#include <cmath>

std::vector<int32_t> MakeLpcmTone(uint32_t frames, uint32_t channels, uint32_t wordBits, double peak,
                                  uint32_t rate) {
  const double full = std::ldexp(1.0, static_cast<int>(wordBits) - 1) - 1.0;
  const double pi = 3.14159265358979323846;
  std::vector<int32_t> out(static_cast<size_t>(frames) * channels);
  for (uint32_t i = 0; i < frames; ++i) {
    for (uint32_t c = 0; c < channels; ++c) {
      const double hz = 220.0 * (c + 1) + 37.0 * c;
      out[static_cast<size_t>(i) * channels + c] =
          static_cast<int32_t>(std::lround(peak * full * std::sin(2.0 * pi * hz * i / rate + 0.3 * c)));
    }
  }
  return out;
}

uint8_t LpcmHeaderByte1(uint32_t wordBits, uint32_t rate, uint32_t channels) {
  return static_cast<uint8_t>((((wordBits - 16) / 4) << 6) | ((rate / 48000 - 1) << 4) | (channels - 1));
}

namespace {

// Appends `bits` bits of `value` (most significant first) to a bit string.
struct BitWriter {
  std::vector<uint8_t>* out;
  uint32_t used = 0;  // bits used in the last byte, 0 when it is full
  void Put(uint32_t value, uint32_t bits) {
    for (uint32_t b = bits; b-- > 0;) {
      if (used == 0) out->push_back(0);
      if ((value >> b) & 1) out->back() = static_cast<uint8_t>(out->back() | (0x80 >> used));
      used = (used + 1) & 7;
    }
  }
};

}  // namespace

std::vector<uint8_t> PackLpcmGroups(const std::vector<int32_t>& samples, uint32_t channels, uint32_t wordBits) {
  std::vector<uint8_t> out;
  BitWriter w{&out};
  const uint32_t lowBits = wordBits - 16;
  const size_t frames = samples.size() / channels;
  for (size_t f = 0; f + 1 < frames; f += 2) {
    const int32_t* s0 = &samples[f * channels];
    const int32_t* s1 = s0 + channels;
    for (const int32_t* s : {s0, s1})
      for (uint32_t c = 0; c < channels; ++c) w.Put((static_cast<uint32_t>(s[c]) >> lowBits) & 0xFFFF, 16);
    if (lowBits == 0) continue;
    for (const int32_t* s : {s0, s1})
      for (uint32_t c = 0; c < channels; ++c) w.Put(static_cast<uint32_t>(s[c]) & ((1u << lowBits) - 1), lowBits);
  }
  return out;
}

namespace {
const size_t kMinPayloadData = 13;    // 16-byte payload less the header
const size_t kMaxPayloadData = 2057;  // 2060-byte payload less the header
}  // namespace

std::vector<std::vector<uint8_t>> MakeLpcmPayloads(const std::vector<uint8_t>& groupBytes, uint8_t byte1,
                                                   const std::vector<uint32_t>& dataSizes) {
  std::vector<std::vector<uint8_t>> payloads;
  size_t pos = 0;
  for (size_t i = 0; pos < groupBytes.size(); ++i) {
    const size_t left = groupBytes.size() - pos;
    size_t n = dataSizes[i % dataSizes.size()];
    if (n > left) n = left;
    // A remainder too short for a payload of its own joins this one.
    if (left - n < kMinPayloadData && left <= kMaxPayloadData) n = left;
    std::vector<uint8_t> p(3 + n);
    p[1] = byte1;
    p[2] = 0x80;
    std::copy(groupBytes.begin() + static_cast<std::ptrdiff_t>(pos),
              groupBytes.begin() + static_cast<std::ptrdiff_t>(pos + n), p.begin() + 3);
    payloads.push_back(std::move(p));
    pos += n;
  }
  return payloads;
}

namespace {

int16_t Saturated(int64_t v) { return static_cast<int16_t>(v > 32767 ? 32767 : (v < -32768 ? -32768 : v)); }

// Stereo from one sample of every channel, by the channel-count matrices of
// a DVD player's mix-down: fronts straight, centre, surrounds (and the LFE
// when asked) at -3 dB, in Q15 (23170 / 32768), rounded half up.
void MixDown(const int32_t* v, uint32_t channels, bool mixLfe, std::vector<int16_t>& out) {
  const int64_t U = 32768, M = 23170, E = mixLfe ? M : 0;
  static const char* const kRoles[9] = {"", "", "", "LRC", "LRlr", "LRClr", "LRCElr", "LRCElrc", "LRCElrLR"};
  int64_t l = 0, r = 0;
  for (uint32_t c = 0; c < channels; ++c) {
    int64_t wl = 0, wr = 0;
    switch (kRoles[channels][c]) {
      case 'L': wl = c < 2 ? U : M; break;  // front left; side left in 8 channels
      case 'R': wr = c < 2 ? U : M; break;
      case 'C': case 'c': wl = wr = M; break;
      case 'E': wl = wr = E; break;
      case 'l': wl = M; break;
      case 'r': wr = M; break;
    }
    l += wl * v[c];
    r += wr * v[c];
  }
  out.push_back(Saturated((l + 16384) >> 15));
  out.push_back(Saturated((r + 16384) >> 15));
}

}  // namespace

std::vector<int16_t> ExpectedLpcmOutput(const std::vector<int32_t>& samples, uint32_t channels, uint32_t wordBits,
                                        uint32_t rate, int32_t& divisor, LpcmOutputMode mode) {
  std::vector<int16_t> out;
  const size_t frames = samples.size() / channels;
  // Mono and stereo give both channels (mono doubled); more give them all.
  const uint32_t used = channels <= 2 ? 2 : channels;
  for (size_t f = 0; f + 1 < frames; f += 2) {
    if (rate == 96000 && (f / 2) % 2 == 1) continue;
    int32_t values[2][8];
    int32_t peak = 0;
    for (uint32_t s = 0; s < 2; ++s) {
      for (uint32_t c = 0; c < used; ++c) {
        const int32_t x = samples[(f + s) * channels + (channels == 1 ? 0 : c)];
        if (wordBits != 24 || channels == 1) {
          values[s][c] = x >> (wordBits - 16);
          continue;
        }
        const int32_t q = x / divisor;  // C++ division truncates toward zero
        peak |= q < 0 ? -q : q;
        values[s][c] = Saturated(q);
      }
    }
    if (peak > 32766 && divisor < 256) divisor *= 2;
    for (uint32_t s = 0; s < 2; ++s) {
      if (channels > 2 && !mode.unmixed) {
        MixDown(values[s], channels, mode.mixLfe, out);
      } else {
        for (uint32_t c = 0; c < used; ++c) out.push_back(static_cast<int16_t>(values[s][c]));
      }
    }
  }
  return out;
}

namespace {

// The 33-bit time stamp `ts` in the 5-byte PTS form with prefix `prefix`.
void PutTimeStamp(std::vector<uint8_t>& out, uint8_t prefix, uint64_t ts) {
  out.push_back(static_cast<uint8_t>((prefix << 4) | ((ts >> 29) & 0x0E) | 1));
  out.push_back(static_cast<uint8_t>(ts >> 22));
  out.push_back(static_cast<uint8_t>(((ts >> 14) & 0xFE) | 1));
  out.push_back(static_cast<uint8_t>(ts >> 7));
  out.push_back(static_cast<uint8_t>(((ts << 1) & 0xFE) | 1));
}

// An MPEG-2 pack header (ISO/IEC 13818-1 section 2.5.3.3) with SCR `scr`.
void PutPackHeader(std::vector<uint8_t>& out, uint64_t scr) {
  const uint8_t start[] = {0x00, 0x00, 0x01, 0xBA};
  out.insert(out.end(), start, start + 4);
  out.push_back(static_cast<uint8_t>(0x44 | ((scr >> 27) & 0x38) | ((scr >> 28) & 0x03)));
  out.push_back(static_cast<uint8_t>(scr >> 20));
  out.push_back(static_cast<uint8_t>(((scr >> 12) & 0xF8) | 0x04 | ((scr >> 13) & 0x03)));
  out.push_back(static_cast<uint8_t>(scr >> 5));
  out.push_back(static_cast<uint8_t>(((scr << 3) & 0xF8) | 0x04));  // SCR extension 0
  out.push_back(0x01);
  const uint32_t muxRate = 25200;  // 10.08 Mbit/s in 50-byte units
  out.push_back(static_cast<uint8_t>(muxRate >> 14));
  out.push_back(static_cast<uint8_t>(muxRate >> 6));
  out.push_back(static_cast<uint8_t>(((muxRate << 2) & 0xFC) | 0x03));
  out.push_back(0xF8);  // no stuffing
}

}  // namespace

std::vector<uint8_t> WrapLpcmProgramStream(const std::vector<std::vector<uint8_t>>& payloads, uint32_t wordBits,
                                           uint32_t rate, uint32_t channels) {
  std::vector<uint8_t> out;
  const uint64_t groupBytes = (wordBits / 4) * channels;
  uint64_t dataBytes = 0;  // sample bytes before the current payload
  for (const std::vector<uint8_t>& p : payloads) {
    const uint64_t samplesBefore = dataBytes / groupBytes * 2;
    const uint64_t pts = 90000 * samplesBefore / rate + 45000;
    PutPackHeader(out, pts > 9000 ? pts - 9000 : 0);
    const uint32_t pesLength = 3 + 5 + 4 + static_cast<uint32_t>(p.size());
    const uint8_t pes[] = {0x00, 0x00, 0x01, 0xBD, static_cast<uint8_t>(pesLength >> 8),
                           static_cast<uint8_t>(pesLength), 0x81, 0x80, 0x05};
    out.insert(out.end(), pes, pes + sizeof pes);
    PutTimeStamp(out, 0x2, pts);
    // Sub-stream id, one frame header, first access unit at the payload start.
    const uint8_t sub[] = {0xA0, 0x01, 0x00, 0x04};
    out.insert(out.end(), sub, sub + sizeof sub);
    out.insert(out.end(), p.begin(), p.end());
    dataBytes += p.size() - 3;
  }
  const uint8_t end[] = {0x00, 0x00, 0x01, 0xB9};
  out.insert(out.end(), end, end + 4);
  return out;
}
