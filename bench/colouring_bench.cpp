// The cost of each colouring beside the classic one, in ns per pixel, for f = z (where the
// colouring is nearly all the work), on one thread, per engine; and the cost of drawing the
// overlays (axes and legend) over a 512 picture. Median of several runs; figures from a
// shared machine compare fairly only within one run, so the table prints ratios to classic.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "formula/matherror.h"
#include "model/chromaplane.h"
#include "model/colouring.h"
#include "model/renderengine.h"
#include "overlay/overlay.h"

namespace {

constexpr int32_t Width = 1024;
constexpr int Runs = 7;

template <class F>
double MedianSeconds(F&& run) {
  std::vector<double> times;
  for (int i = 0; i < Runs; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    run();
    times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  std::sort(times.begin(), times.end());
  return times[Runs / 2];
}

}  // namespace

int main() {
  MaskFloatingPointExceptions();
  std::vector<uint32_t> pixels(size_t(Width) * Width);
  std::printf("f = z at %d x %d, one thread: ns per pixel (ratio to classic)\n", Width, Width);
  std::printf("%-16s", "colouring");
  const RenderEngine engines[] = {RenderEngine::Scalar, RenderEngine::Avx2, RenderEngine::Avx512};
  for (RenderEngine e : engines)
    if (EngineSupported(e)) std::printf("%20s", EngineName(e));
  std::printf("\n");
  double classic[3] = {0, 0, 0};
  for (int32_t k = 0; k < ColouringCount; ++k) {
    std::printf("%-16s", ColouringName(static_cast<Colouring>(k)));
    for (int e = 0; e < 3; ++e) {
      if (!EngineSupported(engines[e])) continue;
      Chromaplane model;
      model.SetFormula(u"z");
      ColourOptions colours;
      colours.Kind = static_cast<Colouring>(k);
      model.SetColours(colours);
      RenderControl control;
      control.Threads = 1;
      control.Engine = engines[e];
      const double s =
          MedianSeconds([&] { model.RenderPixels(pixels.data(), Width, Width, control); });
      const double ns = s * 1e9 / (double(Width) * Width);
      if (k == 0) classic[e] = ns;
      std::printf("%12.2f (%4.2fx)", ns, ns / classic[e]);
    }
    std::printf("\n");
  }
  PictureLook look;
  look.Axes = look.Legend = true;
  std::vector<uint32_t> screen(512 * 512, 0xFF808080u);
  const double overlay =
      MedianSeconds([&] { DrawOverlay(screen.data(), 512, PlaneRegion(), look); });
  std::printf("axes and legend over a 512 picture: %.2f ms\n", overlay * 1e3);
  return 0;
}
