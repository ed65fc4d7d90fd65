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
constexpr int Runs = 9;

template <class F>
double Seconds(F&& run) {
  const auto t0 = std::chrono::steady_clock::now();
  run();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double Median(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace

int main() {
  MaskFloatingPointExceptions();
  std::vector<uint32_t> pixels(size_t(Width) * Width);
  const RenderEngine engines[] = {RenderEngine::Scalar, RenderEngine::Avx2, RenderEngine::Avx512};
  constexpr int EngineCount = 3;
  // Rounds over every colouring and engine in turn, so that a busy spell of the machine falls
  // on all of them alike rather than on one row.
  std::vector<double> times[ColouringCount][EngineCount];
  for (int round = 0; round < Runs; ++round) {
    for (int32_t k = 0; k < ColouringCount; ++k) {
      for (int e = 0; e < EngineCount; ++e) {
        if (!EngineSupported(engines[e])) continue;
        Chromaplane model;
        model.SetFormula(u"z");
        ColourOptions colours;
        colours.Kind = static_cast<Colouring>(k);
        model.SetColours(colours);
        RenderControl control;
        control.Threads = 1;
        control.Engine = engines[e];
        times[k][e].push_back(
            Seconds([&] { model.RenderPixels(pixels.data(), Width, Width, control); }));
      }
    }
  }
  std::printf("f = z at %d x %d, one thread: ns per pixel (ratio to classic), median of %d\n",
              Width, Width, Runs);
  std::printf("%-16s", "colouring");
  for (RenderEngine e : engines)
    if (EngineSupported(e)) std::printf("%20s", EngineName(e));
  std::printf("\n");
  for (int32_t k = 0; k < ColouringCount; ++k) {
    std::printf("%-16s", ColouringName(static_cast<Colouring>(k)));
    for (int e = 0; e < EngineCount; ++e) {
      if (!EngineSupported(engines[e])) continue;
      const double ns = Median(times[k][e]) * 1e9 / (double(Width) * Width);
      const double classic = Median(times[0][e]) * 1e9 / (double(Width) * Width);
      std::printf("%12.2f (%4.2fx)", ns, ns / classic);
    }
    std::printf("\n");
  }

  // The first overlay of a process also starts the font machinery (fontconfig, pango): the
  // command-line tool pays that once; the window once per session.
  PictureLook look;
  look.Axes = look.Legend = true;
  std::vector<uint32_t> screen(512 * 512, 0xFF808080u);
  const double first = Seconds([&] { DrawOverlay(screen.data(), 512, PlaneRegion(), look); });
  std::printf("axes and legend over a 512 picture: first %.2f ms, then", first * 1e3);
  for (int32_t k = 0; k < ColouringCount; ++k) {
    look.Colours.Kind = static_cast<Colouring>(k);
    std::vector<double> overlay;
    for (int i = 0; i < Runs * 3; ++i)
      overlay.push_back(Seconds([&] { DrawOverlay(screen.data(), 512, PlaneRegion(), look); }));
    std::printf(" %s %.2f ms%s", ColouringName(look.Colours.Kind), Median(overlay) * 1e3,
                k + 1 < ColouringCount ? "," : "\n");
  }
  // Regions never shown before: every label is new and drawn afresh, as when exploring.
  look.Colours.Kind = Colouring::Classic;
  std::vector<double> fresh;
  for (int i = 0; i < Runs * 3; ++i) {
    const PlaneRegion region{{0.1234 + 0.0171 * i, -0.05 * i}, 0.003};
    fresh.push_back(Seconds([&] { DrawOverlay(screen.data(), 512, region, look); }));
  }
  std::printf("axes and legend over a 512 picture of a region not shown before: %.2f ms\n",
              Median(fresh) * 1e3);
  return 0;
}
