// The filter's DirectShow contract under a demanding application
// (filter_contract_cases.h), with the filter linked in: in compat's graph
// natively, in Wine's on win32.
#include "tests/unit/filter_contract_cases.h"

namespace {

using namespace filter_contract;

class FilterContract : public FilterTest {
 protected:
  FilterContract() : FilterTest("filter_contract") {}
  static ComRef<IBaseFilter> NewDecoder() { return Filter().base; }
};

TEST_F(FilterContract, PinQueriesAnswerWhileTheRendererHoldsASample) {
  PinQueriesAnswerWhileTheRendererHoldsASample(NewDecoder);
}
TEST_F(FilterContract, QueryAcceptLeavesTheStreamAlone) { QueryAcceptLeavesTheStreamAlone(NewDecoder); }
TEST_F(FilterContract, NothingIsDeliveredDuringAFlush) { NothingIsDeliveredDuringAFlush(NewDecoder); }
TEST_F(FilterContract, Ac3SettingsAreThoseOfTheStartOfStreaming) {
  Ac3SettingsAreThoseOfTheStartOfStreaming(NewDecoder);
}
TEST_F(FilterContract, NullSubtypeOutputStreams) { NullSubtypeOutputStreams(NewDecoder); }
TEST_F(FilterContract, SpdifOnlyWhereTheRendererTakesIt) { SpdifOnlyWhereTheRendererTakesIt(NewDecoder); }

}  // namespace
