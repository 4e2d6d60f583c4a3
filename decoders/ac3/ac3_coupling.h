#pragma once
// Channel coupling (ATSC A/52 section 7.4): rebuilds each coupled channel's
// coefficients over the coupling range from the coupling channel and the
// channel's coupling coordinates.

#include <cstdint>

#include "decoders/ac3/ac3_kernels.h"
#include "decoders/ac3/ac3_state.h"

// Coordinate of one band (A/52 section 7.4.3): the mantissa m / 16 when the
// exponent is 15, else (m + 16) / 32, divided by 2^(exponent + 3 * master).
float Ac3CouplingCoordinate(uint8_t exponent, uint8_t mantissa, uint8_t master);

// For every channel with chincpl set (only while coupling is in use) writes
// channel[ch][bin] = cpl[bin] * coordinate * 8 for the bins of coupling
// sub-bands cplbegf .. cplendf + 2 (bins 37 + 12 sb .. 48 + 12 sb). A new
// coupling band starts at the first sub-band and at every following sub-band
// whose cplbndstrc flag is 0. Phase flags are not applied.
void Ac3Decouple(const Ac3Coupling& cpl, uint32_t nfchans, const float* cplCoefs, float* const* channels,
                 const Ac3Kernels& kernels = Ac3HostKernels());
