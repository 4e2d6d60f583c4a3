// The WAV writer: every header field, the sizes after Finish, the data
// bit-exact behind the header; and the raw writer.

#include "tools/wav_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/media.h"
#include "tools/platform_io.h"

namespace {

using Bytes = std::vector<uint8_t>;

uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
uint32_t Le16(const uint8_t* p) { return p[0] | p[1] << 8; }

// A file in the working directory, removed at the end of the test.
class TempFile {
 public:
  explicit TempFile(const char* tag)
      : path(std::string("wav_writer_test_") + tag + "_" + std::to_string(ProcessId()) + ".tmp") {}
  ~TempFile() { std::remove(path.c_str()); }
  std::FILE* OpenForWrite() { return std::fopen(path.c_str(), "wb"); }
  Bytes Contents() const { return ReadFileBytes(path); }
  const std::string path;
};

Bytes Pattern(size_t n) {
  Bytes b(n);
  uint32_t x = 12345;
  for (uint8_t& v : b) v = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 24);
  return b;
}

void ExpectHeader(const uint8_t* h, uint32_t rate, uint32_t dataBytes) {
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(h), 4), "RIFF");
  EXPECT_EQ(Le32(h + 4), 36 + dataBytes);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(h + 8), 8), "WAVEfmt ");
  EXPECT_EQ(Le32(h + 16), 16u);
  EXPECT_EQ(Le16(h + 20), 1u) << "format tag PCM";
  EXPECT_EQ(Le16(h + 22), 2u) << "channels";
  EXPECT_EQ(Le32(h + 24), rate);
  EXPECT_EQ(Le32(h + 28), rate * 4) << "bytes per second";
  EXPECT_EQ(Le16(h + 32), 4u) << "block align";
  EXPECT_EQ(Le16(h + 34), 16u) << "bits per sample";
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(h + 36), 4), "data");
  EXPECT_EQ(Le32(h + 40), dataBytes);
}

TEST(WavWriterTest, HeaderFields) {
  const struct {
    uint32_t rate;
    uint32_t dataBytes;
  } cases[] = {{48000, 0}, {44100, 6144}, {32000, 4}, {48000, 0xFFFFFFD8u}};
  for (const auto& c : cases) {
    uint8_t header[kWavHeaderBytes];
    BuildWavHeader(c.rate, c.dataBytes, header);
    SCOPED_TRACE(c.rate);
    ExpectHeader(header, c.rate, c.dataBytes);
  }
}

// Another layout than stereo: the 68-byte WAVE_FORMAT_EXTENSIBLE header, as
// ffmpeg and the platform read it; stereo keeps the 44-byte one.
TEST(WavWriterTest, ExtensibleHeaderForOtherLayouts) {
  uint8_t header[kWavExtensibleHeaderBytes];
  ASSERT_EQ(BuildWavHeader(44100, 1200, PcmLayout{6, 0x3F}, header), 68u);
  auto le16 = [&](int at) { return header[at] | header[at + 1] << 8; };
  auto le32 = [&](int at) { return static_cast<uint32_t>(le16(at) | le16(at + 2) << 16); };
  EXPECT_EQ(std::string(header, header + 4), "RIFF");
  EXPECT_EQ(le32(4), 60u + 1200);
  EXPECT_EQ(std::string(header + 8, header + 16), "WAVEfmt ");
  EXPECT_EQ(le32(16), 40u);
  EXPECT_EQ(le16(20), 0xFFFE);
  EXPECT_EQ(le16(22), 6);
  EXPECT_EQ(le32(24), 44100u);
  EXPECT_EQ(le32(28), 44100u * 12);
  EXPECT_EQ(le16(32), 12);
  EXPECT_EQ(le16(34), 16);
  EXPECT_EQ(le16(36), 22);
  EXPECT_EQ(le16(38), 16);
  EXPECT_EQ(le32(40), 0x3Fu);
  const uint8_t pcm[16] = {1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
  EXPECT_TRUE(std::equal(pcm, pcm + 16, header + 44));
  EXPECT_EQ(std::string(header + 60, header + 64), "data");
  EXPECT_EQ(le32(64), 1200u);
  EXPECT_EQ(BuildWavHeader(48000, 0, kStereoLayout, header), 44u);
  ExpectHeader(header, 48000, 0);
}

TEST(WavWriterTest, FinishWritesTheSizesAndKeepsTheDataExact) {
  TempFile file("data");
  std::FILE* f = file.OpenForWrite();
  ASSERT_NE(f, nullptr);
  const Bytes data = Pattern(6144 * 3 + 400);
  {
    CWavWriter writer(f);
    ASSERT_TRUE(writer.Begin(44100));
    // Pieces of uneven size, as deliveries come.
    size_t at = 0;
    for (size_t n : {size_t{4}, size_t{6144}, size_t{1000}, data.size()}) {
      n = std::min(n, data.size() - at);
      ASSERT_TRUE(writer.Write(data.data() + at, n));
      at += n;
    }
    ASSERT_TRUE(writer.Finish());
    EXPECT_EQ(writer.DataBytes(), data.size());
  }
  ASSERT_EQ(std::fclose(f), 0);
  const Bytes out = file.Contents();
  ASSERT_EQ(out.size(), kWavHeaderBytes + data.size());
  ExpectHeader(out.data(), 44100, static_cast<uint32_t>(data.size()));
  EXPECT_TRUE(Bytes(out.begin() + kWavHeaderBytes, out.end()) == data);
}

TEST(WavWriterTest, NothingWrittenGivesAnEmptyWaveAt48k) {
  TempFile file("empty");
  std::FILE* f = file.OpenForWrite();
  ASSERT_NE(f, nullptr);
  CWavWriter writer(f);
  ASSERT_TRUE(writer.Finish());
  ASSERT_EQ(std::fclose(f), 0);
  const Bytes out = file.Contents();
  ASSERT_EQ(out.size(), kWavHeaderBytes);
  ExpectHeader(out.data(), 48000, 0);
}

TEST(WavWriterTest, RawWriterWritesTheBytesAsTheyAre) {
  TempFile file("raw");
  std::FILE* f = file.OpenForWrite();
  ASSERT_NE(f, nullptr);
  const Bytes data = Pattern(5000);
  CRawWriter writer(f);
  ASSERT_TRUE(writer.Begin(32000));
  ASSERT_TRUE(writer.Write(data.data(), 3));
  ASSERT_TRUE(writer.Write(data.data() + 3, data.size() - 3));
  ASSERT_TRUE(writer.Finish());
  ASSERT_EQ(std::fclose(f), 0);
  EXPECT_TRUE(file.Contents() == data);
}

TEST(WavWriterTest, AWriteErrorIsReportedAndSticks) {
  // A stream opened for reading refuses writes.
  TempFile file("readonly");
  std::FILE* create = file.OpenForWrite();
  ASSERT_NE(create, nullptr);
  std::fclose(create);
  std::FILE* f = std::fopen(file.path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  const Bytes data = Pattern(64);
  CWavWriter wav(f);
  wav.Begin(48000);
  EXPECT_FALSE(wav.Write(data.data(), data.size()) && wav.Finish());
  EXPECT_FALSE(wav.Error().empty());
  EXPECT_FALSE(wav.Finish());
  CRawWriter raw(f);
  EXPECT_FALSE(raw.Write(data.data(), data.size()) && raw.Finish());
  EXPECT_FALSE(raw.Error().empty());
  std::fclose(f);
}

}  // namespace

#ifndef _WIN32
// Past 4 GB a WAV file cannot say its size: the writer refuses the write
// that would pass the limit, and its message names the way out.
TEST(WavWriterTest, PassingFourGigabytesNamesRawOutput) {
  std::FILE* sink = std::fopen("/dev/null", "wb");
  ASSERT_NE(sink, nullptr);
  CWavWriter writer(sink);
  ASSERT_TRUE(writer.Begin(48000));
  const std::vector<uint8_t> block(64u << 20);
  uint64_t written = 0;
  while (written + block.size() <= kWavMaxDataBytes) {
    ASSERT_TRUE(writer.Write(block.data(), block.size()));
    written += block.size();
  }
  EXPECT_FALSE(writer.Write(block.data(), block.size()));
  EXPECT_NE(writer.Error().find("4 GB"), std::string::npos) << writer.Error();
  EXPECT_NE(writer.Error().find("raw output"), std::string::npos) << writer.Error();
  std::fclose(sink);
}
#endif
