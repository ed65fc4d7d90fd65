#include "model/spheremap.h"

#include <cmath>
#include <vector>

#include "model/gridrenderer.h"

SphereMapGrid::SphereMapGrid(int32_t width, int32_t height) : PointGrid(width, height) {}

void SphereMapGrid::Prepare() {
  Cos.resize(size_t(Width));
  Sin.resize(size_t(Width));
  for (int32_t c = 0; c < Width; ++c) {
    const double longitude = TexelLongitude(c, Width);
    Cos[c] = std::cos(longitude);
    Sin[c] = std::sin(longitude);
  }
}

void SphereMapGrid::Points(int32_t r, double* re, double* im) const {
  // TexelPoint, with the row's modulus and the columns' directions computed once.
  const double m = TexelModulus(r, Height);
  for (int32_t c = 0; c < Width; ++c) {
    re[c] = m * Cos[c];
    im[c] = m * Sin[c];
  }
}

Complex SphereMapGrid::Point(int32_t c, int32_t r) const {
  return TexelPoint(c, r, Width, Height);
}

SphereViewGrid::SphereViewGrid(const SphereOrientation& orientation, int32_t width)
    : PointGrid(width, width), Orientation(orientation) {}

void SphereViewGrid::Points(int32_t r, double* re, double* im) const {
  for (int32_t c = 0; c < Width; ++c) {
    const Complex z = Point(c, r);
    re[c] = z.re;
    im[c] = z.im;
  }
}

Complex SphereViewGrid::Point(int32_t c, int32_t r) const {
  SphereVector eye;
  // A pixel off the disc is evaluated at 0 and painted over by Finish.
  return OrthographicDirection(c, r, Width, &eye) ? PlanePoint(SphereFromEye(Orientation, eye))
                                                  : Complex{0.0, 0.0};
}

void SphereViewGrid::Finish(int32_t r, uint32_t* row) const {
  SphereVector eye;
  for (int32_t c = 0; c < Width; ++c)
    if (!OrthographicDirection(c, r, Width, &eye)) row[c] = SphereBackground;
}

namespace {

bool Finish(RenderOutcome outcome, const RenderControl& control) {
  if (control.Outcome != nullptr) *control.Outcome = outcome;
  return outcome == RenderOutcome::Complete;
}

}  // namespace

bool OrthographicDirection(double c, double r, int32_t width, SphereVector* eye) {
  const double x = (2.0 * c + 1.0 - width) / width;
  const double y = (width - 2.0 * r - 1.0) / width;
  const double d = 1.0 - x * x - y * y;
  if (!(d >= 0.0)) return false;
  *eye = {x, y, std::sqrt(d)};
  return true;
}

bool RenderSphereMap(const Chromaplane& model, uint32_t* pixels, int32_t width, int32_t height,
                     const RenderControl& control) {
  SphereMapGrid grid(width, height);
  return Finish(RenderGrid(model, grid, pixels, control), control);
}

bool RenderSphereView(const Chromaplane& model, const SphereOrientation& orientation,
                      uint32_t* pixels, int32_t width, const RenderControl& control) {
  SphereViewGrid grid(orientation, width);
  return Finish(RenderGrid(model, grid, pixels, control), control);
}
