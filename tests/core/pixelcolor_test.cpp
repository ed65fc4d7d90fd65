#include "model/pixelcolor.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "tests/core/testing.h"

namespace {

uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) {
  return 0xFF000000u + b * 65536 + g * 256 + r;
}

struct ColourCase {
  Complex w;
  uint32_t expected;
};

class Colours : public ::testing::TestWithParam<ColourCase> {};

TEST_P(Colours, MapPhaseToHueAndModulusToBands) {
  const ColourCase& c = GetParam();
  const uint32_t got = PixelColor(c.w);
  EXPECT_EQ(got, c.expected) << c.w << ": got " << (got & 0xFF) << ", " << ((got >> 8) & 0xFF)
                             << ", " << ((got >> 16) & 0xFF);
}

const double E = 2.718281828459045;

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Table, Colours,
    ::testing::Values(ColourCase{{0, 0}, Rgb(255, 251, 153)},    // phase of zero is 1 radian
                      ColourCase{{-0.0, -0.0}, Rgb(255, 251, 153)},
                      ColourCase{{1, 0}, Rgb(255, 153, 153)},    // band edges
                      ColourCase{{E, 0}, Rgb(255, 153, 153)},
                      ColourCase{{0.5, 0}, Rgb(153, 0, 0)},      // middle of the first band
                      ColourCase{{-0.5, 0}, Rgb(0, 153, 153)},
                      ColourCase{{0, 0.5}, Rgb(76, 153, 0)},
                      ColourCase{{0, -0.5}, Rgb(76, 0, 153)},
                      ColourCase{{0.25, 0}, Rgb(243, 18, 18)},
                      ColourCase{{0.75, 0}, Rgb(243, 18, 18)},
                      ColourCase{{2, 0}, Rgb(196, 0, 0)},
                      ColourCase{{10, 0}, Rgb(248, 30, 30)},
                      ColourCase{{100, 0}, Rgb(163, 0, 0)},
                      ColourCase{{1, 1}, Rgb(244, 188, 20)},
                      ColourCase{{1e-7, 0}, Rgb(255, 153, 153)},
                      ColourCase{{1e308, 0}, Rgb(255, 153, 153)},  // beyond e^709: hi overflows
                      ColourCase{{NaN, 0}, BlackPixel},
                      ColourCase{{0, NaN}, BlackPixel},
                      ColourCase{{Inf, 0}, BlackPixel},
                      ColourCase{{-1, -Inf}, BlackPixel},
                      ColourCase{{1.5e308, 1.5e308}, BlackPixel}),  // finite, modulus overflows
    [](const ::testing::TestParamInfo<ColourCase>& info) {
      return CaseName(info.index, info.param.w);
    });
// clang-format on

TEST(Colours, HueRunsCounterClockwiseFromRed) {
  struct Case {
    double angle;
    uint32_t expected;
  };
  // At a band edge (|w| = 1) s = 0.4 and v = 1, so each sextant's pure hue is easy to read.
  // clang-format off
  const Case cases[] = {
      {0.0, Rgb(255, 153, 153)},                    // red
      {3.141592653589793 / 3, Rgb(255, 255, 153)},  // yellow
      {2 * 3.141592653589793 / 3, Rgb(153, 255, 153)},   // green
      {3.141592653589793, Rgb(153, 255, 255)},      // cyan
      {-2 * 3.141592653589793 / 3, Rgb(153, 153, 255)},  // blue
      {-3.141592653589793 / 3, Rgb(255, 153, 255)},  // magenta
  };
  // clang-format on
  for (const Case& c : cases) {
    const uint32_t got = PixelColor({std::cos(c.angle), std::sin(c.angle)});
    // Rounding of cos/sin may move a channel by one step; the pure hue shows in the others.
    for (int shift : {0, 8, 16}) {
      const int g = int((got >> shift) & 0xFF), e = int((c.expected >> shift) & 0xFF);
      EXPECT_NEAR(g, e, 1) << c.angle << " channel " << shift / 8;
    }
  }
}

TEST(HsvToRgb, TreatsHueOneAsZeroAndLimitsChannelsTo255) {
  EXPECT_EQ(HsvToRgb(1.0, 0.4, 1.0), Rgb(255, 153, 153));
  EXPECT_EQ(HsvToRgb(0.0, 0.4, 1.0), Rgb(255, 153, 153));
  EXPECT_EQ(HsvToRgb(0.0, 0.0, 1.0), Rgb(255, 255, 255));
  EXPECT_EQ(HsvToRgb(0.0, 1.0, 0.0), Rgb(0, 0, 0));
  EXPECT_EQ(HsvToRgb(0.5, 1.0, 0.5), Rgb(0, 128, 128));
}

}  // namespace
