// Creation of the inverse-transform objects. Compiled without vector flags:
// constructors and destructors of the vector variants live here so that
// nothing in their own translation units runs before the choice is made.

#include "decoders/ac3/inverse_transform.h"

#include "decoders/ac3/inverse_transform_tables.h"

#if BRELLAN_LEGACY_X86_KERNELS
C3DNowInverseTransform::C3DNowInverseTransform() : tables(GetInverseTransformTables()) {}
C3DNowInverseTransform::~C3DNowInverseTransform() {}
#endif

CSseInverseTransform::CSseInverseTransform() : tables(GetInverseTransformTables()) {}
CSseInverseTransform::~CSseInverseTransform() {}

#if BRELLAN_AVX_TRANSFORM
CAvxInverseTransform::CAvxInverseTransform() : tables(GetInverseTransformTables()) {}
CAvxInverseTransform::~CAvxInverseTransform() {}
#endif

CInverseTransform* CreateInverseTransform(InverseTransformKind kind) {
  switch (kind) {
    case InverseTransformKind::k3DNow:
#if BRELLAN_LEGACY_X86_KERNELS
      return new C3DNowInverseTransform;
#else
      return nullptr;
#endif
    case InverseTransformKind::kSse:
      return new CSseInverseTransform;
    case InverseTransformKind::kAvx:
#if BRELLAN_AVX_TRANSFORM
      return new CAvxInverseTransform;
#else
      return nullptr;
#endif
    case InverseTransformKind::kFpu:
      break;
  }
  return new CFpuInverseTransform;
}

CInverseTransform* CreateInverseTransform(TransformVariant variant) {
  // The processor probe already limits k3DNow to processors that report it;
  // checking again here keeps a wrong variant from becoming an invalid-opcode
  // fault in the middle of playback.
  if (kLegacyX86Kernels && variant == TransformVariant::k3DNow && HostProcessorFeatures().threeDNow)
    return CreateInverseTransform(InverseTransformKind::k3DNow);
  return CreateInverseTransform(InverseTransformKind::kFpu);
}

InverseTransformKind BestInverseTransformKind(TransformVariant variant, bool hasSse2, bool hasAvx) {
  if (kLegacyX86Kernels && variant == TransformVariant::k3DNow) return InverseTransformKind::k3DNow;
  if (kAvxTransform && hasAvx && hasSse2) return InverseTransformKind::kAvx;
  return hasSse2 ? InverseTransformKind::kSse : InverseTransformKind::kFpu;
}
