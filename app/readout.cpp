#include "app/readout.h"

#include <algorithm>
#include <cmath>

namespace {

// Enough to read a value off the picture; the status bar has room for little more.
constexpr int ValueDigits = 4;
// Where the coordinates are cut to when the whole text does not fit.
constexpr int ShortDigits = 8;

std::string Degrees(Complex f) {
  const double pi = std::acos(-1.0);
  // The C library's phase, not the formula language's: a zero shows 0°, as people expect.
  return RoundedNumber(std::round(std::atan2(f.im, f.re) * 180 / pi) + 0.0, 4) + "\u00b0";
}

// Each digit count once, from the most to the fewest.
std::vector<int> Shortened(int digits) {
  std::vector<int> counts{digits};
  for (int fewer : {ShortDigits, ValueDigits})
    if (fewer < counts.back()) counts.push_back(fewer);
  return counts;
}

}  // namespace

int CoordinateDigits(const PlaneRegion& region, int32_t width) {
  const double step = 2 * region.HalfWidth / std::max(width - 1, 1);
  const double largest =
      std::max(std::fabs(region.Center.re), std::fabs(region.Center.im)) + region.HalfWidth;
  if (!(step > 0) || !std::isfinite(largest)) return 17;
  const int digits = static_cast<int>(std::ceil(std::log10(largest / step))) + 1;
  return std::clamp(digits, 4, 17);
}

std::string ComplexText(Complex z, int digits) {
  return RoundedNumber(z.re, digits) + (std::signbit(z.im) ? "-" : "+") +
         RoundedNumber(std::fabs(z.im), digits) + "i";
}

std::string ReadoutText(Complex z, Complex f, int zDigits) {
  return "z = " + ComplexText(z, zDigits) + "   f = " + ComplexText(f, ValueDigits) +
         "   |f| = " + RoundedNumber(std::hypot(f.re, f.im), ValueDigits) +
         "   arg = " + Degrees(f);
}

std::vector<std::string> RegionVariants(const PlaneRegion& region, int32_t width) {
  std::vector<std::string> texts;
  for (int digits : Shortened(CoordinateDigits(region, width)))
    texts.push_back("centre " + ComplexText(region.Center, digits) + ", half-width " +
                    RoundedNumber(region.HalfWidth, ValueDigits));
  return texts;
}

std::vector<std::string> ReadoutVariants(Complex z, Complex f, int zDigits) {
  std::vector<std::string> texts;
  for (int digits : Shortened(zDigits)) texts.push_back(ReadoutText(z, f, digits));
  const std::string shortest = "z = " + ComplexText(z, ValueDigits) +
                               "  f = " + ComplexText(f, ValueDigits) + "  arg = " + Degrees(f);
  texts.push_back(shortest);
  return texts;
}

int PointDigits(Complex z, double step) {
  const double largest = std::max(std::fabs(z.re), std::fabs(z.im));
  if (!(step > 0) || !std::isfinite(largest) || !(largest > 0)) return ValueDigits;
  const int digits = static_cast<int>(std::ceil(std::log10(largest / step))) + 1;
  return std::clamp(digits, ValueDigits, 17);
}

std::vector<std::string> InfinityReadoutVariants(Complex f) {
  const std::string z = "z = \u221e";
  return {z + "   f = " + ComplexText(f, ValueDigits) + "   |f| = " +
              RoundedNumber(std::hypot(f.re, f.im), ValueDigits) + "   arg = " + Degrees(f),
          z + "  f = " + ComplexText(f, ValueDigits) + "  arg = " + Degrees(f)};
}
