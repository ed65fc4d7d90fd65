// Wall-clock cost of RenderPixels for each preset at the screen width (512) and at a large
// save width (2048), per engine (the scalar loop and each vector kernel the processor runs),
// on one thread and on all cores, in ns per pixel; and the cost of one pass over all 17
// presets at 512 in milliseconds, the figure a user paging through the list waits for.
//
// The same run times the native baseline: the presets written with std::complex and
// coloured with PixelColor, one thread, over the same grid. Figures from one run on a shared,
// noisy machine compare fairly only with each other, so the closing table prints ratios.
//
// Before the timed runs at 512, each engine's picture (one thread and all cores) is compared
// with the scalar single-thread picture: every engine must give the same picture bit for bit,
// and timing a wrong picture would be meaningless.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "bench/stdformulas.h"
#include "formula/matherror.h"
#include "model/chromaplane.h"
#include "model/pixelcolor.h"
#include "model/renderengine.h"

namespace {

constexpr int32_t PresetCount = StdFormulaCount;
constexpr int32_t ScreenWidth = 512;
constexpr int32_t SaveWidth = 2048;
// Few iterations keep the whole program within minutes on two shared cores; a 2048 render is
// 16 screen renders, so one is enough to average out.
constexpr int64_t ScreenIterations = 5;
constexpr int64_t SaveIterations = 1;
constexpr int64_t PassIterations = 3;

// The columns of the tables: each engine on one thread and on all cores, then std::complex.
enum Column {
  ScalarSingle,
  ScalarAll,
  Avx2Single,
  Avx2All,
  Avx512Single,
  Avx512All,
  StdSingle,
  ColumnCount
};
// clang-format off
const struct {
  const char* name;
  RenderEngine engine;
  int32_t threads;  // RenderControl::Threads: 0 asks for one thread per core
} Columns[ColumnCount] = {
    {"scalar_single", RenderEngine::Scalar, 1}, {"scalar_all", RenderEngine::Scalar, 0},
    {"avx2_single",   RenderEngine::Avx2,   1}, {"avx2_all",   RenderEngine::Avx2,   0},
    {"avx512_single", RenderEngine::Avx512, 1}, {"avx512_all", RenderEngine::Avx512, 0},
    {"std_single",    RenderEngine::Scalar, 1},
};
// clang-format on

double NowNs() {
  return std::chrono::duration<double, std::nano>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// CPU time of the whole process, all threads: on a machine shared with other work, the
// figure that wall-clock noise disturbs least.
double CpuNs() {
  timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return ts.tv_sec * 1e9 + ts.tv_nsec;
}

// ns per pixel of the last run of each (width, column, preset), for the closing tables.
double ScreenNs[ColumnCount][PresetCount];
double SaveNs[ColumnCount][PresetCount];
double PassMs[ColumnCount];
double PassCpuMs[ColumnCount];

// The renderer's grid, as RenderPixels forms it: the span times the index, then divided.
std::vector<StdComplex> StdGrid(int32_t width) {
  std::vector<StdComplex> points;
  points.reserve(size_t(width) * size_t(width));
  const double span = PlaneRegion().Right() - PlaneRegion().Left();
  for (int32_t r = 0; r < width; ++r) {
    const double y = PlaneRegion().Top() - span * r / (width - 1);
    for (int32_t c = 0; c < width; ++c)
      points.emplace_back(PlaneRegion().Right() - span * c / (width - 1), y);
  }
  return points;
}

// One picture in the native baseline: evaluation with std::complex, colouring as the model's.
void RenderStd(int32_t k, const std::vector<StdComplex>& grid, std::vector<uint32_t>& pixels) {
  const StdFormula f = StdFormulas[k];
  for (size_t i = 0; i < grid.size(); ++i) {
    const StdComplex w = f(grid[i]);
    pixels[i] = PixelColor(Complex{w.real(), w.imag()});
  }
}

bool Render(Chromaplane& model, std::vector<uint32_t>& pixels, int32_t width, Column column) {
  RenderControl control;
  control.Threads = Columns[column].threads;
  control.Engine = Columns[column].engine;
  return model.RenderPixels(pixels.data(), width, width, control);
}

bool Available(Column column) {
  return EngineSupported(Columns[column].engine);
}

// Stops the program when an engine's picture differs from the scalar single-thread one.
void CheckSamePictures() {
  const int32_t width = ScreenWidth;
  for (int32_t k = 0; k < PresetCount; ++k) {
    Chromaplane model;
    model.SelectPreset(k);
    std::vector<uint32_t> reference(size_t(width) * width), pixels(reference.size());
    Render(model, reference, width, ScalarSingle);
    for (Column column : {ScalarAll, Avx2Single, Avx2All, Avx512Single, Avx512All}) {
      if (!Available(column)) continue;
      if (!Render(model, pixels, width, column)) {
        std::fprintf(stderr, "render_bench: preset %d, %s: the render ended early\n", k,
                     Columns[column].name);
        std::exit(EXIT_FAILURE);
      }
      for (size_t i = 0; i < pixels.size(); ++i) {
        if (pixels[i] == reference[i]) continue;
        std::fprintf(stderr,
                     "render_bench: preset %d at %d, %s: the picture differs from the scalar "
                     "single-thread one at row %zu, column %zu (0x%08X, not 0x%08X)\n",
                     k, width, Columns[column].name, i / width, i % width, pixels[i], reference[i]);
        std::exit(EXIT_FAILURE);
      }
    }
  }
}

void BM_RenderPreset(benchmark::State& state, int32_t k, int32_t width, Column column) {
  if (!Available(column)) {
    state.SkipWithError("this processor lacks the instruction set");
    return;
  }
  Chromaplane model;
  model.SelectPreset(k);
  std::vector<uint32_t> pixels(size_t(width) * width);
  const std::vector<StdComplex> grid =
      column == StdSingle ? StdGrid(width) : std::vector<StdComplex>{};
  double ns = 0;
  for (auto _ : state) {
    const double t0 = NowNs();
    bool finished = true;
    if (column == StdSingle)
      RenderStd(k, grid, pixels);
    else
      finished = Render(model, pixels, width, column);
    ns += NowNs() - t0;
    if (!finished) {
      state.SkipWithError("the render ended early");
      return;
    }
    benchmark::DoNotOptimize(pixels.data());
  }
  const double perPixel = ns / (static_cast<double>(state.iterations()) * pixels.size());
  state.counters["ns/pixel"] = perPixel;
  (width == ScreenWidth ? ScreenNs : SaveNs)[column][k] = perPixel;
}

// One pass renders every preset once at the screen width, each with its own compiled model
// so that only rendering is timed.
void BM_RenderAllPresets(benchmark::State& state, Column column) {
  if (!Available(column)) {
    state.SkipWithError("this processor lacks the instruction set");
    return;
  }
  std::vector<std::unique_ptr<Chromaplane>> models;
  for (int32_t k = 0; k < PresetCount; ++k) {
    models.push_back(std::make_unique<Chromaplane>());
    models.back()->SelectPreset(k);
  }
  const std::vector<StdComplex> grid = StdGrid(ScreenWidth);
  std::vector<uint32_t> pixels(size_t(ScreenWidth) * ScreenWidth);
  double ns = 0, cpuNs = 0;
  for (auto _ : state) {
    const double t0 = NowNs(), c0 = CpuNs();
    for (int32_t k = 0; k < PresetCount; ++k) {
      if (column == StdSingle) {
        RenderStd(k, grid, pixels);
      } else if (!Render(*models[k], pixels, ScreenWidth, column)) {
        state.SkipWithError("a render ended early");
        return;
      }
      benchmark::DoNotOptimize(pixels.data());
    }
    ns += NowNs() - t0;
    cpuNs += CpuNs() - c0;
  }
  const double passes = static_cast<double>(state.iterations());
  state.counters["ms/pass"] = ns / passes / 1e6;
  state.counters["cpu_ms/pass"] = cpuNs / passes / 1e6;
  state.counters["ns/pixel"] = ns / (passes * PresetCount * pixels.size());
  PassMs[column] = ns / passes / 1e6;
  PassCpuMs[column] = cpuNs / passes / 1e6;
}

std::string PresetName(int32_t k) {
  char name[8];
  std::snprintf(name, sizeof name, "p%02d", k);
  return name;
}

void PrintWidthTable(const char* title, const double (&ns)[ColumnCount][PresetCount]) {
  Chromaplane model;
  std::printf("\n%s: ns per pixel (wall clock)\n%-4s", title, "");
  for (const auto& column : Columns) std::printf(" %13s", column.name);
  std::printf("  formula\n");
  double sum[ColumnCount] = {};
  for (int32_t k = 0; k < PresetCount; ++k) {
    double any = 0;
    for (int c = 0; c < ColumnCount; ++c) any += ns[c][k];
    if (any == 0) continue;  // filtered out on the command line
    std::printf("%-4s", PresetName(k).c_str());
    for (int c = 0; c < ColumnCount; ++c) {
      std::printf(" %13.1f", ns[c][k]);
      sum[c] += ns[c][k];
    }
    std::printf("  %s\n", model.Presets[k]);
  }
  std::printf("%-4s", "sum");
  for (int c = 0; c < ColumnCount; ++c) std::printf(" %13.1f", sum[c]);
  std::printf("\n");
}

void PrintTables() {
  PrintWidthTable("512 x 512", ScreenNs);
  PrintWidthTable("2048 x 2048", SaveNs);
  const double reference = PassMs[StdSingle];
  std::printf(
      "\nall %d presets at 512, one pass: wall clock, its ratio to std::complex on one thread "
      "and the scalar loop's ratio to it, all measured in this run; and the CPU time of all "
      "threads\n",
      PresetCount);
  for (int c = 0; c < ColumnCount; ++c) {
    if (PassMs[c] <= 0) continue;
    std::printf(
        "  %-14s %9.1f ms  %6.3f x std_single  %6.2f x faster than scalar_single  "
        "cpu %9.1f ms\n",
        Columns[c].name, PassMs[c], reference > 0 ? PassMs[c] / reference : 0.0,
        PassMs[ScalarSingle] > 0 ? PassMs[ScalarSingle] / PassMs[c] : 0.0, PassCpuMs[c]);
  }
}

}  // namespace

int main(int argc, char** argv) {
  MaskFloatingPointExceptions();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  CheckPresetCount("render_bench");
  CheckSamePictures();

  const struct {
    int32_t width;
    int64_t iterations;
  } sizes[] = {{ScreenWidth, ScreenIterations}, {SaveWidth, SaveIterations}};
  for (const auto& size : sizes) {
    for (int32_t k = 0; k < PresetCount; ++k) {
      for (int c = 0; c < ColumnCount; ++c) {
        const std::string name =
            "render_" + std::to_string(size.width) + "_" + Columns[c].name + "/" + PresetName(k);
        benchmark::RegisterBenchmark(name.c_str(), BM_RenderPreset, k, size.width, Column(c))
            ->Iterations(size.iterations)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
      }
    }
  }
  for (int c = 0; c < ColumnCount; ++c) {
    benchmark::RegisterBenchmark((std::string("render_all_presets_512_") + Columns[c].name).c_str(),
                                 BM_RenderAllPresets, Column(c))
        ->Iterations(PassIterations)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  PrintTables();
  return 0;
}
