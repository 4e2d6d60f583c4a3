#include "decoders/pcm_spdif/lpcm_decoder.h"

#include <cstring>

// Scratch use. Each whole group yields at most two frames of F bytes (4 for
// stereo, 2N unmixed), so one delivery holds kScratchBytes / (2F) groups:
// 520 stereo groups (a DVD payload of at most 2060 bytes has at most 515,
// with a carried group: one delivery), 65 groups of 8 unmixed channels.
static_assert(CLpcmDecoder::kScratchBytes / (2 * 2 * kMaxPcmChannels) >= 1, "a group must fit the scratch");
static_assert((CLpcmDecoder::kDvdMaxPayload - CLpcmDecoder::kHeaderBytes + 3) / 4 * 2 <= CLpcmDecoder::kScratchFrames,
              "a DVD payload of 16-bit mono with a full carry fits one delivery");

namespace {

const LpcmFormat kBareFormat = {16, 2, 48000};

// Writes the big-endian 16-bit sample at `src` as little-endian at `dst`.
inline void CopySwapped(const uint8_t* src, uint8_t* dst) {
  dst[0] = src[1];
  dst[1] = src[0];
}

inline void PutLittle16(int32_t value, uint8_t* dst) {
  const uint16_t bits = static_cast<uint16_t>(value);
  dst[0] = static_cast<uint8_t>(bits & 0xFF);
  dst[1] = static_cast<uint8_t>(bits >> 8);
}

// The signed 24-bit value whose upper 16 bits are big-endian at `upper` and
// whose low byte is `low`.
inline int32_t Sample24(const uint8_t* upper, uint8_t low) {
  const int32_t high = static_cast<int16_t>(static_cast<uint16_t>((upper[0] << 8) | upper[1]));
  return high * 256 + low;
}

// value / 2^shift, truncated toward zero.
inline int32_t DivideTruncating(int32_t value, uint32_t shift) {
  const int32_t bias = (value < 0) ? ((1 << shift) - 1) : 0;
  return (value + bias) >> shift;
}

inline int32_t Magnitude(int32_t v) { return v < 0 ? -v : v; }

inline int32_t Clamp16(int32_t v) { return v > 32767 ? 32767 : (v < -32768 ? -32768 : v); }

inline int32_t Upper16(const uint8_t* src) { return static_cast<int16_t>(static_cast<uint16_t>((src[0] << 8) | src[1])); }

// Speaker masks by channel count, for the channels in stream order.
const uint32_t kLayoutMasks[kMaxPcmChannels + 1] = {
    0,
    kSpeakerFrontCenter,
    kSpeakerFrontLeft | kSpeakerFrontRight,
    kSpeakerFrontLeft | kSpeakerFrontRight | kSpeakerFrontCenter,
    kSpeakerFrontLeft | kSpeakerFrontRight | kSpeakerBackLeft | kSpeakerBackRight,
    kSpeakerFrontLeft | kSpeakerFrontRight | kSpeakerFrontCenter | kSpeakerBackLeft | kSpeakerBackRight,
    kSpeakerFrontLeft | kSpeakerFrontRight | kSpeakerFrontCenter | kSpeakerLowFrequency | kSpeakerBackLeft |
        kSpeakerBackRight,
    kSpeakerFrontLeft | kSpeakerFrontRight | kSpeakerFrontCenter | kSpeakerLowFrequency | kSpeakerBackLeft |
        kSpeakerBackRight | kSpeakerBackCenter,
    kSpeakerFrontLeft | kSpeakerFrontRight | kSpeakerFrontCenter | kSpeakerLowFrequency | kSpeakerBackLeft |
        kSpeakerBackRight | kSpeakerSideLeft | kSpeakerSideRight,
};

// -3 dB in Q15.
constexpr int32_t kMinus3dB = 23170;
constexpr int32_t kUnity = 32768;

// Q15 weights of one speaker into the left and right outputs.
struct MixWeights {
  int32_t left, right;
};

MixWeights WeightsOf(uint32_t speaker, bool mixLfe) {
  switch (speaker) {
    case kSpeakerFrontLeft: return {kUnity, 0};
    case kSpeakerFrontRight: return {0, kUnity};
    case kSpeakerBackLeft:
    case kSpeakerSideLeft: return {kMinus3dB, 0};
    case kSpeakerBackRight:
    case kSpeakerSideRight: return {0, kMinus3dB};
    case kSpeakerLowFrequency: return mixLfe ? MixWeights{kMinus3dB, kMinus3dB} : MixWeights{0, 0};
    default: return {kMinus3dB, kMinus3dB};  // front and back centre
  }
}

inline int16_t RoundQ15(int64_t acc) {
  const int64_t v = (acc + 16384) >> 15;
  return static_cast<int16_t>(v > 32767 ? 32767 : (v < -32768 ? -32768 : v));
}

uint8_t Log2(int16_t powerOfTwo) {
  uint8_t s = 0;
  while ((1 << (s + 1)) <= powerOfTwo) ++s;
  return s;
}

}  // namespace

PcmLayout LpcmLayout(uint32_t channels) {
  if (channels > kMaxPcmChannels) channels = kMaxPcmChannels;
  return PcmLayoutOfMask(kLayoutMasks[channels]);
}

void LpcmMixDown(const int32_t* values, const PcmLayout& layout, bool mixLfe, int16_t* left, int16_t* right) {
  int64_t l = 0, r = 0;
  uint32_t c = 0;
  for (uint32_t m = layout.mask; m && c < layout.channels; m &= m - 1, ++c) {
    const MixWeights w = WeightsOf(m & (~m + 1), mixLfe);
    l += static_cast<int64_t>(w.left) * values[c];
    r += static_cast<int64_t>(w.right) * values[c];
  }
  *left = RoundQ15(l);
  *right = RoundQ15(r);
}

LpcmFormat LpcmFormatFromHeader(uint8_t byte1) {
  LpcmFormat f;
  f.wordBits = static_cast<uint8_t>(16 + 4 * (byte1 >> 6));
  f.rate = static_cast<uint32_t>(((byte1 >> 4) & 3) + 1) * 48000u;
  f.channels = static_cast<uint8_t>((byte1 & 7) + 1);
  return f;
}

CLpcmDecoder::CLpcmDecoder(IPcmSink* target)
    : CStreamDecoder(target),
      gainDivisor(kInitialGainDivisor),
      gainShift(Log2(kInitialGainDivisor)),
      bareSamples(false),
      mixLfe(false),
      unmixed(false),
      haveFormat(false),
      dropNext(false),
      format(kBareFormat),
      carryLength(0),
      carry(),
      scratch() {}

void CLpcmDecoder::DropCarry() {
  carryLength = 0;
  dropNext = false;
  haveFormat = false;
}

void CLpcmDecoder::SetBareSamples(bool bare) {
  if (bare != bareSamples) DropCarry();
  bareSamples = bare;
}

void CLpcmDecoder::Interrupt(bool discontinuity) {
  DropCarry();
  SetInterrupted();
  sink->FlushPending(discontinuity);
}

void CLpcmDecoder::Reset() {
  DropCarry();
  SetInterrupted();
  sink->ResetOutput();
}

uint32_t CLpcmDecoder::Decode(const uint8_t* data, uint32_t length) {
  if (length < kMinPayload) return 0;
  ClearInterrupted();

  const LpcmFormat payloadFormat = bareSamples ? kBareFormat : LpcmFormatFromHeader(data[1]);
  const uint8_t* src = bareSamples ? data : data + kHeaderBytes;
  uint32_t left = bareSamples ? length : length - kHeaderBytes;
  if (!haveFormat || payloadFormat != format) {
    DropCarry();
    format = payloadFormat;
    haveFormat = true;
  }
  const uint32_t groupBytes = LpcmGroupBytes(format);
  unmixed = format.channels > 2 && sink->TakesLayout(LpcmLayout(format.channels));

  // First the group carried from the previous payload, once it is whole.
  const uint32_t taken = CompleteCarriedGroup(src, left);
  src += taken;
  left -= taken;
  uint32_t frames = 0;
  if (carryLength == groupBytes) {
    frames = ConvertGroups(carry, 1, scratch);
    carryLength = 0;
  }

  // Keep the tail for the next payload, then the whole groups.
  const uint32_t groups = left / groupBytes;
  const uint32_t tail = left - groups * groupBytes;
  if (tail > 0) {
    std::memcpy(carry + carryLength, src + groups * groupBytes, tail);
    carryLength += tail;
  }
  return ConvertAndDeliver(src, groups, frames) ? length : 0;
}

bool CLpcmDecoder::ConvertAndDeliver(const uint8_t* src, uint32_t groups, uint32_t frames) {
  const uint32_t frameBytes = unmixed ? 2u * format.channels : 4u;
  const uint32_t capacity = kScratchBytes / frameBytes;  // frames
  const uint32_t groupBytes = LpcmGroupBytes(format);
  bool delivered = false;
  while (groups > 0) {
    uint32_t n = (capacity - frames) / 2;
    if (n > groups) n = groups;
    frames += ConvertGroups(src, n, scratch + frames * frameBytes);
    src += n * groupBytes;
    groups -= n;
    if (groups > 0 && frames > 0) {
      if (!delivered) ++packetsDecoded;
      delivered = true;
      DeliverScratch(frames);
      frames = 0;
      if (IsInterrupted()) return false;
    }
  }
  if (frames > 0) {
    if (!delivered) ++packetsDecoded;
    DeliverScratch(frames);
  }
  return !IsInterrupted();
}

void CLpcmDecoder::DeliverScratch(uint32_t frames) {
  if (unmixed) {
    sink->DeliverLayout(scratch, frames, LpcmLayout(format.channels));
  } else {
    sink->Deliver(scratch, frames, false);
  }
}

uint32_t CLpcmDecoder::CompleteCarriedGroup(const uint8_t* src, uint32_t available) {
  if (carryLength == 0) return 0;
  const uint32_t missing = LpcmGroupBytes(format) - carryLength;
  const uint32_t take = available < missing ? available : missing;
  std::memcpy(carry + carryLength, src, take);
  carryLength += take;
  return take;
}

uint32_t CLpcmDecoder::ConvertGroups(const uint8_t* src, uint32_t groups, uint8_t* out) {
  if (groups == 0) return 0;
  const uint32_t groupBytes = LpcmGroupBytes(format);
  uint32_t first = 0;
  uint32_t step = 1;
  uint32_t kept = groups;
  if (format.rate == 96000) {
    // Keep two samples (one group), drop the next two, counting on from
    // where the previous payload left off.
    first = dropNext ? 1 : 0;
    step = 2;
    kept = (groups > first) ? (groups - first + 1) / 2 : 0;
    dropNext = ((groups + (dropNext ? 1 : 0)) & 1) != 0;
  }
  if (kept == 0) return 0;
  src += first * groupBytes;
  const uint32_t stride = step * groupBytes;
  if (format.channels == 1) return ConvertMono(src, kept, stride, out);
  if (format.channels > 2) return ConvertChannels(src, kept, stride, out);
  if (format.wordBits == 24) return Convert24(src, kept, stride, out);
  return ConvertUpper(src, kept, stride, out);
}

// Mono: each sample's upper 16 bits on both outputs; low-order bits skipped.
uint32_t CLpcmDecoder::ConvertMono(const uint8_t* src, uint32_t count, uint32_t stride, uint8_t* out) const {
  for (uint32_t g = 0; g < count; ++g, src += stride, out += 8) {
    CopySwapped(src, out);
    CopySwapped(src, out + 2);
    CopySwapped(src + 2, out + 4);
    CopySwapped(src + 2, out + 6);
  }
  return count * 2;
}

// Two channels at 16, 20 or 28 bits: the upper 16 bits, low-order bits
// skipped.
uint32_t CLpcmDecoder::ConvertUpper(const uint8_t* src, uint32_t count, uint32_t stride, uint8_t* out) const {
  const uint32_t second = 2u * format.channels;  // offset of sample 1
  for (uint32_t g = 0; g < count; ++g, src += stride, out += 8) {
    CopySwapped(src, out);
    CopySwapped(src + 2, out + 2);
    CopySwapped(src + second, out + 4);
    CopySwapped(src + second + 2, out + 6);
  }
  return count * 2;
}

// Two channels at 24 bits: both samples divided
// by the gain divisor. When the magnitudes of a group's four quotients,
// combined by OR, exceed 32766, the divisor doubles (up to 256) from the next
// group on. A quotient beyond 16 bits (only while the divisor is below 256)
// is saturated rather than wrapped, so the peak that lowers the gain does not
// come out as a full-scale click of the opposite sign.
uint32_t CLpcmDecoder::Convert24(const uint8_t* src, uint32_t count, uint32_t stride, uint8_t* out) {
  const uint32_t n = format.channels;
  const uint32_t second = 2u * n;  // upper bits of sample 1
  const uint32_t low0 = 4u * n;    // low bytes of sample 0
  const uint32_t low1 = 5u * n;    // low bytes of sample 1
  uint32_t shift = gainShift;
  for (uint32_t g = 0; g < count; ++g, src += stride, out += 8) {
    const int32_t q0 = DivideTruncating(Sample24(src, src[low0]), shift);
    const int32_t q1 = DivideTruncating(Sample24(src + 2, src[low0 + 1]), shift);
    const int32_t q2 = DivideTruncating(Sample24(src + second, src[low1]), shift);
    const int32_t q3 = DivideTruncating(Sample24(src + second + 2, src[low1 + 1]), shift);
    PutLittle16(Clamp16(q0), out);
    PutLittle16(Clamp16(q1), out + 2);
    PutLittle16(Clamp16(q2), out + 4);
    PutLittle16(Clamp16(q3), out + 6);
    const int32_t peak = Magnitude(q0) | Magnitude(q1) | Magnitude(q2) | Magnitude(q3);
    if (peak > 32766 && gainDivisor < kMaxGainDivisor) {
      gainDivisor = static_cast<int16_t>(gainDivisor * 2);
      shift = ++gainShift;
    }
  }
  return count * 2;
}

void CLpcmDecoder::GroupSample(const uint8_t* src, uint32_t s, int32_t* values, int32_t* peak) const {
  const uint32_t n = format.channels;
  const uint8_t* upper = src + s * 2u * n;
  if (format.wordBits != 24) {
    for (uint32_t c = 0; c < n; ++c) values[c] = Upper16(upper + 2 * c);
    return;
  }
  const uint8_t* low = src + (4u + s) * n;
  for (uint32_t c = 0; c < n; ++c) {
    const int32_t q = DivideTruncating(Sample24(upper + 2 * c, low[c]), gainShift);
    *peak |= Magnitude(q);
    values[c] = Clamp16(q);
  }
}

// More than two channels: the upper 16 bits of each (24-bit through the
// gain, whose divisor doubles after a group in which any channel's quotient
// exceeds 32766), every channel written out or the pair mixed down.
uint32_t CLpcmDecoder::ConvertChannels(const uint8_t* src, uint32_t count, uint32_t stride, uint8_t* out) {
  const uint32_t n = format.channels;
  const PcmLayout layout = LpcmLayout(n);
  int32_t values[kMaxPcmChannels];
  for (uint32_t g = 0; g < count; ++g, src += stride) {
    int32_t peak = 0;
    for (uint32_t s = 0; s < 2; ++s) {
      GroupSample(src, s, values, &peak);
      if (unmixed) {
        for (uint32_t c = 0; c < n; ++c, out += 2) PutLittle16(values[c], out);
      } else {
        int16_t l, r;
        LpcmMixDown(values, layout, mixLfe, &l, &r);
        PutLittle16(l, out);
        PutLittle16(r, out + 2);
        out += 4;
      }
    }
    if (peak > 32766 && gainDivisor < kMaxGainDivisor) {
      gainDivisor = static_cast<int16_t>(gainDivisor * 2);
      ++gainShift;
    }
  }
  return count * 2;
}
