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

}  // namespace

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
  uint8_t header[kWavHeaderBytes];
  BuildWavHeader(rate, seekable ? 0 : kWavStreamingSize, header);
  if (std::fwrite(header, 1, sizeof header, file) != sizeof header) return Fail(nullptr);
  return true;
}

bool CWavWriter::Write(const void* data, size_t bytes) {
  if (!error.empty()) return false;
  if (seekable && dataBytes + bytes > kWavMaxDataBytes) return Fail(kWavTooLarge);
  if (std::fwrite(data, 1, bytes, file) != bytes) return Fail(nullptr);
  dataBytes += bytes;
  return true;
}

bool CWavWriter::Finish() {
  if (!error.empty()) return false;
  if (rate == 0 && !Begin(kDefaultRate)) return false;
  if (!seekable) return std::fflush(file) == 0 || Fail(nullptr);
  uint8_t header[kWavHeaderBytes];
  BuildWavHeader(rate, static_cast<uint32_t>(dataBytes), header);
  if (std::fseek(file, 0, SEEK_SET) != 0) return Fail(nullptr);
  if (std::fwrite(header, 1, sizeof header, file) != sizeof header) return Fail(nullptr);
  if (std::fseek(file, 0, SEEK_END) != 0 || std::fflush(file) != 0) return Fail(nullptr);
  return true;
}
