#ifndef CHROMAPLANE_MODEL_COLOURING_H
#define CHROMAPLANE_MODEL_COLOURING_H

#include <cstdint>
#include <string>

#include "model/planeregion.h"

// The ways a picture can be coloured. Classic is the program's original mapping and the
// default; the others are for reading a picture: contour lines, even wheels, a grid.
enum class Colouring : int32_t {
  Classic,        // hue from the phase, bands of the modulus at powers of e
  PhasePortrait,  // phase wheel with contour lines of phase and log-modulus
  Perceptual,     // wheel of even lightness, modulus as shading
  ColourBlind,    // wheel for red-green colour-vision deficiency, modulus as shading
  Grid,           // lines at multiples of a step of Re f and Im f over the phase colours
};
constexpr int32_t ColouringCount = 5;

// Everything a colouring needs besides the value. Plain data: the vector kernels receive it by
// reference and construct none.
struct ColourOptions {
  Colouring Kind = Colouring::Classic;
  // Phase-portrait contours: phase lines every 2π/PhaseLines and modulus lines at powers of
  // e^(2π/PhaseLines), so that the cells are square; 0 draws no contours.
  int32_t PhaseLines = 12;
  // Grid: the distance between grid lines in Re f and Im f; set from the region by the
  // renderer (GridStepFor).
  double GridStep = 1.0;
};

constexpr int32_t DefaultPhaseLines = 12;
constexpr int32_t MaxPhaseLines = 360;

// How a picture is shown: its colouring and the overlays drawn over it (the flat view and
// saved pictures only).
struct PictureLook {
  ColourOptions Colours;
  bool Axes = false;
  bool Legend = false;
  // The zeros and poles marked with their orders (overlay/rootmarkers.h); found from the
  // function, so drawn by whoever has it, not by DrawOverlay.
  bool Roots = false;
};
bool operator==(const PictureLook& a, const PictureLook& b);
inline bool operator!=(const PictureLook& a, const PictureLook& b) {
  return !(a == b);
}

// "classic", "phase-portrait", "perceptual", "colour-blind", "grid".
const char* ColouringName(Colouring kind);
// What the window's menu calls it: "Classic", "Phase portrait", ...
const char* ColouringTitle(Colouring kind);
// The colouring named by text (a name above; "color-blind" is taken too); false, kind
// unchanged, for any other.
bool ParseColouring(const std::string& text, Colouring* kind);

// The grid step for a region: the 1-2-5 number at or below a third of the half-width, so the
// default region (half-width 3) has lines at every whole number.
double GridStepFor(const PlaneRegion& region);

// The factor of the modulus between neighbouring shading steps of options' colouring: e for
// classic, perceptual and colour-blind, e^(2π/n) for a phase portrait of n lines; 0 when the
// colouring shades nothing by modulus (grid, a phase portrait without lines).
double ModulusFactor(const ColourOptions& options);

#endif
