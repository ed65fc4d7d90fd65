#ifndef CHROMAPLANE_MODEL_SPHEREMAP_H
#define CHROMAPLANE_MODEL_SPHEREMAP_H

// Pictures of the Riemann sphere (model/riemannsphere.h): the colouring of f at points of the
// sphere, computed directly at each point: the sphere's grids through the same pixel loop as
// the flat picture (model/gridrenderer.h).

#include <cstdint>
#include <vector>

#include "model/chromaplane.h"
#include "model/pixelcolor.h"
#include "model/pointgrid.h"
#include "model/riemannsphere.h"

// The map that the window's sphere carries: each texel is twice as tall as wide in degrees
// and, on a panel of 512 pixels, no texel of the sphere in front of the eye is larger than a
// pixel.
constexpr int32_t SphereMapWidth = 2048;
constexpr int32_t SphereMapHeight = 1024;

// The text chunks that a saved picture of the sphere carries beside its formula: how the
// sphere is drawn ("orthographic", "perspective" or "equirectangular"), and for a view, the
// latitude and longitude in degrees of the point in front, "LAT,LON".
constexpr const char* SphereProjectionKeyword = "ChromaplaneProjection";
constexpr const char* SphereViewKeyword = "ChromaplaneView";

// Around the sphere in orthographic pictures.
constexpr uint32_t SphereBackground = BlackPixel;

// The texels of the equirectangular map: TexelPoint(c, r) at column c and row r.
class SphereMapGrid final : public PointGrid {
 public:
  SphereMapGrid(int32_t width, int32_t height);
  void Prepare() override;
  void Points(int32_t r, double* re, double* im) const override;
  Complex Point(int32_t c, int32_t r) const override;

 private:
  std::vector<double> Cos, Sin;  // of each column's longitude, once Prepare has run
};

// The pixels of the orthographic picture (RenderSphereView): the point of the sphere under each
// pixel's centre, and SphereBackground off the disc.
class SphereViewGrid final : public PointGrid {
 public:
  SphereViewGrid(const SphereOrientation& orientation, int32_t width);
  void Points(int32_t r, double* re, double* im) const override;
  Complex Point(int32_t c, int32_t r) const override;
  void Finish(int32_t r, uint32_t* row) const override;

 private:
  SphereOrientation Orientation;
};

// Fills pixels (width × height packed pixels, top row first) with the equirectangular map of
// the model's current function: the texel at column c and row r is PixelColor(f(TexelPoint(c,
// r))). Every engine gives the same pixels. Returns false when control cancelled the render or
// it ended early (control.Outcome says why); the rows written until then stay. The model is
// not changed: each thread evaluates with its own copy of the program.
bool RenderSphereMap(const Chromaplane& model, uint32_t* pixels, int32_t width, int32_t height,
                     const RenderControl& control);

// The eye-space direction (x right, y up, z towards the eye, on the unit sphere) at pixel
// (c, r) of a width × width orthographic picture whose disc touches the picture's edges; false
// for a pixel whose centre lies off the disc.
bool OrthographicDirection(double c, double r, int32_t width, SphereVector* eye);

// Fills pixels (width × width) with the sphere turned by orientation as seen from far away
// (orthographic): the disc touches the edges, each pixel on it is the colour of f at the point
// of the sphere under the pixel's centre, the others SphereBackground. Returns as
// RenderSphereMap.
bool RenderSphereView(const Chromaplane& model, const SphereOrientation& orientation,
                      uint32_t* pixels, int32_t width, const RenderControl& control);

#endif
