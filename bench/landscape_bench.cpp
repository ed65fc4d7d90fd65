// The landscape's re-meshing after a zoom step: the 256 × 256 height grid of each preset over
// the region a wheel notch gives, and its mesh cut at the cap, on every core with the fastest
// engine (what the window does off its thread). The figure to compare is the wall-clock time
// per re-mesh (Time, in milliseconds); the target is 20 ms on 2 cores. The grid alone and the
// mesh alone follow, for preset 1.

#include <benchmark/benchmark.h>
#include <time.h>

#include <cstdint>
#include <string>

#include "formula/matherror.h"
#include "model/chromaplane.h"
#include "model/landscape.h"
#include "model/planeregion.h"

namespace {

// The processor time of the whole process (every thread), in milliseconds: on a machine that
// others share, the wall-clock time says more about them than about the re-mesh.
double ProcessMilliseconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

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
  const double cpu0 = ProcessMilliseconds();
  for (auto _ : state) {
    model.SetRegion(ZoomStep(step++));
    ComputeHeightGrid(model, DefaultLandscapeGrid, HeightScaling::Log, {}, &grid);
    BuildLandscapeMesh(grid, &mesh);
    benchmark::DoNotOptimize(mesh.Indices.data());
  }
  // Every thread's processor time per re-mesh. The heights spread over the cores and the mesh
  // runs on one, so on 2 idle cores the wall-clock time lies between half of it and all of it.
  state.counters["all_threads_ms"] =
      benchmark::Counter((ProcessMilliseconds() - cpu0) / double(state.iterations()));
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
