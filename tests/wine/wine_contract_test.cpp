// The DirectShow contract under a demanding application
// (tests/unit/filter_contract_cases.h) for brellan_audio.ax itself: the DLL
// registered with regsvr32, the decoder from CoCreateInstance, in graphs of
// Wine's filter graph manager.
#include "tests/unit/filter_contract_cases.h"
#include "tests/wine/wine_module.h"

namespace {

using namespace filter_contract;

class WineContract : public wine_module::RegisteredDllTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(com.hr));
    RegisteredDllTest::SetUp();
    // The filter's own key: start from the defaults.
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, "software\\Halvo");
  }
  static ComRef<IBaseFilter> NewDecoder() {
    ComRef<IBaseFilter> decoder;
    EXPECT_EQ(S_OK, CoCreateInstance(CLSID_HalvoAudioDecoder, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                     decoder.OutVoid()));
    EXPECT_TRUE(GetModuleHandleA("brellan_audio.ax")) << "the filter does not come from the DLL";
    return decoder;
  }

  ComApartment com;
};

TEST_F(WineContract, PinQueriesAnswerWhileTheRendererHoldsASample) {
  PinQueriesAnswerWhileTheRendererHoldsASample(NewDecoder);
}
TEST_F(WineContract, QueryAcceptLeavesTheStreamAlone) { QueryAcceptLeavesTheStreamAlone(NewDecoder); }
TEST_F(WineContract, NothingIsDeliveredDuringAFlush) { NothingIsDeliveredDuringAFlush(NewDecoder); }
TEST_F(WineContract, Ac3SettingsAreThoseOfTheStartOfStreaming) { Ac3SettingsAreThoseOfTheStartOfStreaming(NewDecoder); }
TEST_F(WineContract, NullSubtypeOutputStreams) { NullSubtypeOutputStreams(NewDecoder); }
TEST_F(WineContract, SpdifOnlyWhereTheRendererTakesIt) { SpdifOnlyWhereTheRendererTakesIt(NewDecoder); }

}  // namespace
