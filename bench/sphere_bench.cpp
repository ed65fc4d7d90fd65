// The Riemann sphere's map that the window computes for a new formula: preset 1 at
// 2048 × 1024 texels on every core, with the fastest engine this processor runs (what the
// window uses), with the scalar one, and on one thread for the CPU time. The figure to compare
// is the wall-clock time per map (Time, in milliseconds).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "formula/matherror.h"
#include "model/chromaplane.h"
#include "model/spheremap.h"

namespace {

void SphereMap(benchmark::State& state) {
  MaskFloatingPointExceptions();
  Chromaplane model;
  model.SelectPreset(1);
  RenderControl control;
  control.Engine = state.range(0) == 0 ? RenderEngine::Auto : RenderEngine::Scalar;
  control.Threads = static_cast<int32_t>(state.range(1));
  std::unique_ptr<uint32_t[]> map(new uint32_t[size_t(SphereMapWidth) * SphereMapHeight]);
  for (auto _ : state) {
    RenderSphereMap(model, map.get(), SphereMapWidth, SphereMapHeight, control);
    benchmark::DoNotOptimize(map.get());
  }
  state.SetLabel(std::string(EngineName(ResolveEngine(control.Engine))) +
                 (control.Threads == 0 ? ", all cores" : ", 1 thread"));
}

}  // namespace

BENCHMARK(SphereMap)
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);

BENCHMARK_MAIN();
