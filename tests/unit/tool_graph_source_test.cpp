// The media types of brellan-decode's source filter are the ones the decoder
// filter takes for each kind of input, and select the decoder the direct
// path uses: elementary streams as MEDIATYPE_Audio, program-stream audio as
// MEDIATYPE_MPEG2_PES, bare LPCM in bare mode and DVD LPCM packets not.
#include <gtest/gtest.h>

#include "filter/media_type_rules.h"
#include "tools/graph_source.h"

namespace {

TEST(ToolGraphSourceTest, EveryKindSelectsItsDecoderInTheFilter) {
  struct Case {
    StreamKind kind;
    int pesAudioId;
    DecoderSlot decoder;
    bool lpcmBare;
  };
  const Case cases[] = {
      {StreamKind::kAc3, -1, kDecoderAc3, false},       {StreamKind::kAc3, 0x80, kDecoderAc3, false},
      {StreamKind::kDts, -1, kDecoderDtsSpdif, false},  {StreamKind::kDts, 0x88, kDecoderDtsSpdif, false},
      {StreamKind::kMpegAudio, -1, kDecoderMpeg, false}, {StreamKind::kMpegAudio, 0xC0, kDecoderMpeg, false},
      {StreamKind::kLpcm, -1, kDecoderLpcm, true},      {StreamKind::kLpcm, 0xA0, kDecoderLpcm, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(StreamKindName(c.kind)) + (c.pesAudioId >= 0 ? " in PES" : " elementary"));
    const CMediaType mt = SourceMediaType(c.kind, c.pesAudioId);
    const InputTypeCheck check = CheckInputType(mt);
    EXPECT_EQ(check.result, S_OK);
    EXPECT_EQ(check.inputRate, kDefaultInputRate);
    if (c.kind == StreamKind::kLpcm) {
      EXPECT_TRUE(check.setsLpcmBare);
      EXPECT_EQ(check.lpcmBare, c.lpcmBare);
    }
    const InputTypeChoice choice = ChooseInputDecoder(mt);
    EXPECT_EQ(choice.pes, c.pesAudioId >= 0);
    EXPECT_EQ(choice.decoder, c.decoder);
  }
}

}  // namespace
