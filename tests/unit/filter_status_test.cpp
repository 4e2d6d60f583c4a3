// The filter's status record: what each decoder reports as its stream, when
// the output counts as surround compatible, and the downstream name's limit.
#include <gtest/gtest.h>

#include <string>

#include "filter/filter_status.h"

namespace {

TEST(FilterStatus, StreamCodeAndOutputModeFollowTheCurrentDecoder) {
  const struct {
    DecoderSlot current;
    uint32_t streamKind;  // what the input type said
    bool spdif, surround;
    uint32_t streamCode, outputMode;
  } cases[] = {
      {kDecoderAc3, AUDIO_STREAM_NONE, false, false, AUDIO_STREAM_AC3, AUDIO_OUTPUT_STEREO},
      {kDecoderAc3, AUDIO_STREAM_NONE, false, true, AUDIO_STREAM_AC3, AUDIO_OUTPUT_SURROUND_COMPATIBLE},
      {kDecoderAc3, AUDIO_STREAM_AC3, true, true, AUDIO_STREAM_AC3, AUDIO_OUTPUT_SPDIF},
      // Only the decoder's own output is surround compatible.
      {kDecoderAc3Spdif, AUDIO_STREAM_AC3, false, true, AUDIO_STREAM_AC3, AUDIO_OUTPUT_STEREO},
      {kDecoderDtsSpdif, AUDIO_STREAM_DTS, true, false, AUDIO_STREAM_DTS, AUDIO_OUTPUT_SPDIF},
      // MPEG reports what its input type said; the others their own code.
      {kDecoderMpeg, AUDIO_STREAM_MPEG_LAYER2, false, true, AUDIO_STREAM_MPEG_LAYER2, AUDIO_OUTPUT_STEREO},
      {kDecoderMpeg, AUDIO_STREAM_MPEG1, false, false, AUDIO_STREAM_MPEG1, AUDIO_OUTPUT_STEREO},
      {kDecoderLpcm, AUDIO_STREAM_MPEG1, false, false, AUDIO_STREAM_LPCM, AUDIO_OUTPUT_STEREO},
  };
  for (const auto& c : cases) {
    CFilterStatus status;
    status.SetStreamKind(c.streamKind);
    status.SetSurroundCompatible(c.surround);
    DecoderStatus record = {};
    status.Report(&record, c.current, c.spdif);
    EXPECT_EQ(c.streamCode, record.streamCode) << c.current << " " << c.streamKind;
    EXPECT_EQ(c.outputMode, record.outputMode) << c.current << " spdif " << c.spdif << " surround " << c.surround;
    EXPECT_EQ(c.spdif ? 1 : 0, record.spdifEnabled);
  }
}

TEST(FilterStatus, FormatsAndFlagsLandInTheirFields) {
  CFilterStatus status;
  WAVEFORMATEX wfx = {};
  wfx.wFormatTag = 0x92;
  wfx.nChannels = 6;
  wfx.nSamplesPerSec = 44100;
  wfx.nAvgBytesPerSec = 176400;
  status.SetInputFormat(wfx);
  status.SetCompressedInput(true);
  status.SetOutputFormat(kFormatTag, 1);
  status.SetOutputFormat(kFormatChannels, 2);
  status.SetOutputFormat(kFormatRate, 32000);
  status.SetOutputFormat(kFormatAverage, 128000);
  status.SetPassthroughActive(true);
  DecoderStatus record = {};
  status.Report(&record, kDecoderAc3, false);
  const uint32_t in[] = {0x92, 6, 44100, 176400}, out[] = {1, 2, 32000, 128000};
  for (int i = 0; i < kFormatFields; ++i) {
    EXPECT_EQ(in[i], record.inputFormat[i]) << i;
    EXPECT_EQ(out[i], record.outputFormat[i]) << i;
  }
  EXPECT_EQ(1, record.compressedInput);
  EXPECT_EQ(1, record.passthroughActive);
}

// The name is kept to 128 bytes with its terminator, whatever room the
// record has; each connection's name replaces the last, a long one too.
TEST(FilterStatus, DownstreamNameIsCutAt128Bytes) {
  CFilterStatus status;
  for (size_t length : {8u, 300u, 0u, 127u, 8u, 128u, 129u}) {
    const std::wstring wide(length, L'r');
    status.SetDownstreamName(wide.c_str());
    EXPECT_EQ(std::string(length < 127 ? length : 127, 'r'), status.DownstreamName()) << length;
  }
}

}  // namespace
