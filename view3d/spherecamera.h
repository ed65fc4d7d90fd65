#ifndef CHROMAPLANE_VIEW3D_SPHERECAMERA_H
#define CHROMAPLANE_VIEW3D_SPHERECAMERA_H

// The eye of the Riemann sphere view: where it stands, what each pixel of the panel sees, and
// where a point of the sphere appears. Plain C++ without GL or a window, so it is tested
// without a display.
//
// Eye coordinates are those of SphereOrientation: x to the right, y up, z towards the eye, with
// the unit sphere's centre at the origin and the eye on the +z axis at Distance.

#include "model/riemannsphere.h"

struct SphereCamera {
  // In radii of the sphere. The default shows the whole sphere with a margin; nearer than
  // NearestDistance a texel of the 2048 × 1024 map in front of the eye would outgrow a pixel of
  // the 512 panel; farther than FarthestDistance the sphere is a dot.
  static constexpr double DefaultDistance = 4.6;
  static constexpr double NearestDistance = 3.95;
  static constexpr double FarthestDistance = 30.0;
  // Vertical, in degrees: the solids' own perspective.
  static constexpr double FieldOfView = 30.0;
  // A wheel notch moves the eye's distance from the sphere's surface by this factor.
  static constexpr double NotchFactor = 1.15;

  double Distance = DefaultDistance;
  int Width = 512;  // the view's size in pixels
  int Height = 512;

  // Pixels per unit at unit depth.
  double Focal() const;

  // The direction (eye coordinates, unit length) of the point of the sphere seen at widget
  // position (x, y) (pixel centres at half steps, y down). True when the ray meets the sphere;
  // otherwise false, and *direction is the point of the sphere's outline (as the eye sees it)
  // on the pointer's side, so that a drag that leaves the sphere keeps turning it smoothly.
  bool DirectionAt(double x, double y, SphereVector* direction) const;

  // Where the point of the sphere in eye direction direction appears, in widget coordinates.
  // False when it lies on the far side, hidden by the sphere itself.
  bool ScreenPosition(SphereVector direction, double* x, double* y) const;

  // The distance after notches wheel notches (positive: nearer), within the limits.
  double DistanceAfter(double notches) const;
};

// Where the point z of the plane appears in widget coordinates when eye looks at the sphere
// turned to orientation: z's point of the sphere, (X + iY) / (1 - Z) = z with ∞ at the north
// pole, seen as ScreenPosition sees it (the inverse of picking with DirectionAt and PlanePoint).
// False for a point on the hidden side and for NaN.
bool ScreenPositionOf(const SphereCamera& eye, const SphereOrientation& orientation, Complex z,
                      double* x, double* y);

#endif
