// Turning the modulus landscape by hand: frames of the landscape view with the 512 × 512 mesh
// of preset 1 (about half a million triangles) and its 512 × 512 picture, the eye orbiting a
// step before each frame, as a drag does. Nothing is evaluated or uploaded per frame (the label
// says how many uploads there were). Needs a display (xvfb-run); the figure to compare is
// frames per second (fps).
//
// Turn/orbit: frames while the eye moves, as a drag's steps ask for them: the event loop draws
// each (the orbit mesh) and composes it into the window, and glFinish waits until the software
// rasteriser is done. Turn/rest: the same with the whole mesh, the eye put somewhere else at
// once. Turn/grab: the whole mesh drawn at once and read back, as a save does.

#include <QtGui/qopengl.h>
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QWidget>
#include <QWindow>
#include <ctime>
#include <memory>
#include <string>

#include "formula/matherror.h"
#include "model/chromaplane.h"
#include "model/landscape.h"
#include "model/picturerender.h"
#include "view3d/tlandscapeview.h"

namespace {

std::shared_ptr<const LandscapeSurface> PresetSurface(int32_t meshSize) {
  Chromaplane model;
  model.SelectPreset(1);
  auto surface = std::make_shared<LandscapeSurface>();
  ComputeHeightGrid(model, meshSize, DefaultHeightScaling, RenderControl{}, &surface->Grid);
  BuildLandscapeMesh(surface->Grid, &surface->Mesh);
  BuildOrbitMesh(surface->Grid, &surface->OrbitMesh);
  std::unique_ptr<uint32_t[]> pixels;
  std::string error;
  RenderSquare(model, 512, RenderControl{}, {}, &pixels, &error);
  surface->Texture = std::shared_ptr<const uint32_t[]>(std::move(pixels));
  surface->TextureWidth = 512;
  return surface;
}

// How the frame is asked for.
enum class Frame {
  Orbit,  // a drag's step: the eye moves, the event loop draws the orbit mesh
  Rest,   // the eye put somewhere else at once: the event loop draws the whole mesh
  Grab,   // drawn at once with the whole mesh and read back, as a save does
};

void Turn(benchmark::State& state, Frame frame) {
  int argc = 1;
  char name[] = "landscapeview_bench";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  MaskFloatingPointExceptions();
  QWidget panel;
  panel.setFixedSize(512, 512);
  auto* view = new TLandscapeView(&panel);
  panel.show();
  while (!view->isValid() || panel.windowHandle() == nullptr || !panel.windowHandle()->isExposed())
    QApplication::processEvents();
  const auto surface = PresetSurface(int32_t(state.range(0)));
  view->SetSurface(surface);
  view->grabFramebuffer();
  int step = 0;
  timespec cpu0{}, cpu1{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu0);
  for (auto _ : state) {
    ++step;
    if (frame == Frame::Grab) {
      view->SetView(20 + (step % 120) * 0.5, 3.0 * step);
      benchmark::DoNotOptimize(view->grabFramebuffer());
      continue;
    }
    // Round and round, and up and down between 20 and 50 degrees.
    if (frame == Frame::Orbit)
      view->OrbitBy(6, (step / 60) % 2 == 0 ? 1 : -1);
    else
      view->SetView(20 + (step % 120) * 0.5, 3.0 * step);
    const int frames = view->FramesDrawn();
    while (view->FramesDrawn() == frames) QApplication::processEvents();
    view->makeCurrent();
    glFinish();
    view->doneCurrent();
  }
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu1);
  // The processor time of every thread (the rasteriser's too) per frame: what the frame costs
  // whatever else the machine runs meanwhile.
  state.counters["cpu_ms_per_frame"] =
      ((cpu1.tv_sec - cpu0.tv_sec) * 1e3 + (cpu1.tv_nsec - cpu0.tv_nsec) / 1e6) /
      double(state.iterations());
  state.counters["fps"] =
      benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  const size_t drawn = frame == Frame::Orbit && !surface->OrbitMesh.Indices.empty()
                           ? surface->OrbitMesh.Indices.size()
                           : surface->Mesh.Indices.size();
  state.SetLabel(std::to_string(drawn / 3) + " triangles drawn, " +
                 std::to_string(view->SurfaceUploads()) + " upload(s), " +
                 std::to_string(view->FramesDrawn()) + " frames");
}

}  // namespace

BENCHMARK_CAPTURE(Turn, orbit, Frame::Orbit)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(300)
    ->Arg(512)
    ->Arg(256);
BENCHMARK_CAPTURE(Turn, rest, Frame::Rest)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(50)
    ->Arg(512)
    ->Arg(256);
BENCHMARK_CAPTURE(Turn, grab, Frame::Grab)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(50)
    ->Arg(512);

BENCHMARK_MAIN();
