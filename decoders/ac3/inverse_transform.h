#pragma once
// AC-3 inverse transform (A/52 section 7.9.4): 256 coefficients of one block
// into 512 time values, as one 512-point transform or, for blocks with block
// switching, two 256-point transforms. The window is not applied here; the
// decoder windows and overlaps the two output signals after the downmix.
//
// Four implementations compute the same values: plain C++, 3DNow! (AMD
// processors that report it), SSE and AVX. They differ only in instruction
// selection and in the last bits of single precision; SSE and AVX give the
// same bits.

#include <cstdint>

#include "platform/aligned_alloc.h"
#include "platform/processor.h"

struct InverseTransformTables;

class CInverseTransform : public CAlignedObject {
 public:
  virtual ~CInverseTransform() {}
  // `in`: 256 coefficients; `out`: 512 values. `in` may equal `out`. Both
  // 16-byte aligned. The result, multiplied by the window (w[n] for n < 256,
  // w[511 - n] above), is A/52's windowed sequence. With `shortBlocks` the
  // even coefficients give out[0..255] and the odd ones out[256..511]
  // (A/52 7.9.4.2). No state: one object may serve several decoders on one
  // thread, and objects on different threads share nothing but the tables.
  virtual void Transform(const float* in, float* out, bool shortBlocks) = 0;
};

// Scalar floating point.
class CFpuInverseTransform : public CInverseTransform {
 public:
  CFpuInverseTransform();
  ~CFpuInverseTransform() override;
  void Transform(const float* in, float* out, bool shortBlocks) override;

 private:
  const InverseTransformTables& tables;
};

// 3DNow! packed single precision (two floats per 64-bit register); clears the
// vector state (femms) before it returns. Transform raises an invalid-opcode
// fault on a processor without 3DNow!: create it only where CPUID reports it.
class C3DNowInverseTransform : public CInverseTransform {
 public:
  C3DNowInverseTransform();
  ~C3DNowInverseTransform() override;
  void Transform(const float* in, float* out, bool shortBlocks) override;

 private:
  // Reached through the object, never by a fixed address, so that no 3DNow!
  // instruction takes a RIP-relative operand (clang 14 encodes those with the
  // wrong displacement: it forgets the instructions' trailing opcode byte).
  const InverseTransformTables& tables;
};

// SSE, four floats per register. Needs SSE2 (always present on x86-64; on
// 32-bit x86 only where CPUID reports it).
class CSseInverseTransform : public CInverseTransform {
 public:
  CSseInverseTransform();
  ~CSseInverseTransform() override;
  void Transform(const float* in, float* out, bool shortBlocks) override;

 private:
  const InverseTransformTables& tables;
};

// Whether this build carries the AVX transform: every x86 build but 64-bit
// Windows, which keeps SSE (mingw-w64's GCC does not keep the stack aligned
// for spilled 256-bit registers there, GCC bug 54412; the 32-bit build
// realigns its stack in these files).
#if (defined(__x86_64__) && !defined(_WIN32)) || (defined(__i386__) && !defined(_WIN64))
#define BRELLAN_AVX_TRANSFORM 1
#else
#define BRELLAN_AVX_TRANSFORM 0
#endif
constexpr bool kAvxTransform = BRELLAN_AVX_TRANSFORM != 0;

// The SSE transform with its long-block passes eight values wide; the same
// values as CSseInverseTransform. Needs AVX with the operating system saving
// its registers (ProcessorFeatures::avx).
class CAvxInverseTransform : public CInverseTransform {
 public:
  CAvxInverseTransform();
  ~CAvxInverseTransform() override;
  void Transform(const float* in, float* out, bool shortBlocks) override;

 private:
  const InverseTransformTables& tables;
};

// Builds the process-wide tables (twiddles, rotation factors, window) once,
// safely when several threads create decoders at the same time. Later calls
// return at once. The transform objects call it themselves.
void InitInverseTransformTables();

// The transform object for a variant (ChooseTransformVariant): kGeneral
// gives the scalar one; k3DNow the 3DNow! one where the processor reports
// 3DNow!, else the scalar one. Null when memory is exhausted. Delete with
// `delete`.
CInverseTransform* CreateInverseTransform(TransformVariant variant);

// Every implementation by name, created without a processor check (tests and
// benchmarks). Null when memory is exhausted, for k3DNow in a build without
// it (kLegacyX86Kernels) and for kAvx in a build without it (kAvxTransform).
enum class InverseTransformKind { kFpu, k3DNow, kSse, kAvx };
CInverseTransform* CreateInverseTransform(InverseTransformKind kind);

// The fastest implementation this processor runs, the one its AC-3 kernel
// table names (Ac3HostKernels().transform): ChooseTransformVariant() decides
// between 3DNow! and the general one (always the general one in a build
// without 3DNow!), and for the general one AVX is used when the processor
// reports it and the build has it, else SSE when the processor reports
// SSE2. Null when memory is exhausted.
CInverseTransform* CreateBestInverseTransform();
// The kind CreateBestInverseTransform creates for a variant on a processor
// with or without SSE2 and AVX.
InverseTransformKind BestInverseTransformKind(TransformVariant variant, bool hasSse2, bool hasAvx = false);

// Window and overlap-add of one output signal: for n = 0..255,
// y[n] = s[n] * W[n] + delay[n]; delay[n] = s[256 + n] * W[255 - n],
// with W = 2 * the A/52 window. `s`: 512 values from Transform (or a mix of
// them); `delay`: 256 values carried from the previous block, updated; `y`:
// 256 output values. `y` may equal `s`; it must not overlap `delay`. Two
// versions, which agree to single precision (exactly where the scalar one
// does not run on the x87 unit); the SSE one needs SSE2. The decoder calls
// the one its kernel table holds.
void WindowOverlapScalar(const float* s, float* delay, float* y);
void WindowOverlapSse(const float* s, float* delay, float* y);
