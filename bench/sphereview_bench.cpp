// Turning the Riemann sphere: one frame of the sphere view with the 2048 × 1024 map of preset 1
// and the region's outline, drawn after a turn (no evaluation, no upload) and read back, as a
// save does: grabFramebuffer draws the frame at once, where a repaint would wait for the
// window's next composition, so the time is the drawing plus a 512 × 512 read-back. Needs a
// display (xvfb-run). The figure to compare is the wall-clock time per frame (Time, in ms).

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QWidget>
#include <memory>

#include "app/riemannview.h"
#include "formula/matherror.h"
#include "model/chromaplane.h"
#include "model/spheremap.h"
#include "view3d/tsphereview.h"

namespace {

void TurnFrame(benchmark::State& state) {
  int argc = 1;
  char name[] = "sphereview_bench";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  MaskFloatingPointExceptions();
  QWidget panel;
  panel.setFixedSize(512, 512);
  auto* view = new TSphereView(&panel);
  panel.show();
  while (!view->isValid()) QApplication::processEvents();
  Chromaplane model;
  model.SelectPreset(1);
  std::shared_ptr<uint32_t[]> map(new uint32_t[size_t(SphereMapWidth) * SphereMapHeight]);
  RenderSphereMap(model, map.get(), SphereMapWidth, SphereMapHeight, RenderControl{});
  view->SetMap(map, SphereMapWidth, SphereMapHeight);
  view->SetOutline(RiemannView::RegionOutline(PlaneRegion{}));
  view->grabFramebuffer();
  int step = 0;
  for (auto _ : state) {
    view->SetOrientation(ViewFrom(30 + step % 60, 3.0 * step));
    ++step;
    benchmark::DoNotOptimize(view->grabFramebuffer());
  }
  state.SetLabel(std::to_string(view->MapUploads()) + " upload(s), " +
                 std::to_string(view->FramesDrawn()) + " frames");
}

}  // namespace

BENCHMARK(TurnFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(200);

BENCHMARK_MAIN();
