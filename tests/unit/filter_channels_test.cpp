// "OutputChannels" through the filter in a graph: the output pin offers
// PCM in the stream's layout first and falls back to stereo where the
// renderer refuses it; a change of layout in mid-stream attaches the new
// type to the next sample; what arrives is what the decoders give for the
// sink's answer, byte for byte.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/ac3_frame_builder.h"
#include "tests/support/lpcm_packer.h"
#include "tests/support/media.h"
#include "tests/unit/filter_direct_decoder.h"
#include "tests/unit/filter_test_graph.h"

#include <ksmedia.h>

namespace {

using namespace filter_test;

// The bundled 5.1 sample (11 frames).
Bytes FiveOne() { return ReadFileBytes(TreePath("samples/bbb_short_5p1.ac3")); }

// 16-bit PCM in a WAVEFORMATEXTENSIBLE block, else null.
const WAVEFORMATEXTENSIBLE* Extensible(const AM_MEDIA_TYPE& mt) {
  if (!mt.pbFormat || mt.cbFormat < sizeof(WAVEFORMATEXTENSIBLE)) return nullptr;
  const WAVEFORMATEXTENSIBLE* f = reinterpret_cast<const WAVEFORMATEXTENSIBLE*>(mt.pbFormat);
  return f->Format.wFormatTag == WAVE_FORMAT_EXTENSIBLE ? f : nullptr;
}

bool IsExtensible(const CMediaType& mt) { return Extensible(mt) != nullptr; }

// The channel mask of a PCM type: the extensible block's, 0x3 for plain stereo.
uint32_t MaskOf(const AM_MEDIA_TYPE& mt) {
  if (const WAVEFORMATEXTENSIBLE* f = Extensible(mt)) return f->dwChannelMask;
  const WAVEFORMATEX* wfx = reinterpret_cast<const WAVEFORMATEX*>(mt.pbFormat);
  return wfx && mt.cbFormat >= 16 && wfx->wFormatTag == WAVE_FORMAT_PCM && wfx->nChannels == 2 ? 0x3 : 0;
}

// The output connection's channel mask.
uint32_t ConnectionMask(Graph& g) {
  AM_MEDIA_TYPE mt = {};
  if (g.filter.filter->GetPin(1)->ConnectionMediaType(&mt) != S_OK) return 0;
  const uint32_t mask = MaskOf(mt);
  FreeMediaType(mt);
  return mask;
}

// An input type with a WAVEFORMATEX (tag 0) of `channels` channels at 48 kHz.
CMediaType InputWithChannels(const GUID& major, const GUID& subtype, WORD channels) {
  CMediaType mt = InputType(major, subtype);
  WAVEFORMATEX wfx = {};
  wfx.nChannels = channels;
  wfx.nSamplesPerSec = 48000;
  wfx.nBlockAlign = static_cast<WORD>(2 * channels);
  wfx.nAvgBytesPerSec = 48000 * wfx.nBlockAlign;
  wfx.wBitsPerSample = 16;
  mt.SetFormatType(&FORMAT_WaveFormatEx);
  mt.SetFormat(reinterpret_cast<const BYTE*>(&wfx), sizeof wfx);
  return mt;
}

// The attached types of `samples`: sample index and channel mask.
std::vector<std::pair<size_t, uint32_t>> TypeChanges(const std::vector<RecordedSample>& samples) {
  std::vector<std::pair<size_t, uint32_t>> changes;
  for (size_t i = 0; i < samples.size(); ++i) {
    if (!samples[i].typeChanged) continue;
    changes.push_back({i, MaskOf(samples[i].type)});
    EXPECT_TRUE(samples[i].flags & AM_SAMPLE_DATADISCONTINUITY) << i;
  }
  return changes;
}

class FilterChannels : public FilterTest {
 protected:
  FilterChannels() : FilterTest("filter_channels") {}
};

// Connection and output for each setting and renderer: the stream's layout
// where both agree, stereo otherwise, and the bytes the decoder gives for
// that answer.
TEST_F(FilterChannels, NegotiatesTheStreamsLayoutOrFallsBackToStereo) {
  struct Case {
    const char* name;
    DWORD outputChannels;
    bool rendererTakesExtensible;
    uint32_t connectionMask;
  };
  const Case cases[] = {
      {"stream channels, renderer takes them", 0, true, 0x3F},
      {"stream channels, renderer refuses them", 0, false, 0x3},
      {"stereo (the default), renderer would take them", 2, true, 0x3},
      {"any other value is stereo", 6, true, 0x3},
  };
  const Bytes stream = FiveOne();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PutDword("OutputChannels", c.outputChannels);
    Graph g(InputType(MEDIATYPE_Audio, MEDIASUBTYPE_DOLBY_AC3));
    if (!c.rendererTakesExtensible) g.renderer->AcceptTypes([](const CMediaType& mt) { return !IsExtensible(mt); });
    g.source->SetBuffers(Chunks(stream, 2048));
    ASSERT_EQ(S_OK, g.Build());
    EXPECT_EQ(c.connectionMask, ConnectionMask(g));
    ASSERT_TRUE(g.RunToEnd());
    const std::vector<RecordedSample> samples = g.renderer->Samples();
    EXPECT_TRUE(TypeChanges(samples).empty()) << "the connection's type all along";

    CDirect direct(kDecoderAc3);
    direct.sink.takesLayouts = c.connectionMask == 0x3F;
    direct.Decode(stream);
    EXPECT_TRUE(AllBytes(samples) == direct.sink.AllBytes());
    EXPECT_EQ(AllBytes(samples).size(), 11u * 1536 * (c.connectionMask == 0x3F ? 12 : 4));
  }
}

// 5.1, then 2/0 (as broadcasts switch), then 5.1 again: the first sample of
// each part carries its layout's type, plain stereo PCM for 2/0.
TEST_F(FilterChannels, ALayoutChangeInMidStreamAttachesTheNewType) {
  PutDword("OutputChannels", 0);
  const Bytes fiveOne = FiveOne();
  Ac3BuildConfig config;  // 2/0
  Bytes stereo;
  for (int i = 0; i < 4; ++i) {
    const Bytes frame = BuildAc3Frame(config);
    stereo.insert(stereo.end(), frame.begin(), frame.end());
  }
  Bytes stream = fiveOne;
  stream.insert(stream.end(), stereo.begin(), stereo.end());
  stream.insert(stream.end(), fiveOne.begin(), fiveOne.end());

  Graph g(InputType(MEDIATYPE_Audio, MEDIASUBTYPE_DOLBY_AC3));
  g.source->SetBuffers(Chunks(stream, 2048));
  ASSERT_EQ(S_OK, g.Build());
  ASSERT_EQ(0x3Fu, ConnectionMask(g));
  ASSERT_TRUE(g.RunToEnd());
  const std::vector<RecordedSample> samples = g.renderer->Samples();
  ASSERT_EQ(26u, samples.size());  // one sample per frame
  const std::vector<std::pair<size_t, uint32_t>> expected = {{11, 0x3}, {15, 0x3F}};
  EXPECT_EQ(expected, TypeChanges(samples));
  EXPECT_EQ(12u * 1536, samples[10].bytes.size());
  EXPECT_EQ(4u * 1536, samples[11].bytes.size());
  EXPECT_EQ(12u * 1536, samples[15].bytes.size());
  const WAVEFORMATEXTENSIBLE* f = Extensible(samples[15].type);
  ASSERT_NE(nullptr, f);
  EXPECT_EQ(6, f->Format.nChannels);
  EXPECT_EQ(48000u * 12, f->Format.nAvgBytesPerSec);
  EXPECT_TRUE(IsEqualGUID(KSDATAFORMAT_SUBTYPE_PCM, f->SubFormat));
}

// A renderer that takes 5.1 but no other layout: a 3/0 part is asked about,
// refused, and comes out mixed down to stereo, whose type it carries.
TEST_F(FilterChannels, ALayoutTheRendererRefusesComesOutInStereo) {
  PutDword("OutputChannels", 0);
  const Bytes fiveOne = FiveOne();
  Ac3BuildConfig config;
  config.acmod = 3;  // 3/0
  Bytes threeZero;
  for (int i = 0; i < 3; ++i) {
    const Bytes frame = BuildAc3Frame(config);
    threeZero.insert(threeZero.end(), frame.begin(), frame.end());
  }
  Bytes stream = fiveOne;
  stream.insert(stream.end(), threeZero.begin(), threeZero.end());

  Graph g(InputType(MEDIATYPE_Audio, MEDIASUBTYPE_DOLBY_AC3));
  g.renderer->AcceptTypes([](const CMediaType& mt) { return !IsExtensible(mt) || MaskOf(mt) == 0x3F; });
  g.source->SetBuffers(Chunks(stream, 2048));
  ASSERT_EQ(S_OK, g.Build());
  ASSERT_EQ(0x3Fu, ConnectionMask(g));
  ASSERT_TRUE(g.RunToEnd());
  const std::vector<RecordedSample> samples = g.renderer->Samples();
  ASSERT_EQ(14u, samples.size());
  const std::vector<std::pair<size_t, uint32_t>> expected = {{11, 0x3}};
  EXPECT_EQ(expected, TypeChanges(samples));
  for (size_t i = 11; i < 14; ++i) EXPECT_EQ(4u * 1536, samples[i].bytes.size()) << i;
}

// Six-channel LPCM as DVD PES: unmixed in stream order where the renderer
// takes the layout, mixed down to stereo where it refuses it.
TEST_F(FilterChannels, SixChannelLpcmGoesOutWholeOrMixedDown) {
  PutDword("OutputChannels", 0);
  const std::vector<int32_t> tone = MakeLpcmTone(9600, 6, 16, 0.9);
  const std::vector<Bytes> payloads =
      MakeLpcmPayloads(PackLpcmGroups(tone, 6, 16), LpcmHeaderByte1(16, 48000, 6), {2004});
  std::vector<PushBuffer> buffers;
  for (size_t i = 0; i < payloads.size(); ++i) {
    PushBuffer b;
    b.bytes = MakePesPacket(0xBD, {0xA0, 1, 0, 4}, payloads[i], 900 * i);
    buffers.push_back(b);
  }
  for (bool takes : {true, false}) {
    SCOPED_TRACE(takes ? "renderer takes 6 channels" : "renderer refuses them");
    Graph g(InputWithChannels(MEDIATYPE_MPEG2_PES, MEDIASUBTYPE_DVD_LPCM_AUDIO, 6));
    if (!takes) g.renderer->AcceptTypes([](const CMediaType& mt) { return !IsExtensible(mt); });
    g.source->SetBuffers(buffers);
    ASSERT_EQ(S_OK, g.Build());
    EXPECT_EQ(takes ? 0x3Fu : 0x3u, ConnectionMask(g));
    ASSERT_TRUE(g.RunToEnd());
    int32_t divisor = 64;
    LpcmOutputMode mode;
    mode.unmixed = takes;
    const std::vector<int16_t> expected = ExpectedLpcmOutput(tone, 6, 16, 48000, divisor, mode);
    const Bytes out = AllBytes(g.renderer->Samples());
    ASSERT_EQ(expected.size() * 2, out.size());
    std::vector<int16_t> got(out.size() / 2);
    for (size_t i = 0; i < got.size(); ++i) got[i] = static_cast<int16_t>(out[2 * i] | (out[2 * i + 1] << 8));
    EXPECT_TRUE(got == expected);
  }
}

// What stays stereo with "OutputChannels" 0: MPEG audio, two-channel LPCM,
// and with S/PDIF output on only its IEC 61937 type is offered.
TEST_F(FilterChannels, OtherStreamsAndSpdifKeepTheirTypes) {
  struct Case {
    const char* name;
    CMediaType input;
    bool spdif;
    WORD tag;
  };
  const Case cases[] = {
      {"MPEG audio", InputWithChannels(MEDIATYPE_Audio, MEDIASUBTYPE_MPEG2_AUDIO, 2), false, WAVE_FORMAT_PCM},
      {"stereo LPCM", InputWithChannels(MEDIATYPE_MPEG2_PES, MEDIASUBTYPE_DVD_LPCM_AUDIO, 2), false, WAVE_FORMAT_PCM},
      {"AC-3 with S/PDIF", InputType(MEDIATYPE_Audio, MEDIASUBTYPE_DOLBY_AC3), true, WAVE_FORMAT_DOLBY_AC3_SPDIF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PutDword("OutputChannels", 0);
    PutDword("AC3SPDIFEnabled", c.spdif ? 1 : 0);
    Graph g(c.input);
    ASSERT_EQ(S_OK, g.Build());
    AM_MEDIA_TYPE mt = {};
    ASSERT_EQ(S_OK, g.filter.filter->GetPin(1)->ConnectionMediaType(&mt));
    ASSERT_NE(nullptr, mt.pbFormat);
    EXPECT_EQ(c.tag, reinterpret_cast<const WAVEFORMATEX*>(mt.pbFormat)->wFormatTag);
    FreeMediaType(mt);
  }
}

}  // namespace
