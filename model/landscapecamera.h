#ifndef CHROMAPLANE_MODEL_LANDSCAPECAMERA_H
#define CHROMAPLANE_MODEL_LANDSCAPECAMERA_H

// The eye of the landscape (model/landscape.h): it orbits the box's centre, and what each pixel
// sees follows from its elevation, azimuth and distance. Plain C++ without GL or a window: the
// window's view takes its matrices from here, the command-line tool draws with the same
// projection, and picking is tested without a display.
//
// Box coordinates: x right along the picture, y up the picture, z the height. At azimuth 0 the
// eye stands in front of the picture's bottom edge (towards -y) with x to its right, so that
// at elevation 90 it looks straight down on the flat picture as the flat view shows it. A
// positive azimuth carries the eye counter-clockwise as seen from above (towards +x).

#include <cstdint>

#include "formula/complex.h"

struct LandscapeVector {
  double x = 0.0, y = 0.0, z = 0.0;
};

struct LandscapeCamera {
  static constexpr double DefaultElevation = 35.0;  // degrees above the floor
  static constexpr double DefaultAzimuth = 30.0;    // degrees
  // From just above the floor to straight down; the azimuth turns freely and is kept in
  // (-180, 180].
  static constexpr double MinElevation = 5.0;
  static constexpr double MaxElevation = 90.0;
  // In the box's units (the region is 2 wide). The default shows the whole box with a margin.
  static constexpr double DefaultDistance = 6.0;
  static constexpr double NearestDistance = 2.5;
  static constexpr double FarthestDistance = 30.0;
  // Vertical, in degrees: the solids' and the sphere's perspective.
  static constexpr double FieldOfView = 30.0;
  // A wheel notch moves the eye's distance by this factor; a pixel of drag turns by this many
  // degrees.
  static constexpr double NotchFactor = 1.15;
  static constexpr double DegreesPerPixel = 0.5;

  double Elevation = DefaultElevation;
  double Azimuth = DefaultAzimuth;
  double Distance = DefaultDistance;
  int Width = 512;  // the view's size in pixels
  int Height = 512;

  // The point the eye orbits and looks at: the middle of the box.
  static LandscapeVector Target();
  // Where the eye stands, and its right, up and back (towards the eye) directions, unit length.
  LandscapeVector Eye() const;
  void Axes(LandscapeVector* right, LandscapeVector* up, LandscapeVector* back) const;

  // Column-major 4 × 4 matrices as GL takes them (glLoadMatrixd): box to eye coordinates, and
  // eye to clip coordinates (gluPerspective of FieldOfView, Width/Height, NearPlane,
  // FarPlane).
  void ViewMatrix(double m[16]) const;
  void ProjectionMatrix(double m[16]) const;
  // The depth range: everything of the box lies between them at any allowed distance.
  double NearPlane() const;
  double FarPlane() const;

  // Pixels per unit at unit depth.
  double Focal() const;

  // Where point p of the box appears in widget coordinates (pixel centres at half steps, y
  // down), and its depth (distance along the eye's view direction). False for a point behind
  // or too near the eye.
  bool Project(LandscapeVector p, double* x, double* y, double* depth) const;
  // The ray from the eye through widget position (x, y): its origin (the eye) and unit
  // direction, in box coordinates.
  void RayAt(double x, double y, LandscapeVector* origin, LandscapeVector* direction) const;

  // Turned by a drag of dx, dy pixels (right and down): a drag to the right turns the
  // landscape to the right (the eye to the left), a drag down raises the eye; the elevation
  // stays within its limits and the azimuth is wrapped.
  void Orbit(double dx, double dy);
  // The distance after notches wheel notches (positive: nearer), within the limits.
  double DistanceAfter(double notches) const;
  // Elevation, azimuth and distance as they start.
  void Reset();

  // An elevation clamped to its limits and an azimuth wrapped into (-180, 180].
  static double ClampElevation(double degrees);
  static double WrapAzimuth(double degrees);
};

struct HeightGrid;

// What lies under a pixel of the landscape.
struct LandscapeHit {
  LandscapeVector Point;        // where the ray meets the surface, in the box
  Complex Z;                    // the point of the plane under it
  int32_t Column = 0, Row = 0;  // the grid point nearest to it
};

// Casts the ray through widget position (x, y) of camera against the surface of grid (its
// clamped heights, linear along each triangle of the mesh, holes left open). True with *hit
// set when it meets the surface, false when it passes it by.
bool PickLandscape(const HeightGrid& grid, const LandscapeCamera& camera, double x, double y,
                   LandscapeHit* hit);

#endif
