// What finding the zeros and poles costs beside the render of the same picture: for each
// preset at 512 x 512, on all cores with the fastest engine, the render (RenderPixels) and the
// search (FindZerosAndPoles: its own evaluation of the grid, the windings, the circles and
// Newton) timed alternately, the search's time as the benchmark's and the render's and their
// ratio as counters. Figures on a shared, noisy machine compare fairly only within one run.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>

#include "formula/matherror.h"
#include "model/chromaplane.h"
#include "model/gridrenderer.h"
#include "model/zerospoles.h"

namespace {

constexpr int32_t Width = 512;

double Milliseconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

void Roots(benchmark::State& state) {
  MaskFloatingPointExceptions();
  Chromaplane model;
  model.SelectPreset(int32_t(state.range(0)));
  const std::unique_ptr<uint32_t[]> pixels(new uint32_t[size_t(Width) * Width]);
  RenderControl control;
  double render = 0.0, roots = 0.0;
  size_t features = 0, undecided = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    model.RenderPixels(pixels.get(), Width, Width, control);
    const auto t1 = std::chrono::steady_clock::now();
    ZerosAndPoles found;
    FindZerosAndPoles(model, model.Region(), Width, control, &found);
    const auto t2 = std::chrono::steady_clock::now();
    render += Milliseconds(t1 - t0);
    roots += Milliseconds(t2 - t1);
    state.SetIterationTime(Milliseconds(t2 - t1) / 1000.0);
    features = found.Features.size();
    undecided = found.Undecided.size();
  }
  const double n = double(state.iterations());
  state.counters["render_ms"] = render / n;
  state.counters["roots_ms"] = roots / n;
  state.counters["ratio"] = roots / render;
  state.counters["features"] = double(features);
  state.counters["undecided"] = double(undecided);
}
BENCHMARK(Roots)->DenseRange(0, 16)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

// The search fed by the render itself (ZeroPoleSearch): the render through the search's grid
// and Finish, against the plain render; "ratio" is the added time over the plain render's.
void RootsFromRender(benchmark::State& state) {
  MaskFloatingPointExceptions();
  Chromaplane model;
  model.SelectPreset(int32_t(state.range(0)));
  const std::unique_ptr<uint32_t[]> pixels(new uint32_t[size_t(Width) * Width]);
  RenderControl control;
  double plain = 0.0, searched = 0.0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    model.RenderPixels(pixels.get(), Width, Width, control);
    const auto t1 = std::chrono::steady_clock::now();
    ZeroPoleSearch search(model, model.Region(), Width);
    RenderGridInPlace(model, search.Grid(), pixels.get(), control);
    ZerosAndPoles found;
    search.Finish(&found);
    const auto t2 = std::chrono::steady_clock::now();
    plain += Milliseconds(t1 - t0);
    searched += Milliseconds(t2 - t1);
    state.SetIterationTime(Milliseconds(t2 - t1) / 1000.0);
  }
  const double n = double(state.iterations());
  state.counters["render_ms"] = plain / n;
  state.counters["with_roots_ms"] = searched / n;
  state.counters["ratio"] = (searched - plain) / plain;
}
BENCHMARK(RootsFromRender)
    ->DenseRange(0, 16)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
