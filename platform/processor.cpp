#include "platform/processor.h"

#include <cstring>

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#define BRELLAN_X86 1
#endif

namespace {

// Indexed by class number.
const char* const kClassNames[] = {
    "Generic CPU",
    "Intel Pentium CPU",
    "Generic CPU with MMX extension",
    "Intel Pentium CPU with MMX extension",
    "Intel Pentium II CPU",
    "AMD K6 with 3D NOW extension",
    "Intel Pentium III CPU",
    "AMD Athlon",
    "Intel Willamette",
};
const int kClassCount = sizeof(kClassNames) / sizeof(kClassNames[0]);

// Leaf 1 EDX feature bits.
const uint32_t kMmx = 1u << 23;
const uint32_t kSse = 1u << 25;
const uint32_t kSse2 = 1u << 26;
// Leaf 1 ECX: OSXSAVE (XGETBV usable) and AVX; XCR0: SSE and AVX state saved.
const uint32_t kOsxsave = 1u << 27;
const uint32_t kAvx = 1u << 28;
const uint64_t kSseAndAvxState = 6;
// Leaf 0x80000001 EDX: 3DNow!.
const uint32_t k3DNowBit = 1u << 31;
const uint32_t kExtendedMaxLeaf = 0x80000000u;
const uint32_t kExtendedFeatures = 0x80000001u;

enum class Vendor { kIntel, kAmd, kOther };

// The 12-character vendor string is EBX, EDX, ECX of leaf 0, each register's
// low byte first.
Vendor VendorOf(const CpuidResult& leaf0) {
  const uint32_t regs[3] = {leaf0.ebx, leaf0.edx, leaf0.ecx};
  char text[12];
  for (int r = 0; r < 3; ++r)
    for (int k = 0; k < 4; ++k) text[4 * r + k] = static_cast<char>((regs[r] >> (8 * k)) & 0xFF);
  if (std::memcmp(text, "GenuineIntel", 12) == 0) return Vendor::kIntel;
  if (std::memcmp(text, "AuthenticAMD", 12) == 0) return Vendor::kAmd;
  return Vendor::kOther;
}

int OtherClass(uint32_t features) { return (features & kMmx) ? 2 : 0; }

int IntelClass(uint32_t family, uint32_t features) {
  if (family >= 8) return 8;
  if (features & kSse) return 6;
  if (features & kMmx) return family >= 6 ? 4 : 3;
  return 1;
}

int AmdClass(uint32_t family, uint32_t model, uint32_t features) {
  if (family >= 6) return 7;
  if (model >= 8) return 5;
  return OtherClass(features);  // a K5 or an early K6: no 3DNow!
}

// The host processor. Stateless; made on the stack by each probe.
class CHostCpuid : public ICpuidSource {
 public:
  bool HasCpuid() override;
  CpuidResult Query(uint32_t leaf) override;
  uint64_t SavedRegisterState() override;
};

#if defined(__x86_64__)
// Every x86-64 processor has CPUID.
bool CHostCpuid::HasCpuid() { return true; }
#elif defined(__i386__)
// CPUID exists when bit 21 (ID) of EFLAGS can be flipped. The original flags
// are restored afterwards.
bool CHostCpuid::HasCpuid() {
  uint32_t before, after;
  __asm__ volatile(
      "pushfl\n\t"
      "pushfl\n\t"
      "popl %0\n\t"
      "movl %0, %1\n\t"
      "xorl $0x200000, %1\n\t"
      "pushl %1\n\t"
      "popfl\n\t"
      "pushfl\n\t"
      "popl %1\n\t"
      "popfl"
      : "=&r"(before), "=&r"(after)
      :
      : "cc");
  return ((before ^ after) & 0x200000u) != 0;
}
#else
bool CHostCpuid::HasCpuid() { return false; }
#endif

CpuidResult CHostCpuid::Query(uint32_t leaf) {
  CpuidResult r = {0, 0, 0, 0};
#if defined(BRELLAN_X86)
  __cpuid_count(leaf, 0, r.eax, r.ebx, r.ecx, r.edx);
#else
  (void)leaf;
#endif
  return r;
}

uint64_t CHostCpuid::SavedRegisterState() {
#if defined(BRELLAN_X86)
  uint32_t low, high;
  __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  return (static_cast<uint64_t>(high) << 32) | low;
#else
  return 0;
#endif
}

}  // namespace

int DetectProcessorClass(ICpuidSource& cpuid) {
  if (!cpuid.HasCpuid()) return 0;
  const CpuidResult leaf0 = cpuid.Query(0);
  if ((leaf0.eax & 0xFF) < 1) return 0;
  const CpuidResult leaf1 = cpuid.Query(1);
  const uint32_t family = (leaf1.eax >> 8) & 0xF;
  const uint32_t model = (leaf1.eax >> 4) & 0xF;
  if (family < 5) return 0;
  switch (VendorOf(leaf0)) {
    case Vendor::kAmd: return AmdClass(family, model, leaf1.edx);
    case Vendor::kIntel: return IntelClass(family, leaf1.edx);
    case Vendor::kOther: break;
  }
  return OtherClass(leaf1.edx);
}

int DetectProcessorClass() {
  CHostCpuid host;
  return DetectProcessorClass(host);
}

const char* ProcessorClassName(int processorClass) {
  if (processorClass < 0 || processorClass >= kClassCount) processorClass = 0;
  return kClassNames[processorClass];
}

ProcessorFeatures DetectProcessorFeatures(ICpuidSource& cpuid) {
  ProcessorFeatures f = {DetectProcessorClass(cpuid), false, false, false, false, false};
  if (!cpuid.HasCpuid() || (cpuid.Query(0).eax & 0xFF) < 1) return f;
  const uint32_t edx = cpuid.Query(1).edx;
  const uint32_t ecx = cpuid.Query(1).ecx;
  f.avx = (ecx & kAvx) != 0 && (ecx & kOsxsave) != 0 && (cpuid.SavedRegisterState() & kSseAndAvxState) == kSseAndAvxState;
  f.mmx = (edx & kMmx) != 0;
  f.sse = (edx & kSse) != 0;
  f.sse2 = (edx & kSse2) != 0;
  f.threeDNow = cpuid.Query(kExtendedMaxLeaf).eax >= kExtendedFeatures &&
                (cpuid.Query(kExtendedFeatures).edx & k3DNowBit) != 0;
  return f;
}

const ProcessorFeatures& HostProcessorFeatures() {
  static const ProcessorFeatures features = [] {
    CHostCpuid host;
    return DetectProcessorFeatures(host);
  }();
  return features;
}

TransformVariant ChooseTransformVariant(const ProcessorFeatures& features) {
  // Class 7 takes in every AMD processor of base family 6 and above, and
  // current AMD processors no longer have 3DNow! (they fault on its first
  // instruction). The class alone is not enough: the processor must also
  // report 3DNow! in extended leaf 0x80000001.
  const int cls = features.processorClass;
  return (cls == 5 || cls == 7) && features.threeDNow ? TransformVariant::k3DNow : TransformVariant::kGeneral;
}

TransformVariant ChooseTransformVariant(ICpuidSource& cpuid) {
  return ChooseTransformVariant(DetectProcessorFeatures(cpuid));
}

TransformVariant ChooseTransformVariant() { return ChooseTransformVariant(HostProcessorFeatures()); }
