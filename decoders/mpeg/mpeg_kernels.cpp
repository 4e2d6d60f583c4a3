#include "decoders/mpeg/mpeg_kernels.h"

#include "decoders/mpeg/synthesis_window_vector.h"

void InterleavePlain(const int16_t* left, const int16_t* right, int16_t* frames) {
  for (uint32_t k = 0; k < 32; ++k) {
    frames[2 * k] = left[k];
    frames[2 * k + 1] = right[k];
  }
}

MpegKernels MpegKernelsOf(WindowKernelKind set) {
#if defined(__i386__) || defined(__x86_64__)
  if (set == WindowKernelKind::kSse2) return {set, SynthesisMatrixSse2, WindowSse2, InterleaveSse2};
#endif
#if BRELLAN_LEGACY_X86_KERNELS
  if (set == WindowKernelKind::kMmx) return {set, SynthesisMatrixPlain, WindowMmx, InterleavePlain};
#endif
  return {WindowKernelKind::kScalar, SynthesisMatrixPlain, WindowScalar, InterleavePlain};
}

WindowKernelKind MpegKernelSetFor(const ProcessorFeatures& features) {
#if defined(__i386__) || defined(__x86_64__)
  if (features.sse2) return WindowKernelKind::kSse2;
  if (kLegacyX86Kernels && features.mmx) return WindowKernelKind::kMmx;
#else
  (void)features;
#endif
  return WindowKernelKind::kScalar;
}

const MpegKernels& MpegHostKernels() {
  static const MpegKernels kernels = MpegKernelsOf(MpegKernelSetFor(HostProcessorFeatures()));
  return kernels;
}
