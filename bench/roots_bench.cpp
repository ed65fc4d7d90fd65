// What finding the zeros and poles costs beside the render of the same picture: for each
// preset at 512 x 512, on all cores with the fastest engine, the render (RenderPixels) and the
// search (FindZerosAndPoles: its own evaluation of the grid, the windings, the circles and
// Newton) timed alternately, the search's time as the benchmark's and the render's and their
// ratio as counters. Figures on a shared, noisy machine compare fairly only within one run.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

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
// and Finish, against the plain render. "grid" is the render through the search's grid over
// the plain one, "search" Finish's time over the plain render's, "ratio" the whole added time
// over the plain render's; each the median of the iterations' ratios, so that a moment of
// load on a shared machine weighs once.
void RootsFromRender(benchmark::State& state) {
  MaskFloatingPointExceptions();
  Chromaplane model;
  model.SelectPreset(int32_t(state.range(0)));
  const std::unique_ptr<uint32_t[]> pixels(new uint32_t[size_t(Width) * Width]);
  RenderControl control;
  std::vector<double> plain, grid, search;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    model.RenderPixels(pixels.get(), Width, Width, control);
    const auto t1 = std::chrono::steady_clock::now();
    ZeroPoleSearch searching(model, model.Region(), Width);
    RenderGridInPlace(model, searching.Grid(), pixels.get(), control);
    const auto t2 = std::chrono::steady_clock::now();
    ZerosAndPoles found;
    searching.Finish(&found, control);
    const auto t3 = std::chrono::steady_clock::now();
    plain.push_back(Milliseconds(t1 - t0));
    grid.push_back(Milliseconds(t2 - t1));
    search.push_back(Milliseconds(t3 - t2));
    state.SetIterationTime(Milliseconds(t3 - t1) / 1000.0);
  }
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
  };
  std::vector<double> gridRatio, searchRatio, ratio;
  for (size_t i = 0; i < plain.size(); ++i) {
    gridRatio.push_back(grid[i] / plain[i]);
    searchRatio.push_back(search[i] / plain[i]);
    ratio.push_back((grid[i] + search[i] - plain[i]) / plain[i]);
  }
  state.counters["render_ms"] = median(plain);
  state.counters["search_ms"] = median(search);
  state.counters["grid"] = median(gridRatio);
  state.counters["search"] = median(searchRatio);
  state.counters["ratio"] = median(ratio);
}
BENCHMARK(RootsFromRender)
    ->DenseRange(0, 16)
    ->Iterations(15)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
