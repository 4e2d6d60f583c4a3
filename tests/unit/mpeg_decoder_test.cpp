// CMpegAudioDecoder as a stream decoder: synchronisation, frame lengths with
// padding slots, Layer I skipping, refused headers, the delivery rule,
// Interrupt and Reset, splitting of the input, and the window kernels.
// The streams are built here, frame by frame.

#include "decoders/mpeg/mpeg_audio_decoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/bit_writer.h"
#include "tests/support/recording_sink.h"

namespace {

struct FrameShape {
  uint8_t layerCode = kMpegLayerII;
  uint8_t bitrateIndex = 10;   // 192 kbit/s in Layer II
  uint8_t samplingIndex = 1;   // 48 kHz
  uint8_t mode = 0;            // stereo
  uint8_t modeExtension = 0;
  bool crc = false;
  uint8_t emphasis = 0;
};

const uint32_t kRates[3] = {44100, 48000, 32000};
const uint32_t kLayer2Kbps[16] = {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0};
const uint32_t kLayer1Kbps[16] = {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0};

// One frame. Layer II frames carry a tone: subband `toneBand` of every
// channel with 31 levels, one scale factor, sample codes following a sine of
// phase `phase` (in granule-slot steps). Layer I frames and the rest of the
// body are zeros.
std::vector<uint8_t> BuildFrame(const FrameShape& f, bool padding, uint32_t phase = 0, uint32_t toneBand = 1) {
  BitWriter w;
  w.Put(0xFFF, 12);
  w.Put(1, 1);
  w.Put(f.layerCode, 2);
  w.Put(f.crc ? 0 : 1, 1);
  w.Put(f.bitrateIndex, 4);
  w.Put(f.samplingIndex, 2);
  w.Put(padding ? 1 : 0, 1);
  w.Put(0, 1);
  w.Put(f.mode, 2);
  w.Put(f.modeExtension, 2);
  w.Put(0, 2);
  w.Put(f.emphasis, 2);
  if (f.crc) w.Put(0xBEEF, 16);  // never checked
  const uint32_t rate = kRates[f.samplingIndex];
  uint32_t bytes;
  if (f.layerCode == kMpegLayerI) {
    bytes = (12000 * kLayer1Kbps[f.bitrateIndex] / rate + (padding ? 1 : 0)) * 4;
  } else {
    bytes = 144000 * kLayer2Kbps[f.bitrateIndex] / rate + (padding ? 1 : 0);
    const uint32_t channels = f.mode == kMpegModeSingleChannel ? 1 : 2;
    const Layer2AllocTable& t = Layer2Table(Layer2TableNumber(f.samplingIndex, f.bitrateIndex, channels));
    const uint32_t bound = f.mode == kMpegModeJointStereo ? 4u * f.modeExtension + 4u : t.sbLimit;
    // Allocation code giving 31 levels (class 6) in the tone's subband.
    uint32_t code = 0;
    while (Layer2Levels(t.classOf[toneBand][code]) != 31) ++code;
    for (uint32_t sb = 0; sb < t.sbLimit; ++sb)
      for (uint32_t ch = 0; ch < (sb < bound ? channels : 1); ++ch) w.Put(sb == toneBand ? code : 0, t.nbal[sb]);
    for (uint32_t ch = 0; ch < channels; ++ch) w.Put(2, 2);     // scfsi: one scale factor
    for (uint32_t ch = 0; ch < channels; ++ch) w.Put(4 + ch, 6);  // 1.26 and 1.0
    const uint32_t coded = toneBand < bound ? channels : 1;
    for (uint32_t g = 0; g < 12; ++g)
      for (uint32_t ch = 0; ch < coded; ++ch)
        for (uint32_t slot = 0; slot < 3; ++slot) {
          const double x = std::sin(0.3 * (phase + g * 3 + slot) + ch);
          w.Put(static_cast<uint32_t>(std::lrint(15.0 + 14.0 * x)), 5);
        }
  }
  std::vector<uint8_t> frame = w.bytes;
  frame.resize(bytes, 0);
  return frame;
}

// `count` frames with the padding slots an encoder inserts (the running
// remainder of 144 * bit rate / rate, or 12 * ... for Layer I).
std::vector<uint8_t> BuildStream(const FrameShape& f, uint32_t count) {
  const uint32_t rate = kRates[f.samplingIndex];
  const uint64_t perFrame =
      f.layerCode == kMpegLayerI ? 12000ull * kLayer1Kbps[f.bitrateIndex] : 144000ull * kLayer2Kbps[f.bitrateIndex];
  std::vector<uint8_t> s;
  uint64_t remainder = 0;
  for (uint32_t n = 0; n < count; ++n) {
    remainder += perFrame % rate;
    const bool pad = remainder >= rate;
    if (pad) remainder -= rate;
    const std::vector<uint8_t> frame = BuildFrame(f, pad, n * 36);
    s.insert(s.end(), frame.begin(), frame.end());
  }
  return s;
}

struct Harness {
  explicit Harness(WindowKernelKind kind = MpegHostKernels().set) : decoder(new CMpegAudioDecoder(&sink, kind)) {}
  // Feeds `s` in pieces of `piece` bytes (0: all at once).
  void Feed(const std::vector<uint8_t>& s, size_t piece = 0) {
    if (piece == 0) piece = s.size();
    for (size_t at = 0; at < s.size(); at += piece)
      decoder->Decode(s.data() + at, static_cast<uint32_t>(std::min(piece, s.size() - at)));
  }
  uint32_t Count(const std::string& call) const {
    uint32_t n = 0;
    for (const std::string& c : sink.calls) n += c == call;
    return n;
  }
  RecordingSink sink;
  std::unique_ptr<CMpegAudioDecoder> decoder;
};

TEST(MpegDecoder, EveryFrameOfAPaddedStreamIsDecoded) {
  // At 44.1 kHz frames alternate between two lengths; taking every frame as
  // the padded length would swallow the next header after each short frame.
  struct Case {
    const char* what;
    FrameShape f;
  };
  Case cases[4];
  cases[0].what = "Layer II 44.1 kHz 128 kbit/s";
  cases[0].f.samplingIndex = 0;
  cases[0].f.bitrateIndex = 8;
  cases[1].what = "Layer II 44.1 kHz 32 kbit/s mono";
  cases[1].f.samplingIndex = 0;
  cases[1].f.bitrateIndex = 1;
  cases[1].f.mode = kMpegModeSingleChannel;
  cases[2].what = "Layer II 44.1 kHz 384 kbit/s CRC";
  cases[2].f.samplingIndex = 0;
  cases[2].f.bitrateIndex = 14;
  cases[2].f.crc = true;
  cases[3].what = "Layer I 44.1 kHz 128 kbit/s";
  cases[3].f.samplingIndex = 0;
  cases[3].f.layerCode = kMpegLayerI;
  cases[3].f.bitrateIndex = 4;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const uint32_t frames = 60;
    const std::vector<uint8_t> s = BuildStream(c.f, frames);
    Harness h;
    h.Feed(s);
    h.decoder->Interrupt(true);
    const bool layerI = c.f.layerCode == kMpegLayerI;
    EXPECT_EQ(h.decoder->FrameCounts().layerIIFrames, layerI ? 0u : frames);
    EXPECT_EQ(h.decoder->FrameCounts().layerIFrames, layerI ? frames : 0u);
    EXPECT_EQ(h.sink.TotalFrames(), layerI ? 0u : frames * 1152ull);
    EXPECT_EQ(h.Count("SetSampleRate(44100)"), frames + (layerI ? 0 : h.sink.deliveries.size()));
  }
}

TEST(MpegDecoder, SplitInputGivesTheSamePcm) {
  FrameShape f;
  f.mode = kMpegModeJointStereo;
  f.modeExtension = 1;
  const std::vector<uint8_t> s = BuildStream(f, 12);
  Harness whole;
  whole.Feed(s);
  whole.decoder->Interrupt(false);
  ASSERT_EQ(whole.sink.TotalFrames(), 12u * 1152);
  for (size_t piece : {1, 7, 100, 577, 4096}) {
    Harness split;
    split.Feed(s, piece);
    split.decoder->Interrupt(false);
    EXPECT_EQ(split.sink.AllBytes(), whole.sink.AllBytes()) << "pieces of " << piece;
  }
}

TEST(MpegDecoder, DeliversBlocksOf480FramesAndKeepsTheRemainder) {
  const std::vector<uint8_t> frame = BuildFrame(FrameShape(), false);
  Harness h;
  for (int n = 0; n < 3; ++n) h.decoder->Decode(frame.data(), static_cast<uint32_t>(frame.size()));
  // 3 frames = 36 granules = 7 blocks of 5 granules and one granule pending.
  ASSERT_EQ(h.sink.deliveries.size(), 7u);
  for (const auto& d : h.sink.deliveries) {
    EXPECT_EQ(d.frames, 480u);
    EXPECT_FALSE(d.passthrough);
    EXPECT_EQ(d.rate, 48000u);
  }
  h.sink.calls.clear();
  h.decoder->Interrupt(true);
  const std::vector<std::string> expected = {"SetSampleRate(48000)", "Deliver(96,false)", "FlushPending(true)"};
  EXPECT_EQ(h.sink.calls, expected);
}

TEST(MpegDecoder, PcmIsAnnouncedWithTheRateOfItsOwnFrames) {
  // Two frames at 48 kHz leave four granules pending when the first 44.1 kHz
  // header arrives; they go out alone, announced at 48 kHz, and no block
  // mixes the two rates.
  FrameShape at48, at44;
  at44.samplingIndex = 0;
  std::vector<uint8_t> s = BuildStream(at48, 2);
  const std::vector<uint8_t> more = BuildStream(at44, 3);
  s.insert(s.end(), more.begin(), more.end());
  for (size_t piece : {size_t(0), size_t(333)}) {
    SCOPED_TRACE(testing::Message() << "pieces of " << piece);
    Harness h;
    h.Feed(s, piece);
    h.decoder->Interrupt(true);
    uint64_t frames48 = 0, frames44 = 0;
    for (const auto& d : h.sink.deliveries) (d.rate == 48000 ? frames48 : frames44) += d.frames;
    EXPECT_EQ(frames48, 2u * 1152);
    EXPECT_EQ(frames44, 3u * 1152);
  }
}

TEST(MpegDecoder, CallEndingInsideAFrameHandsOverWhatIsPending) {
  const std::vector<uint8_t> frame = BuildFrame(FrameShape(), false);
  Harness h;
  h.decoder->Decode(frame.data(), static_cast<uint32_t>(frame.size()));  // 2 granules pending
  h.decoder->Decode(frame.data(), 100);                                  // ends inside the body
  ASSERT_EQ(h.sink.deliveries.size(), 3u);
  EXPECT_EQ(h.sink.deliveries[2].frames, 192u);
  // The request does not outlive the call: the rest of the frame goes out in
  // blocks of 480 again.
  h.decoder->Decode(frame.data() + 100, static_cast<uint32_t>(frame.size() - 100));
  ASSERT_EQ(h.sink.deliveries.size(), 5u);
  EXPECT_EQ(h.sink.deliveries[3].frames, 480u);
  EXPECT_EQ(h.sink.deliveries[4].frames, 480u);
}

TEST(MpegDecoder, InterruptWithNothingPendingSendsTheNextGranuleAtOnce) {
  // Two frames: the first, found by the search, is decoded once the second
  // header confirms it.
  const std::vector<uint8_t> frame = BuildStream(FrameShape(), 2);
  Harness h;
  h.decoder->Interrupt(false);
  EXPECT_EQ(h.sink.calls, std::vector<std::string>{"FlushPending(false)"});
  h.decoder->Decode(frame.data(), static_cast<uint32_t>(frame.size()));
  ASSERT_GE(h.sink.deliveries.size(), 2u);
  EXPECT_EQ(h.sink.deliveries[0].frames, 96u);
  EXPECT_EQ(h.sink.deliveries[1].frames, 480u);
}

TEST(MpegDecoder, InterruptDuringDeliveryStopsDecode) {
  const std::vector<uint8_t> s = BuildStream(FrameShape(), 4);
  Harness h;
  h.sink.onDeliver = [&h]() {
    h.sink.onDeliver = nullptr;
    h.decoder->Interrupt(true);
  };
  EXPECT_EQ(h.decoder->Decode(s.data(), static_cast<uint32_t>(s.size())), 0u);
  // The first block went out; nothing was pending for the Interrupt to add.
  ASSERT_EQ(h.sink.deliveries.size(), 1u);
  EXPECT_EQ(h.sink.deliveries[0].frames, 480u);
  // The next call decodes again, from a fresh search.
  EXPECT_EQ(h.decoder->Decode(s.data(), static_cast<uint32_t>(s.size())), s.size());
  EXPECT_EQ(h.decoder->FrameCounts().layerIIFrames, 5u);
}

TEST(MpegDecoder, ResetDropsPartialFrameHistoryAndPendingPcm) {
  const std::vector<uint8_t> s = BuildStream(FrameShape(), 3);
  Harness fresh;
  fresh.Feed(s);
  fresh.decoder->Interrupt(true);

  Harness h;
  h.Feed(BuildStream(FrameShape(), 2));
  h.decoder->Decode(s.data(), 700);  // a partial frame
  h.sink.calls.clear();
  h.sink.deliveries.clear();
  h.decoder->Reset();
  EXPECT_EQ(h.sink.calls, std::vector<std::string>{"ResetOutput()"});
  h.Feed(s);
  h.decoder->Interrupt(true);
  EXPECT_EQ(h.sink.AllBytes(), fresh.sink.AllBytes());
}

TEST(MpegDecoder, SyncAcceptsLayerTwoAndOneOnly) {
  struct Case {
    const char* what;
    uint8_t second;
    bool starts;
  };
  const Case cases[] = {
      {"Layer II with CRC", 0xFC, true}, {"Layer II", 0xFD, true},       {"Layer I", 0xFF, true},
      {"Layer III", 0xFB, false},        {"MPEG-2 Layer II", 0xF5, false}, {"MPEG-2.5", 0xE5, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> s = BuildStream(FrameShape(), 2);
    for (size_t at = 0; at < s.size(); at += s.size() / 2) s[at + 1] = c.second;
    Harness h;
    h.Feed(s);
    EXPECT_EQ(h.Count("SetSampleRate(48000)") > 0, c.starts);
  }
}

TEST(MpegDecoder, RefusedHeadersNeverStartAFrame) {
  struct Case {
    const char* what;
    uint8_t byte2, byte3;
  };
  const Case cases[] = {
      {"free format", 0x04, 0x00},
      {"bit-rate index 15", 0xF4, 0x00},
      {"sampling index 3", 0x9C, 0x00},
      {"emphasis 2", 0x94, 0x02},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> s = BuildStream(FrameShape(), 4);
    const size_t frameBytes = s.size() / 4;
    for (size_t at = 0; at < s.size(); at += frameBytes) {
      s[at + 2] = c.byte2;
      s[at + 3] = c.byte3;
    }
    Harness h;
    h.Feed(s);
    h.decoder->Interrupt(false);
    EXPECT_EQ(h.sink.deliveries.size(), 0u);
    EXPECT_EQ(h.Count("SetSampleRate(48000)"), 0u);
  }
}

TEST(MpegDecoder, InputWithoutSyncIsNotConsumed) {
  Harness h;
  const std::vector<uint8_t> junk(300, 0x5A);
  EXPECT_EQ(h.decoder->Decode(junk.data(), static_cast<uint32_t>(junk.size())), 0u);
  // Junk before the first frame, and between runs of frames, is skipped.
  std::vector<uint8_t> s(junk);
  const std::vector<uint8_t> frames = BuildStream(FrameShape(), 4);
  s.insert(s.end(), frames.begin(), frames.begin() + frames.size() / 2);
  s.insert(s.end(), junk.begin(), junk.end());
  s.insert(s.end(), frames.begin() + frames.size() / 2, frames.end());
  h.Feed(s);
  EXPECT_EQ(h.decoder->FrameCounts().layerIIFrames, 4u);
}

TEST(MpegDecoder, EmptyCallsChangeNothing) {
  // Decode(nullptr, 0) while searching, inside a header and inside a body.
  const std::vector<uint8_t> s = BuildStream(FrameShape(), 3);
  Harness whole;
  whole.Feed(s);
  whole.decoder->Interrupt(false);
  Harness h;
  for (size_t at = 0; at < s.size(); at += 5) {
    EXPECT_EQ(h.decoder->Decode(nullptr, 0), 0u);
    h.decoder->Decode(s.data() + at, static_cast<uint32_t>(std::min<size_t>(5, s.size() - at)));
  }
  h.decoder->Interrupt(false);
  EXPECT_EQ(h.sink.AllBytes(), whole.sink.AllBytes());
}

TEST(MpegDecoder, MonoIsDeliveredOnBothSides) {
  FrameShape f;
  f.mode = kMpegModeSingleChannel;
  Harness h;
  h.Feed(BuildStream(f, 3));
  h.decoder->Interrupt(false);
  const std::vector<int16_t> pcm = h.sink.AllSamples();
  ASSERT_EQ(pcm.size(), 3u * 1152 * 2);
  int16_t peak = 0;
  for (size_t i = 0; i < pcm.size(); i += 2) {
    ASSERT_EQ(pcm[i], pcm[i + 1]) << "frame " << i / 2;
    peak = std::max<int16_t>(peak, pcm[i]);
  }
  EXPECT_GT(peak, 1000) << "the tone should be audible";
}

TEST(MpegDecoder, SingleChannelAbove192KbitsUsesThe192Table) {
  // The same side information and codes at 192 and at 256 kbit/s (index 12,
  // which the standard does not allow for one channel) give the same PCM.
  FrameShape f;
  f.mode = kMpegModeSingleChannel;
  Harness at192, at256;
  at192.Feed(BuildStream(f, 3));
  f.bitrateIndex = 12;
  at256.Feed(BuildStream(f, 3));
  at192.decoder->Interrupt(false);
  at256.decoder->Interrupt(false);
  ASSERT_EQ(at256.sink.TotalFrames(), 3u * 1152);
  EXPECT_EQ(at192.sink.AllBytes(), at256.sink.AllBytes());
}

TEST(MpegDecoder, AllWindowKernelsDecodeIdentically) {
  FrameShape f;
  f.mode = kMpegModeJointStereo;
  std::vector<uint8_t> s = BuildStream(f, 6);
  // Loud and varied: give subband 0..3 large codes by reusing frames with the
  // tone in other bands.
  for (uint32_t band : {0u, 2u, 5u}) {
    const std::vector<uint8_t> extra = BuildFrame(f, false, band * 7, band);
    s.insert(s.end(), extra.begin(), extra.end());
  }
  Harness scalar(WindowKernelKind::kScalar);
  scalar.Feed(s);
  scalar.decoder->Interrupt(false);
  ASSERT_EQ(scalar.decoder->Kernel(), WindowKernelKind::kScalar);
  for (WindowKernelKind kind : {WindowKernelKind::kMmx, WindowKernelKind::kSse2}) {
    if (!GetWindowKernel(kind)) continue;
    Harness h(kind);
    ASSERT_EQ(h.decoder->Kernel(), kind);
    h.Feed(s);
    h.decoder->Interrupt(false);
    EXPECT_EQ(h.sink.AllBytes(), scalar.sink.AllBytes()) << WindowKernelName(kind);
  }
}

TEST(MpegDecoder, ShortDamagedFramesStayInsideTheFrameBuffer) {
  // 32 kbit/s frames (96 bytes at 48 kHz) whose bodies claim the widest
  // allocation everywhere: decoding reads zeros past each frame and goes on.
  FrameShape f;
  f.bitrateIndex = 1;
  f.mode = kMpegModeSingleChannel;
  std::vector<uint8_t> s;
  for (int n = 0; n < 5; ++n) {
    std::vector<uint8_t> frame = BuildFrame(f, false);
    for (size_t i = 4; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(0xEE - i);
    s.insert(s.end(), frame.begin(), frame.end());
  }
  Harness h;
  h.Feed(s);
  h.decoder->Interrupt(false);
  EXPECT_GE(h.decoder->FrameCounts().layerIIFrames, 1u);
  EXPECT_EQ(h.sink.TotalFrames(), h.decoder->FrameCounts().layerIIFrames * 1152);
}

}  // namespace

namespace {

std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed) {
  std::vector<uint8_t> bytes(n);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24);
  return bytes;
}

}  // namespace

// Random bytes hold a Layer II header pattern every few kilobytes; each must
// be found out by the bytes after its frame, which begin no header of the
// same stream, and none may be decoded into noise.
TEST(MpegDecoder, FalseSyncsInRandomBytesAreNeverDecoded) {
  for (uint32_t seed : {1u, 2u, 3u}) {
    Harness h;
    h.Feed(RandomBytes(2 << 20, seed), 65536);
    h.decoder->Interrupt(true);
    EXPECT_EQ(h.decoder->FrameCounts().layerIIFrames, 0u) << "seed " << seed;
    EXPECT_EQ(h.decoder->FrameCounts().layerIFrames, 0u) << "seed " << seed;
    EXPECT_TRUE(h.sink.deliveries.empty()) << "seed " << seed;
  }
}

// Formats the decoder does not decode, each as frames of 384 bytes that carry
// an MPEG-1 Layer II header (48 kHz, 128 kbit/s: also 384 bytes) at the same
// place in every frame, as periodic audio puts look-alike bytes at the frame
// period. Searched from inside, every such false header is confirmed by the
// next one; the decoder must follow the stream's own frames instead, give no
// output and set no rate of theirs, and decode Layer II that follows.
TEST(MpegDecoder, FormatsNotDecodedAreSteppedOverFrameByFrame) {
  struct Case {
    const char* what;
    uint8_t header[4];
    bool announcesRate;  // MPEG-1 Layer I announces its rate, as it always did
  };
  const Case cases[] = {
      {"MPEG-2 Layer II 24 kHz 64 kbit/s", {0xFF, 0xF5, 0x84, 0x44}, false},
      {"MPEG-1 Layer III 48 kHz 128 kbit/s", {0xFF, 0xFB, 0x94, 0x44}, false},
      {"MPEG-2.5 Layer III 12 kHz 64 kbit/s", {0xFF, 0xE3, 0x84, 0x44}, false},
      {"MPEG-1 Layer I 48 kHz 384 kbit/s", {0xFF, 0xFF, 0xC4, 0x44}, true},
  };
  const uint8_t falseHeader[4] = {0xFF, 0xFD, 0x84, 0x00};
  const size_t kFrameBytes = 384;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MpegHeader parsed;
    ASSERT_TRUE(ParseMpegAudioHeader(c.header, &parsed));
    ASSERT_EQ(parsed.frameBytes, kFrameBytes);
    std::vector<uint8_t> s;
    for (int n = 0; n < 40; ++n) {
      std::vector<uint8_t> frame(kFrameBytes, 0x11);
      std::copy(c.header, c.header + 4, frame.begin());
      std::copy(falseHeader, falseHeader + 4, frame.begin() + 100);
      s.insert(s.end(), frame.begin(), frame.end());
    }
    for (size_t piece : {size_t{0}, size_t{1000}, size_t{7}}) {
      Harness h;
      h.Feed(s, piece);
      EXPECT_EQ(h.decoder->FrameCounts().layerIIFrames, 0u) << "piece " << piece;
      EXPECT_TRUE(h.sink.deliveries.empty()) << "piece " << piece;
      if (!c.announcesRate) {
        for (const std::string& call : h.sink.calls) EXPECT_NE(call.rfind("SetSampleRate", 0), 0u) << call;
      }
      // MPEG-1 Layer II right after the last frame is decoded.
      h.Feed(BuildStream(FrameShape(), 3), piece);
      EXPECT_EQ(h.decoder->FrameCounts().layerIIFrames, 3u) << "piece " << piece;
    }
  }
}

// A frame found by the search is decoded once the next header confirms it;
// alone at the end of the stream (or before an Interrupt) it is dropped.
// Frames that follow a decoded frame need no confirmation.
TEST(MpegDecoder, ASearchedFrameNeedsTheNextHeader) {
  const std::vector<uint8_t> one = BuildStream(FrameShape(), 1);
  const std::vector<uint8_t> three = BuildStream(FrameShape(), 3);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    uint64_t frames;
  };
  std::vector<uint8_t> withHeader = one;
  withHeader.insert(withHeader.end(), one.begin(), one.begin() + 3);
  std::vector<uint8_t> wrongRate = one;
  wrongRate.insert(wrongRate.end(), one.begin(), one.begin() + 3);
  wrongRate.back() ^= 0x04;  // another sampling frequency
  const Case cases[] = {
      {"one frame alone", one, 0},
      {"one frame and the next header's first bytes", withHeader, 1},
      {"one frame and a header of another sampling frequency", wrongRate, 0},
      {"three frames", three, 3},
  };
  for (const Case& c : cases) {
    for (size_t piece : {size_t{0}, size_t{1}, size_t{7}}) {
      Harness h;
      h.Feed(c.bytes, piece);
      h.decoder->Interrupt(true);
      EXPECT_EQ(h.decoder->FrameCounts().layerIIFrames, c.frames) << c.what << ", pieces of " << piece;
    }
  }
}

// A false header in front of the stream announces a frame that reaches over
// the real frames' starts. The frame it announces is refused at its end, and
// the search looks again from the byte after the false header, so every real
// frame is decoded, exactly as without the false header.
TEST(MpegDecoder, ARefusedCandidateIsSearchedAgainSoNoRealFrameIsLost) {
  const std::vector<uint8_t> stream = BuildStream(FrameShape(), 6);
  Harness clean;
  clean.Feed(stream);
  clean.decoder->Interrupt(true);
  ASSERT_EQ(clean.decoder->FrameCounts().layerIIFrames, 6u);
  for (const size_t cut : {size_t{10}, size_t{200}, size_t{500}}) {
    // The false frame: a real header and the first bytes of a real frame,
    // then the whole stream, whose first frame lies inside its span; within
    // the span too, FF FF, which the search takes for a header and refuses.
    std::vector<uint8_t> s(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(cut));
    s.insert(s.end(), {0xFF, 0xFF, 0x00});
    s.insert(s.end(), stream.begin(), stream.end());
    for (size_t piece : {size_t{0}, size_t{5}, size_t{4096}}) {
      Harness h;
      h.Feed(s, piece);
      h.decoder->Interrupt(true);
      EXPECT_EQ(h.decoder->FrameCounts().layerIIFrames, 6u) << "cut " << cut << ", pieces of " << piece;
      EXPECT_EQ(h.sink.AllBytes(), clean.sink.AllBytes()) << "cut " << cut << ", pieces of " << piece;
    }
  }
  // 0xFF bytes before a header: FF FF is taken as the start of a header and
  // refused, and the real header one byte on is still found.
  std::vector<uint8_t> s(5, 0xFF);
  s.insert(s.end(), stream.begin(), stream.end());
  Harness h;
  h.Feed(s);
  h.decoder->Interrupt(true);
  EXPECT_EQ(h.decoder->FrameCounts().layerIIFrames, 6u);
}
