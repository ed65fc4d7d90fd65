// The eye of the Riemann sphere view: what each pixel sees and where points appear, without GL.

#include "view3d/spherecamera.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(SphereCamera, TheMiddlePixelSeesTheNearestPoint) {
  const SphereCamera eye;
  SphereVector d;
  ASSERT_TRUE(eye.DirectionAt(256, 256, &d));
  EXPECT_NEAR(d.x, 0, 1e-15);
  EXPECT_NEAR(d.y, 0, 1e-15);
  EXPECT_NEAR(d.z, 1, 1e-15);
  // Up on the screen is up in the eye's coordinates; right is right.
  ASSERT_TRUE(eye.DirectionAt(300, 200, &d));
  EXPECT_GT(d.x, 0);
  EXPECT_GT(d.y, 0);
}

TEST(SphereCamera, ScreenPositionInvertsDirectionAt) {
  SphereCamera eye;
  for (double distance : {SphereCamera::NearestDistance, 4.6, 12.0}) {
    eye.Distance = distance;
    for (double x = 100.5; x < 420; x += 37)
      for (double y = 90.25; y < 430; y += 41) {
        SphereVector d;
        if (!eye.DirectionAt(x, y, &d)) continue;
        double sx, sy;
        ASSERT_TRUE(eye.ScreenPosition(d, &sx, &sy)) << x << "," << y;
        EXPECT_NEAR(sx, x, 1e-9);
        EXPECT_NEAR(sy, y, 1e-9);
      }
  }
  // The far side is hidden.
  double sx, sy;
  EXPECT_FALSE(eye.ScreenPosition({0, 0, -1}, &sx, &sy));
}

TEST(SphereCamera, OffTheSphereTheRimIsTaken) {
  const SphereCamera eye;
  SphereVector d;
  EXPECT_FALSE(eye.DirectionAt(2, 256, &d));
  // On the cone of the sphere's outline as the eye sees it, on the pointer's side.
  EXPECT_NEAR(d.z, 1 / eye.Distance, 1e-12);
  EXPECT_LT(d.x, 0);
  EXPECT_NEAR(d.y, 0, 1e-12);
  // Continuous across the outline: the last hit and the first miss are neighbours.
  double inside = 256, outside = 0;
  for (int i = 0; i < 60; ++i) {
    const double mid = (inside + outside) / 2;
    (eye.DirectionAt(mid, 256, &d) ? inside : outside) = mid;
  }
  SphereVector a, b;
  eye.DirectionAt(inside, 256, &a);
  eye.DirectionAt(outside, 256, &b);
  EXPECT_NEAR(AngleBetween(a, b), 0, 1e-6);
}

TEST(SphereCamera, TheWheelMovesTheEyeWithinItsLimits) {
  SphereCamera eye;
  const double start = eye.Distance;
  eye.Distance = eye.DistanceAfter(1);
  EXPECT_LT(eye.Distance, start);
  eye.Distance = eye.DistanceAfter(-1);
  EXPECT_NEAR(eye.Distance, start, 1e-12);
  EXPECT_EQ(eye.DistanceAfter(100), SphereCamera::NearestDistance);
  EXPECT_EQ(eye.DistanceAfter(-100), SphereCamera::FarthestDistance);
}

// Projecting a point of the plane undoes picking: the pixel's point of the sphere, taken to the
// plane and back, lands on the same pixel, whatever the turn and distance.
TEST(SphereCamera, ScreenPositionOfInvertsPicking) {
  SphereCamera eye;
  for (const SphereOrientation& turn :
       {DefaultOrientation(), ViewFrom(0, 0), ViewFrom(-40, 200), ViewFrom(75, -30)})
    for (double distance : {SphereCamera::NearestDistance, 7.0}) {
      eye.Distance = distance;
      for (double x = 150.5; x < 380; x += 29)
        for (double y = 140.25; y < 390; y += 31) {
          SphereVector d;
          if (!eye.DirectionAt(x, y, &d) || d.z < 1.0 / distance + 1e-6) continue;
          const Complex z = PlanePoint(SphereFromEye(turn, d));
          double sx, sy;
          ASSERT_TRUE(ScreenPositionOf(eye, turn, z, &sx, &sy)) << x << "," << y;
          EXPECT_NEAR(sx, x, 1e-6);
          EXPECT_NEAR(sy, y, 1e-6);
        }
    }
}

TEST(SphereCamera, ThePointInFrontIsInTheMiddleAndItsOppositeHidden) {
  const SphereCamera eye;
  double x = -1, y = -1;
  // Seen from longitude 0 the front is 1 and -1 is behind the sphere.
  ASSERT_TRUE(ScreenPositionOf(eye, ViewFrom(0, 0), {1.0, 0.0}, &x, &y));
  EXPECT_NEAR(x, 256, 1e-9);
  EXPECT_NEAR(y, 256, 1e-9);
  EXPECT_FALSE(ScreenPositionOf(eye, ViewFrom(0, 0), {-1.0, 0.0}, &x, &y));
  ASSERT_TRUE(ScreenPositionOf(eye, ViewFrom(0, 180), {-1.0, 0.0}, &x, &y));
  EXPECT_NEAR(x, 256, 1e-9);
  // ∞ is the north pole, 0 the south pole.
  ASSERT_TRUE(ScreenPositionOf(eye, ViewFrom(90, 0), SphereInfinity, &x, &y));
  EXPECT_NEAR(x, 256, 1e-9);
  EXPECT_NEAR(y, 256, 1e-9);
  EXPECT_FALSE(ScreenPositionOf(eye, ViewFrom(90, 0), {0.0, 0.0}, &x, &y));
  // On the equator seen from above the pole: just beyond the visible rim.
  EXPECT_FALSE(ScreenPositionOf(eye, ViewFrom(90, 0), {1.0, 0.0}, &x, &y));
  EXPECT_FALSE(ScreenPositionOf(eye, ViewFrom(0, 0), {std::nan(""), 0.0}, &x, &y));
}

}  // namespace
