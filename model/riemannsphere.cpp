#include "model/riemannsphere.h"

namespace {

constexpr double HalfTurn = Pi.re;  // π radians

double Dot(SphereVector a, SphereVector b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}

SphereVector Cross(SphereVector a, SphereVector b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

SphereVector Scaled(SphereVector v, double s) {
  return {v.x * s, v.y * s, v.z * s};
}

SphereVector Sum(SphereVector a, SphereVector b) {
  return {a.x + b.x, a.y + b.y, a.z + b.z};
}

// The cosine and sine of an angle in degrees, exact at multiples of 90°, so that the usual
// views put the axes exactly where they belong (no 6e-17 where a 0 is meant).
void CosSinDegrees(double degrees, double* cosine, double* sine) {
  const double quarters = degrees / 90.0;
  if (quarters == std::floor(quarters) && std::fabs(quarters) < 1e9) {
    static const double exact[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
    const int k = static_cast<int>(((static_cast<long long>(quarters) % 4) + 4) % 4);
    *cosine = exact[k][0];
    *sine = exact[k][1];
    return;
  }
  const double radians = degrees * (HalfTurn / 180.0);
  *cosine = std::cos(radians);
  *sine = std::sin(radians);
}

// Rotates v about the unit axis k by the angle whose cosine and sine are given (Rodrigues).
SphereVector Rotated(SphereVector v, SphereVector k, double cosine, double sine) {
  return Sum(Sum(Scaled(v, cosine), Scaled(Cross(k, v), sine)),
             Scaled(k, Dot(k, v) * (1.0 - cosine)));
}

}  // namespace

SphereVector Normalized(SphereVector v) {
  const double length = std::sqrt(Dot(v, v));
  if (!(length > 0.0)) return v;
  return Scaled(v, 1.0 / length);
}

double AngleBetween(SphereVector a, SphereVector b) {
  const SphereVector c = Cross(a, b);
  return std::atan2(std::sqrt(Dot(c, c)), Dot(a, b));
}

SphereVector SpherePoint(Complex z) {
  if (IsInfinity(z)) return {0.0, 0.0, 1.0};
  const double m = std::hypot(z.re, z.im);
  if (m <= 1.0) {
    const double m2 = m * m;
    return {2.0 * z.re / (1.0 + m2), 2.0 * z.im / (1.0 + m2), (m2 - 1.0) / (m2 + 1.0)};
  }
  // Through 1/|z|, so that |z|² never overflows however far out z lies.
  const double q = 1.0 / m;
  const double q2 = q * q;
  return {2.0 * (z.re / m) * q / (1.0 + q2), 2.0 * (z.im / m) * q / (1.0 + q2),
          (1.0 - q2) / (1.0 + q2)};
}

Complex PlanePoint(SphereVector p) {
  if (p.z <= 0.0) {
    const double d = 1.0 - p.z;
    return {p.x / d, p.y / d};
  }
  // Near the north pole 1 - Z cancels; on the sphere it equals (X² + Y²) / (1 + Z).
  // Through the distance from the axis itself rather than its square, which would underflow
  // for the points of the largest z.
  const double m = std::hypot(p.x, p.y);
  if (m == 0.0) return SphereInfinity;
  const double s = (1.0 + p.z) / m;
  return {p.x / m * s, p.y / m * s};
}

double TexelLongitude(double c, int32_t width) {
  return -HalfTurn + 2.0 * HalfTurn * (c + 0.5) / width;
}

double TexelLatitude(double r, int32_t height) {
  return HalfTurn / 2 - HalfTurn * (r + 0.5) / height;
}

double TexelModulus(int32_t r, int32_t height) {
  // Through the half angle from the nearer pole, so that |z| keeps its relative digits at both
  // poles and rows mirrored about the equator get exactly reciprocal moduli.
  if (2 * r + 1 <= height) {
    const double half = HalfTurn * (r + 0.5) / height / 2.0;
    return std::cos(half) / std::sin(half);
  }
  const double half = HalfTurn * (height - r - 0.5) / height / 2.0;
  return std::sin(half) / std::cos(half);
}

Complex TexelPoint(int32_t c, int32_t r, int32_t width, int32_t height) {
  const double m = TexelModulus(r, height);
  const double longitude = TexelLongitude(c, width);
  return {m * std::cos(longitude), m * std::sin(longitude)};
}

double Latitude(Complex z) {
  return HalfTurn / 2 - 2.0 * std::atan2(1.0, std::hypot(z.re, z.im));
}

double Longitude(Complex z) {
  if (IsInfinity(z)) return 0.0;
  return std::atan2(z.im, z.re);
}

void MapPosition(Complex z, int32_t width, int32_t height, double* u, double* v) {
  double turns = (Longitude(z) + HalfTurn) / (2.0 * HalfTurn);
  if (turns >= 1.0) turns -= 1.0;
  *u = turns * width;
  *v = 2.0 * std::atan2(1.0, std::hypot(z.re, z.im)) / HalfTurn * height;
}

SphereOrientation ViewFrom(double latitudeDegrees, double longitudeDegrees) {
  double cosLat, sinLat, cosLon, sinLon;
  CosSinDegrees(latitudeDegrees, &cosLat, &sinLat);
  CosSinDegrees(longitudeDegrees, &cosLon, &sinLon);
  SphereOrientation o;
  o.Back = {cosLat * cosLon, cosLat * sinLon, sinLat};
  o.Up = {-sinLat * cosLon, -sinLat * sinLon, cosLat};
  o.Right = Cross(o.Up, o.Back);
  return o;
}

SphereOrientation DefaultOrientation() {
  return ViewFrom(DefaultViewLatitude, DefaultViewLongitude);
}

SphereVector EyeFromSphere(const SphereOrientation& o, SphereVector p) {
  return {Dot(o.Right, p), Dot(o.Up, p), Dot(o.Back, p)};
}

SphereVector SphereFromEye(const SphereOrientation& o, SphereVector e) {
  return Sum(Sum(Scaled(o.Right, e.x), Scaled(o.Up, e.y)), Scaled(o.Back, e.z));
}

SphereOrientation Turned(const SphereOrientation& o, SphereVector from, SphereVector to) {
  from = Normalized(from);
  to = Normalized(to);
  SphereVector axis = Cross(from, to);
  const double sine = std::sqrt(Dot(axis, axis));
  const double cosine = Dot(from, to);
  if (!(sine > 0.0)) {
    if (cosine >= 0.0) return o;
    // Opposite directions: half a turn about any axis across them.
    axis = Cross(from, std::fabs(from.x) < 0.9 ? SphereVector{1, 0, 0} : SphereVector{0, 1, 0});
  }
  axis = Normalized(axis);
  const double angle = std::atan2(sine, cosine);
  const double c = std::cos(angle), s = std::sin(angle);
  // The eye's axes seen from the sphere turn the other way: a point p at eye direction e = M p
  // must come to Q e, so M' = Q M, whose columns are Q applied to M's columns. The rows of M' in
  // sphere coordinates are the sphere's axes carried by the inverse turn.
  SphereOrientation t;
  const SphereVector columns[3] = {
      Rotated({o.Right.x, o.Up.x, o.Back.x}, axis, c, s),
      Rotated({o.Right.y, o.Up.y, o.Back.y}, axis, c, s),
      Rotated({o.Right.z, o.Up.z, o.Back.z}, axis, c, s),
  };
  t.Right = {columns[0].x, columns[1].x, columns[2].x};
  t.Up = {columns[0].y, columns[1].y, columns[2].y};
  // Orthonormal again (Gram-Schmidt), so that many small turns do not skew the sphere.
  t.Right = Normalized(t.Right);
  t.Up = Normalized(Sum(t.Up, Scaled(t.Right, -Dot(t.Up, t.Right))));
  t.Back = Cross(t.Right, t.Up);
  return t;
}
