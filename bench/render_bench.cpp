// Wall-clock cost of RenderPixels for each preset at the screen width (512) and at a large
// save width (2048), on one thread and on all cores, in ns per pixel; and the cost of one
// pass over all 17 presets at 512, in milliseconds. A pass over the presets is what a user
// paging through the list waits for, so it is the figure to watch across changes.
//
// Before the all-cores runs at 512, each preset's picture is compared with the single-thread
// picture: a render split across threads must give the same picture bit for bit, and timing
// a wrong picture would be meaningless.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "formula/matherror.h"
#include "model/chromaplane.h"

namespace {

constexpr int32_t PresetCount = 17;
constexpr int32_t ScreenWidth = 512;
constexpr int32_t SaveWidth = 2048;
// Few iterations keep the whole program near three minutes on two shared cores; a 2048
// render is 16 screen renders, so one is enough to average out.
constexpr int64_t ScreenIterations = 5;
constexpr int64_t SaveIterations = 1;
constexpr int64_t PassIterations = 3;

enum Cores { Single, All, CoresCount };
const char* const CoresNames[CoresCount] = {"single", "all"};
// RenderControl::Threads for each column: 0 asks for one thread per core.
const int32_t CoresThreads[CoresCount] = {1, 0};

double NowNs() {
  return std::chrono::duration<double, std::nano>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// ns per pixel of the last run of each (width, cores, preset), for the closing table.
double ScreenNs[CoresCount][PresetCount];
double SaveNs[CoresCount][PresetCount];
double PassMs[CoresCount];

bool Render(Chromaplane& model, std::vector<uint32_t>& pixels, int32_t width, int32_t threads) {
  RenderControl control;
  control.Threads = threads;
  return model.RenderPixels(pixels.data(), width, width, control);
}

// Stops the program when the all-cores picture differs from the single-thread one.
void CheckSamePicture(Chromaplane& model, int32_t k, int32_t width) {
  std::vector<uint32_t> single(static_cast<size_t>(width) * width);
  std::vector<uint32_t> all(single.size());
  if (!Render(model, single, width, 1) || !Render(model, all, width, 0)) {
    std::fprintf(stderr, "render_bench: preset %d: a render ended early\n", k);
    std::exit(EXIT_FAILURE);
  }
  for (size_t i = 0; i < single.size(); ++i) {
    if (single[i] != all[i]) {
      std::fprintf(stderr,
                   "render_bench: preset %d at %d: the all-cores picture differs from the "
                   "single-thread one at row %zu, column %zu (0x%08X, not 0x%08X)\n",
                   k, width, i / width, i % width, all[i], single[i]);
      std::exit(EXIT_FAILURE);
    }
  }
}

void BM_RenderPreset(benchmark::State& state, int32_t k, int32_t width, Cores cores) {
  Chromaplane model;
  model.SelectPreset(k);
  if (cores == All && width == ScreenWidth) CheckSamePicture(model, k, width);
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * width);
  double ns = 0;
  for (auto _ : state) {
    const double t0 = NowNs();
    const bool finished = Render(model, pixels, width, CoresThreads[cores]);
    ns += NowNs() - t0;
    if (!finished) {
      state.SkipWithError("the render ended early");
      return;
    }
    benchmark::DoNotOptimize(pixels.data());
  }
  const double perPixel = ns / (static_cast<double>(state.iterations()) * pixels.size());
  state.counters["ns/pixel"] = perPixel;
  (width == ScreenWidth ? ScreenNs : SaveNs)[cores][k] = perPixel;
}

// One pass renders every preset once at the screen width, each with its own compiled model
// so that only rendering is timed.
void BM_RenderAllPresets(benchmark::State& state, Cores cores) {
  std::vector<std::unique_ptr<Chromaplane>> models;
  for (int32_t k = 0; k < PresetCount; ++k) {
    models.push_back(std::make_unique<Chromaplane>());
    models.back()->SelectPreset(k);
  }
  std::vector<uint32_t> pixels(static_cast<size_t>(ScreenWidth) * ScreenWidth);
  double ns = 0;
  for (auto _ : state) {
    const double t0 = NowNs();
    for (auto& model : models) {
      if (!Render(*model, pixels, ScreenWidth, CoresThreads[cores])) {
        state.SkipWithError("a render ended early");
        return;
      }
      benchmark::DoNotOptimize(pixels.data());
    }
    ns += NowNs() - t0;
  }
  const double passes = static_cast<double>(state.iterations());
  state.counters["ms/pass"] = ns / passes / 1e6;
  state.counters["ns/pixel"] = ns / (passes * PresetCount * pixels.size());
  PassMs[cores] = ns / passes / 1e6;
}

std::string PresetName(int32_t k) {
  char name[8];
  std::snprintf(name, sizeof name, "p%02d", k);
  return name;
}

void PrintTable() {
  Chromaplane model;
  std::printf("\nns per pixel (wall clock); speedup = single / all cores\n");
  std::printf("%-4s %11s %9s %8s %12s %10s %8s  %s\n", "", "512 single", "512 all", "speedup",
              "2048 single", "2048 all", "speedup", "formula");
  auto ratio = [](double a, double b) { return a > 0 && b > 0 ? a / b : 0.0; };
  for (int32_t k = 0; k < PresetCount; ++k) {
    if (ScreenNs[Single][k] + ScreenNs[All][k] + SaveNs[Single][k] + SaveNs[All][k] == 0) {
      continue;  // filtered out on the command line
    }
    std::printf("%-4s %11.1f %9.1f %8.2f %12.1f %10.1f %8.2f  %s\n", PresetName(k).c_str(),
                ScreenNs[Single][k], ScreenNs[All][k], ratio(ScreenNs[Single][k], ScreenNs[All][k]),
                SaveNs[Single][k], SaveNs[All][k], ratio(SaveNs[Single][k], SaveNs[All][k]),
                model.Presets[k]);
  }
  if (PassMs[Single] > 0 || PassMs[All] > 0) {
    std::printf("all 17 presets at 512: %.1f ms per pass on one thread, %.1f ms on all cores "
                "(speedup %.2f)\n",
                PassMs[Single], PassMs[All], ratio(PassMs[Single], PassMs[All]));
  }
}

}  // namespace

int main(int argc, char** argv) {
  MaskFloatingPointExceptions();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

  const struct {
    int32_t width;
    int64_t iterations;
  } sizes[] = {{ScreenWidth, ScreenIterations}, {SaveWidth, SaveIterations}};
  for (const auto& size : sizes) {
    for (int32_t k = 0; k < PresetCount; ++k) {
      for (Cores cores : {Single, All}) {
        const std::string name = "render_" + std::to_string(size.width) + "_" +
                                 CoresNames[cores] + "/" + PresetName(k);
        benchmark::RegisterBenchmark(name.c_str(), BM_RenderPreset, k, size.width, cores)
            ->Iterations(size.iterations)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
      }
    }
  }
  for (Cores cores : {Single, All}) {
    benchmark::RegisterBenchmark(
        (std::string("render_all_presets_512_") + CoresNames[cores]).c_str(),
        BM_RenderAllPresets, cores)
        ->Iterations(PassIterations)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  PrintTable();
  return 0;
}
