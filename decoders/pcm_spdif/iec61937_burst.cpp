#include "decoders/pcm_spdif/iec61937_burst.h"

#include <cstring>


namespace iec61937 {

namespace {

uint8_t* PutWord(uint8_t* p, uint16_t word) {
  p[0] = static_cast<uint8_t>(word >> 8);
  p[1] = static_cast<uint8_t>(word & 0xFF);
  return p + 2;
}

uint64_t SwapPairsInWord(uint64_t x) {
  const uint64_t low = 0x00FF00FF00FF00FFull;
  return ((x & low) << 8) | ((x >> 8) & low);
}

}  // namespace

uint8_t* BeginBurst(uint8_t* burst, uint32_t periodBytes, uint16_t pc, uint16_t pd, uint32_t payloadBytes,
                    uint32_t dirtyEnd) {
  uint8_t* payload = PutWord(PutWord(PutWord(PutWord(burst, kPa), kPb), pc), pd);
  const uint32_t padStart = kPreambleBytes + payloadBytes;
  const uint32_t padEnd = dirtyEnd < periodBytes ? dirtyEnd : periodBytes;
  if (padEnd > padStart) std::memset(burst + padStart, 0, padEnd - padStart);
  return payload;
}

uint32_t WritePauseBurst(uint8_t* burst, uint32_t periodBytes, uint32_t dirtyEnd) {
  const uint16_t pd = static_cast<uint16_t>((periodBytes - kPreambleBytes) * 8);
  BeginBurst(burst, periodBytes, kTypePause, pd, 0, dirtyEnd);
  return kPreambleBytes;
}

void SwapBytePairsScalar(uint8_t* data, uint32_t bytes) {
  for (uint32_t i = 0; i + 1 < bytes; i += 2) {
    const uint8_t first = data[i];
    data[i] = data[i + 1];
    data[i + 1] = first;
  }
}

void SwapBytePairs(uint8_t* data, uint32_t bytes) {
  uint32_t i = 0;
  for (; i + 8 <= bytes; i += 8) {
    uint64_t x;
    std::memcpy(&x, data + i, 8);
    x = SwapPairsInWord(x);
    std::memcpy(data + i, &x, 8);
  }
  SwapBytePairsScalar(data + i, bytes - i);
}

}  // namespace iec61937
