#ifndef CHROMAPLANE_MODEL_RIEMANNSPHERE_H
#define CHROMAPLANE_MODEL_RIEMANNSPHERE_H

// The Riemann sphere: the unit sphere onto which the extended plane is wrapped by stereographic
// projection from the north pole. The point (X, Y, Z) stands for z = (X + iY) / (1 - Z): the
// north pole (0, 0, 1) is ∞, the south pole (0, 0, -1) is 0, the equator is |z| = 1, and
// longitude is arg z (the positive real axis at longitude 0, the positive imaginary axis at 90°).
//
// Seen from outside the sphere at the south pole with the imaginary axis up, the real axis grows
// to the left: the flat picture's own orientation (its left edge is its largest Re z).
//
// Plain C++ without a toolkit: the window and the command-line tool share it.

#include <cmath>
#include <cstdint>
#include <limits>

#include "formula/complex.h"

struct SphereVector {
  double x = 0.0, y = 0.0, z = 0.0;
};

// The point of the sphere that stands for z. Any z with an infinite part is ∞, the north pole;
// a NaN part gives NaN coordinates.
SphereVector SpherePoint(Complex z);

// The point of the plane that p (on the unit sphere) stands for: (X + iY) / (1 - Z), written so
// that it keeps its digits near both poles. The north pole itself gives SphereInfinity.
Complex PlanePoint(SphereVector p);

// How ∞ is written as a Complex: (+inf, 0).
constexpr Complex SphereInfinity{std::numeric_limits<double>::infinity(), 0.0};
inline bool IsInfinity(Complex z) {
  return std::isinf(z.re) || std::isinf(z.im);
}

// The equirectangular map of the sphere, width × height texels, row 0 at the north: texel
// (column c, row r) covers longitudes -180° + 360° · [c, c + 1) / width and latitudes
// 90° - 180° · [r, r + 1) / height, and its colour is f at the point of its centre. Centres lie
// at half steps, so no texel stands for a pole itself (∞ is never evaluated), and the first and
// last rows are rings of width texels around each pole.
double TexelLongitude(double c, int32_t width);  // radians; c may be a fraction
double TexelLatitude(double r, int32_t height);  // radians
// |z| along row r: cot(θ/2) for the angle θ of the row's centres from the north pole.
double TexelModulus(int32_t r, int32_t height);
// The point of the plane at the centre of texel (c, r): TexelModulus times the direction of
// the column's longitude.
Complex TexelPoint(int32_t c, int32_t r, int32_t width, int32_t height);
// Where z lies on the map, in texels: the centre of texel (c, r) is (c + 0.5, r + 0.5); u runs
// over [0, width) (longitude -180° at 0), v over [0, height] (∞ at 0, 0 at height).
void MapPosition(Complex z, int32_t width, int32_t height, double* u, double* v);

// Radians of latitude and longitude of the point that stands for z (latitude 90° is ∞).
double Latitude(Complex z);
double Longitude(Complex z);

// A turn of the sphere: the rows are the eye's right, up and towards-the-eye directions in the
// sphere's coordinates, so EyeFromSphere(p) = (right · p, up · p, back · p).
struct SphereOrientation {
  SphereVector Right{1.0, 0.0, 0.0};
  SphereVector Up{0.0, 1.0, 0.0};
  SphereVector Back{0.0, 0.0, 1.0};
};

// The orientation that puts the point at latitude and longitude (degrees) in front of the eye
// with the north pole (∞) straight up. At the poles, where "north" is every way, up is the
// direction of the given longitude's meridian as seen from just beside the pole. Longitude 90°
// keeps the flat picture's orientation: the real axis grows to the left, the imaginary axis up.
SphereOrientation ViewFrom(double latitudeDegrees, double longitudeDegrees);

// The orientation that the window starts with and the command-line tool draws by default:
// latitude 30°, longitude 90°, so ∞ is in sight above the middle, 0 just out of sight below,
// and the real axis grows to the left as on the flat picture.
constexpr double DefaultViewLatitude = 30.0;
constexpr double DefaultViewLongitude = 90.0;
SphereOrientation DefaultOrientation();

SphereVector EyeFromSphere(const SphereOrientation& o, SphereVector p);
SphereVector SphereFromEye(const SphereOrientation& o, SphereVector e);

// o turned, as seen from the eye, by the least rotation that takes the eye direction from
// (a unit vector in eye coordinates) to to: the point of the sphere in direction from comes to
// direction to (a trackball). The result is orthonormal again, so turns never drift.
SphereOrientation Turned(const SphereOrientation& o, SphereVector from, SphereVector to);

// The angle in radians between two unit vectors, exact near 0 and π.
double AngleBetween(SphereVector a, SphereVector b);
SphereVector Normalized(SphereVector v);

#endif
