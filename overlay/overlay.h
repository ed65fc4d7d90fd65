#ifndef CHROMAPLANE_OVERLAY_OVERLAY_H
#define CHROMAPLANE_OVERLAY_OVERLAY_H

// The overlays of a picture: the axes through 0, tick marks and labels at round numbers, and
// a legend of the colouring. One drawing for the command-line tool's files, the window's
// saves and its flat view; the picture under them is never changed in place but composed.

#include <cstdint>
#include <string>
#include <vector>

#include "model/colouring.h"
#include "model/planeregion.h"

// One tick of an axis: its value, its position in pixels along the picture (pixel centres
// are whole numbers, as the renderer samples them) and its label.
struct Tick {
  double Value;
  double Pixel;
  std::string Label;
};

// Whether look draws anything over the picture.
inline bool HasOverlay(const PictureLook& look) {
  return look.Axes || look.Legend;
}

// How many times larger than on the 512-pixel screen the overlay's lines and text are in a
// picture width wide: saved pictures keep the proportions of the screen.
double OverlayScale(int32_t width);

// The step between ticks: the smallest 1-2-5 number that puts ticks at least minPixels
// apart on an axis of pixelsPerUnit pixels per unit.
double TickStep(double pixelsPerUnit, double minPixels);

// The label of value on an axis with ticks step apart: as many digits as tell neighbouring
// ticks apart, no more; "0" for zero; imaginary values end in "i" ("i", "-i", "2.5i").
std::string TickLabel(double value, double step, bool imaginary);

// The ticks of the real axis (Re z from region.Right() at column 0 to region.Left() at the
// last) or of the imaginary axis (Im z from region.Top() at row 0 down to region.Bottom()) of a
// width × width picture, minPixels apart at least, inside the picture. Empty for width < 2.
std::vector<Tick> AxisTicks(const PlaneRegion& region, int32_t width, bool imaginary,
                            double minPixels);

// The overlays of look over a width × width picture of region, as a layer of cairo's
// premultiplied ARGB32 (alpha in bits 24-31, red 16-23, green 8-15, blue 0-7), rows top
// first, transparent where nothing is drawn. Empty when look has no overlay. A layer as large
// as the picture, for the screen's; throws std::bad_alloc when memory runs out.
std::vector<uint32_t> OverlayLayer(const PlaneRegion& region, int32_t width,
                                   const PictureLook& look);

// Where the overlays of look over a width × width picture put their parts, in pixels (x
// rightwards, y downwards from the top-left corner).
struct OverlayBox {
  double X0, Y0, X1, Y1;
};
struct OverlayParts {
  bool Legend = false;  // whether the legend is drawn: a small picture may have none
  OverlayBox LegendArea{0, 0, 0, 0};
  std::vector<OverlayBox> TickLabels;  // the text of each label drawn on the axes
};
// Needs no memory of the picture's size; throws std::bad_alloc when memory runs out.
OverlayParts LayOutOverlay(const PlaneRegion& region, int32_t width, const PictureLook& look);

// Whether a width × width picture of region in look has room for the legend (LayOutOverlay's
// Legend when the look asks for one): a smaller one gets none rather than an unreadable one.
bool LegendFits(const PlaneRegion& region, int32_t width, const PictureLook& look);
// The narrowest picture of region in look with room for the legend, for telling a user why it
// was left out.
int32_t SmallestLegendWidth(const PlaneRegion& region, const PictureLook& look);

// Draws the overlays of look over pixels (width × width packed pixels as the renderer writes
// them), a square of a few hundred pixels at a time: beyond the picture it needs a few hundred
// KiB at any width. Nothing changes when look has no overlay. False when memory ran out: the
// pixels may then be overlaid in part.
bool DrawOverlay(uint32_t* pixels, int32_t width, const PlaneRegion& region,
                 const PictureLook& look);

#endif
