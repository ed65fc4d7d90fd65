#include "overlay/overlay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "model/planeregion.h"

namespace {

// Each tick sits on the pixel whose centre the renderer samples at its value.
TEST(Ticks, LieAtTheirValuesPixelsWithRoundLabels) {
  struct Case {
    PlaneRegion region;
    bool imaginary;
    double step;
    std::vector<std::string> labels;
  };
  const Case cases[] = {
      {PlaneRegion(), false, 1, {"-3", "-2", "-1", "0", "1", "2", "3"}},
      {PlaneRegion(), true, 1, {"-3i", "-2i", "-i", "0", "i", "2i", "3i"}},
      {{{0.3000002, 0}, 1e-6}, false, 5e-7, {"0.2999995", "0.3", "0.3000005", "0.300001"}},
      {{{-40, 25}, 2},
       true,
       0.5,
       {"23i", "23.5i", "24i", "24.5i", "25i", "25.5i", "26i", "26.5i", "27i"}},
  };
  for (const Case& c : cases) {
    const std::vector<Tick> ticks = AxisTicks(c.region, 512, c.imaginary, 60);
    std::vector<std::string> labels;
    for (const Tick& t : ticks) {
      labels.push_back(t.Label);
      EXPECT_NEAR(std::remainder(t.Value, c.step), 0.0, c.step * 1e-9);
      const Complex at =
          GridPoint(c.region, c.imaginary ? 0 : t.Pixel, c.imaginary ? t.Pixel : 0, 512);
      EXPECT_NEAR(c.imaginary ? at.im : at.re, t.Value, c.region.HalfWidth * 1e-12) << t.Label;
    }
    // In increasing value, so towards the left and the top.
    for (size_t i = 1; i < ticks.size(); ++i) EXPECT_GE(ticks[i - 1].Pixel - ticks[i].Pixel, 60.0);
    EXPECT_EQ(labels.size(), c.labels.size());
    for (size_t i = 0; i < std::min(labels.size(), c.labels.size()); ++i) {
      // Trailing zeros are dropped: compare the numbers the labels name ("i" alone is 1).
      auto number = [](std::string t) {
        if (!t.empty() && t.back() == 'i') t.pop_back();
        return t.empty() ? 1.0 : t == "-" ? -1.0 : std::stod(t);
      };
      EXPECT_EQ(number(labels[i]), number(c.labels[i])) << labels[i];
    }
  }
}

TEST(Ticks, StepsAre125AndLabelsTellNeighboursApart) {
  EXPECT_EQ(TickStep(85.1666, 60), 1.0);
  EXPECT_EQ(TickStep(100, 60), 1.0);
  EXPECT_EQ(TickStep(200, 60), 0.5);
  EXPECT_EQ(TickStep(20, 60), 5.0);
  EXPECT_EQ(TickLabel(0.3000005, 5e-7, false), "0.3000005");
  EXPECT_EQ(TickLabel(-1, 1, true), "-i");
  EXPECT_EQ(TickLabel(1e-17, 0.5, false), "0");
  EXPECT_EQ(TickLabel(2.5, 0.5, true), "2.5i");
}

// Overlays cover only a few pixels, and none when off.
TEST(Overlay, DrawsOnlyWhatIsAskedFor) {
  const std::vector<uint32_t> plain(256 * 256, 0xFF336699u);
  for (int k = 0; k < 4; ++k) {
    PictureLook look;
    look.Axes = k & 1;
    look.Legend = k & 2;
    std::vector<uint32_t> pixels = plain;
    DrawOverlay(pixels.data(), 256, PlaneRegion(), look);
    size_t changed = 0, onAxes = 0;
    for (int y = 0; y < 256; ++y)
      for (int x = 0; x < 256; ++x)
        if (pixels[y * 256 + x] != plain[y * 256 + x]) {
          ++changed;
          onAxes += std::abs(x - 128) <= 2 || std::abs(y - 128) <= 2;
        }
    EXPECT_EQ(changed > 0, HasOverlay(look)) << k;
    if (look.Axes) EXPECT_GE(onAxes, 400u);  // both axes through the middle
    // The legend keeps its screen size: in a picture this small it takes a third.
    EXPECT_LT(changed, plain.size() / 2) << k;
  }
}

}  // namespace
