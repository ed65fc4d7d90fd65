// What the window waits for after one wheel notch, one drag step or one slider step over
// preset 1: a copy of the model with the new region or value rendered at the screen width on
// every core and turned into the 24-bit picture that the panel shows, as the window's render
// job does it; with the fastest engine this processor runs (what the window uses) and with the
// scalar one. The figure to compare is the wall-clock time per picture (Time, in
// milliseconds).

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <cstdint>

#include "app/renderjob.h"
#include "formula/matherror.h"
#include "model/chromaplane.h"

namespace {

constexpr int32_t ScreenWidth = 512;
constexpr int64_t Iterations = 20;

RenderEngine EngineOf(const benchmark::State& state) {
  return state.range(0) == 0 ? RenderEngine::Auto : RenderEngine::Scalar;
}

void Label(benchmark::State& state) {
  state.SetLabel(EngineName(ResolveEngine(EngineOf(state))));
}

RenderedPicture MakePicture(const Chromaplane& model, RenderEngine engine) {
  RenderRequest request{model, ScreenWidth};
  RenderControl control;
  control.Engine = engine;
  RenderedPicture picture;
  std::string error;
  RenderJob::MakePicture(request, false, control, &picture, &error);
  return picture;
}

// One notch in about a point off the centre, then one out from there: every iteration renders
// a region it has not rendered before.
class Notches {
 public:
  explicit Notches(const PlaneRegion& start) : Region(start) {}
  const PlaneRegion& Next() {
    Region = ZoomedAbout(Region, 140.5, 300.5, ScreenWidth, In ? 1 / 1.25 : 1.25);
    In = !In;
    return Region;
  }

 private:
  PlaneRegion Region;
  bool In = true;
};

void WheelNotch(benchmark::State& state) {
  Chromaplane model;
  model.SelectPreset(1);
  Notches notches{PlaneRegion()};
  for (auto _ : state) {
    model.SetRegion(notches.Next());
    benchmark::DoNotOptimize(MakePicture(model, EngineOf(state)));
  }
  Label(state);
}

// A drag that moves the picture 8 pixels right and 3 up per step.
void DragStep(benchmark::State& state) {
  Chromaplane model;
  model.SelectPreset(1);
  PlaneRegion region;
  for (auto _ : state) {
    region = Shifted(region, 8, -3, ScreenWidth);
    model.SetRegion(region);
    benchmark::DoNotOptimize(MakePicture(model, EngineOf(state)));
  }
  Label(state);
}

// A slider's step: preset 1 with a parameter a in place of the 1 in z^3-1, its value moved
// by a hundredth per picture, nothing compiled again (as the parameters window does).
void SliderStep(benchmark::State& state) {
  Chromaplane model;
  model.DeclareParameter("a", {1.0, 0.0});
  model.SetFormula(u"(1+i)*log(sin(z^3-a)/z)");
  double a = 1.0;
  for (auto _ : state) {
    a += 0.01;
    model.SetParameterValue(0, {a, 0.0});
    benchmark::DoNotOptimize(MakePicture(model, EngineOf(state)));
  }
  Label(state);
}

// A wheel notch at a depth drawn in double-double (preset 1 around a point 1e-25 wide): the
// stand-in that the window shows first there (every CoarseStep-th pixel, enlarged), argument
// 2, and the whole picture, argument 3; on the window's engine.
void DeepWheelNotch(benchmark::State& state) {
  Chromaplane model;
  model.SelectPreset(1);
  PlaneRegion deep;
  deep.SetCenter({0.7, 1.7e-17}, {0.3, -2.3e-18});
  deep.HalfWidth = 1e-25;
  Notches notches(deep);
  const bool coarse = state.range(0) == 2;
  for (auto _ : state) {
    model.SetRegion(notches.Next());
    RenderRequest request{model, ScreenWidth};
    request.CoarseStep = coarse ? WorkerJob::CoarseStep : 1;
    RenderedPicture picture;
    std::string error;
    RenderJob::MakePicture(request, coarse, RenderControl{}, &picture, &error);
    benchmark::DoNotOptimize(picture);
  }
  state.SetLabel(coarse ? "stand-in" : "whole picture");
}

// Argument 0: the window's engine (auto); 1: scalar.
BENCHMARK(WheelNotch)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(Iterations)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(DragStep)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(Iterations)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(SliderStep)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(Iterations)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(DeepWheelNotch)
    ->Arg(2)
    ->Arg(3)
    ->Iterations(Iterations)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // QImage needs no display; the application object only completes Qt's set-up.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication application(argc, argv);
  MaskFloatingPointExceptions();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
