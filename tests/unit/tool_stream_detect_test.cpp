// Recognising the input's kind: chains of frames of each kind, inputs too
// short to confirm, false syncs, the 64 KB window, noise, and real files.

#include "tools/stream_detect.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "decoders/common/ac3_sync.h"
#include "tests/support/media.h"
#include "tools/stream_info.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint8_t kFill = 0x55;  // body bytes that begin no sync of any kind

void Append(Bytes* to, const Bytes& b) { to->insert(to->end(), b.begin(), b.end()); }

// An A/52 sync frame: 48 kHz, 3/2 with LFE, the size `code` gives.
Bytes Ac3Frame(uint32_t code = 14, uint8_t bsid = 8) {
  const uint32_t bytes = kAc3FrameSizeBits[0][code] / 8;
  Bytes f(bytes, kFill);
  f[0] = 0x0B;
  f[1] = 0x77;
  f[4] = static_cast<uint8_t>(code);   // fscod 0
  f[5] = static_cast<uint8_t>(bsid << 3);
  f[6] = (7 << 5) | 1;                 // acmod 7, cmixlev 0, surmixlev 0, lfeon 1
  return f;
}

// MPEG-1 Layer II, no CRC, 48 kHz, 192 kbit/s, stereo: 576 bytes.
Bytes MpegFrame() {
  Bytes f(576, kFill);
  f[0] = 0xFF;
  f[1] = 0xFD;
  f[2] = (10 << 4) | (1 << 2);
  f[3] = 0x00;
  return f;
}

// A DTS core frame of 512 samples, 1024 bytes, 3/2 at 48 kHz with LFE.
Bytes DtsFrame() {
  Bytes f(1024, kFill);
  const uint8_t sync[4] = {0x7F, 0xFE, 0x80, 0x01};
  std::copy(sync, sync + 4, f.begin());
  uint64_t bits = 0;
  int count = 0;
  auto put = [&](uint32_t value, int n) {
    bits = (bits << n) | value;
    count += n;
  };
  put(1, 1);      // FTYPE normal
  put(31, 5);     // SHORT
  put(0, 1);      // CPF
  put(15, 7);     // NBLKS: 16 blocks of 32 samples
  put(1023, 14);  // FSIZE: 1024 bytes
  put(9, 6);      // AMODE: C L R SL SR
  put(13, 4);     // SFREQ: 48 kHz
  put(24, 5);     // RATE
  put(0, 5);      // MIX DYNF TIMEF AUXF HDCD
  put(0, 3);      // EXT_AUDIO_ID
  put(0, 1);      // EXT_AUDIO
  put(0, 1);      // ASPF
  put(2, 2);      // LFF
  put(0, 1);      // HFLAG
  bits <<= 64 - count;
  for (int i = 0; i < 7; ++i) f[4 + i] = static_cast<uint8_t>(bits >> (56 - 8 * i));
  return f;
}

// An MPEG-2 pack header followed by a padding packet.
Bytes Pack() {
  Bytes p = {0, 0, 1, 0xBA, 0x44, 0x00, 0x04, 0x00, 0x04, 0x01, 0x01, 0x89, 0xC3, 0xF8};
  Bytes padding = {0, 0, 1, 0xBE, 0x00, 0x20};
  padding.resize(padding.size() + 0x20, 0xFF);
  Append(&p, padding);
  return p;
}

Bytes Repeat(const Bytes& unit, int times, size_t junk = 0) {
  Bytes s(junk, kFill);
  for (int i = 0; i < times; ++i) Append(&s, unit);
  return s;
}

StreamKind Detect(const Bytes& b) { return DetectStreamKind(b.data(), b.size()); }

TEST(ToolStreamDetectTest, ChainsOfFramesOfEachKind) {
  const struct {
    const char* what;
    Bytes unit;
    StreamKind kind;
  } cases[] = {
      {"AC-3", Ac3Frame(), StreamKind::kAc3},
      {"AC-3 largest frame", Ac3Frame(37), StreamKind::kAc3},
      {"MPEG audio", MpegFrame(), StreamKind::kMpegAudio},
      {"DTS", DtsFrame(), StreamKind::kDts},
      {"program stream", Pack(), StreamKind::kProgramStream},
  };
  for (const auto& c : cases) {
    for (size_t junk : {size_t{0}, size_t{73}, size_t{5000}}) {
      EXPECT_EQ(Detect(Repeat(c.unit, 4, junk)), c.kind) << c.what << " after " << junk << " junk bytes";
    }
  }
}

TEST(ToolStreamDetectTest, ASingleWholeFrameCountsOnlyWhenTheInputEndsThere) {
  for (const Bytes& frame : {Ac3Frame(), MpegFrame(), DtsFrame()}) {
    const StreamKind kind = Detect(Repeat(frame, 3));
    EXPECT_EQ(Detect(frame), kind);
    Bytes trailing = frame;
    trailing.resize(frame.size() + 40, kFill);  // something else follows: not confirmed
    EXPECT_EQ(Detect(trailing), StreamKind::kUnknown);
    Bytes cut(frame.begin(), frame.begin() + frame.size() / 2);
    EXPECT_EQ(Detect(cut), StreamKind::kUnknown);
  }
  // Two frames and then a broken third: the third decides against it.
  Bytes broken = Repeat(Ac3Frame(), 2);
  broken.resize(broken.size() + 100, kFill);
  EXPECT_EQ(Detect(broken), StreamKind::kUnknown);
}

TEST(ToolStreamDetectTest, AnUnconfirmedSyncDoesNotHideTheRealStream) {
  Bytes s = {0xFF, 0xFD, 0xA4, 0x00, kFill, 0x0B, 0x77, 0x00, 0x00, 0x0E, 0x40, 0xE1, kFill};
  Append(&s, Repeat(Ac3Frame(), 3));
  EXPECT_EQ(Detect(s), StreamKind::kAc3);
}

TEST(ToolStreamDetectTest, ThingsThatAreNoStream) {
  Bytes noise(kDetectWindow);
  uint32_t x = 1;
  for (uint8_t& b : noise) b = static_cast<uint8_t>((x = x * 1664525u + 1013904223u) >> 24);
  EXPECT_EQ(Detect(noise), StreamKind::kUnknown) << "noise";
  EXPECT_EQ(Detect(Bytes()), StreamKind::kUnknown) << "empty";
  EXPECT_EQ(Detect(Bytes(1000, 0)), StreamKind::kUnknown) << "zeros";
  EXPECT_EQ(Detect(Repeat(Ac3Frame(14, 16), 4)), StreamKind::kUnknown) << "E-AC-3 (bsid 16)";
  // A stream that begins beyond the window is not seen.
  EXPECT_EQ(Detect(Repeat(Ac3Frame(), 10, kDetectWindow)), StreamKind::kUnknown) << "beyond 64 KB";
}

TEST(ToolStreamDetectTest, DescriptionsOfSyntheticFrames) {
  const Bytes ac3 = Ac3Frame(), mpeg = MpegFrame(), dts = DtsFrame();
  EXPECT_EQ(DescribeStream(StreamKind::kAc3, ac3.data(), ac3.size(), false), "AC-3 3/2+LFE 48 kHz");
  EXPECT_EQ(DescribeStream(StreamKind::kMpegAudio, mpeg.data(), mpeg.size(), false), "MPEG-1 Layer II 48 kHz stereo");
  EXPECT_EQ(DescribeStream(StreamKind::kDts, dts.data(), dts.size(), false), "DTS 3/2+LFE 48 kHz");
  const uint8_t lpcm[3] = {0x00, 0x81, 0x80};
  EXPECT_EQ(DescribeStream(StreamKind::kLpcm, lpcm, 3, false), "LPCM 24-bit 2 ch 48 kHz");
}

TEST(ToolStreamDetectTest, TypeWords) {
  EXPECT_EQ(StreamKindFromWord("ac3"), StreamKind::kAc3);
  EXPECT_EQ(StreamKindFromWord("mpeg"), StreamKind::kMpegAudio);
  EXPECT_EQ(StreamKindFromWord("dts"), StreamKind::kDts);
  EXPECT_EQ(StreamKindFromWord("lpcm"), StreamKind::kLpcm);
  EXPECT_EQ(StreamKindFromWord("ps"), StreamKind::kProgramStream);
  EXPECT_EQ(StreamKindFromWord("AC3"), StreamKind::kAc3);
  EXPECT_EQ(StreamKindFromWord("Mpeg"), StreamKind::kMpegAudio);
  EXPECT_EQ(StreamKindFromWord("PS"), StreamKind::kProgramStream);
  EXPECT_EQ(StreamKindFromWord("ac3x"), StreamKind::kUnknown);
  EXPECT_EQ(StreamKindFromWord("ac"), StreamKind::kUnknown);
  EXPECT_EQ(StreamKindFromWord(""), StreamKind::kUnknown);
}

TEST(ToolStreamDetectTest, TheBundledSample) {
  const Bytes data = ReadFileBytes(TreePath("samples/bbb_short_5p1.ac3"));
  ASSERT_FALSE(data.empty());
  EXPECT_EQ(Detect(data), StreamKind::kAc3);
  EXPECT_EQ(DescribeStream(StreamKind::kAc3, data.data(), data.size(), false), "AC-3 3/2+LFE 48 kHz");
}

struct MediaKind {
  const char* file;
  StreamKind kind;
  const char* description;  // of the elementary stream, or null
};

class ToolStreamDetectMediaTest : public ::testing::TestWithParam<MediaKind> {};

TEST_P(ToolStreamDetectMediaTest, RealFiles) {
  const MediaKind& c = GetParam();
  REQUIRE_MEDIA(c.file);
  Bytes data = ReadFileBytes(MediaPath(c.file));
  if (data.size() > kDetectWindow) data.resize(kDetectWindow);
  EXPECT_EQ(Detect(data), c.kind);
  if (c.description) {
    EXPECT_EQ(DescribeStream(c.kind, data.data(), data.size(), false), c.description);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, ToolStreamDetectMediaTest,
    ::testing::Values(
        MediaKind{"ac3/androidx_sample.ac3", StreamKind::kAc3, "AC-3 3/2+LFE 48 kHz"},  // 73 junk bytes first
        MediaKind{"ac3/fate_monsters_inc_2.0_192_small.ac3", StreamKind::kAc3, "AC-3 2/0 48 kHz"},
        MediaKind{"ac3/mutagen_silence-44-s.ac3", StreamKind::kAc3, "AC-3 2/0 44.1 kHz"},
        MediaKind{"ac3/fate_diatonis_invisible_order_anfos_ac3-small.spdif.wav", StreamKind::kUnknown, nullptr},
        MediaKind{"dts/fate_dts_core_5.1_754k.dts", StreamKind::kDts, "DTS 3/2+LFE 48 kHz"},
        MediaKind{"dts/fate_core_51_24_48_768_0.dtshd", StreamKind::kDts, "DTS 3/2+LFE 48 kHz"},  // DTS-HD file header
        MediaKind{"dts/tsduck_test-139_dtshd_ma_core.dts", StreamKind::kDts, nullptr},  // core + extension substreams
        MediaKind{"mp2/iso/l2-fl11.bit", StreamKind::kMpegAudio, "MPEG-1 Layer II 44.1 kHz stereo"},  // padding
        MediaKind{"mp2/iso/l2-fl13.bit", StreamKind::kMpegAudio, "MPEG-1 Layer II 32 kHz mono"},
        MediaKind{"mp2/fate_PVA_test-partial_dual_channel.mp2", StreamKind::kMpegAudio, nullptr},
        MediaKind{"ps/fate_dvd_still_frame.vob", StreamKind::kProgramStream, nullptr},
        MediaKind{"ps/fate_pcm_aud.mpg", StreamKind::kProgramStream, nullptr},  // MPEG-1 system stream
        MediaKind{"ps/fate_cavs.mpg", StreamKind::kProgramStream, nullptr}));

}  // namespace
