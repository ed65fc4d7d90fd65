#include "model/landscapecamera.h"

#include <algorithm>
#include <cmath>

#include "model/landscape.h"

namespace {

constexpr double Degree = Pi.re / 180.0;

// Half the box's diagonal, about its middle: no point of the box lies farther from the target.
constexpr double BoxRadius = 1.5;

double Dot(LandscapeVector a, LandscapeVector b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}
LandscapeVector Minus(LandscapeVector a, LandscapeVector b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}
LandscapeVector Along(LandscapeVector p, LandscapeVector d, double t) {
  return {p.x + t * d.x, p.y + t * d.y, p.z + t * d.z};
}

}  // namespace

LandscapeVector LandscapeCamera::Target() {
  return {0.0, 0.0, LandscapeBoxHeight / 2.0};
}

void LandscapeCamera::Axes(LandscapeVector* right, LandscapeVector* up,
                           LandscapeVector* back) const {
  const double e = Elevation * Degree, a = Azimuth * Degree;
  const double ce = std::cos(e), se = std::sin(e), ca = std::cos(a), sa = std::sin(a);
  // At azimuth 0: right (1, 0, 0), up (0, sin e, cos e), back (0, -cos e, sin e); then turned
  // about the z axis by the azimuth.
  *right = {ca, sa, 0.0};
  *up = {-sa * se, ca * se, ce};
  *back = {sa * ce, -ca * ce, se};
}

LandscapeVector LandscapeCamera::Eye() const {
  LandscapeVector right, up, back;
  Axes(&right, &up, &back);
  return Along(Target(), back, Distance);
}

void LandscapeCamera::ViewMatrix(double m[16]) const {
  LandscapeVector right, up, back;
  Axes(&right, &up, &back);
  const LandscapeVector eye = Eye();
  const LandscapeVector rows[3] = {right, up, back};
  for (int i = 0; i < 3; ++i) {
    m[i] = rows[i].x;
    m[4 + i] = rows[i].y;
    m[8 + i] = rows[i].z;
    m[12 + i] = -Dot(rows[i], eye);
  }
  m[3] = m[7] = m[11] = 0.0;
  m[15] = 1.0;
}

double LandscapeCamera::NearPlane() const {
  return std::max(0.05, Distance - BoxRadius);
}

double LandscapeCamera::FarPlane() const {
  return Distance + BoxRadius;
}

void LandscapeCamera::ProjectionMatrix(double m[16]) const {
  const double f = 1.0 / std::tan(FieldOfView / 2.0 * Degree);
  const double aspect = double(Width) / Height;
  const double n = NearPlane(), fa = FarPlane();
  std::fill(m, m + 16, 0.0);
  m[0] = f / aspect;
  m[5] = f;
  m[10] = (fa + n) / (n - fa);
  m[11] = -1.0;
  m[14] = 2.0 * fa * n / (n - fa);
}

double LandscapeCamera::Focal() const {
  return Height / 2.0 / std::tan(FieldOfView / 2.0 * Degree);
}

bool LandscapeCamera::Project(LandscapeVector p, double* x, double* y, double* depth) const {
  LandscapeVector right, up, back;
  Axes(&right, &up, &back);
  const LandscapeVector e = Minus(p, Eye());
  const double d = -Dot(e, back);
  if (!(d > 1e-9)) return false;
  const double f = Focal();
  *x = Width / 2.0 + f * Dot(e, right) / d;
  *y = Height / 2.0 - f * Dot(e, up) / d;
  *depth = d;
  return true;
}

void LandscapeCamera::RayAt(double x, double y, LandscapeVector* origin,
                            LandscapeVector* direction) const {
  LandscapeVector right, up, back;
  Axes(&right, &up, &back);
  const double f = Focal();
  const double dx = (x - Width / 2.0) / f, dy = (Height / 2.0 - y) / f;
  LandscapeVector d = {dx * right.x + dy * up.x - back.x, dx * right.y + dy * up.y - back.y,
                       dx * right.z + dy * up.z - back.z};
  const double length = std::sqrt(Dot(d, d));
  *origin = Eye();
  *direction = {d.x / length, d.y / length, d.z / length};
}

double LandscapeCamera::ClampElevation(double degrees) {
  if (std::isnan(degrees)) return DefaultElevation;
  return std::clamp(degrees, MinElevation, MaxElevation);
}

double LandscapeCamera::WrapAzimuth(double degrees) {
  if (!std::isfinite(degrees)) return DefaultAzimuth;
  double a = std::fmod(degrees, 360.0);
  if (a > 180.0) a -= 360.0;
  if (a <= -180.0) a += 360.0;
  return a;
}

void LandscapeCamera::Orbit(double dx, double dy) {
  Azimuth = WrapAzimuth(Azimuth - dx * DegreesPerPixel);
  Elevation = ClampElevation(Elevation + dy * DegreesPerPixel);
}

double LandscapeCamera::DistanceAfter(double notches) const {
  return std::clamp(Distance * std::pow(NotchFactor, -notches), NearestDistance, FarthestDistance);
}

void LandscapeCamera::Reset() {
  Elevation = DefaultElevation;
  Azimuth = DefaultAzimuth;
  Distance = DefaultDistance;
}

// ---- Picking ----

namespace {

// The clamped surface at box position (x, y), linear on each triangle of the mesh (the cell's
// diagonal from top left to bottom right); NaN over a hole or off the grid. *c and *r receive
// the position in grid columns and rows.
double SurfaceAt(const HeightGrid& grid, double x, double y, double* c, double* r) {
  const int32_t S = grid.Size;
  *c = (x + 1.0) / 2.0 * (S - 1);
  *r = (1.0 - y) / 2.0 * (S - 1);
  // A ray that meets the surface right on the box's edge lands there within rounding.
  constexpr double slack = 1e-7;
  if (!(*c >= -slack && *c <= S - 1 + slack && *r >= -slack && *r <= S - 1 + slack))
    return std::nan("");
  *c = std::clamp(*c, 0.0, double(S - 1));
  *r = std::clamp(*r, 0.0, double(S - 1));
  const int32_t c0 = std::min(int32_t(*c), S - 2), r0 = std::min(int32_t(*r), S - 2);
  const double fc = *c - c0, fr = *r - r0;
  const double a = grid.Height(c0, r0), b = grid.Height(c0 + 1, r0);
  const double d = grid.Height(c0, r0 + 1), e = grid.Height(c0 + 1, r0 + 1);
  double h;
  if (fc >= fr) {
    if (std::isnan(a) || std::isnan(b) || std::isnan(e)) return std::nan("");
    h = a + fc * (b - a) + fr * (e - b);
  } else {
    if (std::isnan(a) || std::isnan(d) || std::isnan(e)) return std::nan("");
    h = a + fr * (d - a) + fc * (e - d);
  }
  return grid.BoxZ(h);
}

}  // namespace

bool PickLandscape(const HeightGrid& grid, const LandscapeCamera& camera, double x, double y,
                   LandscapeHit* hit) {
  if (grid.Size < 2) return false;
  LandscapeVector o, d;
  camera.RayAt(x, y, &o, &d);
  // The stretch of the ray inside the box (slabs), a little beyond its floor and cap.
  double t0 = 0.0, t1 = std::numeric_limits<double>::infinity();
  const double lo[3] = {-1.0 - 1e-9, -1.0 - 1e-9, -1e-6};
  const double hi[3] = {1.0 + 1e-9, 1.0 + 1e-9, LandscapeBoxHeight + 1e-6};
  const double os[3] = {o.x, o.y, o.z}, ds[3] = {d.x, d.y, d.z};
  for (int i = 0; i < 3; ++i) {
    if (ds[i] == 0.0) {
      if (os[i] < lo[i] || os[i] > hi[i]) return false;
      continue;
    }
    double a = (lo[i] - os[i]) / ds[i], b = (hi[i] - os[i]) / ds[i];
    if (a > b) std::swap(a, b);
    t0 = std::max(t0, a);
    t1 = std::min(t1, b);
  }
  if (!(t0 <= t1)) return false;
  // Steps of a quarter cell along the ray find the first crossing of the surface (from above or
  // from below: the sheet is seen from both sides); halving the step then finds it to far
  // within a cell.
  const double step = 0.5 / (grid.Size - 1);
  double c, r;
  const auto gap = [&](double t) {
    const LandscapeVector p = Along(o, d, t);
    return p.z - SurfaceAt(grid, p.x, p.y, &c, &r);
  };
  double before = std::nan(""), tBefore = t0;
  for (double t = t0;; t += step) {
    const bool last = t >= t1;
    if (last) t = t1;
    const double g = gap(t);
    if (!std::isnan(g) && (g == 0.0 || (!std::isnan(before) && (g < 0.0) != (before < 0.0)))) {
      double a = std::isnan(before) ? t : tBefore, b = t;
      const bool aboveAtA = before > 0.0;
      for (int i = 0; i < 50 && !std::isnan(before) && g != 0.0; ++i) {
        const double m = (a + b) / 2.0, gm = gap(m);
        if (std::isnan(gm) || (gm > 0.0) == aboveAtA)
          a = m;
        else
          b = m;
      }
      const LandscapeVector p = Along(o, d, b);
      const double z = SurfaceAt(grid, p.x, p.y, &c, &r);
      hit->Point = {p.x, p.y, std::isnan(z) ? p.z : z};
      hit->Z = grid.PlanePointAt(p.x, p.y);
      hit->Column = std::clamp(int32_t(std::lround(c)), 0, grid.Size - 1);
      hit->Row = std::clamp(int32_t(std::lround(r)), 0, grid.Size - 1);
      return true;
    }
    before = g;
    tBefore = t;
    if (last) return false;
  }
}
