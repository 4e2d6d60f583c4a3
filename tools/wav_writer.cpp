#include "tools/wav_writer.h"

#include <cerrno>
#include <cstring>

#include "tools/platform_io.h"

namespace {

void Put16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

void Put32(uint8_t* p, uint32_t v) {
  Put16(p, v & 0xFFFF);
  Put16(p + 2, v >> 16);
}

constexpr uint32_t kDefaultRate = 48000;
const char kWavTooLarge[] =
    "the output would pass the 4 GB limit of a WAV file; write raw output instead (an OUTPUT not ending "
    "in .wav, such as out.raw, or '-' for standard output)";
constexpr uint32_t kChannels = 2;
constexpr uint32_t kBlockAlign = 4;  // two 16-bit samples

// KSDATAFORMAT_SUBTYPE_PCM, {00000001-0000-0010-8000-00AA00389B71}, as stored.
const uint8_t kSubFormatPcm[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                   0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

}  // namespace

uint32_t BuildWavHeader(uint32_t rate, uint32_t dataBytes, const PcmLayout& layout,
                        uint8_t header[kWavExtensibleHeaderBytes]) {
  if (layout == kStereoLayout) {
    BuildWavHeader(rate, dataBytes, header);
    return kWavHeaderBytes;
  }
  const uint32_t align = 2 * layout.channels;
  std::memcpy(header, "RIFF", 4);
  Put32(header + 4, dataBytes == kWavStreamingSize ? kWavStreamingSize : 60 + dataBytes);
  std::memcpy(header + 8, "WAVEfmt ", 8);
  Put32(header + 16, 40);      // fmt chunk size
  Put16(header + 20, 0xFFFE);  // WAVE_FORMAT_EXTENSIBLE
  Put16(header + 22, layout.channels);
  Put32(header + 24, rate);
  Put32(header + 28, rate * align);
  Put16(header + 32, align);
  Put16(header + 34, 16);
  Put16(header + 36, 22);  // cbSize
  Put16(header + 38, 16);  // valid bits
  Put32(header + 40, layout.mask);
  std::memcpy(header + 44, kSubFormatPcm, sizeof kSubFormatPcm);
  std::memcpy(header + 60, "data", 4);
  Put32(header + 64, dataBytes);
  return kWavExtensibleHeaderBytes;
}

void BuildWavHeader(uint32_t rate, uint32_t dataBytes, uint8_t header[kWavHeaderBytes]) {
  std::memcpy(header, "RIFF", 4);
  Put32(header + 4, dataBytes == kWavStreamingSize ? kWavStreamingSize : 36 + dataBytes);
  std::memcpy(header + 8, "WAVEfmt ", 8);
  Put32(header + 16, 16);  // fmt chunk size
  Put16(header + 20, 1);   // WAVE_FORMAT_PCM
  Put16(header + 22, kChannels);
  Put32(header + 24, rate);
  Put32(header + 28, rate * kBlockAlign);
  Put16(header + 32, kBlockAlign);
  Put16(header + 34, 16);
  std::memcpy(header + 36, "data", 4);
  Put32(header + 40, dataBytes);
}

bool CWavWriter::Fail(const char* what) {
  if (error.empty()) error = what ? what : SystemErrorText(errno);
  return false;
}

bool CWavWriter::Begin(uint32_t labelRate) {
  rate = labelRate;
  uint8_t header[kWavExtensibleHeaderBytes];
  const uint32_t bytes = BuildWavHeader(rate, seekable ? 0 : kWavStreamingSize, layout, header);
  if (std::fwrite(header, 1, bytes, file) != bytes) return Fail(nullptr);
  return true;
}

bool CWavWriter::Write(const void* data, size_t bytes) {
  if (!error.empty()) return false;
  // The extensible header counts 24 bytes more in the RIFF size.
  const uint64_t most = layout == kStereoLayout ? kWavMaxDataBytes : kWavMaxDataBytes - 24;
  if (seekable && dataBytes + bytes > most) return Fail(kWavTooLarge);
  if (std::fwrite(data, 1, bytes, file) != bytes) return Fail(nullptr);
  dataBytes += bytes;
  return true;
}

bool CWavWriter::Finish() {
  if (!error.empty()) return false;
  if (rate == 0 && !Begin(kDefaultRate)) return false;
  if (!seekable) return std::fflush(file) == 0 || Fail(nullptr);
  uint8_t header[kWavExtensibleHeaderBytes];
  const uint32_t bytes = BuildWavHeader(rate, static_cast<uint32_t>(dataBytes), layout, header);
  if (std::fseek(file, 0, SEEK_SET) != 0) return Fail(nullptr);
  if (std::fwrite(header, 1, bytes, file) != bytes) return Fail(nullptr);
  if (std::fseek(file, 0, SEEK_END) != 0 || std::fflush(file) != 0) return Fail(nullptr);
  return true;
}
