#include "decoders/pcm_spdif/dts_header.h"

const uint32_t kDtsSampleRates[16] = {0, 8000, 16000, 32000, 0, 0, 11025, 22050, 44100, 0, 0, 12000, 24000, 48000, 0, 0};

// After the sync word: FTYPE (1), SHORT (5), CPF (1), NBLKS (7), FSIZE (14),
// AMODE (6), SFREQ (4), RATE (5), then five flags of which LFF (2 bits) ends
// at byte 10.
DtsFrameHeader ReadDtsFrameSize(const uint8_t* p) {
  DtsFrameHeader h = {};
  h.sync = p[0] == 0x7F && p[1] == 0xFE && p[2] == 0x80 && p[3] == 0x01;
  h.blocksField = (static_cast<uint32_t>(p[4] & 0x01) << 6) | (p[5] >> 2);
  h.sizeField = (static_cast<uint32_t>(p[5] & 0x03) << 12) | (static_cast<uint32_t>(p[6]) << 4) | (p[7] >> 4);
  return h;
}

DtsFrameHeader ReadDtsFrameHeader(const uint8_t* p) {
  DtsFrameHeader h = ReadDtsFrameSize(p);
  h.amode = (static_cast<uint32_t>(p[7] & 0x0F) << 2) | (p[8] >> 6);
  h.rateCode = (p[8] >> 2) & 0x0F;
  h.sampleRate = kDtsSampleRates[h.rateCode];
  h.lfe = ((p[10] >> 1) & 3) != 0;
  return h;
}
