// The filter's media-type rules: input acceptance and decoder choice, the
// offered and accepted output types, and decoder switches on a type change.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "filter/audio_decoder_records.h"
#include "filter/media_type_rules.h"

#include <ksmedia.h>

namespace {

const GUID kPes = MEDIATYPE_MPEG2_PES;
const GUID kAudio = MEDIATYPE_Audio;
const int kNoLayer = -1;

// A media type with an optional WAVEFORMATEX block of `bytes` bytes (the
// MPEG layer field at offset 18 when there is room).
struct Type {
  Type(const GUID& major, const GUID& sub, WORD tag = 0xFFFF, DWORD rate = 48000, int layer = kNoLayer,
       WORD channels = 2, WORD bits = 16, uint32_t bytes = 0) {
    std::memset(&mt, 0, sizeof mt);
    mt.majortype = major;
    mt.subtype = sub;
    mt.formattype = GUID_NULL;
    mt.lSampleSize = 6144;
    if (tag == 0xFFFF) return;
    block.assign(bytes ? bytes : (layer == kNoLayer ? 18 : 22), 0);
    WAVEFORMATEX wfx = {};
    wfx.wFormatTag = tag;
    wfx.nChannels = channels;
    wfx.nSamplesPerSec = rate;
    wfx.nAvgBytesPerSec = rate * 4;
    wfx.wBitsPerSample = bits;
    std::memcpy(block.data(), &wfx, block.size() < sizeof wfx ? block.size() : sizeof wfx);
    if (layer != kNoLayer && block.size() >= 20) {
      const WORD l = static_cast<WORD>(layer);
      std::memcpy(block.data() + 18, &l, 2);
    }
    mt.formattype = FORMAT_WaveFormatEx;
    mt.cbFormat = static_cast<ULONG>(block.size());
    mt.pbFormat = block.data();
  }
  Type(const Type&) = delete;
  AM_MEDIA_TYPE mt;
  std::vector<BYTE> block;
};

TEST(FilterMediaTypes, InputAcceptance) {
  struct Case {
    const char* what;
    Type type;
    HRESULT result;
    uint32_t rate;
  };
  const Case cases[] = {
      {"AC-3 PES", {kPes, MEDIASUBTYPE_DOLBY_AC3}, S_OK, 48000},
      {"AC-3 44.1 kHz", {kAudio, MEDIASUBTYPE_DOLBY_AC3, 0, 44100}, S_OK, 44100},
      {"AC-3 32 kHz", {kAudio, MEDIASUBTYPE_DOLBY_AC3, 0, 32000}, S_OK, 32000},
      {"96 kHz offers 48", {kPes, MEDIASUBTYPE_DOLBY_AC3, 0, 96000}, S_OK, 48000},
      {"rate 0 offers 48", {kPes, MEDIASUBTYPE_DOLBY_AC3, 0, 0}, S_OK, 48000},
      {"22050 Hz", {kAudio, MEDIASUBTYPE_DOLBY_AC3, 0, 22050}, E_INVALIDARG, 48000},
      {"video major type", {MEDIATYPE_Video, MEDIASUBTYPE_DOLBY_AC3}, S_FALSE, 48000},
      {"SDDS", {kPes, MEDIASUBTYPE_SDDS}, S_FALSE, 48000},
      {"DTS", {kPes, MEDIASUBTYPE_DTS}, S_OK, 48000},
      {"MPEG-2 audio", {kPes, MEDIASUBTYPE_MPEG2_AUDIO}, S_OK, 48000},
      {"MPEG-1 payload", {kAudio, MEDIASUBTYPE_MPEG1Payload}, S_OK, 48000},
      {"MPEG-1 audio", {kAudio, MEDIASUBTYPE_MPEG1Audio}, S_OK, 48000},
      {"MPEG-1 audio payload", {kAudio, MEDIASUBTYPE_MPEG1AudioPayload}, S_OK, 48000},
      {"MPEG Layer II", {kAudio, MEDIASUBTYPE_MPEG1AudioPayload, WAVE_FORMAT_MPEG, 44100, 2}, S_OK, 44100},
      {"MPEG Layer I", {kAudio, MEDIASUBTYPE_MPEG1AudioPayload, WAVE_FORMAT_MPEG, 44100, 1}, E_INVALIDARG, 48000},
      {"MPEG Layers II and III", {kAudio, MEDIASUBTYPE_MPEG1Payload, WAVE_FORMAT_MPEG, 48000, 6}, E_INVALIDARG, 48000},
      {"MPEG without a layer field", {kAudio, MEDIASUBTYPE_MPEG1Payload, WAVE_FORMAT_MPEG}, E_INVALIDARG, 48000},
      {"MPEG Layer III", {kAudio, MEDIASUBTYPE_MPEG1Audio, WAVE_FORMAT_MPEGLAYER3}, E_INVALIDARG, 48000},
      {"PCM tag on MPEG", {kAudio, MEDIASUBTYPE_MPEG2_AUDIO, WAVE_FORMAT_PCM}, E_INVALIDARG, 48000},
      {"PCM tag on AC-3", {kAudio, MEDIASUBTYPE_DOLBY_AC3, WAVE_FORMAT_PCM}, S_OK, 48000},
      {"tag 0x92 on DTS", {kAudio, MEDIASUBTYPE_DTS, WAVE_FORMAT_DOLBY_AC3_SPDIF}, S_OK, 48000},
      {"PCM subtype", {kAudio, MEDIASUBTYPE_PCM, WAVE_FORMAT_PCM}, E_INVALIDARG, 48000},
      {"PCM subtype, no block", {kAudio, MEDIASUBTYPE_PCM}, S_FALSE, 48000},
      // A block shorter than 18 bytes counts as none.
      {"short block", {kAudio, MEDIASUBTYPE_MPEG2_AUDIO, WAVE_FORMAT_PCM, 22050, kNoLayer, 2, 16, 16}, S_OK, 48000},
  };
  for (const Case& c : cases) {
    const InputTypeCheck check = CheckInputType(c.type.mt);
    EXPECT_EQ(check.result, c.result) << c.what;
    EXPECT_EQ(check.inputRate, c.rate) << c.what;
    EXPECT_FALSE(check.setsLpcmBare) << c.what;
  }

  // MPEG-2 audio with the AC-3 format type is accepted whatever its block.
  Type ac3Format(kAudio, MEDIASUBTYPE_MPEG2_AUDIO);
  ac3Format.mt.formattype = FORMAT_DolbyAC3;
  EXPECT_EQ(CheckInputType(ac3Format.mt).result, S_OK);
}

TEST(FilterMediaTypes, LpcmBareModeFollowsTheMajorType) {
  const InputTypeCheck elementary = CheckInputType(Type(kAudio, MEDIASUBTYPE_DVD_LPCM_AUDIO).mt);
  EXPECT_EQ(elementary.result, S_OK);
  EXPECT_TRUE(elementary.setsLpcmBare);
  EXPECT_TRUE(elementary.lpcmBare);
  const InputTypeCheck pes = CheckInputType(Type(kPes, MEDIASUBTYPE_DVD_LPCM_AUDIO).mt);
  EXPECT_TRUE(pes.setsLpcmBare);
  EXPECT_FALSE(pes.lpcmBare);
}

TEST(FilterMediaTypes, InputDecoderChoice) {
  struct Case {
    const char* what;
    Type type;
    bool pes;
    DecoderSlot decoder;
    uint32_t streamKind;
    bool compressed;
  };
  const Case cases[] = {
      {"AC-3", {kPes, MEDIASUBTYPE_DOLBY_AC3}, true, kDecoderAc3, AUDIO_STREAM_AC3, true},
      {"DTS", {kPes, MEDIASUBTYPE_DTS}, true, kDecoderDtsSpdif, AUDIO_STREAM_DTS, true},
      {"LPCM", {kAudio, MEDIASUBTYPE_DVD_LPCM_AUDIO}, false, kDecoderLpcm, AUDIO_STREAM_LPCM, false},
      {"unknown", {kAudio, MEDIASUBTYPE_SDDS}, false, kDecoderAc3, AUDIO_STREAM_NONE, false},
      {"MPEG-2", {kPes, MEDIASUBTYPE_MPEG2_AUDIO}, true, kDecoderMpeg, AUDIO_STREAM_MPEG2, true},
      {"MPEG-1", {kAudio, MEDIASUBTYPE_MPEG1Payload}, false, kDecoderMpeg, AUDIO_STREAM_MPEG1, true},
      {"MPEG-1 audio", {kAudio, MEDIASUBTYPE_MPEG1Audio}, false, kDecoderMpeg, AUDIO_STREAM_MPEG1, true},
      {"tag 0x55", {kAudio, MEDIASUBTYPE_MPEG1AudioPayload, WAVE_FORMAT_MPEGLAYER3}, false, kDecoderMpeg, AUDIO_STREAM_MPEG_LAYER3, true},
      {"layer 1", {kAudio, MEDIASUBTYPE_MPEG2_AUDIO, WAVE_FORMAT_MPEG, 48000, 1}, false, kDecoderMpeg, AUDIO_STREAM_MPEG_LAYER1, true},
      {"layer 2", {kAudio, MEDIASUBTYPE_MPEG1Audio, WAVE_FORMAT_MPEG, 48000, 2}, false, kDecoderMpeg, AUDIO_STREAM_MPEG_LAYER2, true},
      {"layers 2+3", {kAudio, MEDIASUBTYPE_MPEG1Audio, WAVE_FORMAT_MPEG, 48000, 6}, false, kDecoderMpeg, AUDIO_STREAM_MPEG_LAYER2, true},
      {"layer 3", {kAudio, MEDIASUBTYPE_MPEG1Audio, WAVE_FORMAT_MPEG, 48000, 4}, false, kDecoderMpeg, AUDIO_STREAM_MPEG_LAYER3, true},
      {"no layer bits", {kAudio, MEDIASUBTYPE_MPEG2_AUDIO, WAVE_FORMAT_MPEG, 48000, 8}, false, kDecoderMpeg, AUDIO_STREAM_MPEG1, true},
      {"PCM tag on MPEG-2", {kAudio, MEDIASUBTYPE_MPEG2_AUDIO, WAVE_FORMAT_PCM}, false, kDecoderMpeg, AUDIO_STREAM_MPEG2, true},
  };
  for (const Case& c : cases) {
    const InputTypeChoice choice = ChooseInputDecoder(c.type.mt);
    EXPECT_EQ(choice.pes, c.pes) << c.what;
    EXPECT_EQ(choice.decoder, c.decoder) << c.what;
    EXPECT_EQ(choice.streamKind, c.streamKind) << c.what;
    EXPECT_EQ(choice.compressed, c.compressed) << c.what;
  }
}

TEST(FilterMediaTypes, TypeChangeInMidStream) {
  struct Case {
    const char* what;
    GUID subtype;
    DecoderSlot current;
    bool spdif;
    DecoderSlot after;
    bool dts;
    CompressedFlag compressed;
  };
  const Case cases[] = {
      {"AC-3", MEDIASUBTYPE_DOLBY_AC3, kDecoderLpcm, false, kDecoderAc3, false, CompressedFlag::kUnchanged},
      {"AC-3, S/PDIF", MEDIASUBTYPE_DOLBY_AC3, kDecoderLpcm, true, kDecoderAc3Spdif, false, CompressedFlag::kUnchanged},
      {"DTS", MEDIASUBTYPE_DTS, kDecoderAc3, false, kDecoderDtsSpdif, true, CompressedFlag::kUnchanged},
      {"SDDS", MEDIASUBTYPE_SDDS, kDecoderMpeg, true, kDecoderMpeg, false, CompressedFlag::kUnchanged},
      {"LPCM", MEDIASUBTYPE_DVD_LPCM_AUDIO, kDecoderAc3, false, kDecoderLpcm, false, CompressedFlag::kCleared},
      {"MPEG-2", MEDIASUBTYPE_MPEG2_AUDIO, kDecoderLpcm, false, kDecoderMpeg, false, CompressedFlag::kSet},
      {"MPEG-1 audio payload", MEDIASUBTYPE_MPEG1AudioPayload, kDecoderAc3, false, kDecoderMpeg, false, CompressedFlag::kSet},
      {"MPEG-1 payload", MEDIASUBTYPE_MPEG1Payload, kDecoderLpcm, false, kDecoderLpcm, false, CompressedFlag::kUnchanged},
      {"MPEG-1 audio", MEDIASUBTYPE_MPEG1Audio, kDecoderAc3, false, kDecoderAc3, false, CompressedFlag::kUnchanged},
      {"PCM", MEDIASUBTYPE_PCM, kDecoderDtsSpdif, false, kDecoderDtsSpdif, false, CompressedFlag::kUnchanged},
  };
  for (const Case& c : cases) {
    Type t(kPes, c.subtype);
    const TypeChangeChoice choice = ChooseDecoderForTypeChange(t.mt, c.current, c.spdif);
    EXPECT_EQ(choice.decoder, c.after) << c.what;
    EXPECT_EQ(choice.dts, c.dts) << c.what;
    EXPECT_EQ(choice.compressed, c.compressed) << c.what;
  }
}

TEST(FilterMediaTypes, OfferedOutputTypes) {
  struct Case {
    bool spdif;
    int position;
    HRESULT result;
    GUID subtype;
    WORD tag;
    DWORD rate;
  };
  const Case cases[] = {
      {true, 0, S_OK, MEDIASUBTYPE_DOLBY_AC3_SPDIF, WAVE_FORMAT_DOLBY_AC3_SPDIF, 48000},
      {true, 1, VFW_S_NO_MORE_ITEMS, GUID_NULL, 0, 0},
      {true, -1, VFW_S_NO_MORE_ITEMS, GUID_NULL, 0, 0},
      {false, 0, S_OK, MEDIASUBTYPE_PCM, WAVE_FORMAT_PCM, 44100},
      {false, 1, S_OK, MEDIASUBTYPE_PCM, WAVE_FORMAT_PCM, 44100},
      {false, 2, S_OK, MEDIASUBTYPE_PCM, WAVE_FORMAT_PCM, 44100},
      {false, 3, S_OK, MEDIASUBTYPE_PCM, WAVE_FORMAT_PCM, 48000},
      {false, 4, VFW_S_NO_MORE_ITEMS, GUID_NULL, 0, 0},
      {false, -1, VFW_S_NO_MORE_ITEMS, GUID_NULL, 0, 0},
  };
  for (const Case& c : cases) {
    OfferedOutputType offered = {};
    EXPECT_EQ(GetOfferedOutputType(c.position, c.spdif, 44100, &offered), c.result) << c.position;
    if (c.result != S_OK) continue;
    EXPECT_TRUE(IsEqualGUID(offered.subtype, c.subtype)) << c.position;
    EXPECT_EQ(offered.formatBytes, 18u);
    const WAVEFORMATEX& f = offered.format.Format;
    EXPECT_EQ(f.wFormatTag, c.tag);
    EXPECT_EQ(f.nChannels, 2);
    EXPECT_EQ(f.nSamplesPerSec, c.rate);
    EXPECT_EQ(f.nAvgBytesPerSec, 4 * c.rate);  // 176400 at 44.1 kHz
    EXPECT_EQ(f.nBlockAlign, 4);
    EXPECT_EQ(f.wBitsPerSample, 16);
    EXPECT_EQ(f.cbSize, 0);
  }
}

TEST(FilterMediaTypes, OutputAcceptance) {
  struct Case {
    const char* what;
    Type type;
    bool spdif, spdifOnly;
    HRESULT result;
    bool takesSampleSize;
  };
  const GUID kSpdif = MEDIASUBTYPE_DOLBY_AC3_SPDIF, kAc3 = MEDIASUBTYPE_DOLBY_AC3, kPcm = MEDIASUBTYPE_PCM;
  const WORD k92 = WAVE_FORMAT_DOLBY_AC3_SPDIF, kPcmTag = WAVE_FORMAT_PCM;
  const Case cases[] = {
      {"wildcard", {kAudio, GUID_NULL}, false, false, S_OK, false},
      {"PES major type", {kPes, kPcm, kPcmTag}, false, false, S_FALSE, false},
      {"PCM 44.1", {kAudio, kPcm, kPcmTag, 44100}, false, false, S_OK, false},
      {"PCM any rate", {kAudio, kPcm, kPcmTag, 11025}, false, false, S_OK, false},
      {"PCM mono", {kAudio, kPcm, kPcmTag, 48000, kNoLayer, 1}, false, false, S_FALSE, false},
      {"PCM 8-bit", {kAudio, kPcm, kPcmTag, 48000, kNoLayer, 2, 8}, false, false, S_FALSE, false},
      {"PCM no block", {kAudio, kPcm}, false, false, S_FALSE, false},
      {"PCM 16-byte block", {kAudio, kPcm, kPcmTag, 48000, kNoLayer, 2, 16, 16}, false, false, S_OK, false},
      {"PCM 14-byte block", {kAudio, kPcm, kPcmTag, 48000, kNoLayer, 2, 16, 14}, false, false, S_FALSE, false},
      {"PCM with S/PDIF", {kAudio, kPcm, kPcmTag}, true, false, S_OK, false},
      {"PCM with S/PDIF only", {kAudio, kPcm, kPcmTag}, true, true, S_FALSE, false},
      {"PCM, S/PDIF-only alone", {kAudio, kPcm, kPcmTag}, false, true, S_OK, false},
      {"S/PDIF", {kAudio, kSpdif, k92}, true, false, S_OK, true},
      {"S/PDIF disabled", {kAudio, kSpdif, k92}, false, false, S_FALSE, false},
      {"S/PDIF 44.1", {kAudio, kSpdif, k92, 44100}, true, false, S_FALSE, false},
      {"S/PDIF PCM tag", {kAudio, kSpdif, kPcmTag}, true, false, S_FALSE, false},
      {"AC-3 6ch", {kAudio, kAc3, 0, 48000, kNoLayer, 6, 0}, true, false, S_OK, true},
      {"AC-3 6ch disabled", {kAudio, kAc3, 0, 48000, kNoLayer, 6, 0}, false, false, S_FALSE, false},
      {"AC-3 2ch", {kAudio, kAc3, 0, 48000, kNoLayer, 2, 0}, true, false, S_FALSE, false},
      {"DTS", {kAudio, MEDIASUBTYPE_DTS, 0}, true, false, S_FALSE, false},
  };
  for (const Case& c : cases) {
    uint32_t sampleSize = 1;  // every Type carries lSampleSize 6144
    EXPECT_EQ(CheckOutputType(c.type.mt, c.spdif, c.spdifOnly, &sampleSize), c.result) << c.what;
    EXPECT_EQ(sampleSize, c.takesSampleSize ? 6144u : 1u) << c.what;
  }
}

// ---- The stream's channels ("OutputChannels" 0) ----

// A PCM type whose block is `format` (FillPcmFormat's), edited by `edit`.
struct LayoutType {
  LayoutType(const PcmLayout& layout, void (*edit)(WAVEFORMATEXTENSIBLE&, uint32_t&) = nullptr) {
    WAVEFORMATEXTENSIBLE f;
    uint32_t bytes = FillPcmFormat(layout, 48000, &f);
    if (edit) edit(f, bytes);
    block.assign(reinterpret_cast<const BYTE*>(&f), reinterpret_cast<const BYTE*>(&f) + bytes);
    std::memset(&mt, 0, sizeof mt);
    mt.majortype = MEDIATYPE_Audio;
    mt.subtype = MEDIASUBTYPE_PCM;
    mt.formattype = FORMAT_WaveFormatEx;
    mt.lSampleSize = 6144;
    mt.cbFormat = bytes;
    mt.pbFormat = block.data();
  }
  AM_MEDIA_TYPE mt;
  std::vector<BYTE> block;
};

const PcmLayout k51 = {6, 0x3F};

TEST(FilterMediaTypes, PcmFormatOfALayout) {
  WAVEFORMATEXTENSIBLE f;
  ASSERT_EQ(FillPcmFormat(k51, 44100, &f), 40u);
  EXPECT_EQ(f.Format.wFormatTag, WAVE_FORMAT_EXTENSIBLE);
  EXPECT_EQ(f.Format.nChannels, 6);
  EXPECT_EQ(f.Format.nSamplesPerSec, 44100u);
  EXPECT_EQ(f.Format.nAvgBytesPerSec, 44100u * 12);
  EXPECT_EQ(f.Format.nBlockAlign, 12);
  EXPECT_EQ(f.Format.wBitsPerSample, 16);
  EXPECT_EQ(f.Format.cbSize, 22);
  EXPECT_EQ(f.Samples.wValidBitsPerSample, 16);
  EXPECT_EQ(f.dwChannelMask, 0x3Fu);
  EXPECT_TRUE(IsEqualGUID(f.SubFormat, KSDATAFORMAT_SUBTYPE_PCM));
  // Stereo keeps today's plain block.
  ASSERT_EQ(FillPcmFormat(kStereoLayout, 48000, &f), 18u);
  EXPECT_EQ(f.Format.wFormatTag, WAVE_FORMAT_PCM);
  EXPECT_EQ(f.Format.cbSize, 0);
  // Each layout reads back from its type.
  for (const PcmLayout& l : {kStereoLayout, k51, PcmLayout{1, 0x4}, PcmLayout{3, 0x103}, PcmLayout{8, 0x63F}}) {
    LayoutType t(l);
    PcmLayout back = {};
    ASSERT_TRUE(PcmLayoutOfType(t.mt, &back)) << l.mask;
    EXPECT_TRUE(back == l) << l.mask;
  }
}

TEST(FilterMediaTypes, StreamLayoutOfferedFirst) {
  struct Case {
    DecoderSlot decoder;
    uint32_t inputChannels;
    bool offered;
    uint32_t mask;
  };
  const Case cases[] = {
      {kDecoderAc3, 0, true, 0x3F},  {kDecoderAc3, 6, true, 0x3F}, {kDecoderAc3, 5, true, 0x37},
      {kDecoderAc3, 4, true, 0x33},  {kDecoderAc3, 3, true, 0x7},  {kDecoderAc3, 2, true, 0x3},
      {kDecoderAc3, 1, true, 0x4},   {kDecoderAc3, 9, true, 0x3F}, {kDecoderLpcm, 6, true, 0x3F},
      {kDecoderLpcm, 8, true, 0x63F}, {kDecoderLpcm, 3, true, 0x7}, {kDecoderLpcm, 2, false, 0},
      {kDecoderLpcm, 0, false, 0},   {kDecoderMpeg, 2, false, 0},  {kDecoderDtsSpdif, 6, false, 0},
  };
  for (const Case& c : cases) {
    PcmLayout l = {};
    EXPECT_EQ(StreamLayoutToOffer(c.decoder, c.inputChannels, &l), c.offered) << c.decoder << " " << c.inputChannels;
    if (c.offered) {
      EXPECT_EQ(l.mask, c.mask) << c.decoder << " " << c.inputChannels;
    }
  }
  // Offered: the layout at position 0, today's four stereo types after it.
  OfferedOutputType offered = {};
  ASSERT_EQ(GetOfferedOutputType(0, false, 44100, &offered, &k51), S_OK);
  EXPECT_EQ(offered.formatBytes, 40u);
  EXPECT_EQ(offered.format.dwChannelMask, 0x3Fu);
  EXPECT_EQ(offered.format.Format.nSamplesPerSec, 44100u);
  for (int p = 1; p <= 4; ++p) {
    ASSERT_EQ(GetOfferedOutputType(p, false, 44100, &offered, &k51), S_OK) << p;
    EXPECT_EQ(offered.formatBytes, 18u);
    EXPECT_EQ(offered.format.Format.nSamplesPerSec, p == 4 ? 48000u : 44100u) << p;
  }
  EXPECT_EQ(GetOfferedOutputType(5, false, 44100, &offered, &k51), VFW_S_NO_MORE_ITEMS);
  // S/PDIF output is unchanged by it.
  ASSERT_EQ(GetOfferedOutputType(0, true, 44100, &offered, &k51), S_OK);
  EXPECT_EQ(offered.format.Format.wFormatTag, WAVE_FORMAT_DOLBY_AC3_SPDIF);
  EXPECT_EQ(GetOfferedOutputType(1, true, 44100, &offered, &k51), VFW_S_NO_MORE_ITEMS);
}

TEST(FilterMediaTypes, StreamLayoutAcceptance) {
  struct Case {
    const char* what;
    PcmLayout layout;
    void (*edit)(WAVEFORMATEXTENSIBLE&, uint32_t&);
    bool streamChannels, spdif, spdifOnly;
    HRESULT result;
  };
  const Case cases[] = {
      {"5.1", k51, nullptr, true, false, false, S_OK},
      {"5.1 while stereo is asked for", k51, nullptr, false, false, false, S_FALSE},
      {"mono centre", {1, 0x4}, nullptr, true, false, false, S_OK},
      {"8 channels", {8, 0x63F}, nullptr, true, false, false, S_OK},
      {"5.1 with S/PDIF allowed", k51, nullptr, true, true, false, S_OK},
      {"5.1 with S/PDIF only", k51, nullptr, true, true, true, S_FALSE},
      {"mask of 5 for 6 channels", k51, [](WAVEFORMATEXTENSIBLE& f, uint32_t&) { f.dwChannelMask = 0x37; }, true,
       false, false, S_FALSE},
      {"24-bit", k51, [](WAVEFORMATEXTENSIBLE& f, uint32_t&) { f.Format.wBitsPerSample = 24; }, true, false, false,
       S_FALSE},
      {"float subformat", k51, [](WAVEFORMATEXTENSIBLE& f, uint32_t&) { f.SubFormat.Data1 = 3; }, true, false, false,
       S_FALSE},
      {"short block", k51, [](WAVEFORMATEXTENSIBLE&, uint32_t& bytes) { bytes = 30; }, true, false, false, S_FALSE},
      {"cbSize short", k51, [](WAVEFORMATEXTENSIBLE& f, uint32_t&) { f.Format.cbSize = 10; }, true, false, false,
       S_FALSE},
      {"block alignment off", k51, [](WAVEFORMATEXTENSIBLE& f, uint32_t&) { f.Format.nBlockAlign = 4; }, true, false,
       false, S_FALSE},
      {"plain stereo still", kStereoLayout, nullptr, true, false, false, S_OK},
  };
  for (const Case& c : cases) {
    LayoutType t(c.layout, c.edit);
    uint32_t sampleSize = 1;
    EXPECT_EQ(CheckOutputType(t.mt, c.spdif, c.spdifOnly, &sampleSize, c.streamChannels), c.result) << c.what;
    EXPECT_EQ(sampleSize, 1u) << c.what;
  }
}

TEST(FilterMediaTypes, PackerForTheOutputConnection) {
  Type spdif(kAudio, MEDIASUBTYPE_DOLBY_AC3_SPDIF, WAVE_FORMAT_DOLBY_AC3_SPDIF);
  Type pcm(kAudio, MEDIASUBTYPE_PCM, WAVE_FORMAT_PCM);
  EXPECT_EQ(PackerForOutputType(spdif.mt, true, kDecoderAc3), PackerChoice::kAc3);
  EXPECT_EQ(PackerForOutputType(spdif.mt, true, kDecoderAc3Spdif), PackerChoice::kAc3);
  EXPECT_EQ(PackerForOutputType(spdif.mt, true, kDecoderDtsSpdif), PackerChoice::kDts);
  EXPECT_EQ(PackerForOutputType(spdif.mt, true, kDecoderLpcm), PackerChoice::kNone);
  EXPECT_EQ(PackerForOutputType(spdif.mt, true, kDecoderMpeg), PackerChoice::kNone);
  EXPECT_EQ(PackerForOutputType(spdif.mt, false, kDecoderAc3), PackerChoice::kNone);
  EXPECT_EQ(PackerForOutputType(pcm.mt, true, kDecoderAc3), PackerChoice::kNone);
}

}  // namespace
