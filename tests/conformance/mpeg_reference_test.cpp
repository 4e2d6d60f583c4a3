// The MPEG audio decoder against reference decoders (mpg123 --no-gapless and
// ffmpeg): streams made here by ffmpeg's mp2 encoder and by twolame for
// every channel mode, the three sampling rates, bit rates from 32 to
// 384 kbit/s, with and without CRC, and loud material near full scale; the
// ISO/IEC 11172-4 Layer II compliance streams with their reference output;
// the real-world streams of ../shared/media (elementary and in program
// streams). Each case checks the number of frames decoded and prints the
// signal-to-noise ratio of our output against each reference.
//
// Our synthesis keeps V and the window in 16 bits, which leaves a few units
// of difference against a floating-point decoder; a lost or shifted frame, a
// wrong table entry or a wrong scale factor makes differences of hundreds
// or thousands. Each case therefore bounds the largest difference and asks
// for a signal-to-noise ratio that such faults cannot reach.
//
// Streams that must yield no PCM (Layer III, the lower sampling rates of
// MPEG-2, free format) are made too; mpg123 decodes them, ours stays silent.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "decoders/mpeg/mpeg_audio_decoder.h"
#include "decoders/mpeg/mpeg_header.h"
#include "tests/support/media.h"
#include "tests/support/recording_sink.h"
#include "tools/program_stream.h"

namespace {

using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

constexpr uint32_t kFrameSamples = 1152;

bool Have(const char* probe) { return std::system(probe) == 0; }
bool HaveTools() {
  static const bool have = Have("ffmpeg -nostdin -loglevel error -version >/dev/null 2>&1") &&
                           Have("mpg123 --version >/dev/null 2>&1") && Have("command -v twolame >/dev/null 2>&1");
  return have;
}
bool RunCommand(const std::string& command) { return std::system(command.c_str()) == 0; }
std::string Quoted(const fs::path& p) { return "'" + p.string() + "'"; }

class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "brellan-mpeg-XXXXXX").string();
    if (mkdtemp(pattern.data())) path = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    if (!path.empty()) fs::remove_all(path, ec);
  }
  fs::path path;
};

std::vector<int16_t> ReadSamples(const fs::path& path) {
  const Bytes raw = ReadFileBytes(path.string());
  std::vector<int16_t> s(raw.size() / 2);
  for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<int16_t>(raw[2 * i] | (raw[2 * i + 1] << 8));
  return s;
}

void WriteSamples(const fs::path& path, const std::vector<int16_t>& s) {
  FILE* f = std::fopen(path.string().c_str(), "wb");
  ASSERT_NE(f, nullptr);
  for (int16_t v : s) {
    const uint8_t b[2] = {static_cast<uint8_t>(v & 0xFF), static_cast<uint8_t>((v >> 8) & 0xFF)};
    std::fwrite(b, 1, 2, f);
  }
  std::fclose(f);
}

// Test material, interleaved: partials whose pitch and level drift, a noise
// floor, and short bursts that make the encoders switch scale factors within
// a frame. `peak` is the largest amplitude as a fraction of full scale.
std::vector<int16_t> MakeSignal(uint32_t rate, uint32_t channels, double seconds, double peak) {
  const uint32_t n = static_cast<uint32_t>(rate * seconds);
  std::vector<int16_t> pcm(static_cast<size_t>(n) * channels);
  const double pi = 3.14159265358979323846;
  double phase[2][4] = {};
  uint32_t noise = 99;
  for (uint32_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / rate;
    const double burst = std::fmod(t, 0.37) < 0.02 ? 1.0 : 0.0;
    for (uint32_t ch = 0; ch < channels; ++ch) {
      double v = 0.0;
      for (int p = 0; p < 4; ++p) {
        const double f = (180.0 + 70.0 * ch) * (2 * p + 1) * (1.0 + 0.25 * std::sin(2 * pi * 0.3 * t + p));
        phase[ch][p] += 2 * pi * f / rate;
        v += (0.55 / (p + 1)) * (0.7 + 0.3 * std::sin(2 * pi * 0.7 * t + ch)) * std::sin(phase[ch][p]);
      }
      noise = noise * 1664525u + 1013904223u;
      const double white = static_cast<int32_t>(noise >> 8) / 8388608.0 - 1.0;
      v += (0.02 + 0.3 * burst) * white;
      v = std::fmax(-1.0, std::fmin(1.0, v * peak / 1.1));
      pcm[static_cast<size_t>(i) * channels + ch] = static_cast<int16_t>(std::lrint(v * 32767.0));
    }
  }
  return pcm;
}

// A square wave at 99.9 % of full scale per channel (220 and 331 Hz): the
// loudest material an encoder meets, whose synthesis overshoots full scale.
std::vector<int16_t> MakeSquare(uint32_t rate, uint32_t channels, double seconds) {
  const uint32_t n = static_cast<uint32_t>(rate * seconds);
  std::vector<int16_t> pcm(static_cast<size_t>(n) * channels);
  for (uint32_t i = 0; i < n; ++i)
    for (uint32_t ch = 0; ch < channels; ++ch) {
      const double cycles = static_cast<double>(i) * (ch ? 331.0 : 220.0) / rate;
      pcm[static_cast<size_t>(i) * channels + ch] = std::fmod(cycles, 1.0) < 0.5 ? 32734 : -32734;
    }
  return pcm;
}

struct Decoded {
  std::vector<int16_t> stereo;  // interleaved as delivered
  uint64_t frames = 0;          // Layer II frames decoded
};

Decoded DecodeWithBrellan(const Bytes& stream) {
  RecordingSink sink;
  std::unique_ptr<CMpegAudioDecoder> decoder(new CMpegAudioDecoder(&sink));
  for (size_t at = 0; at < stream.size(); at += 2048)
    decoder->Decode(stream.data() + at, static_cast<uint32_t>(std::min<size_t>(2048, stream.size() - at)));
  decoder->Interrupt(true);
  return Decoded{sink.AllSamples(), decoder->FrameCounts().layerIIFrames};
}

// The MPEG audio elementary stream of the first MPEG audio stream id in a
// program stream.
Bytes MpegAudioFromProgramStream(const Bytes& ps) {
  auto demuxer = std::make_unique<CProgramStreamDemuxer>();
  Bytes es;
  int id = -1;
  demuxer->Feed(ps.data(), ps.size(), [&](const AudioPacket& p) {
    if (!IsMpegAudioStream(p.streamId)) return;
    if (id < 0) id = p.streamId;
    if (p.streamId == id) es.insert(es.end(), p.payload, p.payload + p.payloadLength);
  });
  demuxer->Finish();
  return es;
}

// Our channels as the reference lays them out: mono references hold one.
std::vector<int16_t> Channels(const std::vector<int16_t>& stereo, uint32_t channels) {
  if (channels == 2) return stereo;
  std::vector<int16_t> left(stereo.size() / 2);
  for (size_t i = 0; i < left.size(); ++i) left[i] = stereo[2 * i];
  return left;
}

struct Match {
  double snrDb = 0.0;  // infinite when the outputs are identical
  int maxDiff = 0;
  uint64_t refFrames = 0;
};

std::string Figures(const Match& m) {
  char buf[96];
  if (std::isinf(m.snrDb))
    std::snprintf(buf, sizeof(buf), "identical");
  else
    std::snprintf(buf, sizeof(buf), "%.1f dB (max diff %d)", m.snrDb, m.maxDiff);
  return buf;
}

// Compares ours with `ref` from frame `skip` on, `ref` lagging ours by
// `lag` frames (both in MPEG frames of 1152 samples).
Match Compare(const std::vector<int16_t>& ours, const std::vector<int16_t>& ref, uint32_t channels, uint32_t lag,
              uint32_t skip) {
  Match m;
  const size_t perFrame = kFrameSamples * channels;
  m.refFrames = ref.size() / perFrame;
  double signal = 0.0, noise = 0.0;
  for (size_t i = perFrame * (skip + lag); i < ours.size() && i - perFrame * lag < ref.size(); ++i) {
    const int r = ref[i - perFrame * lag];
    const int d = ours[i] - r;
    signal += double(r) * r;
    noise += double(d) * d;
    m.maxDiff = std::max(m.maxDiff, std::abs(d));
  }
  m.snrDb = noise > 0 ? 10.0 * std::log10((signal > 0 ? signal : 1.0) / noise) : INFINITY;
  return m;
}

std::vector<int16_t> DecodeWithMpg123(const fs::path& stream, const fs::path& out) {
  if (!RunCommand("mpg123 --no-gapless -q -s " + Quoted(stream) + " > " + Quoted(out) + " 2>/dev/null")) return {};
  return ReadSamples(out);
}

std::vector<int16_t> DecodeWithFfmpeg(const fs::path& input, const std::string& format, const fs::path& out) {
  const std::string f = format.empty() ? "" : "-f " + format + " ";
  if (!RunCommand("ffmpeg -nostdin -v error -y " + f + "-i " + Quoted(input) + " -map 0:a:0 -f s16le " + Quoted(out)))
    return {};
  return ReadSamples(out);
}

struct Limits {
  int maxDiff;     // largest difference allowed against either reference
  double minSnr;   // dB, against either reference
};

struct Check {
  bool mpg123 = true;
  bool ffmpeg = true;
  std::string ffmpegFormat = "mp3";  // ffmpeg's demuxer for the stream; empty: probe
  // The stream ends inside a frame: ffmpeg decodes that frame too (mpg123
  // and ours drop it).
  bool cutLastFrame = false;
};

// Checks one stream against mpg123 and ffmpeg as `check` says and prints the
// figures. `stream` is the file the references read, `elementary` the bytes
// our decoder takes.
void CheckAgainstReferences(const std::string& name, const fs::path& stream, const Bytes& elementary,
                            uint32_t channels, const Check& check, const Limits& limits, const fs::path& work) {
  const Decoded ours = DecodeWithBrellan(elementary);
  const std::vector<int16_t> mine = Channels(ours.stereo, channels);
  ASSERT_GT(ours.frames, 0u) << name << ": nothing decoded";
  ASSERT_EQ(ours.stereo.size(), ours.frames * kFrameSamples * 2) << name;
  std::string line = name + ": " + std::to_string(ours.frames) + " frames";
  if (check.mpg123) {
    const std::vector<int16_t> ref = DecodeWithMpg123(stream, work / "mpg123.raw");
    const Match m = Compare(mine, ref, channels, 0, 0);
    EXPECT_EQ(m.refFrames, ours.frames) << name << ": mpg123 decodes a different number of frames";
    EXPECT_LE(m.maxDiff, limits.maxDiff) << name << " against mpg123";
    EXPECT_GE(m.snrDb, limits.minSnr) << name << " against mpg123";
    line += "; mpg123 " + Figures(m);
  }
  if (check.ffmpeg) {
    const std::vector<int16_t> ref = DecodeWithFfmpeg(stream, check.ffmpegFormat, work / "ffmpeg.raw");
    // ffmpeg's raw demuxer drops the first frame of some streams (twolame's
    // joint stereo, the ISO streams); its output then lags ours by one frame,
    // and the frame after the gap differs while its synthesis history fills.
    const uint64_t refFrames = ref.size() / (kFrameSamples * channels);
    const uint32_t lag = refFrames + 1 == ours.frames ? 1 : 0;
    const Match m = Compare(mine, ref, channels, lag, lag);
    EXPECT_EQ(m.refFrames + lag, ours.frames + (check.cutLastFrame ? 1 : 0))
        << name << ": ffmpeg decodes a different number of frames";
    EXPECT_LE(m.maxDiff, limits.maxDiff) << name << " against ffmpeg";
    EXPECT_GE(m.snrDb, limits.minSnr) << name << " against ffmpeg";
    line += "; ffmpeg " + Figures(m) + (lag ? " (its first frame missing)" : "") +
            (check.cutLastFrame ? " (it also decodes the cut last frame)" : "");
  }
  std::printf("[ mpeg     ] %s\n", line.c_str());
}

// ---------------------------------------------------------------------------
// Streams made by the encoders.

struct EncodedCase {
  const char* name;
  bool twolame;         // else ffmpeg's mp2 encoder
  uint32_t rate;
  uint32_t channels;    // of the input
  const char* mode;     // twolame's -m: s, j, d, m
  uint32_t kbps;
  bool crc;             // twolame -p
  double peak;          // fraction of full scale; 0: the square wave
  bool useFfmpeg;       // ffmpeg loses frames at the start of some of twolame's joint-stereo files
  Limits limits;
};

const Limits kNormal = {5, 60.0};
// Where the output clips, the references and we saturate at different
// stages (they after a floating-point window, we in V and after the window).
const Limits kClipping = {8, 60.0};

const EncodedCase kEncodedCases[] = {
    {"ffmpeg stereo 48 kHz 224 kbit/s", false, 48000, 2, "", 224, false, 0.5, true, kNormal},
    {"ffmpeg stereo 44.1 kHz 128 kbit/s", false, 44100, 2, "", 128, false, 0.5, true, kNormal},
    {"ffmpeg stereo 32 kHz 384 kbit/s", false, 32000, 2, "", 384, false, 0.5, true, kNormal},
    {"ffmpeg stereo 48 kHz 64 kbit/s", false, 48000, 2, "", 64, false, 0.5, true, kNormal},
    {"ffmpeg mono 32 kHz 32 kbit/s", false, 32000, 1, "", 32, false, 0.5, true, kNormal},
    // Two channels below 56 kbit/s per channel, which the standard does not
    // allow (twolame refuses them); ffmpeg writes them with the low-rate tables.
    {"ffmpeg stereo 44.1 kHz 56 kbit/s", false, 44100, 2, "", 56, false, 0.5, true, kNormal},
    {"ffmpeg stereo 32 kHz 48 kbit/s", false, 32000, 2, "", 48, false, 0.5, true, kNormal},
    {"ffmpeg mono 44.1 kHz 192 kbit/s", false, 44100, 1, "", 192, false, 0.5, true, kNormal},
    {"ffmpeg stereo 48 kHz 384 kbit/s loud", false, 48000, 2, "", 384, false, 0.99, true, kNormal},
    {"twolame joint 44.1 kHz 192 kbit/s", true, 44100, 2, "j", 192, false, 0.5, true, kNormal},
    {"twolame joint 48 kHz 128 kbit/s CRC", true, 48000, 2, "j", 128, true, 0.5, true, kNormal},
    {"twolame joint 32 kHz 64 kbit/s", true, 32000, 2, "j", 64, false, 0.5, true, kNormal},
    {"twolame stereo 32 kHz 96 kbit/s CRC", true, 32000, 2, "s", 96, true, 0.5, true, kNormal},
    {"twolame stereo 44.1 kHz 320 kbit/s", true, 44100, 2, "s", 320, false, 0.5, true, kNormal},
    {"twolame dual 48 kHz 384 kbit/s CRC", true, 48000, 2, "d", 384, true, 0.5, true, kNormal},
    {"twolame dual 44.1 kHz 256 kbit/s", true, 44100, 2, "d", 256, false, 0.5, true, kNormal},
    {"twolame mono 48 kHz 80 kbit/s CRC", true, 48000, 1, "m", 80, true, 0.5, true, kNormal},
    {"twolame mono 44.1 kHz 48 kbit/s", true, 44100, 1, "m", 48, false, 0.5, true, kNormal},
    // ffmpeg's raw demuxer drops the first two frames of this one.
    {"twolame joint 48 kHz 256 kbit/s loud", true, 48000, 2, "j", 256, false, 0.99, false, kNormal},
    {"twolame stereo 48 kHz 384 kbit/s square wave", true, 48000, 2, "s", 384, false, 0.0, true, kClipping},
    {"ffmpeg stereo 44.1 kHz 384 kbit/s square wave", false, 44100, 2, "", 384, false, 0.0, true, kClipping},
};

void PrintTo(const EncodedCase& c, std::ostream* os) { *os << c.name; }

class MpegEncoded : public testing::TestWithParam<EncodedCase> {};

TEST_P(MpegEncoded, MatchesReferenceDecoders) {
  if (!HaveTools()) GTEST_SKIP() << "ffmpeg, mpg123 or twolame is not installed";
  const EncodedCase& c = GetParam();
  TempDir dir;
  ASSERT_FALSE(dir.path.empty());
  const fs::path raw = dir.path / "in.raw", mp2 = dir.path / "out.mp2";
  WriteSamples(raw, c.peak > 0 ? MakeSignal(c.rate, c.channels, 3.0, c.peak) : MakeSquare(c.rate, c.channels, 3.0));
  const std::string input = " -r -s " + std::to_string(c.rate) + " -N " + std::to_string(c.channels) + " ";
  const std::string command =
      c.twolame ? "twolame --quiet" + input + "-m " + c.mode + " -b " + std::to_string(c.kbps) + (c.crc ? " -p" : "") +
                      (c.rate == 44100 ? " -d" : "") + " " + Quoted(raw) + " " + Quoted(mp2)
                : "ffmpeg -nostdin -v error -y -f s16le -ar " + std::to_string(c.rate) + " -ac " +
                      std::to_string(c.channels) + " -i " + Quoted(raw) + " -c:a mp2 -b:a " + std::to_string(c.kbps) +
                      "k -f mp2 " + Quoted(mp2);
  ASSERT_TRUE(RunCommand(command)) << command;
  const uint32_t outChannels = std::string(c.mode) == "m" || c.channels == 1 ? 1 : 2;
  Check check;
  check.ffmpeg = c.useFfmpeg;
  CheckAgainstReferences(c.name, mp2, ReadFileBytes(mp2.string()), outChannels, check, c.limits, dir.path);
}

INSTANTIATE_TEST_SUITE_P(Encoders, MpegEncoded, testing::ValuesIn(kEncodedCases));

// ---------------------------------------------------------------------------
// Streams that must yield no PCM.

TEST(MpegRefused, LayerThreeLowerRatesAndFreeFormatGiveNoPcm) {
  if (!HaveTools()) GTEST_SKIP() << "ffmpeg, mpg123 or twolame is not installed";
  TempDir dir;
  ASSERT_FALSE(dir.path.empty());
  const fs::path raw48 = dir.path / "in48.raw", raw24 = dir.path / "in24.raw";
  WriteSamples(raw48, MakeSignal(48000, 2, 1.0, 0.5));
  WriteSamples(raw24, MakeSignal(24000, 2, 1.0, 0.5));
  struct Case {
    const char* name;
    std::string command;
    const char* file;
  };
  const Case cases[] = {
      {"Layer III (libmp3lame)",
       "ffmpeg -nostdin -v error -y -f s16le -ar 48000 -ac 2 -i " + Quoted(raw48) + " -c:a libmp3lame -b:a 128k ",
       "l3.mp3"},
      {"MPEG-2 Layer II at 24 kHz",
       "ffmpeg -nostdin -v error -y -f s16le -ar 24000 -ac 2 -i " + Quoted(raw24) + " -c:a mp2 -b:a 96k -f mp2 ",
       "lsf.mp2"},
      {"free format (twolame)", "twolame --quiet -r -s 48000 -N 2 --freeformat -b 200 " + Quoted(raw48) + " ",
       "free.mp2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path out = dir.path / c.file;
    if (!RunCommand(c.command + Quoted(out))) {
      std::printf("[ mpeg     ] %s: encoder not available, skipped\n", c.name);
      continue;
    }
    const std::vector<int16_t> ref = DecodeWithMpg123(out, dir.path / "ref.raw");
    EXPECT_GT(ref.size(), 0u) << "mpg123 should decode the stream";
    const Decoded ours = DecodeWithBrellan(ReadFileBytes(out.string()));
    EXPECT_EQ(ours.frames, 0u);
    EXPECT_EQ(ours.stereo.size(), 0u);
    std::printf("[ mpeg     ] %s: mpg123 %zu samples, ours none\n", c.name, ref.size());
  }
}

// ---------------------------------------------------------------------------
// The ISO/IEC 11172-4 compliance streams and their reference output.

struct IsoCase {
  const char* name;
  uint32_t channels;
};

const IsoCase kIsoCases[] = {{"l2-fl10", 2}, {"l2-fl11", 2}, {"l2-fl12", 2}, {"l2-fl13", 1}, {"l2-fl14", 2}};

void PrintTo(const IsoCase& c, std::ostream* os) { *os << c.name; }

class MpegIso : public testing::TestWithParam<IsoCase> {};

TEST_P(MpegIso, MatchesReferenceOutput) {
  const IsoCase& c = GetParam();
  const std::string bit = std::string("mp2/iso/") + c.name + ".bit", pcm = std::string("mp2/iso/") + c.name + ".pcm";
  REQUIRE_MEDIA(bit);
  REQUIRE_MEDIA(pcm);
  const Decoded ours = DecodeWithBrellan(ReadFileBytes(MediaPath(bit)));
  const std::vector<int16_t> mine = Channels(ours.stereo, c.channels);
  const std::vector<int16_t> ref = ReadSamples(MediaPath(pcm));
  // The reference files run on past the decoded length.
  ASSERT_GE(ref.size(), mine.size());
  const Match m = Compare(mine, ref, c.channels, 0, 0);
  EXPECT_LE(m.maxDiff, kNormal.maxDiff);
  EXPECT_GE(m.snrDb, kNormal.minSnr);
  std::printf("[ mpeg     ] ISO %s: %llu frames; reference output %s\n", c.name,
              static_cast<unsigned long long>(ours.frames), Figures(m).c_str());
  if (!HaveTools()) return;
  TempDir dir;
  ASSERT_FALSE(dir.path.empty());
  CheckAgainstReferences(std::string("ISO ") + c.name, MediaPath(bit), ReadFileBytes(MediaPath(bit)), c.channels,
                         Check(), kNormal, dir.path);
}

INSTANTIATE_TEST_SUITE_P(Compliance, MpegIso, testing::ValuesIn(kIsoCases));

// ---------------------------------------------------------------------------
// Real-world streams.

struct RealCase {
  const char* file;
  uint32_t channels;
  bool programStream;
  bool cutLastFrame;
  Limits limits;  // the noise of our 16-bit synthesis is a few units, so
                  // quiet material has lower figures
};

const RealCase kRealCases[] = {
    {"mp2/tsduck_test-025.mp2", 2, false, true, {5, 55.0}},
    {"mp2/tsduck_test-064.mp2", 2, false, false, {5, 35.0}},
    {"mp2/fate_PVA_test-partial_dual_channel.mp2", 2, false, false, {5, 50.0}},
    {"mp2/fate_law-and-order-partial_a0.mp2", 2, false, false, {5, 50.0}},
    {"mp2/fate_xdcam8mp2-1s_small.mp2", 2, false, false, {5, 58.0}},
    {"mp2/fate_cavs.mp2", 2, false, true, {5, 50.0}},
    {"ps/fate_cavs.mpg", 2, true, true, {5, 50.0}},
    {"ps/androidx_sample_h262_mpeg_audio.ps", 1, true, false, {5, 50.0}},  // near silence
};

void PrintTo(const RealCase& c, std::ostream* os) { *os << c.file; }

class MpegReal : public testing::TestWithParam<RealCase> {};

TEST_P(MpegReal, MatchesReferenceDecoders) {
  const RealCase& c = GetParam();
  REQUIRE_MEDIA(c.file);
  if (!HaveTools()) GTEST_SKIP() << "ffmpeg, mpg123 or twolame is not installed";
  TempDir dir;
  ASSERT_FALSE(dir.path.empty());
  const Bytes bytes = ReadFileBytes(MediaPath(c.file));
  Bytes es = c.programStream ? MpegAudioFromProgramStream(bytes) : bytes;
  fs::path stream = MediaPath(c.file);
  if (c.programStream) {
    // mpg123 reads the elementary stream the demultiplexer gives; ffmpeg
    // reads the program stream itself.
    ASSERT_GT(es.size(), 0u) << "no MPEG audio in the program stream";
    stream = dir.path / "es.mp2";
    FILE* f = std::fopen(stream.string().c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(es.data(), 1, es.size(), f);
    std::fclose(f);
  }
  Check withMpg123;
  withMpg123.ffmpeg = false;
  CheckAgainstReferences(c.file, stream, es, c.channels, withMpg123, c.limits, dir.path);
  Check withFfmpeg;
  withFfmpeg.mpg123 = false;
  withFfmpeg.cutLastFrame = c.cutLastFrame;
  if (c.programStream) withFfmpeg.ffmpegFormat.clear();
  CheckAgainstReferences(c.file, c.programStream ? fs::path(MediaPath(c.file)) : stream, es, c.channels, withFfmpeg,
                         c.limits, dir.path);
}

INSTANTIATE_TEST_SUITE_P(Media, MpegReal, testing::ValuesIn(kRealCases));

// ---------------------------------------------------------------------------
// Real streams with garbage between runs of four frames: random bytes, runs
// of 0xFF and copies of the stream's own headers, so that false candidates
// announce frames reaching over the real ones. Every real frame must still be
// decoded, to the same PCM as the clean stream, and no fewer frames than
// mpg123 decodes from the damaged file.

// The offsets and sizes of the stream's frames, each followed by another
// header or the end.
std::vector<std::pair<size_t, size_t>> FramesOf(const Bytes& s) {
  std::vector<std::pair<size_t, size_t>> frames;
  for (size_t at = 0; at + 4 <= s.size();) {
    MpegHeader h;
    if (ParseMpegHeader(&s[at], &h) && at + h.frameBytes <= s.size()) {
      MpegHeader next;
      const size_t end = at + h.frameBytes;
      if (end == s.size() || (end + 4 <= s.size() && ParseMpegHeader(&s[end], &next))) {
        frames.emplace_back(at, h.frameBytes);
        at = end;
        continue;
      }
    }
    ++at;
  }
  return frames;
}

// Garbage begins with a byte that starts no header: a header right where a
// decoded frame ends is taken for the next frame without a check. Nor does
// a copied header stand one frame length before another header (a copy, or
// the real frame after the garbage): its false frame would be confirmed, as
// by any decoder that looks one header ahead.
Bytes Garbage(uint32_t* seed, const Bytes& header) {
  auto next = [seed] { return (*seed = *seed * 1664525u + 1013904223u) >> 24; };
  MpegHeader h;
  if (!ParseMpegHeader(header.data(), &h)) return {};
  for (;;) {
    Bytes g = {static_cast<uint8_t>(next() % 0xFF)};
    std::vector<size_t> copies;
    const size_t pieces = 1 + next() % 4;
    for (size_t p = 0; p < pieces; ++p) {
      switch (next() % 3) {
        case 0:  // a real header, then anything
          copies.push_back(g.size());
          g.insert(g.end(), header.begin(), header.end());
          break;
        case 1: g.insert(g.end(), 1 + next() % 8, 0xFF); break;
        default: break;
      }
      const size_t n = next() % 300;
      for (size_t i = 0; i < n; ++i) g.push_back(static_cast<uint8_t>(next()));
    }
    bool aligned = false;
    for (size_t a : copies) {
      aligned = aligned || a + h.frameBytes == g.size();
      for (size_t b : copies) aligned = aligned || a + h.frameBytes == b;
    }
    if (!aligned) return g;
  }
}

class MpegGarbage : public testing::TestWithParam<RealCase> {};

TEST_P(MpegGarbage, EveryFrameBetweenGarbageIsDecoded) {
  const RealCase& c = GetParam();
  REQUIRE_MEDIA(c.file);
  const Bytes clean = ReadFileBytes(MediaPath(c.file));
  const auto frames = FramesOf(clean);
  ASSERT_GE(frames.size(), 8u);
  for (const uint32_t firstSeed : {12345u, 777u, 4242u}) {
    SCOPED_TRACE(firstSeed);
    Bytes damaged;
    uint32_t seed = firstSeed;
    const Bytes header(clean.begin() + static_cast<std::ptrdiff_t>(frames[0].first),
                       clean.begin() + static_cast<std::ptrdiff_t>(frames[0].first + 4));
    for (size_t f = 0; f < frames.size(); ++f) {
      // Not before a last frame that would stand alone: with nothing after
      // it to confirm it, a frame found by a search at the end is dropped.
      if (f % 4 == 0 && f + 1 < frames.size()) {
        const Bytes g = Garbage(&seed, header);
        damaged.insert(damaged.end(), g.begin(), g.end());
      }
      const auto from = clean.begin() + static_cast<std::ptrdiff_t>(frames[f].first);
      damaged.insert(damaged.end(), from, from + static_cast<std::ptrdiff_t>(frames[f].second));
    }
    const Decoded ours = DecodeWithBrellan(damaged);
    const Decoded reference = DecodeWithBrellan(clean);
    EXPECT_EQ(ours.frames, frames.size()) << "every real frame is decoded";
    EXPECT_TRUE(ours.stereo == reference.stereo) << "as from the clean stream";
    std::string line = std::string(c.file) + " with garbage: " + std::to_string(ours.frames) + " of " +
                       std::to_string(frames.size()) + " frames";
    if (HaveTools()) {
      TempDir dir;
      ASSERT_FALSE(dir.path.empty());
      const fs::path stream = dir.path / "damaged.mp2";
      FILE* f = std::fopen(stream.string().c_str(), "wb");
      ASSERT_NE(f, nullptr);
      std::fwrite(damaged.data(), 1, damaged.size(), f);
      std::fclose(f);
      const size_t mpg123Frames = DecodeWithMpg123(stream, dir.path / "mpg123.raw").size() / (kFrameSamples * c.channels);
      EXPECT_GE(ours.frames, mpg123Frames) << "mpg123 keeps frames that we lose";
      line += "; mpg123 " + std::to_string(mpg123Frames);
    }
    std::printf("[ mpeg     ] %s\n", line.c_str());
  }
}

const RealCase kGarbageCases[] = {
    {"mp2/tsduck_test-025.mp2", 2, false, true, {}},
    {"mp2/tsduck_test-064.mp2", 2, false, false, {}},
    {"mp2/fate_PVA_test-partial_dual_channel.mp2", 2, false, false, {}},
    {"mp2/fate_law-and-order-partial_a0.mp2", 2, false, false, {}},
    {"mp2/fate_xdcam8mp2-1s_small.mp2", 2, false, false, {}},
    {"mp2/fate_cavs.mp2", 2, false, true, {}},
    {"mp2/iso/l2-fl10.bit", 2, false, false, {}},
    {"mp2/iso/l2-fl13.bit", 1, false, false, {}},
};

INSTANTIATE_TEST_SUITE_P(Media, MpegGarbage, testing::ValuesIn(kGarbageCases));

}  // namespace
