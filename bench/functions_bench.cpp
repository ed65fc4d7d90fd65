// The cost of each function of the formula language, drawn alone: f(z) over the default square
// at 512 x 512, per engine, on one thread and on all cores, in ns per pixel and ms per picture,
// beside exp(z) (the cheapest function that is more than arithmetic) and z itself (the colour
// mapping alone). Before timing, each engine's picture is checked against the scalar one.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "formula/functiontable.h"
#include "formula/matherror.h"
#include "model/chromaplane.h"
#include "model/renderengine.h"

namespace {

constexpr int32_t Width = 512;

const RenderEngine Engines[] = {RenderEngine::Scalar, RenderEngine::Avx2, RenderEngine::Avx512};

// One formula drawn again and again by one engine on a number of threads.
struct Drawing {
  Drawing(const std::string& formula, RenderEngine engine, int32_t threads)
      : pixels(size_t(Width) * Width) {
    model.SetFormula(std::u16string(formula.begin(), formula.end()));
    control.Threads = threads;
    control.Engine = engine;
  }
  bool Draw() { return model.RenderPixels(pixels.data(), Width, Width, control); }

  Chromaplane model;
  std::vector<uint32_t> pixels;
  RenderControl control;
};

void Draw(benchmark::State& state, const std::string& formula, RenderEngine engine,
          int32_t threads) {
  Drawing drawing(formula, engine, threads);
  Drawing reference(formula, RenderEngine::Scalar, 1);
  // Timing a wrong picture would be meaningless.
  if (!drawing.Draw() || !reference.Draw() || drawing.pixels != reference.pixels) {
    state.SkipWithError("the picture differs from the scalar one");
    return;
  }
  for (auto _ : state) {
    if (!drawing.Draw()) state.SkipWithError("stopped");
    benchmark::DoNotOptimize(drawing.pixels.data());
  }
  const double pixelsPerRun = double(Width) * Width;
  state.counters["ns_per_pixel"] =
      benchmark::Counter(pixelsPerRun * double(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["ms_per_picture"] =
      benchmark::Counter(double(state.iterations()) / 1000.0,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

std::vector<std::string> Formulas() {
  std::vector<std::string> formulas = {"z", "exp(z)"};
  for (const FunctionInfo& f : FunctionTable)
    if (std::string(f.Name) != "exp") formulas.push_back(std::string(f.Name) + "(z)");
  return formulas;
}

}  // namespace

int main(int argc, char** argv) {
  MaskFloatingPointExceptions();
  benchmark::Initialize(&argc, argv);
  for (const std::string& formula : Formulas()) {
    for (RenderEngine engine : Engines) {
      if (!EngineSupported(engine)) continue;
      for (int32_t threads : {1, 0}) {
        const std::string name = formula + "/" + EngineName(engine) + (threads ? "/1" : "/all");
        benchmark::RegisterBenchmark(name.c_str(), Draw, formula, engine, threads)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->MinTime(0.2);
      }
    }
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
