#include "decoders/ac3/ac3_rematrix.h"


namespace {

// A/52 Table 7.25, rematrixing band edges without coupling.
constexpr uint32_t kBandEdges[5] = {13, 25, 37, 61, 253};
constexpr uint32_t kCouplingStart = 37;  // cplbegf 0
constexpr uint32_t kSubbandBins = 12;

}  // namespace

uint32_t Ac3RematrixBands(bool couplingInUse, uint8_t cplbegf) {
  if (!couplingInUse || cplbegf > 2) return 4;
  return cplbegf == 0 ? 2 : 3;
}

void Ac3RematrixBandRange(uint32_t band, bool couplingInUse, uint8_t cplbegf, uint32_t* first, uint32_t* end) {
  *first = kBandEdges[band];
  *end = kBandEdges[band + 1];
  if (couplingInUse && band + 1 == Ac3RematrixBands(couplingInUse, cplbegf)) {
    *end = kCouplingStart + kSubbandBins * cplbegf;
  }
}

void Ac3Rematrix(const bool* flags, bool couplingInUse, uint8_t cplbegf, float* left, float* right,
                 const Ac3Kernels& kernels) {
  const uint32_t bands = Ac3RematrixBands(couplingInUse, cplbegf);
  for (uint32_t band = 0; band < bands; ++band) {
    if (!flags[band]) continue;
    uint32_t first, end;
    Ac3RematrixBandRange(band, couplingInUse, cplbegf, &first, &end);
    kernels.sumDifference(left + first, right + first, end - first);
  }
}
