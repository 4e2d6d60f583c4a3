#pragma once
// RIFF WAVE output: 16-bit stereo PCM (format tag 1), or 16-bit PCM of
// another channel layout as WAVE_FORMAT_EXTENSIBLE (its channel mask). IEC
// 61937 bursts go in as stereo, bit-exact, which is what S/PDIF players
// expect of such files.

#include <cstdint>
#include <cstdio>
#include <string>

#include "tools/audio_writer.h"

constexpr uint32_t kWavHeaderBytes = 44;            // stereo: a 16-byte "fmt " chunk
constexpr uint32_t kWavExtensibleHeaderBytes = 68;  // a 40-byte WAVEFORMATEXTENSIBLE chunk
// The RIFF size field counts 36 header bytes plus the data in 32 bits; the
// data stays a whole number of 4-byte frames.
constexpr uint64_t kWavMaxDataBytes = (0xFFFFFFFFull - 36) & ~3ull;

// The canonical 44-byte header: "RIFF" size "WAVE", a 16-byte "fmt " chunk
// (tag 1, 2 channels, `rate`, rate * 4 bytes per second, block 4, 16 bits),
// then "data" and `dataBytes`. All fields little-endian.
void BuildWavHeader(uint32_t rate, uint32_t dataBytes, uint8_t header[kWavHeaderBytes]);

// The header for `layout`: the 44-byte stereo header for stereo, else the
// 68-byte one whose "fmt " chunk is a WAVEFORMATEXTENSIBLE (tag 0xFFFE,
// `layout.channels` channels of 16 bits, cbSize 22, 16 valid bits, the
// layout's channel mask, SubFormat PCM). Returns the header's size.
uint32_t BuildWavHeader(uint32_t rate, uint32_t dataBytes, const PcmLayout& layout,
                        uint8_t header[kWavExtensibleHeaderBytes]);

// The size fields of a streamed header, whose sizes are not known when it is
// written: their largest value, which readers take for "up to the end", as
// streaming WAV writers do.
constexpr uint32_t kWavStreamingSize = 0xFFFFFFFFu;

class CWavWriter : public IAudioWriter {
 public:
  // `file` must be empty; it is not owned. A file that is not `seekable` (a
  // pipe) gets a streaming header, which is never gone back over.
  explicit CWavWriter(std::FILE* file, bool seekable = true)
      : file(file), seekable(seekable), rate(0), dataBytes(0), layout(kStereoLayout) {}

  void SetLayout(const PcmLayout& to) override { layout = to; }

  // Writes the header with zero sizes (streaming: kWavStreamingSize).
  bool Begin(uint32_t rate) override;
  // Appends PCM bytes. Refuses (returns false) data beyond kWavMaxDataBytes,
  // except in a streamed file, whose header counts nothing.
  bool Write(const void* data, size_t bytes) override;
  // Rewrites the header with the final sizes (not in a streamed file) and
  // flushes. Without a Begin it writes an empty file labelled 48000 Hz.
  bool Finish() override;
  const std::string& Error() const override { return error; }

  uint64_t DataBytes() const { return dataBytes; }

 private:
  bool Fail(const char* what);

  std::FILE* file;
  bool seekable;
  uint32_t rate;
  uint64_t dataBytes;
  PcmLayout layout;
  std::string error;
};
