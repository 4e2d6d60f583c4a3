#include "decoders/pcm_spdif/lpcm_decoder.h"

#include <cstring>

// Scratch bound. Each whole group yields at most two frames, and the groups
// of one call come from the carried bytes (at most G - 1, G the group size)
// plus the payload's sample bytes:
//   with a header:  G >= 4 and at most 2060 - 3 = 2057 sample bytes, so
//                   groups <= (G - 1 + 2057) / G = 1 + 2056 / G <= 515,
//                   i.e. at most 1030 frames (16-bit mono, 3 bytes carried,
//                   a 2060-byte payload reaches it exactly);
//   bare samples:   G = 8 and at most 2060 bytes, so groups <= 2067 / 8 = 258,
//                   516 frames.
// Both stay below the 1040-frame scratch, as the assertions restate.
static_assert((CLpcmDecoder::kMaxPayload - CLpcmDecoder::kHeaderBytes + 3) / 4 * 2 <= CLpcmDecoder::kScratchFrames,
              "16-bit mono with a full carry must fit the scratch");
static_assert((CLpcmDecoder::kMaxPayload + 7) / 8 * 2 <= CLpcmDecoder::kScratchFrames,
              "bare samples with a full carry must fit the scratch");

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

uint8_t Log2(int16_t powerOfTwo) {
  uint8_t s = 0;
  while ((1 << (s + 1)) <= powerOfTwo) ++s;
  return s;
}

}  // namespace

LpcmFormat LpcmFormatFromHeader(uint8_t byte1) {
  LpcmFormat f;
  f.wordBits = static_cast<uint8_t>(16 + 4 * (byte1 >> 6));
  f.rate = static_cast<uint32_t>(((byte1 >> 4) & 3) + 1) * 48000u;
  f.channels = static_cast<uint8_t>((byte1 & 7) + 1);
  return f;
}

CLpcmDecoder::CLpcmDecoder(IPcmSink* sink)
    : CStreamDecoder(sink),
      gainDivisor(kInitialGainDivisor),
      gainShift(Log2(kInitialGainDivisor)),
      bareSamples(false),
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
  sink->FlushPending(discontinuity);
}

void CLpcmDecoder::Reset() {
  DropCarry();
  sink->ResetOutput();
}

uint32_t CLpcmDecoder::Decode(const uint8_t* data, uint32_t length) {
  if (length < kMinPayload || length > kMaxPayload) return 0;

  const LpcmFormat payloadFormat = bareSamples ? kBareFormat : LpcmFormatFromHeader(data[1]);
  const uint8_t* src = bareSamples ? data : data + kHeaderBytes;
  uint32_t left = bareSamples ? length : length - kHeaderBytes;
  if (!haveFormat || payloadFormat != format) {
    DropCarry();
    format = payloadFormat;
    haveFormat = true;
  }
  const uint32_t groupBytes = LpcmGroupBytes(format);

  // First the group carried from the previous payload, once it is whole.
  const uint32_t taken = CompleteCarriedGroup(src, left);
  src += taken;
  left -= taken;
  uint32_t frames = 0;
  if (carryLength == groupBytes) {
    frames = ConvertGroups(carry, 1, scratch);
    carryLength = 0;
  }

  // The whole groups, then keep the tail for the next payload.
  const uint32_t groups = left / groupBytes;
  frames += ConvertGroups(src, groups, scratch + frames * 4);
  const uint32_t tail = left - groups * groupBytes;
  if (tail > 0) {
    std::memcpy(carry + carryLength, src + groups * groupBytes, tail);
    carryLength += tail;
  }

  if (frames == 0) return length;
  sink->Deliver(scratch, frames, false);
  ++packetsDecoded;
  return length;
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

// Two or more channels at 16, 20 or 28 bits: the upper 16 bits of channels
// 0 and 1, low-order bits and further channels skipped.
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

// Two or more channels at 24 bits: channels 0 and 1 of both samples divided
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
