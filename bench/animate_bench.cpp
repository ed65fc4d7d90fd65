// An animation of 120 frames at 720 x 720 written to H.264 (z^3 - a, a from 0 to 1, classic
// colouring, all cores), the way chromaplane-cli animate writes it, with the time split between
// rendering the frames and encoding them (counters render_s and encode_s). Into a temporary
// folder, removed afterwards.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "formula/matherror.h"
#include "model/chromaplane.h"
#include "video/animation.h"

namespace {

void AnimateToH264(benchmark::State& state) {
  MaskFloatingPointExceptions();
  char pattern[] = "/tmp/chromaplane-animate-bench-XXXXXX";
  if (mkdtemp(pattern) == nullptr) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const std::string output = std::string(pattern) + "/a.mp4";
  Chromaplane model;
  model.DeclareParameter("a");
  model.SetFormula(u"z^3-a");
  AnimationPicture picture;
  picture.Width = 720;
  AnimationSweep sweep;
  sweep.Sweeps.push_back({"a", {0.0, 0.0}, {1.0, 0.0}});
  sweep.Frames = 120;
  double render = 0.0, encode = 0.0;
  for (auto _ : state) {
    double renderSeconds = 0.0, encodeSeconds = 0.0;
    AnimationControl control;
    control.RenderSeconds = &renderSeconds;
    control.EncodeSeconds = &encodeSeconds;
    std::string error;
    if (WriteAnimation(model, PictureLook{}, picture, sweep, output, control, &error) !=
        PictureResult::Done) {
      state.SkipWithError(error.c_str());
      break;
    }
    render += renderSeconds;
    encode += encodeSeconds;
  }
  state.counters["render_s"] = benchmark::Counter(render, benchmark::Counter::kAvgIterations);
  state.counters["encode_s"] = benchmark::Counter(encode, benchmark::Counter::kAvgIterations);
  std::system(("rm -rf '" + std::string(pattern) + "'").c_str());
}
BENCHMARK(AnimateToH264)->Unit(benchmark::kSecond)->Iterations(2)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
