// The landscape's re-meshing after a zoom step: the 256 × 256 height grid of each preset over
// the region a wheel notch gives, and its mesh cut at the cap, on every core with the fastest
// engine (what the window does off its thread). The figure to compare is the wall-clock time
// per re-mesh (Time, in milliseconds); the target is 20 ms on 2 cores. The grid alone and the
// mesh alone follow, for preset 1.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "formula/matherror.h"
#include "model/chromaplane.h"
#include "model/landscape.h"
#include "model/planeregion.h"

namespace {

// The regions of two wheel notches in and out about a point off the centre, taken in turn, so
// that every re-mesh is of a region the last one did not show.
PlaneRegion ZoomStep(int64_t step) {
  const PlaneRegion start;
  return ZoomedAbout(start, 300.0, 200.0, 512, step % 2 == 0 ? 1.0 / 1.15 : 1.15);
}

void Remesh(benchmark::State& state) {
  MaskFloatingPointExceptions();
  Chromaplane model;
  model.SelectPreset(static_cast<int32_t>(state.range(0)));
  HeightGrid grid;
  LandscapeMesh mesh;
  int64_t step = 0;
  for (auto _ : state) {
    model.SetRegion(ZoomStep(step++));
    ComputeHeightGrid(model, DefaultLandscapeGrid, HeightScaling::Log, {}, &grid);
    BuildLandscapeMesh(grid, &mesh);
    benchmark::DoNotOptimize(mesh.Indices.data());
  }
  state.SetLabel("preset " + std::to_string(state.range(0)) + ", " +
                 std::to_string(mesh.Indices.size() / 3) + " triangles");
}

void HeightsOnly(benchmark::State& state) {
  MaskFloatingPointExceptions();
  Chromaplane model;
  model.SelectPreset(1);
  HeightGrid grid;
  int64_t step = 0;
  for (auto _ : state) {
    model.SetRegion(ZoomStep(step++));
    ComputeHeightGrid(model, DefaultLandscapeGrid, HeightScaling::Log, {}, &grid);
    benchmark::DoNotOptimize(grid.Heights.data());
  }
}

void MeshOnly(benchmark::State& state) {
  MaskFloatingPointExceptions();
  Chromaplane model;
  model.SelectPreset(1);
  HeightGrid grid;
  ComputeHeightGrid(model, DefaultLandscapeGrid, HeightScaling::Log, {}, &grid);
  LandscapeMesh mesh;
  for (auto _ : state) {
    BuildLandscapeMesh(grid, &mesh);
    benchmark::DoNotOptimize(mesh.Indices.data());
  }
}

}  // namespace

BENCHMARK(Remesh)->DenseRange(0, 16)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(HeightsOnly)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(MeshOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
