#include "overlay/rootmarkers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "model/planeregion.h"

namespace {

constexpr uint32_t Grey = 0xFF808080u;
constexpr int32_t Width = 101;

std::vector<uint32_t> Marked(const std::vector<RootMarker>& markers) {
  std::vector<uint32_t> pixels(size_t(Width) * Width, Grey);
  EXPECT_TRUE(DrawRootMarkers(pixels.data(), Width, markers));
  return pixels;
}

uint32_t At(const std::vector<uint32_t>& pixels, int32_t x, int32_t y) {
  return pixels[size_t(y) * Width + x];
}

// Every pixel changed lies within reach of (x, y).
bool AllWithin(const std::vector<uint32_t>& pixels, double x, double y, double reach) {
  for (int32_t py = 0; py < Width; ++py)
    for (int32_t px = 0; px < Width; ++px)
      if (At(pixels, px, py) != Grey && std::hypot(px - x, py - y) > reach) return false;
  return true;
}

TEST(RootMarkers, StandAtTheFeaturesPixels) {
  PlaneRegion region;  // -3..3: pixel 50 is 0 at 101 pixels, one pixel is 0.06
  ZerosAndPoles found;
  found.Features = {{FeatureKind::Zero, 2, {0.0, 0.0}, 0.0},
                    {FeatureKind::Pole, 1, {-0.6, 1.2}, 0.0},
                    {FeatureKind::Zero, 1, {3.5, 0.0}, 0.0}};  // outside: not marked
  const std::vector<RootMarker> markers = PlaceRootMarkers(found, region, Width);
  ASSERT_EQ(markers.size(), 2u);
  EXPECT_NEAR(markers[0].X, 50.0, 1e-9);
  EXPECT_NEAR(markers[0].Y, 50.0, 1e-9);
  EXPECT_EQ(markers[0].Order, 2);
  // Re z grows to the left, Im z upwards.
  EXPECT_NEAR(markers[1].X, 60.0, 1e-9);
  EXPECT_NEAR(markers[1].Y, 30.0, 1e-9);
  EXPECT_EQ(markers[1].Kind, FeatureKind::Pole);
  EXPECT_EQ(MarkerAt(markers, Width, 52.0, 49.0), &markers[0]);
  EXPECT_EQ(MarkerAt(markers, Width, 61.0, 31.0), &markers[1]);
  EXPECT_EQ(MarkerAt(markers, Width, 80.0, 80.0), nullptr);
}

// A ring leaves its centre as it was; a cross goes through it; the order is drawn beside the
// mark, up and to the right, only when it is not 1.
TEST(RootMarkers, ARingForAZeroACrossForAPoleAndTheOrderBeside) {
  const std::vector<uint32_t> zero = Marked({{FeatureKind::Zero, 1, 50, 50}});
  EXPECT_EQ(At(zero, 50, 50), Grey);
  EXPECT_NE(At(zero, 55, 50), Grey);
  EXPECT_NE(At(zero, 50, 45), Grey);
  EXPECT_TRUE(AllWithin(zero, 50, 50, 8));

  const std::vector<uint32_t> pole = Marked({{FeatureKind::Pole, 1, 50, 50}});
  EXPECT_NE(At(pole, 50, 50), Grey);
  EXPECT_NE(At(pole, 53, 53), Grey);
  EXPECT_EQ(At(pole, 55, 50), Grey);  // between the arms
  EXPECT_TRUE(AllWithin(pole, 50, 50, 10));

  const std::vector<uint32_t> double_ = Marked({{FeatureKind::Zero, 2, 50, 50}});
  EXPECT_FALSE(AllWithin(double_, 50, 50, 8));
  EXPECT_TRUE(AllWithin(double_, 50, 50, 32));
  int rightAbove = 0;
  for (int32_t y = 30; y < 50; ++y)
    for (int32_t x = 57; x < 75; ++x) rightAbove += At(double_, x, y) != Grey;
  EXPECT_GT(rightAbove, 10);
  // Pixels outside the marks are untouched, whatever the picture.
  EXPECT_EQ(Marked({}), std::vector<uint32_t>(size_t(Width) * Width, Grey));
}

TEST(RootMarkers, AtTheEdgeStayInsideThePicture) {
  const std::vector<uint32_t> pixels =
      Marked({{FeatureKind::Pole, 10, 0, 0}, {FeatureKind::Zero, 3, Width - 1, Width - 1}});
  EXPECT_NE(At(pixels, 0, 0), Grey);
  EXPECT_EQ(At(pixels, Width - 1, Width - 1), Grey);
  EXPECT_NE(At(pixels, Width - 6, Width - 1), Grey);
}

}  // namespace
