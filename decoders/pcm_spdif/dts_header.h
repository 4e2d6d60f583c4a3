#pragma once
// The DTS core frame header (ETSI TS 102 114 section 5.3.1) after the 32-bit
// sync word 0x7FFE8001 of the 16-bit big-endian form: the fields the DTS
// packer and the tools read, as pure functions over its first bytes.

#include <cstdint>

// Bytes ReadDtsFrameSize reads: the sync word through FSIZE.
constexpr uint32_t kDtsFrameSizeBytes = 8;
// Bytes ReadDtsFrameHeader reads: the sync word through the LFE flag.
constexpr uint32_t kDtsFrameHeaderBytes = 11;

struct DtsFrameHeader {
  bool sync;              // bytes 0..3 are the sync word 0x7FFE8001
  uint32_t blocksField;   // NBLKS: blocks of 32 samples, less one
  uint32_t sizeField;     // FSIZE: the frame's bytes, less one (values below 95 are invalid)
  // ReadDtsFrameHeader only:
  uint32_t amode;         // AMODE, the channel arrangement (Table 5.4)
  uint32_t rateCode;      // SFREQ (Table 5.5)
  uint32_t sampleRate;    // Hz by SFREQ, 0 for the invalid codes
  bool lfe;               // LFF: an LFE channel is present
};

// ETSI TS 102 114 Table 5.5 (SFREQ) in Hz, 0 for invalid codes.
extern const uint32_t kDtsSampleRates[16];

// Reads sync, blocksField and sizeField from p[0 .. kDtsFrameSizeBytes),
// the rest 0. Checks nothing but the sync word, which it reports. Pure.
DtsFrameHeader ReadDtsFrameSize(const uint8_t* p);
// Reads every field from p[0 .. kDtsFrameHeaderBytes). Pure.
DtsFrameHeader ReadDtsFrameHeader(const uint8_t* p);
