#include "overlay/overlay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "formula/doubledouble.h"
#include "model/colouring.h"
#include "model/ddnumber.h"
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

// Deeper than doubles tell the pixels apart (the ends of an axis may be one double), the
// ticks are formed in double-double: exact decimal labels, each at the pixel of its value.
TEST(Ticks, OfADeepPictureAreExactAtTheirPixels) {
  doubledouble::Dd centre;
  ASSERT_TRUE(ReadDoubleDouble("1.4142135623730950488016887242097", &centre));
  PlaneRegion region;
  region.SetCenter(centre, {0.0, 0.0});
  region.HalfWidth = 1e-25;
  ASSERT_EQ(region.Right(), region.Left());
  const struct {
    bool imaginary;
    std::vector<std::string> labels;
  } axes[] = {
      {false,
       {"1.41421356237309504880168865", "1.4142135623730950488016887",
        "1.41421356237309504880168875", "1.4142135623730950488016888"}},
      {true,
       {"-0.0000000000000000000000001i", "-0.00000000000000000000000005i", "0",
        "0.00000000000000000000000005i", "0.0000000000000000000000001i"}},
  };
  for (const auto& axis : axes) {
    const std::vector<Tick> ticks = AxisTicks(region, 512, axis.imaginary, 60);
    std::vector<std::string> labels;
    for (const Tick& t : ticks) {
      labels.push_back(t.Label);
      std::string number = t.Label;
      if (number.back() == 'i') number.pop_back();
      doubledouble::Dd value;
      ASSERT_TRUE(ReadDoubleDouble(number, &value)) << t.Label;
      const doubledouble::Dd at = GridCoordinateDd(
          axis.imaginary ? region.CenterIm() : region.CenterRe(), region.HalfWidth, t.Pixel, 512);
      // Within a few units of double-double (1e-32 here), a thousandth of a pixel.
      EXPECT_NEAR(doubledouble::Sub(at, value).hi, 0.0, region.HalfWidth * 1e-6) << t.Label;
    }
    EXPECT_EQ(labels, axis.labels);
  }
  // Where even the half-width's pixels are not finite, there is no step and no tick.
  EXPECT_EQ(TickStep(std::numeric_limits<double>::infinity(), 60), 0.0);
  EXPECT_EQ(TickStep(0.0, 60), 0.0);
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
  constexpr int W = 512;
  const std::vector<uint32_t> plain(W * W, 0xFF336699u);
  for (int k = 0; k < 4; ++k) {
    PictureLook look;
    look.Axes = k & 1;
    look.Legend = k & 2;
    std::vector<uint32_t> pixels = plain;
    DrawOverlay(pixels.data(), W, PlaneRegion(), look);
    size_t changed = 0, onAxes = 0;
    for (int y = 0; y < W; ++y)
      for (int x = 0; x < W; ++x)
        if (pixels[y * W + x] != plain[y * W + x]) {
          ++changed;
          onAxes += std::abs(x - W / 2) <= 2 || std::abs(y - W / 2) <= 2;
        }
    EXPECT_EQ(changed > 0, HasOverlay(look)) << k;
    if (look.Axes) EXPECT_GE(onAxes, 1600u);  // both axes through the middle
    EXPECT_LT(changed, plain.size() / 8) << k;
    // The layer that the window shows is what the picture gets.
    const std::vector<uint32_t> layer = OverlayLayer(PlaneRegion(), W, look);
    size_t opaque = 0;
    for (uint32_t p : layer) opaque += (p >> 24) != 0;
    EXPECT_EQ(opaque, changed) << k;
  }
}

bool Overlap(const OverlayBox& a, const OverlayBox& b) {
  return a.X0 < b.X1 && b.X0 < a.X1 && a.Y0 < b.Y1 && b.Y0 < a.Y1;
}

// No label under the legend or under another label, for regions that put the axes, and so
// their labels, where the legend is (the bottom-right corner), at the screen's size, in a
// large save and in small pictures.
TEST(Overlay, LabelsKeepClearOfTheLegendAndOfEachOther) {
  const PlaneRegion regions[] = {
      PlaneRegion(),          {{2.5, 0}, 3},  // the imaginary axis near the right edge
      {{0, 2.5}, 3},                          // the real axis near the bottom
      {{2.6, 2.6}, 3},                        // both, crossing under the legend
      {{0.3000002, 0}, 1e-6},                 // long labels
      {{-40, 25}, 2},                         // both axes out of sight: ticks on the edges
  };
  for (Colouring kind : {Colouring::Classic, Colouring::Grid}) {
    for (const PlaneRegion& region : regions) {
      for (int32_t width : {1024, 512, 300}) {
        PictureLook look;
        look.Colours.Kind = kind;
        look.Axes = look.Legend = true;
        const OverlayParts parts = LayOutOverlay(region, width, look);
        const std::string where = std::to_string(region.Center.re) + "," +
                                  std::to_string(region.Center.im) + " at " + std::to_string(width);
        ASSERT_TRUE(parts.Legend) << where;
        EXPECT_FALSE(parts.TickLabels.empty()) << where;
        for (size_t i = 0; i < parts.TickLabels.size(); ++i) {
          const OverlayBox& a = parts.TickLabels[i];
          EXPECT_FALSE(Overlap(a, parts.LegendArea)) << where << ": label " << i;
          EXPECT_TRUE(a.X0 >= 0 && a.Y0 >= 0 && a.X1 <= width && a.Y1 <= width) << where;
          for (size_t j = i + 1; j < parts.TickLabels.size(); ++j)
            EXPECT_FALSE(Overlap(a, parts.TickLabels[j])) << where << ": labels " << i << ", " << j;
        }
      }
    }
  }
}

// The legend takes at most 2/5 of the width and 1/3 of the height: at full size from the
// screen's 512 pixels up, scaled down below where it does not fit, and left out where it would have
// to shrink below 0.6 of its size (under about 260 pixels).
TEST(Overlay, TheLegendFitsSmallPicturesOrIsLeftOut) {
  // Near the limit it depends on the legend's text, which differs between colourings.
  enum Shown { No, Yes, Either };
  struct Case {
    int32_t width;
    Shown shown;
  };
  const Case cases[] = {{2048, Yes},   {1024, Yes}, {512, Yes}, {400, Yes}, {300, Yes},
                        {256, Either}, {240, No},   {200, No},  {96, No}};
  for (Colouring kind : {Colouring::Classic, Colouring::PhasePortrait, Colouring::Grid}) {
    PictureLook look;
    look.Colours.Kind = kind;
    look.Legend = true;
    const OverlayParts screen = LayOutOverlay(PlaneRegion(), 512, look);
    ASSERT_TRUE(screen.Legend);
    const double fullWidth = screen.LegendArea.X1 - screen.LegendArea.X0;
    for (const Case& c : cases) {
      const OverlayParts parts = LayOutOverlay(PlaneRegion(), c.width, look);
      if (c.shown != Either) {
        EXPECT_EQ(parts.Legend, c.shown == Yes) << ColouringName(kind) << " at " << c.width;
      }
      std::vector<uint32_t> pixels(size_t(c.width) * c.width, 0xFF336699u);
      DrawOverlay(pixels.data(), c.width, PlaneRegion(), look);
      size_t changed = 0;
      for (uint32_t p : pixels) changed += p != 0xFF336699u;
      if (!parts.Legend) {
        EXPECT_EQ(changed, 0u) << c.width;
        continue;
      }
      const OverlayBox& a = parts.LegendArea;
      EXPECT_LE(a.X1 - a.X0, c.width * 2.0 / 5.0) << c.width;
      EXPECT_LE(a.Y1 - a.Y0, c.width / 3.0) << c.width;
      EXPECT_TRUE(a.X0 >= 0 && a.Y0 >= 0 && a.X1 <= c.width && a.Y1 <= c.width) << c.width;
      EXPECT_LE(changed, size_t(c.width) * c.width * 2 / 15) << c.width;
      EXPECT_GT(changed, size_t(c.width) * c.width / 40) << c.width;
      // Full size (in proportion to the screen's) from 512 up; below, as large as fits, but not
      // below 0.6 of it.
      const double size = (a.X1 - a.X0) / (fullWidth * OverlayScale(c.width));
      if (c.width >= 512)
        EXPECT_NEAR(size, 1.0, 0.03) << c.width;
      else
        EXPECT_TRUE(size <= 1.03 && size >= 0.57) << c.width << ": " << size;
      if (c.width == 300) EXPECT_LT(size, 0.9) << "scaled down";
    }
  }
}

// The overlays are drawn a few hundred pixels at a time: the picture is what composing the
// layer of the whole picture (drawn at once) over it gives, to the last bit, at widths whose
// parts end mid-tile and with axes across the parts' edges.
TEST(Overlay, DrawnInPartsItIsTheLayerOfTheWholePicture) {
  const PlaneRegion regions[] = {PlaneRegion(), {{2.5, 1}, 3}, {{0.3, -2.9}, 3.5}, {{-40, 25}, 2}};
  for (int32_t width : {300, 511, 777, 1100}) {
    std::vector<uint32_t> plain(size_t(width) * width);
    uint32_t seed = 99;
    for (uint32_t& p : plain) p = 0xFF000000u | ((seed = seed * 1664525u + 1013904223u) >> 8);
    for (const PlaneRegion& region : regions) {
      for (int k = 1; k < 4; ++k) {
        PictureLook look;
        look.Axes = k & 1;
        look.Legend = k & 2;
        look.Colours.Kind = k == 2 ? Colouring::Grid : Colouring::Classic;
        const std::vector<uint32_t> layer = OverlayLayer(region, width, look);
        std::vector<uint32_t> want = plain;
        for (size_t i = 0; i < want.size(); ++i) {
          const uint32_t s = layer[i], a = s >> 24, d = want[i];
          if (a == 0) continue;
          // Premultiplied ARGB over the opaque picture (red in bits 0-7).
          auto over = [&](uint32_t src, uint32_t dst) {
            return std::min(255u, src + (dst * (255 - a) + 127) / 255);
          };
          want[i] = 0xFF000000u | over(s & 0xFF, (d >> 16) & 0xFF) << 16 |
                    over((s >> 8) & 0xFF, (d >> 8) & 0xFF) << 8 | over((s >> 16) & 0xFF, d & 0xFF);
        }
        std::vector<uint32_t> pixels = plain;
        ASSERT_TRUE(DrawOverlay(pixels.data(), width, region, look));
        size_t differ = 0;
        for (size_t i = 0; i < pixels.size(); ++i) differ += pixels[i] != want[i];
        EXPECT_EQ(differ, 0u) << width << " " << region.Center.re << "," << region.Center.im
                              << " look " << k;
      }
    }
  }
}

// Beyond 2048 pixels, axes clipped around a legend are drawn in parts too: cairo may then
// compose an axis's stroke without the clip's mask, which moves a channel by one level at most,
// and only where the whole layer draws something.
TEST(Overlay, LargeAxesBesideALegendDrawnInPartsStayWithinALevelOfTheWholeLayer) {
  const int32_t width = 2600;
  const PlaneRegion region{{0.4, -0.7}, 3};
  PictureLook look;
  look.Axes = true;
  look.Legend = true;
  const std::vector<uint32_t> layer = OverlayLayer(region, width, look);
  std::vector<uint32_t> pixels(size_t(width) * width, 0xFF000000u);
  ASSERT_TRUE(DrawOverlay(pixels.data(), width, region, look));
  size_t drawn = 0;
  for (size_t i = 0; i < pixels.size(); ++i) {
    const uint32_t s = layer[i], a = s >> 24;
    // Over black, the composed channels are the layer's premultiplied ones.
    const uint32_t want =
        a == 0 ? 0xFF000000u : 0xFF000000u | (s & 0xFF) << 16 | (s & 0xFF00) | ((s >> 16) & 0xFF);
    if (a != 0) ++drawn;
    for (int shift : {0, 8, 16}) {
      const int got = int((pixels[i] >> shift) & 0xFF), expected = int((want >> shift) & 0xFF);
      ASSERT_LE(std::abs(got - expected), 1) << "pixel " << i;
    }
    if (a == 0) ASSERT_EQ(pixels[i], 0xFF000000u) << "pixel " << i;
  }
  EXPECT_GT(drawn, size_t(4 * width));
}

}  // namespace
