// Streams through the decoder filter in the platform's filter graph, as
// elementary samples and as DVD PES packets, compared byte for byte with the
// decoders (and S/PDIF packers) fed the same stream directly.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/lpcm_packer.h"
#include "tests/support/media.h"
#include "tests/unit/filter_direct_decoder.h"
#include "tests/unit/filter_test_graph.h"

namespace {

using namespace filter_test;

enum class Kind { kAc3, kDts, kMpeg, kLpcm };

const GUID& Subtype(Kind kind) {
  switch (kind) {
    case Kind::kAc3:
      return MEDIASUBTYPE_DOLBY_AC3;
    case Kind::kDts:
      return MEDIASUBTYPE_DTS;
    case Kind::kMpeg:
      return MEDIASUBTYPE_MPEG2_AUDIO;
    case Kind::kLpcm:
      break;
  }
  return MEDIASUBTYPE_DVD_LPCM_AUDIO;
}

// Each payload as one PES packet of one sample; private stream 1 with the
// kind's sub-stream bytes, MPEG audio as stream 0xC0. PTS every 10 ms.
std::vector<PushBuffer> PesSamples(Kind kind, const std::vector<Bytes>& payloads) {
  std::vector<PushBuffer> buffers;
  for (size_t i = 0; i < payloads.size(); ++i) {
    PushBuffer b;
    const uint64_t pts = 900 * i;
    switch (kind) {
      case Kind::kMpeg:
        b.bytes = MakePesPacket(0xC0, {}, payloads[i], pts);
        break;
      case Kind::kAc3:
        b.bytes = MakePesPacket(0xBD, {0x80, 1, 0, 1}, payloads[i], pts);
        break;
      case Kind::kDts:
        b.bytes = MakePesPacket(0xBD, {0x88, 1, 0, 1}, payloads[i], pts);
        break;
      case Kind::kLpcm:
        b.bytes = MakePesPacket(0xBD, {0xA0, 1, 0, 4}, payloads[i], pts);
        break;
    }
    buffers.push_back(b);
  }
  return buffers;
}

std::vector<Bytes> Pieces(const Bytes& stream, size_t size) {
  std::vector<Bytes> pieces;
  for (const PushBuffer& b : Chunks(stream, size)) pieces.push_back(b.bytes);
  return pieces;
}

class FilterEndToEnd : public FilterTest {
 protected:
  FilterEndToEnd() : FilterTest("filter_end_to_end") {}

  // Runs `buffers` through a new graph; the renderer's samples.
  std::vector<RecordedSample> Run(const GUID& major, Kind kind, std::vector<PushBuffer> buffers, bool spdif) {
    PutDword("AC3SPDIFEnabled", spdif ? 1 : 0);
    Graph g(InputType(major, Subtype(kind)));
    g.source->SetBuffers(std::move(buffers));
    EXPECT_EQ(S_OK, g.Build());
    EXPECT_TRUE(g.RunToEnd());
    return g.renderer->Samples();
  }
};

struct MediaStream {
  const char* path;
  Kind kind;
};

const MediaStream kMedia[] = {
    {"ac3/ac3forge_dee_5.1_448.ac3", Kind::kAc3},
    {"ac3/androidx_sample.ac3", Kind::kAc3},
    {"ac3/fate_diatonis_invisible_order_anfos_ac3-small.ac3", Kind::kAc3},
    {"ac3/fate_dvd_still_frame.ac3", Kind::kAc3},
    {"ac3/fate_monsters_inc_2.0_192_small.ac3", Kind::kAc3},
    {"ac3/mister_dvd_bbb_short_5p1.ac3", Kind::kAc3},
    {"ac3/mutagen_silence-44-s.ac3", Kind::kAc3},
    {"dts/androidx_sample_dts.dts", Kind::kDts},
    {"dts/fate_242_4_dvd_1509k.dts", Kind::kDts},
    {"dts/fate_dts_core_5.1_754k.dts", Kind::kDts},
    {"dts/tsduck_test-139_dtshd_ma_core.dts", Kind::kDts},
    {"mp2/fate_PVA_test-partial_dual_channel.mp2", Kind::kMpeg},
    {"mp2/fate_cavs.mp2", Kind::kMpeg},
    {"mp2/fate_law-and-order-partial_a0.mp2", Kind::kMpeg},
    {"mp2/fate_xdcam8mp2-1s_small.mp2", Kind::kMpeg},
    {"mp2/tsduck_test-025.mp2", Kind::kMpeg},
    {"mp2/tsduck_test-064.mp2", Kind::kMpeg},
    {"mp2/iso/l2-fl10.bit", Kind::kMpeg},
};

// AC-3 is decoded with S/PDIF off and passed through with it on; DTS is
// passed through (S/PDIF on); MPEG is decoded. Elementary samples of 2048
// bytes, or PES packets of 2000 payload bytes.
TEST_F(FilterEndToEnd, SharedMediaThroughTheFilterEqualsTheDirectDecoders) {
  REQUIRE_MEDIA("ac3/androidx_sample.ac3");
  for (const MediaStream& m : kMedia) {
    const Bytes stream = ReadFileBytes(MediaPath(m.path));
    ASSERT_FALSE(stream.empty()) << m.path;
    for (bool spdif : {false, true}) {
      if ((m.kind == Kind::kDts && !spdif) || (m.kind == Kind::kMpeg && spdif)) continue;
      DecoderSlot slot = m.kind == Kind::kMpeg ? kDecoderMpeg : m.kind == Kind::kDts ? kDecoderDtsSpdif : kDecoderAc3;
      if (m.kind == Kind::kAc3 && spdif) slot = kDecoderAc3Spdif;
      CDirect reference(slot);
      reference.Decode(stream);
      reference.Interrupt(true);
      const Bytes want = reference.sink.AllBytes();
      ASSERT_GT(want.size(), 0u) << m.path;

      const Bytes elementary = AllBytes(Run(MEDIATYPE_Audio, m.kind, Chunks(stream, 2048), spdif));
      EXPECT_TRUE(elementary == want) << m.path << " elementary, S/PDIF " << spdif << ": " << elementary.size()
                                      << " bytes, expected " << want.size();
      const Bytes pes = AllBytes(Run(MEDIATYPE_MPEG2_PES, m.kind, PesSamples(m.kind, Pieces(stream, 2000)), spdif));
      EXPECT_TRUE(pes == want) << m.path << " PES, S/PDIF " << spdif << ": " << pes.size() << " bytes, expected "
                               << want.size();
    }
  }
}

// DVD LPCM made from a tone: as PES packets (each payload with its 3-byte
// LPCM header), and as bare 16-bit stereo samples.
TEST_F(FilterEndToEnd, LpcmThroughTheFilterEqualsTheDirectDecoder) {
  const std::vector<int32_t> tone = MakeLpcmTone(4800, 2, 16, 0.5);
  const Bytes groups = PackLpcmGroups(tone, 2, 16);
  const std::vector<Bytes> payloads = MakeLpcmPayloads(groups, LpcmHeaderByte1(16, 48000, 2), {2000});

  CDirect packets(kDecoderLpcm, false);
  for (const Bytes& p : payloads) packets.Decode(p);
  packets.Interrupt(true);
  ASSERT_EQ(4800u * 4, packets.sink.AllBytes().size());
  EXPECT_TRUE(AllBytes(Run(MEDIATYPE_MPEG2_PES, Kind::kLpcm, PesSamples(Kind::kLpcm, payloads), false)) ==
              packets.sink.AllBytes());

  CDirect bare(kDecoderLpcm, true);
  for (const Bytes& p : Pieces(groups, 2048)) bare.Decode(p);
  bare.Interrupt(true);
  ASSERT_EQ(4800u * 4, bare.sink.AllBytes().size());
  EXPECT_TRUE(AllBytes(Run(MEDIATYPE_Audio, Kind::kLpcm, Chunks(groups, 2048), false)) == bare.sink.AllBytes());
}

// Payloads longer than a DVD's 2060 bytes (8 KB PES packets as other muxers
// write them, bare samples of 4 KB) are decoded whole through the filter:
// every frame of the tone comes out, as the decoder's rules make it.
TEST_F(FilterEndToEnd, LongLpcmPayloadsAreDecodedWhole) {
  struct Case {
    const char* name;
    uint32_t wordBits, channels;
    bool pes;
    size_t pieceBytes;  // sample bytes of each PES payload, or bytes of each bare sample
  };
  const Case cases[] = {
      {"PES 16-bit stereo, 8 KB payloads", 16, 2, true, 8189},
      {"PES 24-bit 6 channels mixed down, 8 KB payloads", 24, 6, true, 8189},
      {"bare samples of 4 KB", 16, 2, false, 4096},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const uint32_t frames = 48000;
    const std::vector<int32_t> tone = MakeLpcmTone(frames, c.channels, c.wordBits, 0.9);
    const Bytes groups = PackLpcmGroups(tone, c.channels, c.wordBits);
    int32_t divisor = 64;
    const std::vector<int16_t> expected = ExpectedLpcmOutput(tone, c.channels, c.wordBits, 48000, divisor);
    ASSERT_EQ(frames * 2u, expected.size());
    std::vector<PushBuffer> buffers;
    if (c.pes) {
      const uint8_t byte1 = LpcmHeaderByte1(c.wordBits, 48000, c.channels);
      const std::vector<Bytes> payloads = MakeLpcmPayloads(groups, byte1, {static_cast<uint32_t>(c.pieceBytes)});
      ASSERT_GT(payloads[0].size(), 8000u);
      buffers = PesSamples(Kind::kLpcm, payloads);
    } else {
      buffers = Chunks(groups, c.pieceBytes);
    }
    const Bytes out = AllBytes(Run(c.pes ? MEDIATYPE_MPEG2_PES : MEDIATYPE_Audio, Kind::kLpcm, buffers, false));
    ASSERT_EQ(frames * 4u, out.size()) << "frames lost";
    std::vector<int16_t> got(out.size() / 2);
    for (size_t i = 0; i < got.size(); ++i) got[i] = static_cast<int16_t>(out[2 * i] | (out[2 * i + 1] << 8));
    EXPECT_TRUE(got == expected);
  }
}

}  // namespace
