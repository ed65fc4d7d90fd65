// What a picture drawn in double-double costs beside the same picture in double: each preset
// at 512 × 512 on all cores with the fastest engine, once forced to double and once to
// double-double, over the square -3..3 (the arithmetic costs the same at any depth; the
// double-double operations have no fast path for the square's ordinary points). Prints ns per
// pixel per precision, then a table of the ratios, the figure to hold against the target of at
// most 15 times double.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "formula/matherror.h"
#include "model/chromaplane.h"
#include "model/renderengine.h"

namespace {

constexpr int32_t Width = 512;
constexpr int32_t PresetCount = 17;
constexpr int64_t Iterations = 2;

double Seconds[PresetCount][2];  // [preset][0: double, 1: double-double], per render

void RenderPreset(benchmark::State& state, int32_t preset, Precision precision) {
  Chromaplane model;
  model.SelectPreset(preset);
  model.SetPrecision(precision);
  std::vector<uint32_t> pixels(size_t(Width) * Width);
  RenderControl control;
  control.Engine = RenderEngine::Auto;
  double total = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    model.RenderPixels(pixels.data(), Width, Width, control);
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    benchmark::DoNotOptimize(pixels.data());
  }
  Seconds[preset][precision == Precision::DoubleDouble ? 1 : 0] =
      total / double(state.iterations());
  state.counters["ns_per_pixel"] =
      benchmark::Counter(double(state.iterations()) * Width * Width,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace

int main(int argc, char** argv) {
  MaskFloatingPointExceptions();
  for (int32_t preset = 0; preset < PresetCount; ++preset)
    for (Precision precision : {Precision::Double, Precision::DoubleDouble})
      benchmark::RegisterBenchmark(
          ("preset" + std::to_string(preset) + "/" + PrecisionName(precision)).c_str(),
          [preset, precision](benchmark::State& state) { RenderPreset(state, preset, precision); })
          ->Iterations(Iterations)
          ->UseRealTime()
          ->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  std::printf("\n%-8s %12s %16s %8s   (%s engine, %d x %d, all cores)\n", "preset", "double ms",
              "double-double ms", "ratio", EngineName(ResolveEngine(RenderEngine::Auto)), Width,
              Width);
  for (int32_t preset = 0; preset < PresetCount; ++preset) {
    if (Seconds[preset][0] <= 0 || Seconds[preset][1] <= 0) continue;
    std::printf("%-8d %12.1f %16.1f %8.1f\n", preset, Seconds[preset][0] * 1e3,
                Seconds[preset][1] * 1e3, Seconds[preset][1] / Seconds[preset][0]);
  }
  return 0;
}
