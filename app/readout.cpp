#include "app/readout.h"

#include <algorithm>
#include <cmath>

#include "model/ddnumber.h"

namespace {

// Enough to read a value off the picture; the status bar has room for little more.
constexpr int ValueDigits = 4;
// Where f is cut to before its modulus and then its phase are left out for want of room.
constexpr int FewestValueDigits = 2;
// Where the region's centre is cut to when even its short form does not fit.
constexpr int ShortDigits = 8;

std::string Degrees(Complex f) {
  // The C library's phase, not the formula language's: a zero shows 0°, as people expect.
  return RoundedNumber(std::round(std::atan2(f.im, f.re) * 180 / Pi.re) + 0.0, 4) + "\u00b0";
}

// What follows z in the readout, most detailed first: f with fewer digits, then without its
// modulus, then without its phase, and last nothing.
std::vector<std::string> ValueParts(Complex f) {
  if (std::isnan(f.re) || std::isnan(f.im)) return {"   " + std::string(UndefinedValue), ""};
  std::vector<std::string> parts;
  for (int digits = ValueDigits; digits >= FewestValueDigits; --digits) {
    const std::string part = "   f = " + ComplexText(f, digits) +
                             "   |f| = " + RoundedNumber(std::hypot(f.re, f.im), digits) +
                             "   arg = " + Degrees(f);
    // A value with few digits reads the same with fewer allowed: each text once.
    if (parts.empty() || parts.back() != part) parts.push_back(part);
  }
  const std::string fewest = "   f = " + ComplexText(f, FewestValueDigits);
  parts.push_back(fewest + "   arg = " + Degrees(f));
  parts.push_back(fewest);
  parts.push_back("");
  return parts;
}

std::vector<std::string> ReadoutsOf(const std::string& z, Complex f) {
  std::vector<std::string> texts;
  for (const std::string& part : ValueParts(f)) texts.push_back("z = " + z + part);
  return texts;
}

}  // namespace

int CoordinateDigits(const PlaneRegion& region, int32_t width) {
  const double step = 2 * region.HalfWidth / std::max(width - 1, 1);
  const double largest =
      std::max(std::fabs(region.Center.re), std::fabs(region.Center.im)) + region.HalfWidth;
  if (!(step > 0) || !std::isfinite(largest)) return 17;
  const int digits = static_cast<int>(std::ceil(std::log10(largest / step))) + 1;
  return std::clamp(digits, 4, DrawnInDoubleDouble(region, width, Precision::Auto) ? 34 : 17);
}

std::string ComplexText(Complex z, int digits) {
  return RoundedNumber(z.re, digits) + (std::signbit(z.im) ? "-" : "+") +
         RoundedNumber(std::fabs(z.im), digits) + "i";
}

std::string ComplexText(DdComplex z, int digits) {
  if (z.re.lo == 0.0 && z.im.lo == 0.0) return ComplexText(DdToComplex(z), digits);
  const bool negative = std::signbit(z.im.hi);
  const doubledouble::Dd im = negative ? doubledouble::Neg(z.im) : z.im;
  return RoundedDoubleDouble(z.re, digits) + (negative ? "-" : "+") +
         RoundedDoubleDouble(im, digits) + "i";
}

std::string PrecisionMarker(const PlaneRegion& region, int32_t width, Precision precision) {
  return DrawnInDoubleDouble(region, width, precision) ? " (double-double)" : "";
}

namespace {

DdComplex CenterOf(const PlaneRegion& region) {
  return {region.CenterRe(), region.CenterIm()};
}

}  // namespace

std::string RegionText(const PlaneRegion& region, int32_t width) {
  return "centre " + ComplexText(CenterOf(region), CoordinateDigits(region, width)) +
         ", half-width " + RoundedNumber(region.HalfWidth, 4);
}

std::string ReadoutText(Complex z, Complex f, int zDigits) {
  return ReadoutVariants(z, f, zDigits).front();
}

std::vector<std::string> RegionVariants(const PlaneRegion& region, int32_t width) {
  std::vector<std::string> texts{RegionText(region, width)};
  // The same square, written the short way: centre ± half-width.
  std::vector<int> counts{CoordinateDigits(region, width)};
  for (int fewer : {ShortDigits, ValueDigits})
    if (fewer < counts.back()) counts.push_back(fewer);
  for (int digits : counts)
    texts.push_back(ComplexText(CenterOf(region), digits) + " \u00b1 " +
                    RoundedNumber(region.HalfWidth, ValueDigits));
  return texts;
}

std::vector<std::string> ReadoutVariants(Complex z, Complex f, int zDigits) {
  return ReadoutsOf(ComplexText(z, zDigits), f);
}

std::vector<std::string> ReadoutVariants(DdComplex z, Complex f, int zDigits) {
  return ReadoutsOf(ComplexText(z, zDigits), f);
}

std::string ReadoutCopyText(DdComplex z, Complex f) {
  if (z.re.lo == 0.0 && z.im.lo == 0.0) return ReadoutCopyText(DdToComplex(z), f);
  constexpr int Exact = 17, DoubleDoubleDigits = 34;
  return ComplexText(z, DoubleDoubleDigits) + ", " +
         (std::isnan(f.re) || std::isnan(f.im) ? std::string("undefined") : ComplexText(f, Exact));
}

std::string ReadoutCopyText(Complex z, Complex f) {
  constexpr int Exact = 17;
  // A NaN is no number that anything the value is pasted into could use; the word says what
  // the status bar says.
  return ComplexText(z, Exact) + ", " +
         (std::isnan(f.re) || std::isnan(f.im) ? std::string("undefined") : ComplexText(f, Exact));
}

int PointDigits(Complex z, double step) {
  const double largest = std::max(std::fabs(z.re), std::fabs(z.im));
  if (!(step > 0) || !std::isfinite(largest) || !(largest > 0)) return ValueDigits;
  const int digits = static_cast<int>(std::ceil(std::log10(largest / step))) + 1;
  return std::clamp(digits, ValueDigits, 17);
}

std::vector<std::string> InfinityReadoutVariants(Complex f) {
  return ReadoutsOf("\u221e", f);
}
