#include "model/planeregion.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>

namespace {

bool StrictlyFalling(double first, double last, int32_t n) {
  double previous = GridCoordinate(first, last, 0, n);
  for (int32_t i = 1; i < n; ++i) {
    const double next = GridCoordinate(first, last, i, n);
    if (!(next < previous)) return false;
    previous = next;
  }
  return true;
}

std::string Written(double value, std::chars_format format, int precision) {
  char buffer[64];
  const std::to_chars_result result =
      precision < 0 ? std::to_chars(buffer, buffer + sizeof buffer, value)
                    : std::to_chars(buffer, buffer + sizeof buffer, value, format, precision);
  return std::string(buffer, result.ptr);
}

}  // namespace

RegionProblem CheckRegion(const PlaneRegion& region, int32_t width) {
  if (!std::isfinite(region.Center.re) || !std::isfinite(region.Center.im) ||
      !std::isfinite(region.HalfWidth))
    return RegionProblem::NotFinite;
  if (!(region.HalfWidth > 0.0)) return RegionProblem::NotPositive;
  if (region.HalfWidth > PlaneRegion::MaxHalfWidth) return RegionProblem::TooWide;
  if (std::fabs(region.Center.re) > PlaneRegion::MaxCenter ||
      std::fabs(region.Center.im) > PlaneRegion::MaxCenter)
    return RegionProblem::TooFar;
  if (width > 1 && (!StrictlyFalling(region.Right(), region.Left(), width) ||
                    !StrictlyFalling(region.Top(), region.Bottom(), width)))
    return RegionProblem::TooNarrow;
  return RegionProblem::None;
}

PlaneRegion ZoomedAbout(const PlaneRegion& view, double c, double r, int32_t width, double factor) {
  const Complex fixed = GridPoint(view, c, r, width);
  PlaneRegion zoomed;
  zoomed.HalfWidth = view.HalfWidth * factor;
  const double step = 2 * zoomed.HalfWidth / (width - 1);
  zoomed.Center = {fixed.re - zoomed.HalfWidth + step * c, fixed.im - zoomed.HalfWidth + step * r};
  return zoomed;
}

PlaneRegion Shifted(const PlaneRegion& view, double dx, double dy, int32_t width) {
  // The real axis grows to the left and the imaginary one upwards, so a picture moved right
  // or down shows larger parts at the same pixel.
  const double step = 2 * view.HalfWidth / (width - 1);
  return {{view.Center.re + step * dx, view.Center.im + step * dy}, view.HalfWidth};
}

PlaneRegion TopLeftPart(const PlaneRegion& region, int32_t pictureWidth, int32_t width) {
  if (pictureWidth == width) return region;
  const double half = region.HalfWidth * (width - 1) / (pictureWidth - 1);
  return {{region.Right() - half, region.Top() - half}, half};
}

std::string ExactNumber(double value) {
  return Written(value, std::chars_format::general, -1);
}

std::string RoundedNumber(double value, int significant) {
  if (significant < 1) significant = 1;
  if (significant > 17) significant = 17;
  return Written(value, std::chars_format::general, significant);
}

bool ReadNumber(const std::string& text, double* value) {
  const char* first = text.data();
  const char* last = first + text.size();
  // from_chars takes no plus sign; one is allowed here as in any C notation.
  if (first != last && *first == '+') {
    ++first;
    if (first != last && *first == '-') return false;
  }
  double v = 0.0;
  const std::from_chars_result result = std::from_chars(first, last, v);
  if (result.ec != std::errc() || result.ptr != last) return false;
  *value = v;
  return true;
}

bool ReadPoint(const std::string& text, Complex* value) {
  const size_t comma = text.find(',');
  if (comma == std::string::npos || text.find(',', comma + 1) != std::string::npos) return false;
  Complex point;
  if (!ReadNumber(text.substr(0, comma), &point.re) ||
      !ReadNumber(text.substr(comma + 1), &point.im))
    return false;
  *value = point;
  return true;
}

std::string WritePoint(Complex value) {
  return ExactNumber(value.re) + "," + ExactNumber(value.im);
}
