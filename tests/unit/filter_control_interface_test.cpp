// The control interface's public header as a C client sees it: a C caller
// reaches each method of a C++ implementation in its slot, with its arguments.
#include <gtest/gtest.h>

#include <string>

#include "filter/audio_decoder_control.h"
#include "filter/audio_decoder_statistics.h"

extern "C" HRESULT CallEveryMethodFromC(IAudioDecoderControl* control, SoundDeviceList* list,
                                        DecoderStatus* status, Ac3SettingsRecord* settings);
extern "C" HRESULT GetStatisticsFromC(IAudioDecoderStatistics* statistics, DecoderStatistics* stats);

namespace {

class CRecordingControl : public IAudioDecoderControl {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    log += "QI ";
    if (!IsEqualGUID(riid, IID_IAudioDecoderControl)) return E_NOINTERFACE;
    *out = static_cast<IAudioDecoderControl*>(this);
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override {
    log += "AddRef ";
    return ++references;
  }
  ULONG STDMETHODCALLTYPE Release() override {
    log += "Release ";
    return --references;
  }
  HRESULT STDMETHODCALLTYPE GetSoundDevices(SoundDeviceList* list) override {
    log += "GetSoundDevices ";
    list->deviceCount = 3;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetStatus(DecoderStatus* status) override {
    log += "GetStatus ";
    status->streamCode = AUDIO_STREAM_AC3;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetSpdifOutput(BOOL on) override {
    log += "SetSpdifOutput(" + std::to_string(on & 0xFF) + ") ";
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetMute(BOOL on) override {
    log += "SetMute(" + std::to_string(on & 0xFF) + ") ";
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetAc3Settings(Ac3SettingsRecord* settings) override {
    log += "GetAc3Settings ";
    settings->hdr = 300;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetAc3Settings(const Ac3SettingsRecord* settings) override {
    log += "SetAc3Settings(" + std::to_string(settings->hdr) + ") ";
    return S_FALSE;
  }

  std::string log;
  ULONG references = 1;
};

TEST(FilterControlInterface, CClientReachesEachMethodInItsSlot) {
  CRecordingControl control;
  SoundDeviceList list = {};
  DecoderStatus status = {};
  Ac3SettingsRecord settings = {};
  EXPECT_EQ(CallEveryMethodFromC(&control, &list, &status, &settings), S_FALSE);
  EXPECT_EQ(control.log,
            "QI AddRef AddRef Release Release GetSoundDevices GetStatus SetSpdifOutput(1) SetMute(0) "
            "GetAc3Settings SetAc3Settings(300) ");
  EXPECT_EQ(control.references, 1u);
  EXPECT_EQ(list.deviceCount, 3u);
  EXPECT_EQ(status.streamCode, static_cast<uint32_t>(AUDIO_STREAM_AC3));
}

class CFixedStatistics : public IAudioDecoderStatistics {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (!IsEqualGUID(riid, IID_IAudioDecoderStatistics)) return E_NOINTERFACE;
    *out = static_cast<IAudioDecoderStatistics*>(this);
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
  ULONG STDMETHODCALLTYPE Release() override { return --references; }
  HRESULT STDMETHODCALLTYPE GetStatistics(DecoderStatistics* stats) override {
    if (stats->cbSize != sizeof *stats) return E_INVALIDARG;
    stats->framesDecoded = 1;
    stats->framesConcealed = 2;
    stats->streamChanges = 3;
    stats->bytesIn = 0x100000004ull;  // past 32 bits: the halves must not be swapped or cut
    stats->bytesOut = 5;
    return S_OK;
  }
  ULONG references = 1;
};

TEST(FilterControlInterface, CClientReadsTheStatistics) {
  CFixedStatistics statistics;
  DecoderStatistics stats = {};
  ASSERT_EQ(S_OK, GetStatisticsFromC(&statistics, &stats));
  EXPECT_EQ(1u, statistics.references);
  EXPECT_EQ(1u, stats.framesDecoded);
  EXPECT_EQ(2u, stats.framesConcealed);
  EXPECT_EQ(3u, stats.streamChanges);
  EXPECT_EQ(0x100000004ull, stats.bytesIn);
  EXPECT_EQ(5u, stats.bytesOut);
}

TEST(FilterControlInterface, Identifiers) {
  // The values clients compile in; changing one breaks every client.
  const GUID iid = {0x10b2f538, 0xea5f, 0x4091, {0x9e, 0xc3, 0x8d, 0x64, 0x3e, 0xc4, 0xd2, 0x3d}};
  const GUID clsid = {0x7678ad96, 0xcb81, 0x4302, {0x91, 0x24, 0x0b, 0x19, 0x04, 0x05, 0xb5, 0x57}};
  const GUID statistics = {0x5c1a7e40, 0x93d2, 0x4b8f, {0xa6, 0xe1, 0x2f, 0x7d, 0x0b, 0x9c, 0x4e, 0x18}};
  EXPECT_TRUE(IsEqualGUID(IID_IAudioDecoderControl, iid));
  EXPECT_TRUE(IsEqualGUID(CLSID_HalvoAudioDecoder, clsid));
  EXPECT_TRUE(IsEqualGUID(IID_IAudioDecoderStatistics, statistics));
#ifdef __CRT_UUID_DECL
  EXPECT_TRUE(IsEqualGUID(__uuidof(IAudioDecoderControl), iid));
#endif
}

}  // namespace
