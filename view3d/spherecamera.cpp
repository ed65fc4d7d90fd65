#include "view3d/spherecamera.h"

#include <algorithm>
#include <cmath>

#include "formula/complex.h"

double SphereCamera::Focal() const {
  return Height / 2.0 / std::tan(FieldOfView / 2.0 * Pi.re / 180.0);
}

bool SphereCamera::DirectionAt(double x, double y, SphereVector* direction) const {
  const double f = Focal();
  // The ray from the eye through the pixel, in coordinates centred on the eye.
  const double dx = (x - Width / 2.0) / f, dy = (Height / 2.0 - y) / f, dz = -1.0;
  const double dd = dx * dx + dy * dy + dz * dz;
  // |t·d - c|² = 1 with c = (0, 0, -Distance): t²·dd - 2t·Distance + Distance² - 1 = 0.
  const double disc = Distance * Distance - dd * (Distance * Distance - 1.0);
  if (disc >= 0.0) {
    const double t = (Distance - std::sqrt(disc)) / dd;
    *direction = Normalized({t * dx, t * dy, t * dz + Distance});
    return true;
  }
  // The outline that the eye sees is the circle where the sight lines touch the sphere, at
  // z = 1 / Distance; the point of it on the pointer's side is where a grazing ray would touch.
  const double across = std::hypot(dx, dy);
  const double rim = std::sqrt(1.0 - 1.0 / (Distance * Distance));
  *direction = {dx / across * rim, dy / across * rim, 1.0 / Distance};
  return false;
}

bool SphereCamera::ScreenPosition(SphereVector direction, double* x, double* y) const {
  // Seen from the eye, the sphere hides every point whose direction leans away from it by more
  // than the tangent cone allows.
  if (direction.z < 1.0 / Distance) return false;
  const double depth = Distance - direction.z;
  const double f = Focal();
  *x = Width / 2.0 + f * direction.x / depth;
  *y = Height / 2.0 - f * direction.y / depth;
  return true;
}

double SphereCamera::DistanceAfter(double notches) const {
  const double gap = (Distance - 1.0) * std::pow(NotchFactor, -notches);
  return std::clamp(1.0 + gap, NearestDistance, FarthestDistance);
}

bool ScreenPositionOf(const SphereCamera& eye, const SphereOrientation& orientation, Complex z,
                      double* x, double* y) {
  const SphereVector p = SpherePoint(z);
  if (std::isnan(p.x) || std::isnan(p.y) || std::isnan(p.z)) return false;
  return eye.ScreenPosition(EyeFromSphere(orientation, p), x, y);
}
