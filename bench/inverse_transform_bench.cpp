// Speed of the AC-3 inverse transforms (scalar, SSE, 3DNow! where CPUID
// reports it) on one block of random coefficients, long and short, and of the
// window and overlap-add of one output signal.

#include <benchmark/benchmark.h>

#include <memory>
#include <random>

#include "decoders/ac3/inverse_transform.h"

namespace {

struct alignas(16) Block {
  float v[512];
};

void FillRandom(Block* block) {
  std::mt19937 rng(1);
  std::uniform_real_distribution<float> value(-1.0f, 1.0f);
  for (float& v : block->v) v = value(rng);
}

void TransformBlock(benchmark::State& state, InverseTransformKind kind, bool shortBlocks) {
  if (kind == InverseTransformKind::k3DNow && !HostProcessorFeatures().threeDNow) {
    state.SkipWithError("CPUID reports no 3DNow!");
    return;
  }
  if (kind == InverseTransformKind::kAvx && !(kAvxTransform && HostProcessorFeatures().avx)) {
    state.SkipWithError("no AVX transform in this build or on this processor");
    return;
  }
  std::unique_ptr<CInverseTransform> transform(CreateInverseTransform(kind));
  Block in, out;
  FillRandom(&in);
  for (auto _ : state) {
    transform->Transform(in.v, out.v, shortBlocks);
    benchmark::DoNotOptimize(out.v);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}

void WindowOverlapBlock(benchmark::State& state, void (*function)(const float*, float*, float*)) {
  Block s;
  FillRandom(&s);
  alignas(16) float delay[256] = {};
  alignas(16) float y[256];
  for (auto _ : state) {
    function(s.v, delay, y);
    benchmark::DoNotOptimize(y);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK_CAPTURE(TransformBlock, fpu_long, InverseTransformKind::kFpu, false);
BENCHMARK_CAPTURE(TransformBlock, sse_long, InverseTransformKind::kSse, false);
BENCHMARK_CAPTURE(TransformBlock, avx_long, InverseTransformKind::kAvx, false);
BENCHMARK_CAPTURE(TransformBlock, 3dnow_long, InverseTransformKind::k3DNow, false);
BENCHMARK_CAPTURE(TransformBlock, fpu_short, InverseTransformKind::kFpu, true);
BENCHMARK_CAPTURE(TransformBlock, sse_short, InverseTransformKind::kSse, true);
BENCHMARK_CAPTURE(TransformBlock, 3dnow_short, InverseTransformKind::k3DNow, true);
BENCHMARK_CAPTURE(WindowOverlapBlock, scalar, WindowOverlapScalar);
BENCHMARK_CAPTURE(WindowOverlapBlock, sse, WindowOverlapSse);

}  // namespace
