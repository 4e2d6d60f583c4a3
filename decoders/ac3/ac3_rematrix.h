#pragma once
// Rematrixing of 2/0 streams (ATSC A/52 section 7.5): in each band whose
// rematflg is set the channels carry sum and difference; this restores left
// and right.

#include <cstdint>

#include "decoders/ac3/ac3_kernels.h"
#include "decoders/ac3/ac3_state.h"

// Rematrixing bands in use for a block (A/52 section 7.5.2): 4 without
// coupling or when cplbegf > 2, 3 when cplbegf is 1 or 2, 2 when it is 0.
uint32_t Ac3RematrixBands(bool couplingInUse, uint8_t cplbegf);

// Bin range [first, end) of band `band` (0..3): [13, 25), [25, 37),
// [37, 61), [61, 253); with coupling in use the last band present ends at the
// coupling start bin.
void Ac3RematrixBandRange(uint32_t band, bool couplingInUse, uint8_t cplbegf, uint32_t* first, uint32_t* end);

// For every band with its flag set: left' = left + right, right' = left - right.
void Ac3Rematrix(const bool* flags, bool couplingInUse, uint8_t cplbegf, float* left, float* right,
                 const Ac3Kernels& kernels = Ac3HostKernels());
