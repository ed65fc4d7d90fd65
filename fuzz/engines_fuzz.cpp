// Differential target over the render engines: the fuzzer's formula is drawn at a small width
// by the scalar path and by every vector engine this processor runs, and any pixel that
// differs between them is a fault. The input is UTF-16LE formula text; an odd last byte, when
// there is one, picks the colouring (its low 3 bits), the region (the next 3) and whether the
// sphere's map is drawn instead of the flat picture (the top bit).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "formula/matherror.h"
#include "model/chromaplane.h"
#include "model/colouring.h"
#include "model/renderengine.h"
#include "model/spheremap.h"

namespace {

// An awkward width: a short last block of lanes, and pixel centres on both axes.
constexpr int32_t Width = 9;

constexpr Colouring Colourings[] = {Colouring::Classic, Colouring::PhasePortrait,
                                    Colouring::Perceptual, Colouring::ColourBlind, Colouring::Grid};

// Regions where the last bit of an elementary function decides pixels: the default square,
// far along the real axis, a deep zoom on the critical line, tiny and huge values.
const PlaneRegion Regions[] = {
    {{0.0, 0.0}, 3.0},    {{40.0, 0.0}, 3.0}, {{0.5, 14.134725141734693}, 1e-12},
    {{0.0, 0.0}, 1e-6},   {{0.0, 0.0}, 1e3},  {{-1.0, 0.0}, 1e-3},
    {{700.0, 0.0}, 50.0}, {{0.0, 1e5}, 1.0},
};

std::vector<uint32_t> Draw(Chromaplane& model, bool sphereMap, RenderEngine engine) {
  const int32_t height = sphereMap ? Width / 2 : Width;
  std::vector<uint32_t> pixels(size_t(Width) * size_t(height), 0u);
  RenderControl control;
  control.Threads = 1;
  control.Engine = engine;
  if (sphereMap)
    RenderSphereMap(model, pixels.data(), Width, height, control);
  else
    model.RenderPixels(pixels.data(), Width, height, control);
  return pixels;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool masked = (MaskFloatingPointExceptions(), true);
  (void)masked;
  uint8_t choice = 0;
  if (size % 2 == 1) choice = data[--size];
  std::u16string text(size / 2, u'\0');
  if (!text.empty()) std::memcpy(&text[0], data, text.size() * 2);

  Chromaplane model;
  // A declared parameter, so that its push meets every operation on every engine.
  model.DeclareParameter("a", {0.5, -0.25});
  model.SetFormula(text);
  model.SetRegion(Regions[(choice >> 3) & 7]);
  ColourOptions colours;
  colours.Kind = Colourings[(choice & 7) % (sizeof Colourings / sizeof Colourings[0])];
  model.SetColours(colours);
  const bool sphereMap = (choice & 0x80) != 0;

  const std::vector<uint32_t> want = Draw(model, sphereMap, RenderEngine::Scalar);
  for (RenderEngine engine : {RenderEngine::Avx2, RenderEngine::Avx512}) {
    if (!EngineSupported(engine)) continue;
    const std::vector<uint32_t> got = Draw(model, sphereMap, engine);
    for (size_t i = 0; i < want.size(); ++i) {
      if (got[i] == want[i]) continue;
      std::fprintf(stderr, "%s differs from scalar at pixel %zu: 0x%08X, not 0x%08X\n",
                   EngineName(engine), i, got[i], want[i]);
      __builtin_trap();
    }
  }
  return 0;
}
