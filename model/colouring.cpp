/*
 * Keeps the colourings' names and titles in one table, searched by kind to write them and by name
 * to read them, and derives the numbers that space grid lines and modulus shading. The grid step
 * follows from the region alone, the modulus factor from the colour options alone.
 */
#include "model/colouring.h"

#include <cmath>

#include "formula/complex.h"

namespace {

struct ColouringRow {
  Colouring Kind;
  const char* Name;
  const char* Title;
};
// clang-format off
constexpr ColouringRow Colourings[ColouringCount] = {
    {Colouring::Classic,       "classic",        "Classic"},
    {Colouring::PhasePortrait, "phase-portrait", "Phase portrait"},
    {Colouring::Perceptual,    "perceptual",     "Perceptual wheel"},
    {Colouring::ColourBlind,   "colour-blind",   "Colour-blind-safe wheel"},
    {Colouring::Grid,          "grid",           "Conformal grid"},
};
// clang-format on

const ColouringRow& Row(Colouring kind) {
  for (const ColouringRow& row : Colourings)
    if (row.Kind == kind) return row;
  // A kind outside the table falls back to the Classic row, so callers need no null test.
  return Colourings[0];
}

}  // namespace

// GridStep takes no part: looks that differ only there compare equal, as the step follows from the
// region.
bool operator==(const PictureLook& a, const PictureLook& b) {
  return a.Colours.Kind == b.Colours.Kind && a.Colours.PhaseLines == b.Colours.PhaseLines &&
         a.Axes == b.Axes && a.Legend == b.Legend && a.Roots == b.Roots;
}

const char* ColouringName(Colouring kind) {
  return Row(kind).Name;
}

const char* ColouringTitle(Colouring kind) {
  return Row(kind).Title;
}

bool ParseColouring(const std::string& text, Colouring* kind) {
  for (const ColouringRow& row : Colourings) {
    if (text == row.Name) {
      *kind = row.Kind;
      return true;
    }
  }
  if (text == "color-blind") {
    *kind = Colouring::ColourBlind;
    return true;
  }
  return false;
}

double GridStepFor(const PlaneRegion& region) {
  const double target = region.HalfWidth / 3.0;
  // The negated comparison also catches NaN, so log10 below sees only positive finite values.
  if (!(target > 0.0) || !std::isfinite(target)) return 1.0;
  double step = std::pow(10.0, std::floor(std::log10(target)));
  // Rounding of log10 may leave the decade one too high or low.
  if (step > target) step /= 10.0;
  if (step * 10.0 <= target) step *= 10.0;
  // Five is tried before two, since a target that admits 5 admits 2 as well: half-width 20 gives
  // target 6.67, decade 1 and step 5.
  if (step * 5.0 <= target) return step * 5.0;
  if (step * 2.0 <= target) return step * 2.0;
  return step;
}

double ModulusFactor(const ColourOptions& options) {
  switch (options.Kind) {
    case Colouring::Classic:
    case Colouring::Perceptual:
    case Colouring::ColourBlind: return std::exp(1.0);
    case Colouring::PhasePortrait:
      return options.PhaseLines > 0 ? std::exp(2.0 * Pi.re / options.PhaseLines) : 0.0;
    case Colouring::Grid: return 0.0;
  }
  return 0.0;
}
