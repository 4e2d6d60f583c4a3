// brellan-decode run as a process: usage and input errors, no partial output
// after a failure, LPCM to WAV, AC-3 and DTS pass-through equal to what the
// packers deliver, standard input and output, stream selection, and the
// stored settings (config, --set, a damaged hive file).
//
// Every run gets its own temporary directory and settings hive file
// (BRELLAN_REGISTRY), so the user's settings are never touched.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "decoders/ac3/ac3_decoder.h"
#include "decoders/ac3/inverse_transform.h"
#include "decoders/mpeg/mpeg_audio_decoder.h"
#include "decoders/pcm_spdif/ac3_spdif_packer.h"
#include "decoders/pcm_spdif/dts_spdif_packer.h"
#include "tests/support/media.h"
#include "tests/support/recording_sink.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

const char kDefaults[] =
    "CompressionMode=3\nDialogNormalization=1\nHDR=0\nLDR=0\nSurroundCompatible=1\nEnableLFE=0\n"
    "AC3SPDIFEnabled=0\nSPDIFoutOnly=0\nOutputChannels=2\n";

std::string Quote(const std::string& s) { return "'" + s + "'"; }

bool WriteFile(const std::string& path, const Bytes& data) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
  return std::fclose(f) == 0 && ok;
}

std::string Text(const Bytes& b) { return std::string(b.begin(), b.end()); }

struct Result {
  int code;
  Bytes out;
  std::string err;
};

class BrellanDecodeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* binary = std::getenv("BRELLAN_DECODE");
    if (!binary || !*binary) GTEST_SKIP() << "BRELLAN_DECODE is not set (ctest sets it to the built tool)";
    tool = binary;
    char pattern[] = "/tmp/brellan-cli-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    work = dir + "/work";
    fs::create_directory(work);
    hive = dir + "/hklm.reg";
  }
  void TearDown() override {
    if (!dir.empty()) fs::remove_all(dir);
  }

  std::string In(const std::string& name) const { return work + "/" + name; }

  // Runs the tool with `args` (already quoted as needed), standard input from
  // `stdinPath` (or /dev/null), and captures its outputs.
  Result Run(const std::string& args, const std::string& stdinPath = "/dev/null") const {
    return RunWith("BRELLAN_REGISTRY=" + Quote(hive), args, stdinPath);
  }

  // The same with `environment` ("NAME=VALUE ...", for env(1)) in place of
  // the test's own hive file.
  Result RunWith(const std::string& environment, const std::string& args,
                 const std::string& stdinPath = "/dev/null") const {
    const std::string out = dir + "/stdout", err = dir + "/stderr";
    const std::string command = "cd " + Quote(work) + " && env " + environment + " " + Quote(tool) + " " + args +
                                " <" + Quote(stdinPath) + " >" + Quote(out) + " 2>" + Quote(err);
    const int status = std::system(command.c_str());
    Result r;
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = ReadFileBytes(out);
    r.err = Text(ReadFileBytes(err));
    return r;
  }

  // The names in the work directory other than the inputs the test made.
  std::vector<std::string> Outputs(const std::vector<std::string>& inputs) const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(work)) {
      const std::string name = e.path().filename().string();
      bool isInput = false;
      for (const std::string& i : inputs) isInput = isInput || i == name;
      if (!isInput) names.push_back(name);
    }
    return names;
  }

  // Runs `script` with sh in the work directory, with the test's hive; the
  // tool is $T. Returns the shell's exit status.
  int Shell(const std::string& script) const {
    const std::string command = "cd " + Quote(work) + " && env BRELLAN_REGISTRY=" + Quote(hive) +
                                " T=" + Quote(tool) + " sh -c " + Quote(script) + " </dev/null";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Permission refusals need a user whom permissions bind: as root the run
  // goes through setpriv as nobody, with the test's folders opened to it.
  // False (the test then skips) where root has no setpriv.
  bool AsUnprivilegedUser() {
    if (geteuid() != 0) return true;
    if (std::system("command -v setpriv >/dev/null 2>&1") != 0) return false;
    for (const std::string& d : {dir, work}) chmod(d.c_str(), 0777);
    // The build tree may lie below a folder that user cannot enter (a
    // checkout in a 0700 temporary folder, or in root's home): run a copy of
    // the tool from the test's own folder.
    const std::string copy = dir + "/brellan-decode";
    std::error_code error;
    if (!fs::copy_file(tool, copy, fs::copy_options::overwrite_existing, error) || chmod(copy.c_str(), 0755) != 0)
      return false;
    tool = copy;
    userPrefix = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    return true;
  }
  // Makes `path` belong to the user AsUnprivilegedUser runs as.
  void GiveToRunUser(const std::string& path) const {
    if (!userPrefix.empty()) {
      EXPECT_EQ(chown(path.c_str(), 65534, 65534), 0) << path;
    }
  }
  // Run, as that user.
  Result RunAsUser(const std::string& args) const {
    return RunWith(userPrefix + "env BRELLAN_REGISTRY=" + Quote(hive), args);
  }

  static bool HaveFfmpeg() { return std::system("ffmpeg -version >/dev/null 2>&1") == 0; }
  bool MakeMixedRates(Bytes* first, Bytes* second, Bytes* mixed) const;

  // Runs ffmpeg with `args` in the work directory; false when it fails.
  bool Ffmpeg(const std::string& args) const {
    return std::system(("cd " + Quote(work) + " && ffmpeg -nostdin -hide_banner -loglevel error -y " + args).c_str()) ==
           0;
  }

  std::string tool, dir, work, hive;
  std::string userPrefix;  // runs the tool as an unprivileged user when set
};

#define REQUIRE_UNPRIVILEGED_USER()                                                                         \
  do {                                                                                                      \
    if (!AsUnprivilegedUser())                                                                              \
      GTEST_SKIP() << "running as root, where permissions are not enforced, and setpriv or a copy of the tool " \
                      "for nobody is missing; skipping";                                                       \
  } while (0)

#define REQUIRE_FFMPEG()                                                      \
  do {                                                                        \
    if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed; skipping"; \
  } while (0)

// What a packer delivers for the whole of `stream`, concatenated.
template <class Packer>
Bytes Packed(const Bytes& stream) {
  RecordingSink sink;
  Packer packer(&sink);
  packer.Decode(stream.data(), static_cast<uint32_t>(stream.size()));
  return sink.AllBytes();
}

// What the AC-3 decoder delivers for the whole of `stream` with the default settings.
Bytes Decoded(const Bytes& stream) {
  RecordingSink sink;
  std::unique_ptr<CInverseTransform> transform(CreateBestInverseTransform());
  std::unique_ptr<CAc3Decoder> decoder(new CAc3Decoder(&sink, transform.get(), nullptr));
  decoder->Decode(stream.data(), static_cast<uint32_t>(stream.size()));
  return sink.AllBytes();
}

// What the MPEG audio decoder delivers for the whole of `stream`, its last
// pending block included (handed over at the end of the stream).
Bytes MpegDecoded(const Bytes& stream) {
  RecordingSink sink;
  std::unique_ptr<CMpegAudioDecoder> decoder(new CMpegAudioDecoder(&sink));
  decoder->Decode(stream.data(), static_cast<uint32_t>(stream.size()));
  decoder->Interrupt(true);
  return sink.AllBytes();
}

uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

// Checks a 16-bit stereo PCM WAVE file and returns its data.
Bytes WavData(const Bytes& file, uint32_t rate) {
  EXPECT_GE(file.size(), 44u);
  if (file.size() < 44) return {};
  EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "RIFF");
  EXPECT_EQ(Le32(&file[4]), file.size() - 8);
  EXPECT_EQ(std::string(file.begin() + 8, file.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(file[20] | file[21] << 8, 1) << "format tag PCM";
  EXPECT_EQ(file[22] | file[23] << 8, 2) << "channels";
  EXPECT_EQ(Le32(&file[24]), rate);
  EXPECT_EQ(file[34] | file[35] << 8, 16) << "bits";
  EXPECT_EQ(std::string(file.begin() + 36, file.begin() + 40), "data");
  EXPECT_EQ(Le32(&file[40]), file.size() - 44);
  return Bytes(file.begin() + 44, file.end());
}

Bytes Sample() { return ReadFileBytes(TreePath("samples/bbb_short_5p1.ac3")); }

// --- usage and input errors -------------------------------------------------

TEST_F(BrellanDecodeTest, UsageErrorsExit1WithAUsageText) {
  const Bytes sample = Sample();
  ASSERT_TRUE(WriteFile(In("in.ac3"), sample));
  fs::create_symlink("in.ac3", In("link.ac3"));
  fs::create_hard_link(In("in.ac3"), In("hard.ac3"));
  const struct {
    const char* args;
    const char* mentions;
  } cases[] = {
      {"", "missing INPUT or OUTPUT"},
      {"in.ac3", "missing INPUT or OUTPUT"},
      {"in.ac3 a.wav b.wav", "too many"},
      {"--frobnicate in.ac3 out.wav", "--frobnicate"},
      {"--type aac in.ac3 out.wav", "aac"},
      {"--stream 0x20 in.ac3 out.wav", "0xA0-0xA7"},
      {"--set Volume=1 in.ac3 out.wav", "unknown setting 'Volume'"},
      {"--set HDR=300 in.ac3 out.wav", "HDR=300 is out of range 0..256"},
      {"--set CompressionMode=4 in.ac3 out.wav", "CompressionMode=4 is out of range 0..3"},
      {"--set EnableLFE=2 in.ac3 out.wav", "EnableLFE=2 is out of range 0..1"},
      {"config HDR=-1", "HDR=-1 is out of range 0..256"},
      {"config HDR=x1", "'x1' is not a number"},
      {"'' ''", "OUTPUT is empty"},
      {"in.ac3 ''", "OUTPUT is empty"},
      {"in.ac3 .", "OUTPUT '.' is a directory"},
      {"in.ac3 /tmp", "OUTPUT '/tmp' is a directory"},
      {"in.ac3 in.ac3", "OUTPUT is the same file as INPUT"},
      {"in.ac3 ./in.ac3", "OUTPUT is the same file as INPUT"},
      {"in.ac3 ../work/in.ac3", "OUTPUT is the same file as INPUT"},
      {"in.ac3 link.ac3", "OUTPUT is the same file as INPUT"},
      {"in.ac3 hard.ac3", "OUTPUT is the same file as INPUT"},
  };
  for (const auto& c : cases) {
    const Result r = Run(c.args);
    EXPECT_EQ(r.code, 1) << c.args;
    EXPECT_NE(r.err.find(c.mentions), std::string::npos) << c.args << ": " << r.err;
    EXPECT_NE(r.err.find("usage: brellan-decode"), std::string::npos) << c.args;
    EXPECT_EQ(r.err.find("--spdif"), std::string::npos) << "a short usage line, not the whole text: " << r.err;
    EXPECT_EQ(Outputs({"in.ac3", "link.ac3", "hard.ac3"}), std::vector<std::string>()) << c.args;
    EXPECT_TRUE(ReadFileBytes(In("in.ac3")) == sample) << c.args << ": the input must survive";
  }
  // Standard input and output are the same file as INPUT or OUTPUT too.
  for (const char* args : {"- in.ac3", "--spdif - hard.ac3"}) {
    const Result r = Run(args, In("in.ac3"));
    EXPECT_EQ(r.code, 1) << args << ": " << r.err;
    EXPECT_NE(r.err.find("OUTPUT is the same file as INPUT"), std::string::npos) << args << ": " << r.err;
    EXPECT_TRUE(ReadFileBytes(In("in.ac3")) == sample) << args;
  }
  // An option that does not fit the input is a usage error too.
  const Result r = Run("--stream 0x80 --spdif in.ac3 out.wav");
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("--stream applies to program streams"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("usage: brellan-decode"), std::string::npos) << r.err;
}

TEST_F(BrellanDecodeTest, HelpGoesToStandardOutput) {
  const Result r = Run("--help");
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(Text(r.out).find("usage: brellan-decode"), std::string::npos);
}

TEST_F(BrellanDecodeTest, AMissingInputIsNamed) {
  const Result r = Run("missing.ac3 out.wav");
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err, "brellan-decode: cannot open 'missing.ac3': No such file or directory\n");
  EXPECT_EQ(Outputs({}), std::vector<std::string>());
}

TEST_F(BrellanDecodeTest, InputWithNoSupportedStreamSaysUseType) {
  Bytes noise(30000);
  uint32_t x = 7;
  for (uint8_t& b : noise) b = static_cast<uint8_t>((x = x * 1664525u + 1013904223u) >> 24);
  ASSERT_TRUE(WriteFile(In("noise.bin"), noise));
  const Result r = Run("noise.bin out.wav");
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err,
            "brellan-decode: no AC-3, DTS, MPEG audio, LPCM or program stream found in 'noise.bin'; use --type to "
            "force one\n");
  EXPECT_EQ(Outputs({"noise.bin"}), std::vector<std::string>());
}

// --- no partial output --------------------------------------------------------

// --channels stream: the 5.1 sample as a six-channel WAVE_FORMAT_EXTENSIBLE
// file holding what the decoder gives unmixed; --channels 2 is the default
// stereo; another value is a usage error.
TEST_F(BrellanDecodeTest, ChannelsStreamWritesAnExtensibleWaveOfEveryChannel) {
  const Bytes sample = Sample();
  ASSERT_TRUE(WriteFile(In("in.ac3"), sample));
  Result r = Run("--channels stream in.ac3 six.wav");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "in.ac3: AC-3 3/2+LFE 48 kHz decoded to 16-bit PCM with its 6 channels: 0.35 s, 11 frames, "
                   "0 concealed -> six.wav\n");
  const Bytes file = ReadFileBytes(In("six.wav"));
  ASSERT_EQ(file.size(), 68u + 11 * 1536 * 12);
  EXPECT_EQ(Le32(&file[4]), file.size() - 8);
  EXPECT_EQ(file[20] | file[21] << 8, 0xFFFE) << "WAVE_FORMAT_EXTENSIBLE";
  EXPECT_EQ(file[22] | file[23] << 8, 6);
  EXPECT_EQ(Le32(&file[40]), 0x3Fu) << "channel mask";
  EXPECT_EQ(Le32(&file[64]), 11u * 1536 * 12);
  RecordingSink sink;
  sink.takesLayouts = true;
  std::unique_ptr<CInverseTransform> transform(CreateBestInverseTransform());
  std::unique_ptr<CAc3Decoder> decoder(new CAc3Decoder(&sink, transform.get(), nullptr));
  decoder->Decode(sample.data(), static_cast<uint32_t>(sample.size()));
  EXPECT_TRUE(Bytes(file.begin() + 68, file.end()) == sink.AllBytes());

  r = Run("--channels 2 in.ac3 two.wav");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(WavData(ReadFileBytes(In("two.wav")), 48000) == Decoded(sample));
  r = Run("--channels 6 in.ac3 bad.wav");
  EXPECT_EQ(r.code, 1) << "a usage error";
  EXPECT_NE(r.err.find("unknown --channels '6'; use stream"), std::string::npos) << r.err;
}

TEST_F(BrellanDecodeTest, Ac3IsDecodedAndDamagedFramesAreCounted) {
  const Bytes sample = Sample();
  ASSERT_EQ(sample.size(), 11u * 1792u) << "eleven 448 kbit/s frames";
  ASSERT_TRUE(WriteFile(In("in.ac3"), sample));
  Result r = Run("in.ac3 out.wav");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "in.ac3: AC-3 3/2+LFE 48 kHz decoded to 16-bit stereo: 0.35 s, 11 frames, 0 concealed -> out.wav\n");
  const Bytes pcm = WavData(ReadFileBytes(In("out.wav")), 48000);
  EXPECT_EQ(pcm.size(), 11u * 6144u);
  EXPECT_TRUE(pcm == Decoded(sample)) << "the tool delivers what the decoder delivers with the default settings";

  // A flipped byte inside frame 3 fails its CRC: that frame is concealed and
  // the output keeps its length.
  Bytes damaged = sample;
  damaged[3 * 1792 + 900] ^= 0xFF;
  ASSERT_TRUE(WriteFile(In("bad.ac3"), damaged));
  r = Run("bad.ac3 bad.wav");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find(": 0.35 s, 11 frames, 1 concealed -> bad.wav"), std::string::npos) << r.err;
  EXPECT_EQ(WavData(ReadFileBytes(In("bad.wav")), 48000).size(), 11u * 6144u);
}

TEST_F(BrellanDecodeTest, MpegAudioIsDecodedFromElementaryAndProgramStreams) {
  REQUIRE_FFMPEG();
  ASSERT_TRUE(Ffmpeg("-f lavfi -i sine=frequency=440:duration=1:sample_rate=44100 -ac 2 -c:a mp2 -b:a 192k tone.mp2"));
  ASSERT_TRUE(Ffmpeg("-i tone.mp2 -c copy -f vob tone.vob"));
  const Bytes expected = MpegDecoded(ReadFileBytes(In("tone.mp2")));
  ASSERT_EQ(expected.size() % (1152 * 4), 0u);
  const uint64_t frames = expected.size() / (1152 * 4);
  ASSERT_GE(frames, 38u) << "one second at 44.1 kHz is 39 frames";
  for (const char* in : {"tone.mp2", "tone.vob"}) {
    const Result r = Run(std::string(in) + " out.wav");
    ASSERT_EQ(r.code, 0) << in << ": " << r.err;
    EXPECT_NE(r.err.find("MPEG-1 Layer II 44.1 kHz stereo decoded to 16-bit stereo"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(" " + std::to_string(frames) + " frames, 0 concealed -> out.wav"), std::string::npos) << r.err;
    EXPECT_TRUE(WavData(ReadFileBytes(In("out.wav")), 44100) == expected) << in;
  }
}

TEST_F(BrellanDecodeTest, AFailureAfterTheOutputWasOpenedLeavesNoFile) {
  // Forced AC-3 on bytes with no frame: the output is opened, nothing comes.
  ASSERT_TRUE(WriteFile(In("zeros.bin"), Bytes(5000, 0x55)));
  const Bytes old = {'o', 'l', 'd'};
  ASSERT_TRUE(WriteFile(In("kept.raw"), old));
  for (const char* out : {"out.wav", "kept.raw"}) {
    const Result r = Run(std::string("--type ac3 --spdif zeros.bin ") + out);
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("nothing could be decoded from 'zeros.bin'"), std::string::npos) << r.err;
  }
  EXPECT_EQ(Outputs({"zeros.bin"}), std::vector<std::string>{"kept.raw"}) << "no temporary file is left";
  EXPECT_EQ(ReadFileBytes(In("kept.raw")), old);
}

// Every signal whose default action ends the process (a closed terminal
// sends SIGHUP, a timer SIGALRM, the CPU-time limit SIGXCPU) removes the
// temporary file, keeps an older OUTPUT and exits 128 + the signal's number.
// A fault (SIGSEGV, SIGABRT, SIGBUS) removes it too, then ends the process
// as the signal does.
TEST_F(BrellanDecodeTest, AnInterruptedRunLeavesNoFile) {
  const Bytes sample = Sample();
  const Bytes old = {'o', 'l', 'd'};
  const char* kStopped = "interrupted; no output written";
  const struct {
    int signal;
    const char* says;  // null for a fault, which ends the process without a word
  } kCases[] = {{SIGINT, kStopped},   {SIGTERM, kStopped},   {SIGHUP, kStopped},  {SIGQUIT, kStopped},
                {SIGUSR1, kStopped},  {SIGUSR2, kStopped},   {SIGALRM, kStopped}, {SIGVTALRM, kStopped},
                {SIGPROF, kStopped},  {SIGXCPU, kStopped},   {SIGRTMIN + 2, kStopped},
                {SIGPIPE, "stopped: the output's reader closed the pipe"},
                {SIGSEGV, nullptr},   {SIGABRT, nullptr},    {SIGBUS, nullptr}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(strsignal(c.signal));
    ASSERT_TRUE(WriteFile(In("out.wav"), old));
    // The input comes through a pipe that the test keeps open, so the run is
    // certainly under way (its temporary output exists) when the signal
    // arrives. A fault leaves no core file.
    const std::string pidFile = dir + "/pid";
    fs::remove(pidFile);
    // The run's private settings go to a folder of the test's own, which must
    // be empty again afterwards.
    const std::string temp = dir + "/temp";
    fs::create_directory(temp);
    const std::string command = "cd " + Quote(work) + " && TMPDIR=" + Quote(temp) + " BRELLAN_REGISTRY=" + Quote(hive) +
                                " sh -c 'ulimit -c 0; echo $$ >" + pidFile + "; exec \"$0\" --spdif - out.wav' " +
                                Quote(tool) + " 2>" + Quote(dir + "/stderr");
    FILE* pipe = popen(command.c_str(), "w");
    ASSERT_NE(pipe, nullptr);
    for (int i = 0; i < 8; ++i) ASSERT_EQ(std::fwrite(sample.data(), 1, sample.size(), pipe), sample.size());
    std::fflush(pipe);
    bool started = false;
    for (int i = 0; i < 1000 && !started; ++i) {  // up to 10 s
      started = Outputs({"out.wav"}).size() == 1;
      if (!started) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(started) << "the run never opened its output";
    const std::string pid = Text(ReadFileBytes(pidFile));
    ASSERT_FALSE(pid.empty());
    ASSERT_EQ(kill(std::atoi(pid.c_str()), c.signal), 0);
    // The shell around the run reports a death by the signal as 128 + its
    // number too.
    const int status = pclose(pipe);
    EXPECT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 128 + c.signal);
    if (c.says) {
      EXPECT_EQ(Text(ReadFileBytes(dir + "/stderr")), "brellan-decode: " + std::string(c.says) + "\n");
    }
    EXPECT_EQ(Outputs({"out.wav"}), std::vector<std::string>()) << "no temporary file is left";
    EXPECT_EQ(ReadFileBytes(In("out.wav")), old) << "the older OUTPUT is kept";
    EXPECT_TRUE(fs::is_empty(temp)) << "the run's settings are left in " << temp;
  }
}

// A reader of standard output that goes away (head) ends the run with
// 128 + SIGPIPE, as the signal itself would, and a word of why.
TEST_F(BrellanDecodeTest, AClosedOutputPipeEndsTheRunAsItsSignalWould) {
  Bytes long_;
  const Bytes sample = Sample();
  for (int i = 0; i < 6; ++i) long_.insert(long_.end(), sample.begin(), sample.end());
  ASSERT_TRUE(WriteFile(In("long.ac3"), long_));
  ASSERT_EQ(Shell("{ \"$T\" long.ac3 - 2>err; echo $? >rc; } | head -c 100 >/dev/null"), 0);
  EXPECT_EQ(Text(ReadFileBytes(In("rc"))), "141\n");
  EXPECT_EQ(Text(ReadFileBytes(In("err"))), "brellan-decode: stopped: the output's reader closed the pipe\n");
}

// The file-size limit (ulimit -f) stops the run with a write error that
// names it, and nothing is left.
TEST_F(BrellanDecodeTest, TheFileSizeLimitIsNamedAndLeavesNoFile) {
  Bytes long_;
  const Bytes sample = Sample();
  for (int i = 0; i < 30; ++i) long_.insert(long_.end(), sample.begin(), sample.end());
  ASSERT_TRUE(WriteFile(In("long.ac3"), long_));
  const Bytes old = {'o', 'l', 'd'};
  ASSERT_TRUE(WriteFile(In("out.wav"), old));
  // 1000 blocks of 512 bytes, a fifth of what the 10 s of output take.
  const int code = Shell("ulimit -f 1000; exec \"$T\" long.ac3 out.wav 2>" + Quote(dir + "/stderr"));
  const std::string err = Text(ReadFileBytes(dir + "/stderr"));
  EXPECT_EQ(code, 2) << err;
  EXPECT_NE(err.find("cannot write 'out.wav': File too large (the file-size limit of this process, ulimit -f, was "
                     "reached"),
            std::string::npos)
      << err;
  EXPECT_EQ(Outputs({"long.ac3", "out.wav"}), std::vector<std::string>()) << "no temporary file is left";
  EXPECT_EQ(ReadFileBytes(In("out.wav")), old);
}

// Interrupted before any input came: while opening a FIFO that has no
// writer, and while reading a pipe that stays empty.
TEST_F(BrellanDecodeTest, InterruptedWhileWaitingForInput) {
  const std::string fifo = dir + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const bool openTheWriter : {false, true}) {
    SCOPED_TRACE(openTheWriter ? "reading an empty pipe" : "opening a FIFO");
    const std::string pidFile = dir + "/pid";
    fs::remove(pidFile);
    const std::string args = openTheWriter ? "- out.wav <" + Quote(fifo) : Quote(fifo) + " out.wav";
    const std::string command = "cd " + Quote(work) + " && BRELLAN_REGISTRY=" + Quote(hive) + " sh -c 'echo $$ >" +
                                pidFile + "; exec \"$0\" " + args + "' " + Quote(tool) + " 2>" +
                                Quote(dir + "/stderr") + " &";
    int writer = -1;
    if (openTheWriter) {
      ASSERT_EQ(std::system(command.c_str()), 0);
      writer = open(fifo.c_str(), O_WRONLY);  // waits for the reader; writes nothing
      ASSERT_GE(writer, 0);
    } else {
      ASSERT_EQ(std::system(command.c_str()), 0);
    }
    std::string pid;
    for (int i = 0; i < 500 && pid.empty(); ++i) {
      pid = Text(ReadFileBytes(pidFile));
      if (pid.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_FALSE(pid.empty());
    const pid_t child = std::atoi(pid.c_str());
    // On a loaded machine the exec and the tool's start can take longer than
    // any fixed pause: wait until the process is the tool and asleep (in the
    // open or the read, its signal handlers long installed), then a little.
    const std::string proc = "/proc/" + std::to_string(child);
    std::error_code error;
    const fs::path toolPath = fs::canonical(tool, error);
    bool waiting = false;
    for (int i = 0; i < 1000 && !waiting; ++i) {
      const std::string stat = Text(ReadFileBytes(proc + "/stat"));
      const size_t close = stat.rfind(')');
      waiting = fs::read_symlink(proc + "/exe", error) == toolPath && close != std::string::npos &&
                close + 2 < stat.size() && stat[close + 2] == 'S';
      if (!waiting) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(waiting) << "the tool never waited for its input";
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(kill(child, SIGINT), 0);
    // The child is not ours to wait for (the shell started it): wait for it
    // to go, as a bound on a hang.
    bool gone = false;
    for (int i = 0; i < 1000 && !gone; ++i) {
      gone = kill(child, 0) != 0;
      if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (writer >= 0) close(writer);
    if (!gone) kill(child, SIGKILL);  // so that a hang fails this test alone instead of holding ctest
    ASSERT_TRUE(gone) << "the run did not stop";
    const std::string err = Text(ReadFileBytes(dir + "/stderr"));
    EXPECT_EQ(err, "brellan-decode: interrupted; no output written\n");
    EXPECT_EQ(Outputs({}), std::vector<std::string>());
  }
}

// --- AC-3 and DTS pass-through --------------------------------------------------

TEST_F(BrellanDecodeTest, Ac3PassThroughIsWhatThePackerDelivers) {
  const Bytes sample = Sample();
  ASSERT_FALSE(sample.empty());
  ASSERT_TRUE(WriteFile(In("in.ac3"), sample));
  const Bytes bursts = Packed<CAc3SpdifPacker>(sample);
  ASSERT_EQ(bursts.size(), 11u * 6144u);
  for (const char* how : {"--spdif", "--set AC3SPDIFEnabled=1"}) {
    Result r = Run(std::string(how) + " in.ac3 out.wav");
    ASSERT_EQ(r.code, 0) << how << ": " << r.err;
    EXPECT_EQ(r.err,
              "in.ac3: AC-3 3/2+LFE 48 kHz passed through as IEC 61937: 0.35 s, 11 frames, 0 concealed -> out.wav\n");
    EXPECT_TRUE(WavData(ReadFileBytes(In("out.wav")), 48000) == bursts) << how;
    r = Run(std::string(how) + " in.ac3 out.spdif");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(ReadFileBytes(In("out.spdif")) == bursts) << how;
  }
  std::vector<std::string> left = Outputs({"in.ac3"});
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"out.spdif", "out.wav"})) << "no temporary file is left";
}

TEST_F(BrellanDecodeTest, StandardInputAndOutput) {
  const Bytes sample = Sample();
  ASSERT_TRUE(WriteFile(In("in.ac3"), sample));
  const Bytes bursts = Packed<CAc3SpdifPacker>(sample);
  Result r = Run("--spdif - -", In("in.ac3"));
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(r.out == bursts) << "standard output is raw";
  EXPECT_NE(r.err.find("standard input: AC-3"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("-> standard output"), std::string::npos) << r.err;
  r = Run("--spdif - out.wav", In("in.ac3"));
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(WavData(ReadFileBytes(In("out.wav")), 48000) == bursts);
  r = Run("--spdif in.ac3 -");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(r.out == bursts);
}

// An input of many read pieces decodes to the same bytes from a named file
// and from standard input, and to as many as its repetitions give.
TEST_F(BrellanDecodeTest, AFileOfManyPiecesDecodesAsFromStandardInput) {
  const Bytes sample = Sample();
  Bytes input;
  while (input.size() < 2 * 1024 * 1024 + 100000) input.insert(input.end(), sample.begin(), sample.end());
  ASSERT_TRUE(WriteFile(In("one.ac3"), sample));
  ASSERT_TRUE(WriteFile(In("in.ac3"), input));
  Result r = Run("one.ac3 one.raw");
  ASSERT_EQ(r.code, 0) << r.err;
  r = Run("in.ac3 file.raw");
  ASSERT_EQ(r.code, 0) << r.err;
  r = Run("- stdin.raw", In("in.ac3"));
  ASSERT_EQ(r.code, 0) << r.err;
  const Bytes fromFile = ReadFileBytes(In("file.raw"));
  EXPECT_EQ(fromFile.size(), input.size() / sample.size() * ReadFileBytes(In("one.raw")).size());
  EXPECT_TRUE(fromFile == ReadFileBytes(In("stdin.raw"))) << "the outputs differ";
}

TEST_F(BrellanDecodeTest, DtsIsAlwaysPassedThrough) {
  struct Input {
    std::string name;
    Bytes data;
  };
  std::vector<Input> inputs;
  if (HaveFfmpeg() && Ffmpeg("-f lavfi -i sine=frequency=440:duration=0.5:sample_rate=48000 -ac 2 -c:a dca "
                             "-strict -2 made.dts")) {
    inputs.push_back({"made.dts", ReadFileBytes(In("made.dts"))});
  }
  // A DTS-HD file: its file header comes before the first core frame.
  if (FileExists(MediaPath("dts/fate_core_51_24_48_768_0.dtshd"))) {
    inputs.push_back({"hd.dtshd", ReadFileBytes(MediaPath("dts/fate_core_51_24_48_768_0.dtshd"))});
    ASSERT_TRUE(WriteFile(In("hd.dtshd"), inputs.back().data));
  }
  if (inputs.empty()) GTEST_SKIP() << "neither ffmpeg nor the shared DTS sample is available";
  for (const Input& input : inputs) {
    const Bytes bursts = Packed<CDtsSpdifPacker>(input.data);
    ASSERT_FALSE(bursts.empty()) << input.name;
    const Result r = Run(input.name + " out.wav");
    ASSERT_EQ(r.code, 0) << input.name << ": " << r.err;
    EXPECT_NE(r.err.find("passed through as IEC 61937"), std::string::npos) << r.err;
    EXPECT_TRUE(WavData(ReadFileBytes(In("out.wav")), 48000) == bursts) << input.name;
  }
}

// mixed.ac3: the bundled sample (48 kHz) followed by 0.2 s of 44.1 kHz AC-3
// that ffmpeg makes (at44.ac3).
bool BrellanDecodeTest::MakeMixedRates(Bytes* first, Bytes* second, Bytes* mixed) const {
  if (!Ffmpeg("-f lavfi -i sine=frequency=440:duration=0.2:sample_rate=44100 -c:a ac3 at44.ac3")) return false;
  *first = Sample();
  *second = ReadFileBytes(In("at44.ac3"));
  *mixed = *first;
  mixed->insert(mixed->end(), second->begin(), second->end());
  return !second->empty() && WriteFile(In("mixed.ac3"), *mixed);
}

// A WAV file holds one format: at a rate change the file is finished and
// NAME-2.wav goes on, which the user is told; raw output goes on in one file.
TEST_F(BrellanDecodeTest, ARateChangeFinishesTheWaveFileAndStartsTheNext) {
  REQUIRE_FFMPEG();
  Bytes first, second, mixed;
  ASSERT_TRUE(MakeMixedRates(&first, &second, &mixed));
  Result r = Run("--spdif mixed.ac3 out.wav");
  ASSERT_EQ(r.code, 0) << r.err;
  // The parts together are the whole stream's bursts, cut where the rate changes.
  Bytes parts = WavData(ReadFileBytes(In("out.wav")), 48000);
  EXPECT_EQ(parts.size(), Packed<CAc3SpdifPacker>(first).size());
  const Bytes rest = WavData(ReadFileBytes(In("out-2.wav")), 44100);
  parts.insert(parts.end(), rest.begin(), rest.end());
  EXPECT_TRUE(parts == Packed<CAc3SpdifPacker>(mixed));
  EXPECT_NE(r.err.find("the format changes from IEC 61937 at 48000 Hz to IEC 61937 at 44100 Hz at 0.35 s: "
                       "'out.wav' ends there and 'out-2.wav' goes on"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("-> out.wav, out-2.wav\n"), std::string::npos) << r.err;
  r = Run("--spdif mixed.ac3 out.raw");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(ReadFileBytes(In("out.raw")) == Packed<CAc3SpdifPacker>(mixed));
  EXPECT_FALSE(FileExists(In("out-2.raw")));
  EXPECT_EQ(r.err.find("format changes"), std::string::npos) << r.err;
}

// A re-run onto an existing series replaces its parts as it replaces
// NAME.wav; a part beyond the new run's is named and left. A later part that
// is INPUT, or that the user may not write, fails the run and nothing changes.
TEST_F(BrellanDecodeTest, ARerunReplacesTheEarlierRunsParts) {
  REQUIRE_FFMPEG();
  REQUIRE_UNPRIVILEGED_USER();
  Bytes first, second, mixed;
  ASSERT_TRUE(MakeMixedRates(&first, &second, &mixed));
  for (const char* name : {"out.wav", "out-2.wav", "out-3.wav"}) {
    ASSERT_TRUE(WriteFile(In(name), Bytes{'o', 'l', 'd'}));
    GiveToRunUser(In(name));
  }
  Result r = RunAsUser("--spdif mixed.ac3 out.wav");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(WavData(ReadFileBytes(In("out.wav")), 48000).size(), Packed<CAc3SpdifPacker>(first).size());
  EXPECT_EQ(WavData(ReadFileBytes(In("out-2.wav")), 44100).size(), Packed<CAc3SpdifPacker>(second).size());
  EXPECT_TRUE(ReadFileBytes(In("out-3.wav")) == (Bytes{'o', 'l', 'd'}));
  EXPECT_NE(r.err.find("'out.wav' ends there and 'out-2.wav' goes on"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("-> out.wav, out-2.wav\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("'out-3.wav' was not written by this run and is left as it was"), std::string::npos)
      << r.err;
  std::vector<std::string> names = Outputs({"at44.ac3", "mixed.ac3"});
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"out-2.wav", "out-3.wav", "out.wav"})) << "no temporary file is left";
  // The next part is INPUT, or read-only: the run fails, and every file is
  // as it was.
  fs::remove(In("out-3.wav"));
  fs::create_hard_link(In("mixed.ac3"), In("in-2.wav"));
  fs::copy_file(In("mixed.ac3"), In("in.wav"));
  GiveToRunUser(In("in.wav"));
  r = RunAsUser("--spdif mixed.ac3 in.wav");
  EXPECT_EQ(r.code, 2) << r.err;
  EXPECT_NE(r.err.find("the next part of the output, 'in-2.wav', is the same file as INPUT"), std::string::npos)
      << r.err;
  EXPECT_TRUE(ReadFileBytes(In("in.wav")) == mixed);
  const Bytes part2 = ReadFileBytes(In("out-2.wav"));
  fs::permissions(In("out-2.wav"), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const Bytes part1 = ReadFileBytes(In("out.wav"));
  r = RunAsUser("mixed.ac3 out.wav");
  EXPECT_EQ(r.code, 2) << r.err;
  EXPECT_NE(r.err.find("cannot write 'out-2.wav': Permission denied"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("goes on"), std::string::npos) << "no part was written: " << r.err;
  EXPECT_TRUE(ReadFileBytes(In("out.wav")) == part1);
  EXPECT_TRUE(ReadFileBytes(In("out-2.wav")) == part2);
  EXPECT_EQ(Outputs({"at44.ac3", "mixed.ac3", "in.wav", "in-2.wav"}).size(), 2u) << "no temporary file is left";
}

// The decoder filter reads its settings itself; a run gives it its own in a
// private store in $TMPDIR, which it removes, and the user's store is left
// as it was. A $TMPDIR that cannot take it falls back to /tmp.
TEST_F(BrellanDecodeTest, TheRunsOwnSettingsLeaveNoTrace) {
  ASSERT_TRUE(WriteFile(In("in.ac3"), Sample()));
  ASSERT_EQ(Run("in.ac3 first.wav").code, 0);  // the store now holds every setting
  const Bytes stored = ReadFileBytes(hive);
  const std::string tmp = dir + "/tmp";
  fs::create_directory(tmp);
  Result r = RunWith("BRELLAN_REGISTRY=" + Quote(hive) + " TMPDIR=" + Quote(tmp),
                     "--set HDR=5 --set CompressionMode=0 --spdif in.ac3 second.wav");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(fs::is_empty(tmp)) << "the private store is left in " << tmp;
  EXPECT_TRUE(ReadFileBytes(hive) == stored) << "the user's store changed";
  r = RunWith("BRELLAN_REGISTRY=" + Quote(hive) + " TMPDIR=" + Quote(dir + "/absent"), "in.ac3 third.wav");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(ReadFileBytes(In("third.wav")) == ReadFileBytes(In("first.wav")));
}

// "devices": the decoder filter's list, one numbered line a device, or a
// line saying there is none; it takes no arguments.
TEST_F(BrellanDecodeTest, DevicesListsTheFiltersSoundDevices) {
  Result r = Run("devices");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const std::string out = Text(r.out);
  if (out != "no sound-output devices found\n") {
    std::istringstream lines(out);
    int n = 0;
    for (std::string line; std::getline(lines, line); ++n) EXPECT_EQ(line.rfind(std::to_string(n) + ": ", 0), 0u) << line;
    EXPECT_GT(n, 0) << out;
  }
  r = Run("devices extra");
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("devices takes no arguments"), std::string::npos) << r.err;
}

// --- LPCM -------------------------------------------------------------------------

TEST_F(BrellanDecodeTest, LpcmProgramStreamToWave) {
  REQUIRE_FFMPEG();
  ASSERT_TRUE(Ffmpeg("-f lavfi -i sine=frequency=1000:duration=1:sample_rate=48000 -ac 2 -c:a pcm_dvd -f dvd "
                     "tone.vob"));
  ASSERT_TRUE(Ffmpeg("-i tone.vob -f s16le reference.raw"));
  const Result r = Run("tone.vob out.wav");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err,
            "tone.vob: program stream, stream 0xA0: LPCM 16-bit 2 ch 48 kHz decoded to 16-bit stereo: 1.00 s, "
            "48000 sample frames, 0 concealed -> out.wav\n");
  const Bytes pcm = WavData(ReadFileBytes(In("out.wav")), 48000);
  EXPECT_EQ(pcm.size(), 48000u * 4);
  EXPECT_TRUE(pcm == ReadFileBytes(In("reference.raw"))) << "16-bit LPCM comes out exact";
}

TEST_F(BrellanDecodeTest, BareLpcmThroughPipes) {
  // Big-endian 16-bit stereo in, little-endian out. Samples come in groups
  // of two frames, so an odd last frame is reported, not decoded.
  for (size_t frames : {size_t{4}, size_t{12344}, size_t{12345}}) {
    Bytes be(frames * 4);
    for (size_t i = 0; i < be.size(); ++i) be[i] = static_cast<uint8_t>(i * 7 + i / 3);
    ASSERT_TRUE(WriteFile(In("in.pcm"), be));
    Bytes le(frames / 2 * 8);
    for (size_t i = 0; i < le.size(); i += 2) {
      le[i] = be[i + 1];
      le[i + 1] = be[i];
    }
    const Result r = Run("--type lpcm - -", In("in.pcm"));
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(r.out == le) << frames;
    EXPECT_EQ(r.err.find("4 trailing bytes short of a whole sample group") != std::string::npos, frames % 2 == 1)
        << r.err;
    const Result w = Run("--type lpcm in.pcm out.wav");
    ASSERT_EQ(w.code, 0) << w.err;
    EXPECT_TRUE(WavData(ReadFileBytes(In("out.wav")), 48000) == le) << frames;
  }
}

// --- program streams: stream selection ---------------------------------------------

// A PES packet of private stream 1 or MPEG audio, MPEG-2 header without PTS.
// Filled in place: GCC 12 at -O3 takes inserts into a small vector for
// writes beyond its bounds (-Warray-bounds).
Bytes Pes(uint8_t streamId, int subId, const uint8_t* data, size_t n) {
  const size_t subHeader = subId >= 0 ? 4 : 0;
  const size_t body = 3 + subHeader + n;
  Bytes p(6 + body, 0);
  p[2] = 1;
  p[3] = streamId;
  p[4] = static_cast<uint8_t>(body >> 8);
  p[5] = static_cast<uint8_t>(body);
  p[6] = 0x81;
  if (subId >= 0) {
    p[9] = static_cast<uint8_t>(subId);
    p[10] = 0x01;
    p[12] = 0x01;
  }
  if (n > 0) std::copy(data, data + n, p.begin() + static_cast<std::ptrdiff_t>(9 + subHeader));
  return p;
}

TEST_F(BrellanDecodeTest, StreamPicksTheAudioStreamOfAProgramStream) {
  // AC-3 (0x80) and LPCM (0xA0) interleaved, with video and sub-pictures.
  const Bytes ac3 = Sample();
  Bytes lpcmData(24000 * 4);
  for (size_t i = 0; i < lpcmData.size(); ++i) lpcmData[i] = static_cast<uint8_t>(i * 5 + i / 7);
  const uint8_t pack[] = {0, 0, 1, 0xBA, 0x44, 0, 4, 0, 4, 1, 1, 0x89, 0xC3, 0xF8};
  const uint8_t picture[40] = {};
  Bytes ps;
  for (size_t a = 0, l = 0; a < ac3.size() || l < lpcmData.size();) {
    ps.insert(ps.end(), pack, pack + sizeof pack);
    Bytes packet = Pes(0xE0, -1, picture, sizeof picture);
    ps.insert(ps.end(), packet.begin(), packet.end());
    if (a < ac3.size()) {
      const size_t n = std::min<size_t>(2000, ac3.size() - a);
      packet = Pes(0xBD, 0x80, ac3.data() + a, n);
      ps.insert(ps.end(), packet.begin(), packet.end());
      a += n;
    }
    packet = Pes(0xBD, 0x20, picture, sizeof picture);
    ps.insert(ps.end(), packet.begin(), packet.end());
    if (l < lpcmData.size()) {
      const size_t n = std::min<size_t>(2000, lpcmData.size() - l);
      Bytes payload = {0x00, 0x01, 0x80};  // 16-bit, 48 kHz, 2 channels
      payload.insert(payload.end(), lpcmData.begin() + l, lpcmData.begin() + l + n);
      packet = Pes(0xBD, 0xA0, payload.data(), payload.size());
      ps.insert(ps.end(), packet.begin(), packet.end());
      l += n;
    }
  }
  ASSERT_TRUE(WriteFile(In("two.vob"), ps));
  Bytes lpcmOut(lpcmData.size());
  for (size_t i = 0; i < lpcmData.size(); i += 2) {
    lpcmOut[i] = lpcmData[i + 1];
    lpcmOut[i + 1] = lpcmData[i];
  }

  Result r = Run("--spdif two.vob first.raw");  // the first audio stream
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("stream 0x80: AC-3 3/2+LFE 48 kHz"), std::string::npos) << r.err;
  EXPECT_TRUE(ReadFileBytes(In("first.raw")) == Packed<CAc3SpdifPacker>(ac3));
  r = Run("--stream 0xA0 two.vob lpcm.raw");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("stream 0xA0: LPCM 16-bit 2 ch 48 kHz"), std::string::npos) << r.err;
  EXPECT_TRUE(ReadFileBytes(In("lpcm.raw")) == lpcmOut);
  r = Run("--type ps --stream 160 two.vob lpcm2.raw");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(ReadFileBytes(In("lpcm2.raw")) == lpcmOut);
  r = Run("--stream 0x81 two.vob none.raw");
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err,
            "brellan-decode: no audio stream 0x81 in 'two.vob' (its audio streams: 0x80, 0xA0); use --stream to pick "
            "one\n");
  EXPECT_FALSE(FileExists(In("none.raw")));
}

TEST_F(BrellanDecodeTest, RealDvdProgramStreams) {
  REQUIRE_MEDIA("ps/fate_dvd_still_frame.vob");
  REQUIRE_MEDIA("ac3/fate_dvd_still_frame.ac3");
  const Result r = Run(Quote(MediaPath("ps/fate_dvd_still_frame.vob")) + " --spdif out.wav");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("stream 0x80: AC-3 2/0 48 kHz passed through as IEC 61937"), std::string::npos) << r.err;
  EXPECT_TRUE(WavData(ReadFileBytes(In("out.wav")), 48000) ==
              Packed<CAc3SpdifPacker>(ReadFileBytes(MediaPath("ac3/fate_dvd_still_frame.ac3"))));
  if (FileExists(MediaPath("ps/fate_cavs.mpg")) && FileExists(MediaPath("mp2/fate_cavs.mp2"))) {
    // The MPEG audio of a DVD-style program stream decodes as its elementary stream does.
    const Result m = Run(Quote(MediaPath("ps/fate_cavs.mpg")) + " out2.wav");
    ASSERT_EQ(m.code, 0) << m.err;
    EXPECT_NE(m.err.find("stream 0xC0: MPEG-1 Layer II 48 kHz stereo decoded"), std::string::npos) << m.err;
    EXPECT_TRUE(WavData(ReadFileBytes(In("out2.wav")), 48000) ==
                MpegDecoded(ReadFileBytes(MediaPath("mp2/fate_cavs.mp2"))));
  }
}

// --- settings -------------------------------------------------------------------------

TEST_F(BrellanDecodeTest, ConfigPrintsTheDefaultsInTableOrder) {
  const Result r = Run("config");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(Text(r.out), kDefaults);
  EXPECT_EQ(r.err, "");
}

TEST_F(BrellanDecodeTest, ConfigStoresValuesThatASecondProcessSees) {
  Result r = Run("config CompressionMode=2 HDR=0x80 AC3SPDIFEnabled=1");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(Text(r.out), "stored CompressionMode=2\nstored HDR=128\nstored AC3SPDIFEnabled=1\n");
  r = Run("config");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(Text(r.out),
            "CompressionMode=2\nDialogNormalization=1\nHDR=128\nLDR=0\nSurroundCompatible=1\nEnableLFE=0\n"
            "AC3SPDIFEnabled=1\nSPDIFoutOnly=0\nOutputChannels=2\n");
  // The stored AC3SPDIFEnabled makes a run pass AC-3 through without --spdif.
  ASSERT_TRUE(WriteFile(In("in.ac3"), Sample()));
  r = Run("in.ac3 out.raw");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(ReadFileBytes(In("out.raw")) == Packed<CAc3SpdifPacker>(Sample()));
  // A refused value stores nothing, not even the valid ones before it.
  r = Run("config LDR=5 HDR=300");
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("HDR=300 is out of range 0..256"), std::string::npos) << r.err;
  EXPECT_NE(Text(Run("config").out).find("LDR=0\n"), std::string::npos);
}

TEST_F(BrellanDecodeTest, SetChangesOnlyTheRun) {
  ASSERT_TRUE(WriteFile(In("in.ac3"), Sample()));
  Result r = Run("--set AC3SPDIFEnabled=1 --set CompressionMode=0 in.ac3 out.wav");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(Text(Run("config").out), kDefaults);
  // Without pass-through AC-3 is decoded, or refused where this build has no
  // AC-3 decoder; either way it is not passed through.
  const std::string passedThrough = "passed through as IEC 61937";
  r = Run("in.ac3 again.wav");
  EXPECT_EQ(r.err.find(passedThrough), std::string::npos) << "AC3SPDIFEnabled was not stored: " << r.err;
  // Over stored values too: the stored value survives the run.
  ASSERT_EQ(Run("config AC3SPDIFEnabled=1").code, 0);
  const Bytes before = ReadFileBytes(hive);
  r = Run("in.ac3 second.wav");
  EXPECT_NE(r.err.find(passedThrough), std::string::npos) << "the stored value turns pass-through on: " << r.err;
  r = Run("--set AC3SPDIFEnabled=0 in.ac3 third.wav");
  EXPECT_EQ(r.err.find(passedThrough), std::string::npos) << "the override turns pass-through off: " << r.err;
  EXPECT_TRUE(ReadFileBytes(hive) == before);
  EXPECT_NE(Text(Run("config").out).find("AC3SPDIFEnabled=1\n"), std::string::npos);
}

TEST_F(BrellanDecodeTest, SpdifOnlyRefusesPcmOutput) {
  Bytes be(4000, 0x11);
  ASSERT_TRUE(WriteFile(In("in.pcm"), be));
  ASSERT_EQ(Run("config AC3SPDIFEnabled=1 SPDIFoutOnly=1").code, 0);
  Result r = Run("--type lpcm in.pcm out.wav");
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("add --set SPDIFoutOnly=0"), std::string::npos) << r.err;
  EXPECT_FALSE(FileExists(In("out.wav")));
  r = Run("--set SPDIFoutOnly=0 --type lpcm in.pcm out.wav");
  EXPECT_EQ(r.code, 0) << r.err;
}

TEST_F(BrellanDecodeTest, ADamagedHiveFileIsNamedAndLeftAsItIs) {
  const Bytes damaged = {'n', 'o', 't', ' ', 'a', ' ', 'h', 'i', 'v', 'e', '\n', 0x01, 0x02, 0xFF};
  ASSERT_TRUE(WriteFile(hive, damaged));
  Result r = Run("config CompressionMode=2");
  EXPECT_NE(r.code, 0);
  EXPECT_NE(r.err.find("cannot store CompressionMode=2"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(hive), std::string::npos) << "names the file: " << r.err;
  EXPECT_NE(r.err.find("Repair the file"), std::string::npos) << r.err;
  EXPECT_EQ(Text(r.out), "");
  EXPECT_TRUE(ReadFileBytes(hive) == damaged);
  r = Run("config");
  EXPECT_NE(r.code, 0);
  EXPECT_NE(r.err.find(hive), std::string::npos) << r.err;
  EXPECT_TRUE(ReadFileBytes(hive) == damaged);
  // A decoding run still works, on the defaults, and says so.
  ASSERT_TRUE(WriteFile(In("in.ac3"), Sample()));
  r = Run("--spdif in.ac3 out.wav");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("using the defaults"), std::string::npos) << r.err;
  EXPECT_TRUE(ReadFileBytes(hive) == damaged);
}

// Without BRELLAN_REGISTRY the hive is found from XDG_CONFIG_HOME (an
// absolute path only) or HOME; the message about a damaged hive must name
// that file, not another one.
TEST_F(BrellanDecodeTest, ADamagedHiveAtTheDefaultLocationIsNamed) {
  const std::string home = dir + "/home";
  const std::string xdg = dir + "/xdg";
  const struct {
    std::string xdgConfigHome;
    std::string hiveFile;
  } kCases[] = {
      {xdg, xdg + "/brellan/hklm.reg"},
      {"relative-config", home + "/.config/brellan/hklm.reg"},  // not absolute: ignored
  };
  const Bytes damaged = {'n', 'o', 't', ' ', 'a', ' ', 'h', 'i', 'v', 'e', '\n'};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.xdgConfigHome);
    fs::create_directories(fs::path(c.hiveFile).parent_path());
    ASSERT_TRUE(WriteFile(c.hiveFile, damaged));
    const std::string environment =
        "-u BRELLAN_REGISTRY HOME=" + Quote(home) + " XDG_CONFIG_HOME=" + Quote(c.xdgConfigHome);
    const Result r = RunWith(environment, "config CompressionMode=2");
    EXPECT_NE(r.code, 0);
    EXPECT_NE(r.err.find("'" + c.hiveFile + "'"), std::string::npos) << "names the file: " << r.err;
    EXPECT_TRUE(ReadFileBytes(c.hiveFile) == damaged);
    fs::remove(c.hiveFile);
  }
}

// A run that finds nothing to decode names the file and says what to try.
TEST_F(BrellanDecodeTest, NothingToDecodeSaysWhatToTry) {
  ASSERT_TRUE(WriteFile(In("in.ac3"), Sample()));
  // Four DTS core frames of 1024 bytes with NBLKS = 7 (256 samples): taken
  // for DTS, but the packer sends only 512-sample frames.
  const Bytes header = {0x7F, 0xFE, 0x80, 0x01, 0xFC, 0x1C, 0x3F, 0xF0, 0xB4};
  Bytes dts;
  for (int f = 0; f < 4; ++f) {
    dts.insert(dts.end(), header.begin(), header.end());
    dts.resize(dts.size() + 1024 - header.size(), 0);
  }
  ASSERT_TRUE(WriteFile(In("short.dts"), dts));
  const struct {
    const char* args;
    const char* message;
  } kCases[] = {
      {"--type dts in.ac3 out.wav",
       "brellan-decode: nothing could be decoded from 'in.ac3': no complete DTS frame found; check that it holds "
       "DTS, or leave out --type to have its kind detected\n"},
      {"short.dts out.wav",
       "brellan-decode: nothing could be decoded from 'short.dts': no complete DTS frame found; check that the "
       "file is complete and undamaged\n"},
      {"--type ps in.ac3 out.wav",
       "brellan-decode: no audio stream found in program stream 'in.ac3'; it holds no AC-3, DTS, LPCM or MPEG "
       "audio packets (if it is not a program stream, leave out --type ps or name its kind)\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.args);
    const Result r = Run(c.args);
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, c.message);
    EXPECT_EQ(Outputs({"in.ac3", "short.dts"}), std::vector<std::string>());
  }
}

}  // namespace

namespace {

ino_t InodeOf(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

}  // namespace

// --- output and settings files behind links ------------------------------------------

// A link as OUTPUT stays a link: the file it leads to (at the end of a chain,
// or not yet existing) receives the output.
TEST_F(BrellanDecodeTest, OutputLinksAreFollowedToTheirTarget) {
  ASSERT_TRUE(WriteFile(In("in.ac3"), Sample()));
  const Bytes bursts = Packed<CAc3SpdifPacker>(Sample());
  ASSERT_TRUE(WriteFile(In("real.raw"), {'o', 'l', 'd'}));
  fs::create_directory(In("sub"));
  fs::create_symlink("real.raw", In("out.raw"));            // to an existing file
  fs::create_symlink("out.raw", In("chain.raw"));           // a chain of two links
  fs::create_symlink("sub/later.raw", In("dangling.raw"));  // to a file not made yet
  for (const char* link : {"out.raw", "chain.raw", "dangling.raw"}) {
    SCOPED_TRACE(link);
    const Result r = Run(std::string("--spdif in.ac3 ") + link);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(fs::is_symlink(In(link))) << "the link must stay a link";
    EXPECT_TRUE(ReadFileBytes(In(link)) == bursts) << "the output reaches the link's target";
  }
  EXPECT_TRUE(ReadFileBytes(In("real.raw")) == bursts);
  EXPECT_TRUE(ReadFileBytes(In("sub/later.raw")) == bursts);
  std::vector<std::string> left = Outputs({"in.ac3", "real.raw", "out.raw", "chain.raw", "dangling.raw", "sub"});
  EXPECT_EQ(left, std::vector<std::string>()) << "no temporary file is left";
}

TEST_F(BrellanDecodeTest, AHiveBehindALinkStaysALink) {
  const std::string real = dir + "/real.reg";
  ASSERT_EQ(Run("config HDR=7").code, 0);
  fs::rename(hive, real);
  fs::create_symlink(real, hive);
  const Result r = Run("config LDR=9");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(fs::is_symlink(hive)) << "the link must stay a link";
  const std::string text = Text(ReadFileBytes(real));
  EXPECT_NE(text.find("\"HDR\"=dword:00000007"), std::string::npos) << text;
  EXPECT_NE(text.find("\"LDR\"=dword:00000009"), std::string::npos) << text;
}

// --- settings written by one process while others decode ------------------------------

// A decode loads each setting with its default and writes it back; natively
// that is one locked step, writing only what the hive lacks, so a value
// stored by `config` meanwhile is never undone.
TEST_F(BrellanDecodeTest, StoresSurviveConcurrentDecodes) {
  ASSERT_TRUE(WriteFile(In("in.ac3"), Sample()));
  const std::string env = "BRELLAN_REGISTRY=" + Quote(hive);
  const std::string script =
      "cd " + Quote(work) + " || exit 9\n"
      "( while [ ! -e stop ]; do env " + env + " " + Quote(tool) + " in.ac3 out.raw 2>/dev/null; done ) &\n"
      "lost=0\n"
      "for i in $(seq 1 200); do\n"
      "  env " + env + " " + Quote(tool) + " config HDR=$i >/dev/null || exit 8\n"
      "  env " + env + " " + Quote(tool) + " config | grep -qx \"HDR=$i\" || lost=$((lost + 1))\n"
      "done\n"
      "touch stop; wait\n"
      "echo $lost\n";
  ASSERT_TRUE(WriteFile(dir + "/race.sh", Bytes(script.begin(), script.end())));
  FILE* out = popen(("sh " + Quote(dir + "/race.sh")).c_str(), "r");
  ASSERT_NE(out, nullptr);
  char line[32] = {};
  const bool got = std::fgets(line, sizeof line, out) != nullptr;
  EXPECT_EQ(pclose(out), 0);
  ASSERT_TRUE(got);
  EXPECT_EQ(std::string(line), "0\n") << "stores undone by a concurrent decode";
  EXPECT_NE(Text(Run("config").out).find("HDR=200\n"), std::string::npos);
}

// A hive that holds every setting is not rewritten by a decode; a first
// decode creates every setting.
TEST_F(BrellanDecodeTest, ADecodeWritesTheHiveOnlyWhenASettingIsMissing) {
  ASSERT_TRUE(WriteFile(In("in.ac3"), Sample()));
  ASSERT_EQ(Run("in.ac3 first.wav").code, 0);
  const std::string text = Text(ReadFileBytes(hive));
  for (const char* name : {"CompressionMode", "DialogNormalization", "HDR", "LDR", "SurroundCompatible",
                           "EnableLFE", "AC3SPDIFEnabled", "SPDIFoutOnly", "OutputChannels"})
    EXPECT_NE(text.find(std::string("\"") + name + "\"=dword:"), std::string::npos) << name << " in " << text;
  const ino_t before = InodeOf(hive);
  ASSERT_NE(before, 0u);
  for (const char* args : {"in.ac3 second.wav", "--spdif in.ac3 third.raw", "--set HDR=5 in.ac3 fourth.wav"}) {
    ASSERT_EQ(Run(args).code, 0) << args;
    EXPECT_EQ(InodeOf(hive), before) << args << ": the hive was replaced";
    EXPECT_EQ(Text(ReadFileBytes(hive)), text) << args;
  }
}

// --- hives that cannot be written -------------------------------------------------

// Read-only files and directories bind only a user who is not root: as root
// the tool runs as nobody for these cases.
TEST_F(BrellanDecodeTest, AHiveThatCannotBeWrittenSaysWhy) {
  REQUIRE_UNPRIVILEGED_USER();
  const std::string asUser = userPrefix;
  const std::string roDir = dir + "/ro";
  fs::create_directory(roDir);
  // An existing hive, read-only: stores fail with the system's reason.
  const std::string roHive = roDir + "/hklm.reg";
  ASSERT_EQ(RunWith("BRELLAN_REGISTRY=" + Quote(roHive), "config HDR=3").code, 0);
  fs::permissions(roHive, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  fs::permissions(roDir, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                             fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  const Bytes before = ReadFileBytes(roHive);
  Result r = RunWith(asUser + "env BRELLAN_REGISTRY=" + Quote(roHive), "config HDR=4");
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("cannot write the settings file '" + roHive + "': Permission denied"), std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find("damaged"), std::string::npos) << r.err;
  EXPECT_TRUE(ReadFileBytes(roHive) == before);
  r = RunWith(asUser + "env BRELLAN_REGISTRY=" + Quote(roHive), "config");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(Text(r.out).find("HDR=3\n"), std::string::npos) << Text(r.out);
  // A writable hive in a read-only directory cannot be replaced either.
  fs::permissions(roHive, fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read |
                              fs::perms::others_write);
  r = RunWith(asUser + "env BRELLAN_REGISTRY=" + Quote(roHive), "config HDR=4");
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("cannot write the settings file '" + roHive + "': Permission denied"), std::string::npos)
      << r.err;
  EXPECT_TRUE(ReadFileBytes(roHive) == before);
  // No hive in a read-only directory: config shows the defaults.
  r = RunWith(asUser + "env BRELLAN_REGISTRY=" + Quote(roDir + "/none.reg"), "config");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(Text(r.out), kDefaults);
  EXPECT_EQ(r.err, "");
  fs::permissions(roDir, fs::perms::owner_all);
}

TEST_F(BrellanDecodeTest, EmptyFilesAreNotDamaged) {
  // A hive of no bytes is a new hive.
  ASSERT_TRUE(WriteFile(hive, {}));
  Result r = Run("config HDR=6");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(Text(Run("config").out).find("HDR=6\n"), std::string::npos);
  // An empty input says so.
  ASSERT_TRUE(WriteFile(In("empty.ac3"), {}));
  r = Run("empty.ac3 out.wav");
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err, "brellan-decode: 'empty.ac3' is empty; there is nothing to decode\n");
  r = Run("- out.wav", "/dev/null");
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("'standard input' is empty"), std::string::npos) << r.err;
  EXPECT_EQ(Outputs({"empty.ac3"}), std::vector<std::string>());
}

// --- what the summary and the exit status tell ------------------------------------

TEST_F(BrellanDecodeTest, HelpListsSettingsExitStatusesAndTheSettingsFile) {
  const Result r = Run("--help");
  EXPECT_EQ(r.code, 0);
  const std::string help = Text(r.out);
  for (const std::string& line :
       {std::string("CompressionMode      0..3    [3]"), std::string("HDR                  0..256  [0]"),
        std::string("SPDIFoutOnly         0..1    [0]"), std::string("EnableLFE"), std::string("AC3SPDIFEnabled"),
        std::string("DialogNormalization"), std::string("SurroundCompatible"), std::string("LDR "),
        std::string("Exit status: 0"), std::string("130 SIGINT"), std::string("  --  "), "'" + hive + "'"})
    EXPECT_NE(help.find(line), std::string::npos) << line << " in\n" << help;
  ASSERT_TRUE(WriteFile(In("in.ac3"), Sample()));
  EXPECT_EQ(Run("--type AC3 in.ac3 out.wav").code, 0) << "type names ignore case";
}

// A kind forced on data of another kind decodes nothing, even where a false
// sync gives a frame that fails its checks (concealed frames do not count).
TEST_F(BrellanDecodeTest, AForcedTypeThatDecodesNothingFails) {
  REQUIRE_FFMPEG();
  ASSERT_TRUE(Ffmpeg("-f lavfi -i sine=frequency=440:duration=2:sample_rate=48000 -ac 2 -c:a mp2 -b:a 192k a.mp2"));
  ASSERT_TRUE(Ffmpeg("-f lavfi -i sine=frequency=440:duration=2:sample_rate=48000 -ac 2 -c:a dca -strict -2 a.dts"));
  // An AC-3 sync pattern inside the MP2 data, whose frame fails its CRC, as
  // byte patterns of other data do now and then.
  Bytes mixed = ReadFileBytes(In("a.mp2"));
  const Bytes sample = Sample();
  Bytes falseFrame(sample.begin(), sample.begin() + 1792);
  falseFrame[900] ^= 0xFF;
  mixed.insert(mixed.begin() + 5000, falseFrame.begin(), falseFrame.end());
  ASSERT_TRUE(WriteFile(In("b.mp2"), mixed));
  for (const char* in : {"a.mp2", "a.dts", "b.mp2"}) {
    const Result r = Run(std::string("--type ac3 ") + in + " out.wav");
    EXPECT_EQ(r.code, 2) << in << ": " << r.err;
    EXPECT_NE(r.err.find("no complete AC-3 frame found"), std::string::npos) << in << ": " << r.err;
    EXPECT_FALSE(FileExists(In("out.wav"))) << in;
  }
}

TEST_F(BrellanDecodeTest, AStreamOfAnotherKindAfterTheFirstIsNamed) {
  REQUIRE_FFMPEG();
  ASSERT_TRUE(Ffmpeg("-f lavfi -i sine=frequency=440:duration=1:sample_rate=48000 -ac 2 -c:a mp2 -b:a 192k b.mp2"));
  const Bytes ac3 = Sample();
  Bytes both = ac3;
  const Bytes mp2 = ReadFileBytes(In("b.mp2"));
  both.insert(both.end(), mp2.begin(), mp2.end());
  ASSERT_TRUE(WriteFile(In("both.bin"), both));
  Result r = Run("both.bin out.wav");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("stopped at byte " + std::to_string(ac3.size()) + ": the data is no longer AC-3"),
            std::string::npos)
      << r.err;
  // A stream of one kind gets no such line.
  ASSERT_TRUE(WriteFile(In("in.ac3"), ac3));
  r = Run("in.ac3 one.wav");
  EXPECT_EQ(r.err.find("stopped at byte"), std::string::npos) << r.err;
}

// DVD LPCM is written as 48 kHz stereo whatever its rate and channels: the
// summary says so, as the WAV header does.
TEST_F(BrellanDecodeTest, TheLpcmSummaryStatesTheRateWrittenAndTheChannelsMixedDown) {
  const struct {
    uint8_t header;  // LPCM header byte 1: word length, rate code, channels - 1
    const char* mentions;
  } kCases[] = {
      {0x01, "LPCM 16-bit 2 ch 48 kHz decoded to 16-bit stereo: "},
      {0x21, "LPCM 16-bit 2 ch 144 kHz decoded to 16-bit stereo at 48 kHz"},
      {0x11, "LPCM 16-bit 2 ch 96 kHz decoded to 16-bit stereo at 48 kHz"},
      {0x05, "LPCM 16-bit 6 ch 48 kHz decoded to 16-bit stereo (6 channels mixed down)"},
  };
  const uint8_t pack[] = {0, 0, 1, 0xBA, 0x44, 0, 4, 0, 4, 1, 1, 0x89, 0xC3, 0xF8};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.mentions);
    Bytes ps;
    for (int p = 0; p < 20; ++p) {
      ps.insert(ps.end(), pack, pack + sizeof pack);
      Bytes payload = {0x00, c.header, 0x80};
      payload.resize(payload.size() + 1920, static_cast<uint8_t>(p));
      const Bytes packet = Pes(0xBD, 0xA0, payload.data(), payload.size());
      ps.insert(ps.end(), packet.begin(), packet.end());
    }
    ASSERT_TRUE(WriteFile(In("in.vob"), ps));
    const Result r = Run("in.vob out.wav");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find(c.mentions), std::string::npos) << r.err;
    WavData(ReadFileBytes(In("out.wav")), 48000);
  }
}

// --- MPEG audio: false syncs in other data ---------------------------------------------

// Random bytes hold Layer II header patterns; none may be decoded into
// noise.
TEST_F(BrellanDecodeTest, RandomBytesGiveNoMpegFrames) {
  Bytes noise(1 << 20);
  uint32_t x = 11;
  for (uint8_t& b : noise) b = static_cast<uint8_t>((x = x * 1664525u + 1013904223u) >> 24);
  ASSERT_TRUE(WriteFile(In("noise.bin"), noise));
  const Result r = Run("--type mpeg noise.bin out.wav");
  EXPECT_EQ(r.code, 2) << r.err;
  EXPECT_NE(r.err.find("no complete MPEG audio frame found"), std::string::npos) << r.err;
}

// MPEG audio of a format the decoder does not decode is refused before any
// output is opened, by name, whether detected, forced with --type or inside
// a program stream. The 24 kHz Layer II tone holds look-alike MPEG-1 headers
// at its frame period that were once decoded as two false frames.
TEST_F(BrellanDecodeTest, MpegFormatsNotDecodedAreRefusedByName) {
  REQUIRE_FFMPEG();
  // MPEG-1 Layer I, which no encoder at hand writes: frames of 384 bytes at
  // 48 kHz, 384 kbit/s, with empty bodies.
  Bytes layerOne;
  for (int n = 0; n < 50; ++n) {
    const uint8_t header[4] = {0xFF, 0xFF, 0xC4, 0x00};
    layerOne.insert(layerOne.end(), header, header + 4);
    layerOne.resize(layerOne.size() + 380);
  }
  ASSERT_TRUE(WriteFile(In("layer1.mp1"), layerOne));
  const std::string tone = "-f lavfi -i sine=frequency=1000:duration=20 -ac 2 ";
  ASSERT_TRUE(Ffmpeg(tone + "-ar 44100 -c:a libmp3lame -b:a 128k tone.mp3"));
  ASSERT_TRUE(Ffmpeg(tone + "-ar 24000 -c:a libtwolame -b:a 64k -mode joint_stereo -f mp2 lsf24.mp2"));
  ASSERT_TRUE(Ffmpeg(tone + "-ar 22050 -c:a mp2 -f mp2 lsf22.mp2"));
  ASSERT_TRUE(Ffmpeg(tone + "-ar 8000 -c:a libmp3lame -b:a 16k low.mp3"));
  ASSERT_TRUE(Ffmpeg(tone + "-ar 44100 -c:a libmp3lame -f mpeg mp3.mpg"));
  const struct {
    const char* args;
    const char* named;
  } cases[] = {
      {"layer1.mp1", "'layer1.mp1' is MPEG-1 Layer I, "},
      {"tone.mp3", "'tone.mp3' is MPEG-1 Layer III, "},
      {"--type mpeg tone.mp3", "'tone.mp3' is MPEG-1 Layer III, "},
      {"lsf24.mp2", "'lsf24.mp2' is MPEG-2 Layer II at 24 kHz, "},
      {"lsf22.mp2", "'lsf22.mp2' is MPEG-2 Layer II at 22.05 kHz, "},
      {"low.mp3", "'low.mp3' is MPEG-2.5 Layer III at 8 kHz, "},
      {"mp3.mpg", "stream 0xC0 of 'mp3.mpg' is MPEG-1 Layer III, "},
  };
  const std::vector<std::string> inputs = {"layer1.mp1", "tone.mp3", "lsf24.mp2", "lsf22.mp2", "low.mp3", "mp3.mpg"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const Result r = Run(std::string(c.args) + " out.wav");
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, std::string("brellan-decode: ") + c.named +
                         "which this decoder does not decode (it decodes MPEG-1 Layer II at 32, 44.1 or 48 kHz); "
                         "convert it to that first\n");
    EXPECT_TRUE(Outputs(inputs).empty()) << "an output file was left";
  }
}

// A WAV output that will pass 4 GB is announced when the run starts, from
// the first chunk's output: a sparse file of 100 MB whose first megabyte is
// 32 kbit/s AC-3 (48 times as many bytes out) projects to about 4.8 GB.
TEST_F(BrellanDecodeTest, AWaveThatWillPassFourGigabytesIsAnnouncedAtTheStart) {
  REQUIRE_FFMPEG();
  ASSERT_TRUE(Ffmpeg("-f lavfi -i sine=frequency=440:duration=200:sample_rate=48000 -ac 2 -c:a ac3 -b:a 32k low.ac3"));
  const std::string big = In("big.ac3");
  fs::copy_file(In("low.ac3"), big);
  fs::resize_file(big, 100u << 20);
  const char* warning = "past the 4 GB limit of a WAV file";
  Result r = Run("big.ac3 out.wav");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find(warning), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("write raw output instead"), std::string::npos) << r.err;
  EXPECT_LT(r.err.find(warning), r.err.find("big.ac3: AC-3")) << "before the summary: " << r.err;
  for (const char* args : {"big.ac3 out.raw", "low.ac3 small.wav"}) {
    r = Run(args);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err.find(warning), std::string::npos) << args << ": " << r.err;
  }
}

// --- outputs tried as a hostile user would ---------------------------------------

// An OUTPUT the user may not write is refused, as cp refuses it, and left as
// it is; a file that is replaced keeps its mode.
TEST_F(BrellanDecodeTest, AReadOnlyOutputIsRefusedAndAReplacedOneKeepsItsMode) {
  REQUIRE_UNPRIVILEGED_USER();
  ASSERT_TRUE(WriteFile(In("in.ac3"), Sample()));
  for (const char* name : {"ro.wav", "ro.raw"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(WriteFile(In(name), Bytes{'o', 'l', 'd'}));
    GiveToRunUser(In(name));
    ASSERT_EQ(chmod(In(name).c_str(), 0444), 0);
    const Result r = RunAsUser(std::string("in.ac3 ") + name);
    EXPECT_EQ(r.code, 2) << r.err;
    EXPECT_EQ(r.err, "brellan-decode: cannot write '" + std::string(name) + "': Permission denied\n");
    EXPECT_TRUE(ReadFileBytes(In(name)) == (Bytes{'o', 'l', 'd'}));
    struct stat info;
    ASSERT_EQ(stat(In(name).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0444u);
  }
  for (const mode_t mode : {0640, 0600, 0664, 0755}) {
    SCOPED_TRACE(mode);
    ASSERT_TRUE(WriteFile(In("kept.wav"), Bytes{'o', 'l', 'd'}));
    GiveToRunUser(In("kept.wav"));
    ASSERT_EQ(chmod(In("kept.wav").c_str(), mode), 0);
    const Result r = RunAsUser("in.ac3 kept.wav");
    EXPECT_EQ(r.code, 0) << r.err;
    struct stat info;
    ASSERT_EQ(stat(In("kept.wav").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, mode);
    EXPECT_GT(info.st_size, 44);
  }
  EXPECT_EQ(Outputs({"in.ac3", "ro.wav", "ro.raw", "kept.wav"}), std::vector<std::string>());
}

// A WAV OUTPUT that cannot be gone back over (a FIFO, a link to a pipe)
// gets a streaming header, whose sizes are their largest values, and all the
// audio behind it.
TEST_F(BrellanDecodeTest, AWaveToAPipeHasAStreamingHeader) {
  const Bytes sample = Sample();
  ASSERT_TRUE(WriteFile(In("in.ac3"), sample));
  ASSERT_EQ(mkfifo(In("f.wav").c_str(), 0600), 0);
  const struct {
    const char* what;
    const char* script;
  } kCases[] = {
      {"a FIFO", "cat f.wav > got.wav & \"$T\" in.ac3 f.wav 2>err; echo $? > rc; wait"},
      {"a link to /dev/stdout", "ln -sf /dev/stdout link.wav; { \"$T\" in.ac3 link.wav 2>err; echo $? > rc; } | cat > got.wav"},
  };
  const Bytes pcm = Decoded(sample);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(Shell(c.script), 0);
    EXPECT_EQ(Text(ReadFileBytes(In("rc"))), "0\n") << Text(ReadFileBytes(In("err")));
    const Bytes got = ReadFileBytes(In("got.wav"));
    ASSERT_GE(got.size(), 44u);
    EXPECT_EQ(Le32(&got[4]), 0xFFFFFFFFu) << "RIFF size";
    EXPECT_EQ(Le32(&got[40]), 0xFFFFFFFFu) << "data size";
    EXPECT_EQ(Le32(&got[24]), 48000u);
    EXPECT_TRUE(Bytes(got.begin() + 44, got.end()) == pcm);
  }
}

// A name the folder takes is written, up to its longest: the temporary
// file's name fits wherever OUTPUT's does.
TEST_F(BrellanDecodeTest, TheLongestFileNamesAreWritten) {
  ASSERT_TRUE(WriteFile(In("in.ac3"), Sample()));
  const long nameMax = pathconf(work.c_str(), _PC_NAME_MAX);
  ASSERT_GT(nameMax, 20);
  for (const long length : {nameMax - 10, nameMax - 1, nameMax}) {
    SCOPED_TRACE(length);
    const std::string name = std::string(static_cast<size_t>(length) - 4, 'n') + ".wav";
    const Result r = Run("in.ac3 " + name);
    EXPECT_EQ(r.code, 0) << r.err;
    WavData(ReadFileBytes(In(name)), 48000);
    EXPECT_EQ(Outputs({"in.ac3"}), std::vector<std::string>{name}) << "no temporary file is left";
    fs::remove(In(name));
  }
  const Result r = Run("in.ac3 " + std::string(static_cast<size_t>(nameMax) + 1, 'x'));
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("File name too long"), std::string::npos) << r.err;
}

// Random bytes forced to AC-3 hold false syncs at changing rates: a run that
// then decodes nothing writes no part and announces none.
TEST_F(BrellanDecodeTest, APartIsAnnouncedOnlyOnceItIsWritten) {
  Bytes noise(2 << 20);
  uint32_t x = 5;
  for (uint8_t& b : noise) b = static_cast<uint8_t>((x = x * 1664525u + 1013904223u) >> 24);
  ASSERT_TRUE(WriteFile(In("noise.bin"), noise));
  const Result r = Run("--type ac3 noise.bin out.wav");
  EXPECT_EQ(r.code, 2) << r.err;
  EXPECT_NE(r.err.find("nothing could be decoded"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("goes on"), std::string::npos) << r.err;
  EXPECT_EQ(Outputs({"noise.bin"}), std::vector<std::string>());
}

// An input that holds its stream throughout and would give a WAV file past
// 4 GB is refused at once, before anything is decoded into the file: 92 MB
// of 32 kbit/s AC-3 give 48 times as many bytes. The file-size limit keeps a
// run that would go on anyway from filling the disk.
TEST_F(BrellanDecodeTest, AWaveThatCertainlyPassesFourGigabytesIsRefusedAtOnce) {
  REQUIRE_FFMPEG();
  ASSERT_TRUE(Ffmpeg("-f lavfi -i sine=frequency=440:duration=200:sample_rate=48000 -ac 2 -c:a ac3 -b:a 32k low.ac3"));
  const Bytes low = ReadFileBytes(In("low.ac3"));
  ASSERT_FALSE(low.empty());
  {
    FILE* f = std::fopen(In("long.ac3").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    for (size_t written = 0; written < (92u << 20); written += low.size())
      ASSERT_EQ(std::fwrite(low.data(), 1, low.size(), f), low.size());
    ASSERT_EQ(std::fclose(f), 0);
  }
  const Bytes old = {'o', 'l', 'd'};
  ASSERT_TRUE(WriteFile(In("out.wav"), old));
  const int code = Shell("ulimit -f 200000; exec \"$T\" long.ac3 out.wav 2>" + Quote(dir + "/stderr"));
  const std::string err = Text(ReadFileBytes(dir + "/stderr"));
  EXPECT_EQ(code, 2) << err;
  EXPECT_NE(err.find("brellan-decode: 'out.wav' would come to about 4."), std::string::npos) << err;
  EXPECT_NE(err.find("past the 4 GB limit of a WAV file; write raw output instead"), std::string::npos) << err;
  EXPECT_EQ(err.find("warning"), std::string::npos) << err;
  EXPECT_EQ(Outputs({"low.ac3", "long.ac3", "out.wav"}), std::vector<std::string>()) << "no temporary file is left";
  EXPECT_EQ(ReadFileBytes(In("out.wav")), old);
}

// --- settings files tried as a hostile user would --------------------------------

// A settings file that is a FIFO (or a folder) is refused with a message,
// for decodes and config alike, without waiting for a writer, and no lock
// file is made beside it.
TEST_F(BrellanDecodeTest, ASettingsFileThatIsNotARegularFileIsRefused) {
  ASSERT_TRUE(WriteFile(In("in.ac3"), Sample()));
  const std::string fifo = dir + "/fifo.reg", folder = dir + "/folder.reg";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  fs::create_directory(folder);
  const struct {
    const std::string& path;
    const char* kind;
  } kCases[] = {{fifo, "a FIFO"}, {folder, "a folder"}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.kind);
    const std::string environment = "BRELLAN_REGISTRY=" + Quote(c.path) + " timeout 60";
    const std::string named = "the settings file '" + c.path + "': it is not a regular file but " + c.kind;
    Result r = RunWith(environment, "in.ac3 out.wav");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("warning: cannot read " + named), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("using the defaults"), std::string::npos) << r.err;
    r = RunWith(environment, "config");
    EXPECT_EQ(r.code, 2) << r.err;
    EXPECT_NE(r.err.find("cannot read " + named), std::string::npos) << r.err;
    EXPECT_EQ(Text(r.out), kDefaults);
    r = RunWith(environment, "config HDR=3");
    EXPECT_EQ(r.code, 2) << r.err;
    EXPECT_NE(r.err.find("cannot write " + named), std::string::npos) << r.err;
  }
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"fifo.reg", "folder.reg", "stderr", "stdout", "work"}))
      << "no lock or temporary file beside them";
}

// A value stored with another type than a number: a decode names it and the
// default it uses and stores in its place (the settings are readable: no
// advice about reading them); config shows the default, marked, and writes
// nothing, neither then nor where there is no settings file yet.
TEST_F(BrellanDecodeTest, AValueOfAnotherTypeIsNamedAndConfigWritesNothing) {
  ASSERT_TRUE(WriteFile(In("in.ac3"), Sample()));
  Result r = RunWith("BRELLAN_REGISTRY=" + Quote(dir + "/none.reg"), "config");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(Text(r.out), kDefaults);
  EXPECT_FALSE(fs::exists(dir + "/none.reg")) << "showing made a settings file";
  const std::string text =
      "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\software\\Halvo\\Brellan\\2.5\\AudioDecoder]\n"
      "\"CompressionMode\"=\"0\"\n\"HDR\"=dword:00000040\n";
  ASSERT_TRUE(WriteFile(hive, Bytes(text.begin(), text.end())));
  r = Run("config");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(Text(r.out).find("CompressionMode=3  (not stored as a number"), std::string::npos) << Text(r.out);
  EXPECT_NE(Text(r.out).find("\nHDR=64\n"), std::string::npos) << Text(r.out);
  EXPECT_NE(r.err.find("holds CompressionMode as REG_SZ, not as a number (REG_DWORD)"), std::string::npos) << r.err;
  EXPECT_EQ(Text(ReadFileBytes(hive)), text) << "showing changed the settings file";
  r = Run("in.ac3 out.wav");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("warning: the settings file '" + hive +
                       "' holds CompressionMode as REG_SZ, not as a number (REG_DWORD); its default 3 is used and now "
                       "stored in its place\n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find("cannot read"), std::string::npos) << r.err;
  r = Run("config");
  EXPECT_NE(Text(r.out).find("CompressionMode=3\nDialogNormalization=1\nHDR=64\n"), std::string::npos) << Text(r.out);
  EXPECT_EQ(r.err, "");
}

// All values of one config call are one update: a reader running at the
// same time sees all of them new or all old, never a mix.
TEST_F(BrellanDecodeTest, TheValuesOfOneConfigCallAreStoredTogether) {
  ASSERT_EQ(Run("config HDR=0 LDR=0").code, 0);
  std::string script;
  for (int i = 1; i <= 20; ++i) {
    script += "\"$T\" config HDR=" + std::to_string(i) + " LDR=" + std::to_string(i) + " >/dev/null & ";
    script += "\"$T\" config >read" + std::to_string(i) + " & ";
  }
  ASSERT_EQ(Shell(script + "wait"), 0);
  int mixed = 0;
  for (int i = 1; i <= 20; ++i) {
    const std::string shown = Text(ReadFileBytes(In("read" + std::to_string(i))));
    const size_t hdr = shown.find("\nHDR="), ldr = shown.find("\nLDR=");
    ASSERT_NE(hdr, std::string::npos) << shown;
    ASSERT_NE(ldr, std::string::npos) << shown;
    const int h = std::atoi(shown.c_str() + hdr + 5), l = std::atoi(shown.c_str() + ldr + 5);
    if (h != l) ++mixed;
  }
  EXPECT_EQ(mixed, 0) << "readers that saw one value new and the other old";
}
