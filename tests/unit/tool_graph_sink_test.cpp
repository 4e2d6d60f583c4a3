// brellan-decode's sink filter as the decoder filter's output pin drives it:
// each sample's whole frames go to the target, a sample that brings a new
// type announces the format before its bytes, a type the sink cannot write
// is refused with nothing written, and a stopped sink takes nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "filter/media_type_rules.h"
#include "tools/graph_sink.h"
#include "tools/sample_allocator.h"

namespace {

// What reached the target, in order: "format RATE spdif CHANNELS" and
// "data BYTES".
class CRecordingTarget : public ISinkTarget {
 public:
  void OnFormat(uint32_t rate, bool spdif, const PcmLayout& layout) override {
    events.push_back("format " + std::to_string(rate) + (spdif ? " spdif " : " pcm ") +
                     std::to_string(layout.channels));
  }
  bool OnData(const uint8_t*, uint32_t bytes) override {
    events.push_back("data " + std::to_string(bytes));
    return true;
  }
  void OnEndOfStream() override {}

  std::vector<std::string> events;
};

// A type of 16-bit PCM at `rate` with `channels` (WAVEFORMATEX, tag `tag`).
CMediaType PcmType(WORD tag, uint32_t rate, WORD channels, WORD bits) {
  WAVEFORMATEX wfx;
  FillStereo16(&wfx, tag, rate);
  wfx.nChannels = channels;
  wfx.wBitsPerSample = bits;
  wfx.nBlockAlign = static_cast<WORD>(channels * bits / 8);
  wfx.nAvgBytesPerSec = rate * wfx.nBlockAlign;
  CMediaType mt(&MEDIATYPE_Audio);
  mt.SetSubtype(&MEDIASUBTYPE_PCM);
  mt.SetFormatType(&FORMAT_WaveFormatEx);
  mt.SetFormat(reinterpret_cast<const BYTE*>(&wfx), sizeof wfx);
  return mt;
}

TEST(ToolGraphSinkTest, SamplesReachTheTargetAsTheSinkCanWriteThem) {
  struct Case {
    const char* name;
    bool running;
    const CMediaType* attached;  // a new type on the sample, or none
    long bytes;                  // the sample's data length
    HRESULT result;
    std::vector<std::string> events;
  };
  const CMediaType rate44 = PcmType(WAVE_FORMAT_PCM, 44100, 2, 16);
  const CMediaType spdif = PcmType(WAVE_FORMAT_DOLBY_AC3_SPDIF, 48000, 2, 16);
  const CMediaType mono = PcmType(WAVE_FORMAT_PCM, 48000, 1, 16);
  const CMediaType eightBit = PcmType(WAVE_FORMAT_PCM, 48000, 2, 8);
  const Case cases[] = {
      {"plain sample", true, nullptr, 6144, S_OK, {"data 6144"}},
      {"a part frame at the end is left out", true, nullptr, 6146, S_OK, {"data 6144"}},
      {"empty sample", true, nullptr, 0, S_OK, {}},
      {"new rate before its bytes", true, &rate44, 4096, S_OK, {"format 44100 pcm 2", "data 4096"}},
      {"IEC 61937 before its bytes", true, &spdif, 4096, S_OK, {"format 48000 spdif 2", "data 4096"}},
      {"mono refused", true, &mono, 4096, VFW_E_INVALIDMEDIATYPE, {}},
      {"8-bit refused", true, &eightBit, 4096, VFW_E_INVALIDMEDIATYPE, {}},
      {"stopped sink", false, nullptr, 4096, VFW_E_WRONG_STATE, {}},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CRecordingTarget target;
    CToolSink* sink = CToolSink::Create(&target);
    if (c.running) {
      ASSERT_EQ(sink->Pause(), S_OK);
    }

    CToolAllocator* allocator = CToolAllocator::Create();
    ASSERT_NE(allocator, nullptr);
    ALLOCATOR_PROPERTIES request = {1, 8192, 1, 0}, actual = {};
    ASSERT_EQ(allocator->SetProperties(&request, &actual), S_OK);
    ASSERT_EQ(allocator->Commit(), S_OK);
    IMediaSample* sample = nullptr;
    ASSERT_EQ(allocator->GetBuffer(&sample, nullptr, nullptr, 0), S_OK);
    ASSERT_EQ(sample->SetActualDataLength(c.bytes), S_OK);
    if (c.attached) {
      ASSERT_EQ(sample->SetMediaType(const_cast<CMediaType*>(c.attached)), S_OK);
    }

    EXPECT_EQ(sink->InputPin()->Receive(sample), c.result);
    EXPECT_EQ(target.events, c.events);

    sample->Release();
    allocator->Decommit();
    allocator->Release();
    if (c.running) sink->Stop();
    sink->Release();
  }
}

}  // namespace
