#include "app/readout.h"

#include <algorithm>
#include <cmath>

namespace {

// Enough to read a value off the picture; the status bar has room for little more.
constexpr int ValueDigits = 4;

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

std::string RegionText(const PlaneRegion& region, int32_t width) {
  return "centre " + ComplexText(region.Center, CoordinateDigits(region, width)) + ", half-width " +
         RoundedNumber(region.HalfWidth, 4);
}

std::string ReadoutText(Complex z, Complex f, int zDigits) {
  const double pi = std::acos(-1.0);
  // The C library's phase, not the formula language's: a zero shows 0°, as people expect.
  const double degrees = std::round(std::atan2(f.im, f.re) * 180 / pi) + 0.0;
  return "z = " + ComplexText(z, zDigits) + "   f = " + ComplexText(f, ValueDigits) +
         "   |f| = " + RoundedNumber(std::hypot(f.re, f.im), ValueDigits) +
         "   arg = " + RoundedNumber(degrees, 4) + "\u00b0";
}
