#include "tools/ac3_frame_check.h"

#include <algorithm>

#include "decoders/common/ac3_sync.h"

void CAc3FrameCheck::TakeHeaderByte(uint8_t b) {
  if (headerLength == 0 && b != 0x0B) return;
  if (headerLength == 1 && b != 0x77) {
    headerLength = b == 0x0B ? 1 : 0;
    return;
  }
  header[headerLength++] = b;
  if (headerLength < kHeaderBytes) return;
  headerLength = 0;
  const Ac3SyncInfo info = ParseAc3SyncInfo(header);
  if (!info.valid) return;
  crc.Begin(info.frameBytes / 2);
  crc.Feed(header + 2, kHeaderBytes - 2);
  remaining = info.frameBytes - kHeaderBytes;
}

void CAc3FrameCheck::Feed(const uint8_t* data, size_t n) {
  while (n > 0) {
    if (remaining == 0) {
      TakeHeaderByte(*data++);
      --n;
      continue;
    }
    const uint32_t take = static_cast<uint32_t>(std::min<size_t>(remaining, n));
    crc.Feed(data, take);
    data += take;
    n -= take;
    remaining -= take;
    if (remaining > 0) continue;
    ++frames;
    if (!crc.Passed()) ++failed;
  }
}
