// The run-time choice of the fastest inverse transform: the one the AC-3
// kernel table names for this processor.

#include "decoders/ac3/ac3_kernels.h"
#include "decoders/ac3/inverse_transform.h"

CInverseTransform* CreateBestInverseTransform() { return CreateInverseTransform(Ac3HostKernels().transform); }
