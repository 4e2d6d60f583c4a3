/*
 * Feeds scripted CPUID answers to the processor probe and checks the class number, transform
 * variant and feature flags it derives from them, then exercises the same functions on the running
 * machine. The table tests wrap a FakeCpu in a CFakeCpuid, which the probe queries through
 * ICpuidSource, and compare the outcome row by row. The host tests read the CPUID instruction
 * directly where that is possible, so that the probe's default source is held against an
 * independent reading. The last test checks something only when an environment variable asks for
 * it.
 */
#include "platform/processor.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
// Everything that uses the cpuid.h intrinsics must stay under this macro, because the header is
// included only under the same condition.
#define TEST_X86 1
#endif

namespace {

// The first two masks apply to leaf 1 EDX and the third to leaf 0x80000001 EDX, so k3DNow means
// nothing in leaf1Edx.
const uint32_t kMmx = 1u << 23;
const uint32_t kSse = 1u << 25;
const uint32_t k3DNow = 1u << 31;

// A processor described by its CPUID answers. It answers every leaf whatever
// the reported maxima, so a probe that ignores them reads the wrong data.
struct FakeCpu {
  bool hasCpuid;
  const char* vendor;  // 12 characters
  uint32_t maxLeaf;    // leaf 0 EAX
  uint32_t leaf1Eax;
  uint32_t leaf1Edx;
  uint32_t maxExtLeaf;  // leaf 0x80000000 EAX
  uint32_t extEdx;      // leaf 0x80000001 EDX
  // This and savedState have defaults so that the seven-value initialisers in Cpu() and in the
  // tables leave them out; such a processor reports no AVX.
  uint32_t leaf1Ecx = 0;
  uint64_t savedState = 0;  // XCR0
};

class CFakeCpuid : public ICpuidSource {
 public:
  explicit CFakeCpuid(const FakeCpu& model) : cpu(model) {}
  bool HasCpuid() override { return cpu.hasCpuid; }
  CpuidResult Query(uint32_t leaf) override {
    // Counted so that a test can prove the probe asked nothing of a processor without CPUID, where
    // the real instruction would fault.
    ++queries;
    CpuidResult r = {0, 0, 0, 0};
    if (leaf == 0) {
      r.eax = cpu.maxLeaf;
      // CPUID spreads the vendor string over EBX, EDX and ECX in that order, not in register
      // order: "GenuineIntel" becomes "Genu" in EBX, "ineI" in EDX and "ntel" in ECX.
      std::memcpy(&r.ebx, cpu.vendor, 4);
      std::memcpy(&r.edx, cpu.vendor + 4, 4);
      std::memcpy(&r.ecx, cpu.vendor + 8, 4);
    } else if (leaf == 1) {
      r.eax = cpu.leaf1Eax;
      r.edx = cpu.leaf1Edx;
      r.ecx = cpu.leaf1Ecx;
    } else if (leaf == 0x80000000u) {
      r.eax = cpu.maxExtLeaf;
    } else if (leaf == 0x80000001u) {
      r.edx = cpu.extEdx;
    }
    // Leaves without a branch above answer all zeros.
    return r;
  }
  uint64_t SavedRegisterState() override { return cpu.savedState; }
  int queries = 0;

 private:
  FakeCpu cpu;
};

// Leaf 1 EAX from its fields.
constexpr uint32_t Sig(uint32_t family, uint32_t model, uint32_t extFamily = 0,
                       uint32_t extModel = 0) {
  // The stepping is fixed at 1. Sig(6, 8) gives 0x681 and Sig(15, 1, 0xA, 6) gives 0xA60F11.
  // Fields are not masked, so a family or model above 15 would spill into its neighbour.
  return (extFamily << 20) | (extModel << 16) | (family << 8) | (model << 4) | 1;
}

const char kIntel[] = "GenuineIntel";
const char kAmd[] = "AuthenticAMD";

// Describes a processor whose extended range reaches past 0x80000001 but whose extended EDX is
// zero, so 3DNow! is absent until a test sets extEdx or goes through WithExt.
FakeCpu Cpu(const char* vendor, uint32_t sig, uint32_t edx, uint32_t maxLeaf = 1) {
  return FakeCpu{true, vendor, maxLeaf, sig, edx, 0x80000008u, 0};
}

struct ClassCase {
  const char* what;
  FakeCpu cpu;
  int expected;
};

TEST(ProcessorClass, TableOfCpuidAnswers) {
  FakeCpu noCpuid = Cpu(kIntel, Sig(6, 8), kMmx | kSse);
  noCpuid.hasCpuid = false;
  // The rows fix the order of the decisions. Without CPUID or leaf 1, or for an Intel or AMD
  // family below 5, the class is 0. Intel family 8 and up is 8 whatever the flags; below that SSE
  // gives 6 even without MMX, and MMX alone gives 3 for family 5 and 4 for families 6 and 7. AMD
  // family 5 models 8 and 9 give 5 and families 6 and 15 give 7, with or without MMX. What is left
  // gets 2 with MMX and 0 without, except Intel, which gets 1.
  const ClassCase cases[] = {
      {"no CPUID", noCpuid, 0},
      {"highest leaf 0", Cpu(kIntel, Sig(6, 8), kMmx | kSse, 0), 0},
      {"highest leaf from the low byte only", Cpu(kIntel, Sig(6, 8), kMmx | kSse, 0x0201), 6},
      {"Intel family 4", Cpu(kIntel, Sig(4, 8), kMmx), 0},
      {"AMD family 4", Cpu(kAmd, Sig(4, 15), kMmx), 0},
      {"other vendor family 4 with MMX", Cpu("CyrixInstead", Sig(4, 4), kMmx), 0},
      {"Intel family 5 no MMX", Cpu(kIntel, Sig(5, 2), 0), 1},
      {"Intel family 7 no MMX", Cpu(kIntel, Sig(7, 0), 0), 1},
      {"Intel family 5 MMX", Cpu(kIntel, Sig(5, 4), kMmx), 3},
      {"Intel family 6 MMX no SSE", Cpu(kIntel, Sig(6, 3), kMmx), 4},
      {"Intel family 7 MMX no SSE", Cpu(kIntel, Sig(7, 1), kMmx), 4},
      {"Intel family 6 SSE", Cpu(kIntel, Sig(6, 7), kMmx | kSse), 6},
      {"Intel family 5 SSE", Cpu(kIntel, Sig(5, 7), kSse), 6},
      {"Intel family 8", Cpu(kIntel, Sig(8, 0), 0), 8},
      {"Intel family 15 no SSE", Cpu(kIntel, Sig(15, 0), kMmx), 8},
      {"Intel family 15 SSE", Cpu(kIntel, Sig(15, 2), kMmx | kSse), 8},
      {"Intel family 6 extended family ignored", Cpu(kIntel, Sig(6, 10, 0xFF), kMmx | kSse), 6},
      {"Intel family 4 extended family ignored", Cpu(kIntel, Sig(4, 0, 0x10), kMmx | kSse), 0},
      {"AMD K6 family 5 model 6 MMX", Cpu(kAmd, Sig(5, 6), kMmx), 2},
      {"AMD family 5 model 7 MMX, extended model ignored", Cpu(kAmd, Sig(5, 7, 0, 0xF), kMmx), 2},
      {"AMD K5 family 5 model 1 no MMX", Cpu(kAmd, Sig(5, 1), 0), 0},
      {"AMD K6-2 family 5 model 8", Cpu(kAmd, Sig(5, 8), kMmx), 5},
      {"AMD K6-III family 5 model 9", Cpu(kAmd, Sig(5, 9), kMmx), 5},
      {"AMD family 5 model 8 no MMX bit", Cpu(kAmd, Sig(5, 8), 0), 5},
      {"AMD Athlon family 6", Cpu(kAmd, Sig(6, 2), kMmx), 7},
      {"AMD family 6 no MMX", Cpu(kAmd, Sig(6, 2), 0), 7},
      {"AMD family 15 (K8)", Cpu(kAmd, Sig(15, 4), kMmx | kSse), 7},
      {"modern AMD: base 15, extended family 0xA", Cpu(kAmd, Sig(15, 1, 0xA, 6), kMmx | kSse), 7},
      {"other vendor with MMX", Cpu("CentaurHauls", Sig(6, 9), kMmx), 2},
      {"other vendor SSE without MMX", Cpu("CentaurHauls", Sig(6, 9), kSse), 0},
      {"vendor one letter off Intel", Cpu("GenuineIntex", Sig(15, 0), kMmx), 2},
      {"vendor one letter off AMD", Cpu("AuthenticAMX", Sig(6, 0), 0), 0},
  };
  for (const ClassCase& c : cases) {
    CFakeCpuid src(c.cpu);
    EXPECT_EQ(DetectProcessorClass(src), c.expected) << c.what;
    // The result alone would not show a stray query, since the fake answers even when it claims to
    // have no CPUID.
    if (!c.cpu.hasCpuid) {
      EXPECT_EQ(src.queries, 0) << c.what << ": queried without CPUID";
    }
  }
}

TEST(ProcessorClass, Names) {
  EXPECT_STREQ(ProcessorClassName(0), "Generic CPU");
  EXPECT_STREQ(ProcessorClassName(2), "Generic CPU with MMX extension");
  EXPECT_STREQ(ProcessorClassName(5), "AMD K6 with 3D NOW extension");
  EXPECT_STREQ(ProcessorClassName(7), "AMD Athlon");
  EXPECT_STREQ(ProcessorClassName(8), "Intel Willamette");
  // Out of range falls back to class 0 rather than reading past the table.
  EXPECT_STREQ(ProcessorClassName(9), "Generic CPU");
  EXPECT_STREQ(ProcessorClassName(-1), "Generic CPU");
}

struct VariantCase {
  const char* what;
  FakeCpu cpu;
  TransformVariant expected;
};

// Takes the processor by value and returns the changed copy, so one base such as athlon can serve
// several rows.
FakeCpu WithExt(FakeCpu cpu, uint32_t maxExt, uint32_t extEdx) {
  cpu.maxExtLeaf = maxExt;
  cpu.extEdx = extEdx;
  return cpu;
}

// The 3DNow! variant needs three things at once: class 5 or 7, an extended range that reaches leaf
// 0x80000001, and EDX bit 31 of that leaf. The rows that expect kGeneral each withhold at least
// one of them, such as a maximum of 0x80000000, which stops one leaf short while the fake would
// still deliver the bit.
TEST(TransformChoice, TableOfCpuidAnswers) {
  const FakeCpu athlon = Cpu(kAmd, Sig(6, 4), kMmx);
  const FakeCpu k62 = Cpu(kAmd, Sig(5, 8), kMmx);
  const FakeCpu zen = Cpu(kAmd, Sig(15, 1, 0xA), kMmx | kSse);
  FakeCpu noCpuid = WithExt(athlon, 0x80000008u, k3DNow);
  noCpuid.hasCpuid = false;
  using V = TransformVariant;
  const VariantCase cases[] = {
      {"class 7 with 3DNow!", WithExt(athlon, 0x80000008u, k3DNow), V::k3DNow},
      {"class 7 with 3DNow!, extended leaf 0x80000001 just present", WithExt(athlon, 0x80000001u, k3DNow), V::k3DNow},
      {"class 7 without 3DNow!", WithExt(athlon, 0x80000008u, 0), V::kGeneral},
      {"modern AMD, class 7, no 3DNow!", WithExt(zen, 0x80000023u, 0x2FD3FBFFu & ~k3DNow), V::kGeneral},
      {"class 5 with 3DNow!", WithExt(k62, 0x80000005u, k3DNow), V::k3DNow},
      {"class 5 without 3DNow!", WithExt(k62, 0x80000005u, kMmx), V::kGeneral},
      {"class 7, extended range has leaf 0x80000000 only", WithExt(athlon, 0x80000000u, k3DNow), V::kGeneral},
      {"class 7, no extended range", WithExt(athlon, 0, k3DNow), V::kGeneral},
      {"Intel (class 6) with bit 31 set", WithExt(Cpu(kIntel, Sig(6, 8), kMmx | kSse), 0x80000008u, k3DNow), V::kGeneral},
      {"AMD K6 model 6 (class 2) with bit 31 set", WithExt(Cpu(kAmd, Sig(5, 6), kMmx), 0x80000005u, k3DNow), V::kGeneral},
      {"other vendor (class 2) with bit 31 set", WithExt(Cpu("CentaurHauls", Sig(5, 8), kMmx), 0x80000005u, k3DNow), V::kGeneral},
      {"no CPUID", noCpuid, V::kGeneral},
  };
  for (const VariantCase& c : cases) {
    CFakeCpuid src(c.cpu);
    EXPECT_EQ(ChooseTransformVariant(src), c.expected) << c.what;
    if (!c.cpu.hasCpuid) {
      EXPECT_EQ(src.queries, 0) << c.what << ": queried without CPUID";
    }
  }
}

// The feature flags behind the kernel tables, from the same answers: leaf 1
// EDX bits 23, 25, 26, only where leaf 0x80000001 exists its EDX bit 31, and
// AVX from leaf 1 ECX with the saved register state.
TEST(ProcessorFeatures, FlagsFromCpuidAnswers) {
  const uint32_t kSse2 = 1u << 26;
  FakeCpu noExtended = Cpu(kAmd, Sig(6, 2), kMmx | kSse);
  noExtended.maxExtLeaf = 0x80000000u;
  noExtended.extEdx = k3DNow;  // present in the table, but the leaf is not reported
  FakeCpu athlon64 = Cpu(kAmd, Sig(15, 4), kMmx | kSse | kSse2);
  athlon64.extEdx = k3DNow;
  const uint32_t kOsxsave = 1u << 27, kAvx = 1u << 28;
  FakeCpu zen = Cpu(kAmd, Sig(15, 1, 10), kMmx | kSse | kSse2);
  // AVX needs both ECX bits and a saved state that includes the YMM registers; the two copies
  // below each take away one of these and must lose only the avx flag.
  zen.leaf1Ecx = kOsxsave | kAvx;
  zen.savedState = 7;  // x87, SSE, AVX
  FakeCpu zenNoOsxsave = zen;
  zenNoOsxsave.leaf1Ecx = kAvx;
  FakeCpu zenNoYmm = zen;
  // 3 is binary 011: x87 and SSE state are saved but bit 2 is clear, so the upper halves of the
  // YMM registers would not survive a task switch.
  zenNoYmm.savedState = 3;
  // The wanted values stand in the order class, mmx, sse, sse2, threeDNow, avx. Rows that give
  // only five leave avx at its default, and the loop compares it all the same.
  const struct {
    const char* what;
    FakeCpu cpu;
    ProcessorFeatures want;
  } cases[] = {
      {"no CPUID", FakeCpu{false, kIntel, 1, Sig(6, 8), kMmx | kSse | kSse2, 0x80000008u, k3DNow},
       {0, false, false, false, false}},
      {"leaf 0 only", Cpu(kIntel, Sig(6, 8), kMmx | kSse | kSse2, 0), {0, false, false, false, false}},
      {"Pentium II", Cpu(kIntel, Sig(6, 3), kMmx), {4, true, false, false, false}},
      {"Pentium 4", Cpu(kIntel, Sig(15, 2), kMmx | kSse | kSse2), {8, true, true, true, false}},
      {"Athlon 64", athlon64, {7, true, true, true, true}},
      {"extended leaf absent", noExtended, {7, true, true, false, false}},
      // AVX: the processor's bit, OSXSAVE, and the SSE and AVX state saved.
      {"AVX", zen, {7, true, true, true, false, true}},
      {"AVX, no OSXSAVE", zenNoOsxsave, {7, true, true, true, false, false}},
      {"AVX, YMM state not saved", zenNoYmm, {7, true, true, true, false, false}},
  };
  for (const auto& c : cases) {
    CFakeCpuid src(c.cpu);
    const ProcessorFeatures f = DetectProcessorFeatures(src);
    EXPECT_EQ(f.processorClass, c.want.processorClass) << c.what;
    EXPECT_EQ(f.mmx, c.want.mmx) << c.what;
    EXPECT_EQ(f.sse, c.want.sse) << c.what;
    EXPECT_EQ(f.sse2, c.want.sse2) << c.what;
    EXPECT_EQ(f.threeDNow, c.want.threeDNow) << c.what;
    EXPECT_EQ(f.avx, c.want.avx) << c.what;
  }
}

#if defined(TEST_X86)
// The host's answers taken straight from the instruction, independently of the
// probe's own CPUID source.
class CRawCpuid : public ICpuidSource {
 public:
  bool HasCpuid() override { return __get_cpuid_max(0, nullptr) != 0; }
  CpuidResult Query(uint32_t leaf) override {
    CpuidResult r;
    // Subleaf 0 is passed explicitly because some leaves also read ECX as input, and Query has no
    // parameter for it.
    __cpuid_count(leaf, 0, r.eax, r.ebx, r.ecx, r.edx);
    return r;
  }
};

bool HostReports3DNow() {
  // Above the reported maximum the answer is not defined as feature bits, so bit 31 may be tested
  // only after this check.
  if (static_cast<uint32_t>(__get_cpuid_max(0x80000000u, nullptr)) < 0x80000001u) return false;
  unsigned eax, ebx, ecx, edx;
  __cpuid(0x80000001u, eax, ebx, ecx, edx);
  return (edx >> 31) & 1;
}
#endif

// The right class is not known in advance here, so the test checks the range and the agreement
// between independent paths rather than one fixed number.
TEST(ProcessorHost, ClassAndVariantAreConsistent) {
  const int cls = DetectProcessorClass();
  ASSERT_GE(cls, 0);
  ASSERT_LE(cls, 8);
  std::printf("host processor class %d: %s\n", cls, ProcessorClassName(cls));
#if defined(TEST_X86)
  CRawCpuid raw;
  // The probe's own source gives the same answers as the instruction itself.
  EXPECT_EQ(cls, DetectProcessorClass(raw));
  EXPECT_EQ(ChooseTransformVariant(), ChooseTransformVariant(raw));
  const bool has3DNow = HostReports3DNow();
  // The cached answer the kernel tables use agrees with the instruction.
  const ProcessorFeatures f = DetectProcessorFeatures(raw);
  EXPECT_EQ(HostProcessorFeatures().processorClass, cls);
  EXPECT_EQ(HostProcessorFeatures().sse2, f.sse2);
  EXPECT_EQ(HostProcessorFeatures().mmx, f.mmx);
  EXPECT_EQ(HostProcessorFeatures().threeDNow, has3DNow);
  std::printf("host reports 3DNow!: %s\n", has3DNow ? "yes" : "no");
  // Any processor that runs this test has CPUID, leaf 1 and MMX.
  EXPECT_NE(cls, 0);
  if (!has3DNow) {
    // This machine's modern AMD processor: class 7, yet no 3DNow!.
    EXPECT_EQ(ChooseTransformVariant(), TransformVariant::kGeneral);
  } else {
    // Bit 31 alone does not decide: the equality below demands the 3DNow! variant for classes 5
    // and 7 and forbids it for the others.
    const bool amd3DNowClass = cls == 5 || cls == 7;
    EXPECT_EQ(ChooseTransformVariant() == TransformVariant::k3DNow, amd3DNowClass);
  }
#else
  // On other architectures the probe has to fall back to class 0 and the general transform.
  EXPECT_EQ(cls, 0);
  EXPECT_EQ(ChooseTransformVariant(), TransformVariant::kGeneral);
#endif
}

// Set BRELLAN_EXPECT_3DNOW=1 when running on (or emulating) a processor with
// 3DNow!, e.g. qemu-x86_64 -cpu phenom.
TEST(ProcessorHost, Expected3DNowFromEnvironment) {
  // Only the exact text "1" turns the check on; an unset variable or another value such as "0"
  // skips the test.
  const char* expect = std::getenv("BRELLAN_EXPECT_3DNOW");
  if (!expect || std::string(expect) != "1")
    GTEST_SKIP() << "BRELLAN_EXPECT_3DNOW is not 1; nothing to check";
#if defined(TEST_X86)
  // Read from the instruction first, so that a failure shows whether the processor lacks 3DNow! or
  // the choice went wrong.
  EXPECT_TRUE(HostReports3DNow());
#endif
  EXPECT_EQ(ChooseTransformVariant(), TransformVariant::k3DNow)
      << "class " << DetectProcessorClass() << " (" << ProcessorClassName(DetectProcessorClass()) << ")";
}

}  // namespace
