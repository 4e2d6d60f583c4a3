#pragma once
// Processor detection with CPUID: the one place in the tree that asks the
// processor what it has. The decoders fill their kernel tables from
// HostProcessorFeatures(); the class number also picks the AC-3 transform.
//
// The probes taking an ICpuidSource are free functions without state: each
// call asks the source afresh (tests give a table).

#include <cstdint>

// Whether this build carries the vector kernels that only processors older
// than x86-64 need: the MMX windowing and the 3DNow! transform. The 64-bit
// Windows build leaves them out: every processor that runs it has SSE2, and
// SSE2 is its baseline. The native build keeps them, so that the 32-bit
// product's kernels are tested here (3DNow! under qemu-user).
#if defined(_WIN64)
#define BRELLAN_LEGACY_X86_KERNELS 0
#elif defined(__i386__) || defined(__x86_64__)
#define BRELLAN_LEGACY_X86_KERNELS 1
#else
#define BRELLAN_LEGACY_X86_KERNELS 0
#endif
constexpr bool kLegacyX86Kernels = BRELLAN_LEGACY_X86_KERNELS != 0;

struct CpuidResult {
  uint32_t eax, ebx, ecx, edx;
};

// Where CPUID answers come from: the processor itself, or a table in tests.
class ICpuidSource {
 public:
  virtual ~ICpuidSource() {}
  // True when the CPUID instruction exists (the ID flag, bit 21 of the flags
  // register, can be toggled). The probes call Query only after a true answer.
  virtual bool HasCpuid() = 0;
  // The four registers CPUID returns for `leaf`, sub-leaf 0. The probes ask
  // only for leaves that leaf 0 (or 0x80000000 for the extended range)
  // reports as present.
  virtual CpuidResult Query(uint32_t leaf) = 0;
  // The register state the operating system saves on a switch (XCR0, read
  // with XGETBV); the probes ask only when leaf 1 reports OSXSAVE. The
  // default, for sources that do not model it: nothing beyond the x87 and
  // SSE state, so no AVX.
  virtual uint64_t SavedRegisterState() { return 0; }
};

// Sorts the processor into a class 0..8 (names: ProcessorClassName):
//   0 no CPUID, no leaf 1, base family below 5, or no MMX where no rule below
//     applies; 2 another vendor (or AMD family 5, model below 8) with MMX;
//   Intel: 1 family 5-7 without MMX, 3 family 5 with MMX, 4 family 6-7 with
//     MMX without SSE, 6 SSE, 8 family 8 and above;
//   AMD: 5 family 5 model 8 and above, 7 family 6 and above.
// Family and model are the four-bit base fields of leaf 1 EAX (bits 11-8 and
// 7-4); the extended family and model are not consulted. The highest leaf is
// the low byte of leaf 0 EAX. The first form asks the host processor (on a
// compiler for another architecture it reports no CPUID: class 0).
int DetectProcessorClass();
int DetectProcessorClass(ICpuidSource& cpuid);

// The class's name, e.g. "AMD Athlon" for 7. A number outside 0..8 gets the
// name of class 0. The pointer is to static text.
const char* ProcessorClassName(int processorClass);

// What the processor offers, from one probe.
struct ProcessorFeatures {
  int processorClass;  // DetectProcessorClass
  bool mmx;            // leaf 1 EDX bit 23
  bool sse;            // leaf 1 EDX bit 25
  bool sse2;           // leaf 1 EDX bit 26
  bool threeDNow;      // leaf 0x80000001 EDX bit 31, where that leaf exists
  bool avx = false;    // leaf 1 ECX bit 28, with OSXSAVE (bit 27) and the SSE and
                       // AVX state saved by the operating system (XCR0 bits 1, 2)
};
ProcessorFeatures DetectProcessorFeatures(ICpuidSource& cpuid);
// The host processor's, probed on the first call (safely when several
// threads make it at once) and answered from memory afterwards.
const ProcessorFeatures& HostProcessorFeatures();

enum class TransformVariant { kGeneral, k3DNow };
// The 3DNow! variant only when the class says AMD with 3DNow! (5 or 7) and
// the processor confirms it: extended leaf 0x80000001 exists (leaf 0x80000000
// EAX >= 0x80000001) and its EDX bit 31 (3DNow!) is set. Everything else
// gets the general variant. The first form asks the host processor.
TransformVariant ChooseTransformVariant();
TransformVariant ChooseTransformVariant(ICpuidSource& cpuid);
TransformVariant ChooseTransformVariant(const ProcessorFeatures& features);
