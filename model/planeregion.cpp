/*
 * Decides whether a square region of the plane can be drawn at a given width, moves and zooms such
 * regions, and converts them to and from text. Coordinates fall from the left and top edges, and
 * DrawnInDoubleDouble chooses the arithmetic from the pixel step and the largest coordinate.
 * CheckRegion, ZoomedAbout, Shifted and TopLeftPart all follow that choice, using plain doubles
 * where they serve and high and low parts where they do not. ReadRegionText parses both texts,
 * fills in the low parts of a long centre and ends with CheckRegion, handing over the region only
 * if it passes.
 */
#include "model/planeregion.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <system_error>
#include <utility>

#include "model/ddnumber.h"

namespace {

// Walks all n grid coordinates and compares neighbours, because rounding can make two of them
// equal in one place and not in another. The negated comparison also fails on NaN.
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
  // A negative precision picks the shortest text that reads back as the same double; format then
  // plays no part. to_chars adds no terminating zero, so result.ptr marks the end.
  const std::to_chars_result result =
      precision < 0 ? std::to_chars(buffer, buffer + sizeof buffer, value)
                    : std::to_chars(buffer, buffer + sizeof buffer, value, format, precision);
  return std::string(buffer, result.ptr);
}

using doubledouble::Dd;

bool StrictlyFallingDd(Dd centre, double half, int32_t n) {
  Dd previous = GridCoordinateDd(centre, half, 0, n);
  for (int32_t i = 1; i < n; ++i) {
    const Dd next = GridCoordinateDd(centre, half, i, n);
    // Neighbours may share the high part and differ in the low one alone, so the low parts decide
    // a tie.
    if (!(next.hi < previous.hi || (next.hi == previous.hi && next.lo < previous.lo))) return false;
    previous = next;
  }
  return true;
}

double LargestCoordinate(const PlaneRegion& region) {
  // An upper bound for the size of both coordinates over the whole square: the centre part farther
  // from 0, plus the half-width. With centre (3, -5) and half-width 2 it is 7.
  return std::max(std::fabs(region.Center.re), std::fabs(region.Center.im)) + region.HalfWidth;
}

// Whether the region's own double arithmetic, today's, serves: no low parts and drawn in double.
bool PlainDouble(const PlaneRegion& region, int32_t width) {
  return region.CenterLow.re == 0.0 && region.CenterLow.im == 0.0 &&
         !DrawnInDoubleDouble(region, width, Precision::Auto);
}

Dd Shift(Dd centre, double step, double by) {
  // TwoProd keeps the rounding error of step * by, which a plain product would lose before the
  // addition.
  return doubledouble::Add(centre, doubledouble::TwoProd(step, by));
}

// How a number text read.
enum class NumberRead { Number, NotANumber, TooSmall, TooLarge };

// Whether a number that from_chars found out of range lies below the smallest double or above
// the largest: the sign of the decimal exponent of its first non-zero digit.
NumberRead OutOfRange(const std::string& text) {
  const size_t e = text.find_first_of("eE");
  const std::string mantissa = text.substr(0, e);
  // Without an exponent part, the decimal point alone gives the size.
  long long exponent = 0;
  if (e != std::string::npos) {
    size_t at = e + 1;
    const bool negative = at < text.size() && text[at] == '-';
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) ++at;
    // Stopping well below LLONG_MAX keeps the multiplication by 10 from overflowing. An exponent
    // that long already outweighs the position of the digit.
    for (; at < text.size() && exponent < LLONG_MAX / 20; ++at)
      exponent = exponent * 10 + (text[at] - '0');
    if (negative) exponent = -exponent;
  }
  // A mantissa without a point counts as having it at its end: find gives npos, and min brings
  // that down to the size.
  const size_t point = std::min(mantissa.find('.'), mantissa.size());
  const size_t digit = mantissa.find_first_of("123456789");
  if (digit == std::string::npos) return NumberRead::TooSmall;
  // The power of ten of the first non-zero digit. In "123e400" the digit is at 0 and the point at
  // 3, so lead is 2 and the sum 402: too large. In "0.005e-400" they are at 4 and 1, so lead is -3
  // and the sum -403: too small.
  const long long lead =
      digit < point ? (long long)(point - digit) - 1 : -(long long)(digit - point);
  return lead + exponent < 0 ? NumberRead::TooSmall : NumberRead::TooLarge;
}

// ReadNumber's reading of text, telling an underflow and an overflow from text that is no
// number.
NumberRead ReadRegionNumber(const std::string& text, double* value) {
  // ReadNumber fails alike for bad text and for a number out of range, so a failure is parsed
  // again below to tell them apart.
  if (ReadNumber(text, value)) return NumberRead::Number;
  // Both signs are skipped, as only the magnitude matters from here on. A second sign must then be
  // refused by hand, since from_chars itself would accept a minus.
  const char* begin = text.data() + (!text.empty() && (text[0] == '+' || text[0] == '-') ? 1 : 0);
  const char* end = text.data() + text.size();
  double ignored = 0.0;
  const std::from_chars_result result = std::from_chars(begin, end, ignored);
  // begin == end comes first so that *begin is not read from an empty text or a lone sign. An
  // out-of-range number followed by other characters is no number either.
  if (begin == end || *begin == '+' || *begin == '-' || result.ptr != end ||
      result.ec != std::errc::result_out_of_range)
    return NumberRead::NotANumber;
  return OutOfRange(std::string(begin, end));
}

// A text as a message quotes it: a long one is cut (at a character's start) and marked so.
std::string Quoted(const std::string& text) {
  constexpr size_t Longest = 64;
  if (text.size() <= Longest) return "'" + text + "'";
  // Leaves room for the mark: at most 60 bytes of text and the 3 of the mark stay within Longest.
  // The loop then steps back over UTF-8 continuation bytes so that no character is split.
  size_t cut = Longest - 4;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return "'" + text.substr(0, cut) + "\xE2\x80\xA6'";
}

}  // namespace

const char* PrecisionName(Precision precision) {
  switch (precision) {
    case Precision::Double: return "double";
    case Precision::DoubleDouble: return "double-double";
    case Precision::Auto: break;
  }
  // Outside the switch, so that Auto and a value that is no enumerator both return a name.
  return "auto";
}

bool ParsePrecision(const std::string& name, Precision* precision) {
  // Compares with PrecisionName's own strings, so both directions agree; a new Precision must be
  // added to this list to be readable. An unknown name leaves *precision untouched.
  for (Precision p : {Precision::Auto, Precision::Double, Precision::DoubleDouble})
    if (name == PrecisionName(p)) {
      *precision = p;
      return true;
    }
  return false;
}

bool DrawnInDoubleDouble(const PlaneRegion& region, int32_t width, Precision precision) {
  // An explicit choice settles it, whatever the region; the step is weighed for Auto alone.
  if (precision != Precision::Auto) return precision == Precision::DoubleDouble;
  const double largest = LargestCoordinate(region);
  // Guards the arithmetic below: width - 1 is a divisor, and a positive half-width makes largest
  // positive too, so ilogb gets neither 0 nor infinity.
  if (width < 2 || !std::isfinite(largest) || !(region.HalfWidth > 0)) return false;
  const double step = 2 * region.HalfWidth / (width - 1);
  // The distance between neighbouring doubles at the size of largest: from 1 up to 2, ilogb gives
  // 0 and ulp is 2^-52, about 2.2e-16.
  const double ulp = std::ldexp(1.0, std::ilogb(largest) - 52);
  // Pixels closer than 64 such distances would be placed too coarsely. Around 1 the limit is about
  // 1.4e-14: at width 1001 a half-width of 1e-12 has a step of 2e-15 and goes to double-double,
  // while 1e-10 has 2e-13 and stays in double.
  return step < 64 * ulp;
}

Dd GridOffsetDd(double half, double i, int32_t width) {
  // Runs from +half at i = 0 to -half at i = width - 1. For width 5 and i = 1 it is half * 2 / 4.
  // i may be fractional, and width must be at least 2.
  return doubledouble::Div(doubledouble::TwoProd(half, (width - 1) - 2 * i), width - 1);
}

Dd GridCoordinateDd(Dd centre, double half, double i, int32_t width) {
  return doubledouble::Add(centre, GridOffsetDd(half, i, width));
}

// Tests run from the cheapest to the walk along the grid, and each relies on those before it: the
// comparisons need finite values, and the grid needs a positive half-width. The first problem
// found is the one returned.
RegionProblem CheckRegion(const PlaneRegion& region, int32_t width, Precision precision) {
  if (!std::isfinite(region.Center.re) || !std::isfinite(region.Center.im) ||
      !std::isfinite(region.CenterLow.re) || !std::isfinite(region.CenterLow.im) ||
      !std::isfinite(region.HalfWidth))
    return RegionProblem::NotFinite;
  if (!(region.HalfWidth > 0.0)) return RegionProblem::NotPositive;
  if (region.HalfWidth > PlaneRegion::MaxHalfWidth) return RegionProblem::TooWide;
  if (std::fabs(region.Center.re) > PlaneRegion::MaxCenter ||
      std::fabs(region.Center.im) > PlaneRegion::MaxCenter)
    return RegionProblem::TooFar;
  // Fewer than two pixels have no neighbours to tell apart, and the grid formulas would divide by
  // zero at width 1.
  if (width < 2) return RegionProblem::None;
  if (!DrawnInDoubleDouble(region, width, precision)) {
    // Both axes need the test: with centre parts of very different size, the larger one runs out
    // of distinct doubles first.
    if (!StrictlyFalling(region.Right(), region.Left(), width) ||
        !StrictlyFalling(region.Top(), region.Bottom(), width))
      return RegionProblem::TooNarrow;
    return RegionProblem::None;
  }
  if (!StrictlyFallingDd(region.CenterRe(), region.HalfWidth, width) ||
      !StrictlyFallingDd(region.CenterIm(), region.HalfWidth, width))
    return RegionProblem::TooNarrow;
  // The limit grows with the largest coordinate, since precision is relative to it: with 100 in
  // view it is 100 times DeepestZoom. Near the origin the 1.0 keeps it at DeepestZoom itself.
  if (region.HalfWidth < PlaneRegion::DeepestZoom * std::max(LargestCoordinate(region), 1.0))
    return RegionProblem::TooDeep;
  return RegionProblem::None;
}

// Each of these keeps today's double arithmetic, and so today's regions, while both the region
// it starts from and the one it makes are plain doubles drawn in double; deeper, the same
// geometry in double-double, so that the point under the mouse stays under it.
PlaneRegion ZoomedAbout(const PlaneRegion& view, double c, double r, int32_t width, double factor) {
  const Complex fixed = GridPoint(view, c, r, width);
  PlaneRegion zoomed;
  zoomed.HalfWidth = view.HalfWidth * factor;
  const double step = 2 * zoomed.HalfWidth / (width - 1);
  // Solves for the centre that puts fixed at pixel (c, r) again. At c = 0, the edge with the
  // largest real part, it is fixed.re - HalfWidth; at the middle, c = (width - 1) / 2, it is
  // fixed.re itself.
  zoomed.Center = {fixed.re - zoomed.HalfWidth + step * c, fixed.im - zoomed.HalfWidth + step * r};
  // Both regions have to be plain: zooming in can cross from double into double-double, and the
  // doubles computed so far would then be too coarse for the result.
  if (PlainDouble(view, width) && PlainDouble(zoomed, width)) return zoomed;
  // The point that stays is the one the view samples there: in double while it is drawn so.
  Dd re{fixed.re, 0.0}, im{fixed.im, 0.0};
  // A view that is already deep has low parts or a step too fine for double, so its point is taken
  // again with both halves.
  if (!PlainDouble(view, width)) GridPointDd(view, c, r, width, &re, &im);
  // The fixed point lies at the same (c, r) of the zoomed grid: centre = point - offset there.
  zoomed.SetCenter(doubledouble::Sub(re, GridOffsetDd(zoomed.HalfWidth, c, width)),
                   doubledouble::Sub(im, GridOffsetDd(zoomed.HalfWidth, r, width)));
  return zoomed;
}

PlaneRegion Shifted(const PlaneRegion& view, double dx, double dy, int32_t width) {
  // The real axis grows to the left and the imaginary one upwards, so a picture moved right
  // or down shows larger parts at the same pixel.
  const double step = 2 * view.HalfWidth / (width - 1);
  // For a view centred at 0 with half-width 2 and width 401 the step is 0.01, so a move by 10
  // pixels to the right gives a real centre of 0.1.
  const PlaneRegion shifted{{view.Center.re + step * dx, view.Center.im + step * dy},
                            view.HalfWidth};
  if (PlainDouble(view, width)) return shifted;
  // Copied to keep the half-width; just the centre is replaced, with its low parts.
  PlaneRegion deep = view;
  deep.SetCenter(Shift(view.CenterRe(), step, dx), Shift(view.CenterIm(), step, dy));
  return deep;
}

PlaneRegion TopLeftPart(const PlaneRegion& region, int32_t pictureWidth, int32_t width) {
  // Returned as it is, low parts included, which also avoids a division by zero when both widths
  // are 1.
  if (pictureWidth == width) return region;
  // Keeps the pixel step of the whole picture: 501 of 1001 pixels with half-width 1 give 1 * 500 /
  // 1000 = 0.5.
  const double half = region.HalfWidth * (width - 1) / (pictureWidth - 1);
  PlaneRegion part{{region.Right() - half, region.Top() - half}, half};
  if (PlainDouble(region, pictureWidth) && PlainDouble(part, width)) return part;
  // The part shares the corner with the largest coordinates, so its centre lies towards it by the
  // difference of the half-widths, the same on both axes: 1 - 0.5 = 0.5 in that example. TwoSum
  // keeps the rounding error of the difference.
  const Dd toCorner = doubledouble::TwoSum(region.HalfWidth, -half);
  part.SetCenter(doubledouble::Add(region.CenterRe(), toCorner),
                 doubledouble::Add(region.CenterIm(), toCorner));
  return part;
}

std::string ExactNumber(double value) {
  return Written(value, std::chars_format::general, -1);
}

std::string RoundedNumber(double value, int significant) {
  // Without this lower bound a negative count would select Written's shortest form. Above 17
  // digits nothing is gained, as 17 already identify every double.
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
    // After the plus is skipped, from_chars would read "+-1" as -1.
    if (first != last && *first == '-') return false;
  }
  double v = 0.0;
  // from_chars also accepts "inf" and "nan", so a caller that needs a finite number has to test
  // for it.
  const std::from_chars_result result = std::from_chars(first, last, v);
  // The whole text must be used up: "1x" and "1 " fail here, and so does an empty text. *value
  // keeps its old content then.
  if (result.ec != std::errc() || result.ptr != last) return false;
  *value = v;
  return true;
}

bool ReadPoint(const std::string& text, Complex* value) {
  const size_t comma = text.find(',');
  // Exactly one comma is required: "1" and "1,2,3" are both refused.
  if (comma == std::string::npos || text.find(',', comma + 1) != std::string::npos) return false;
  // Both parts are read into a local first, so a bad second part does not leave *value half
  // changed.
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

std::string WriteCenter(const PlaneRegion& region) {
  const auto part = [](Dd value) {
    // A part without a low half is written as a plain double, in the short form; otherwise both
    // halves go into the text.
    return value.lo == 0.0 ? ExactNumber(value.hi) : ExactDoubleDouble(value);
  };
  return part(region.CenterRe()) + "," + part(region.CenterIm());
}

bool ReadRegionText(const std::string& center, const std::string& extent, int32_t width,
                    PlaneRegion* region, std::string* message, Precision precision) {
  // Everything is collected here and copied to *region only at the very end, so a failure leaves
  // the caller's region alone.
  PlaneRegion read;
  const std::string maxCenter = RoundedNumber(PlaneRegion::MaxCenter, 17);
  const std::string maxHalfWidth = RoundedNumber(PlaneRegion::MaxHalfWidth, 17);
  const size_t comma = center.find(',');
  // Starting as NotANumber sends a missing or a second comma to the same message as a part that
  // cannot be read.
  NumberRead re = NumberRead::NotANumber, im = NumberRead::NotANumber;
  if (comma != std::string::npos && center.find(',', comma + 1) == std::string::npos) {
    re = ReadRegionNumber(center.substr(0, comma), &read.Center.re);
    im = ReadRegionNumber(center.substr(comma + 1), &read.Center.im);
  }
  // The finiteness tests catch "inf" and "nan", which read as numbers. Past this block the centre
  // is known to have exactly one comma, which the splitting below needs.
  if (re == NumberRead::NotANumber || im == NumberRead::NotANumber ||
      (re == NumberRead::Number && !std::isfinite(read.Center.re)) ||
      (im == NumberRead::Number && !std::isfinite(read.Center.im))) {
    *message = "center must be two finite numbers RE,IM, not " + Quoted(center);
    return false;
  }
  // Beyond the range of double, as in "1e999", there is no value for CheckRegion to judge, so the
  // answer is given here in the words used for TooFar.
  if (re == NumberRead::TooLarge || im == NumberRead::TooLarge) {
    *message = "center must lie within " + maxCenter + " of 0 in both parts, not " + Quoted(center);
    return false;
  }
  // A part such as "1e-999" is refused instead of quietly becoming 0.
  if (re == NumberRead::TooSmall || im == NumberRead::TooSmall) {
    *message = "center " + Quoted(center) + " has a part too small to tell apart from 0";
    return false;
  }
  // A centre written with up to 17 digits reads as it always has, to the nearest doubles; a
  // longer one says more than a double holds, and the rest goes to the low parts. The high
  // part is the same double either way.
  for (const auto& [text, low] : {std::make_pair(center.substr(0, comma), &read.CenterLow.re),
                                  std::make_pair(center.substr(comma + 1), &read.CenterLow.im)}) {
    Dd value;
    // Takes just the low half; the high one stays as ReadRegionNumber stored it.
    if (SignificantDigits(text) > 17 && ReadDoubleDouble(text, &value)) *low = value.lo;
  }
  switch (ReadRegionNumber(extent, &read.HalfWidth)) {
    case NumberRead::Number:
      // An infinite or NaN extent goes on to the message for text that is no number.
      if (std::isfinite(read.HalfWidth)) break;
      [[fallthrough]];
    case NumberRead::NotANumber:
      *message = "extent must be a finite number, not " + Quoted(extent);
      return false;
    case NumberRead::TooSmall:
      *message = "extent " + Quoted(extent) + " is too small to tell apart from 0";
      return false;
    case NumberRead::TooLarge:
      *message = "extent must be at most " + maxHalfWidth + ", not " + Quoted(extent);
      return false;
  }
  // Checked last, when the low parts and the half-width are in place, since the choice of
  // arithmetic and the grid test depend on all of them.
  switch (CheckRegion(read, width, precision)) {
    case RegionProblem::None: *region = read; return true;
    // Leaves the switch for the general message at the end.
    case RegionProblem::NotFinite: break;
    case RegionProblem::NotPositive:
      *message = "extent must be above 0, not " + Quoted(extent);
      return false;
    case RegionProblem::TooWide:
      *message = "extent must be at most " + maxHalfWidth + ", not " + Quoted(extent);
      return false;
    case RegionProblem::TooFar:
      *message =
          "center must lie within " + maxCenter + " of 0 in both parts, not " + Quoted(center);
      return false;
    case RegionProblem::TooNarrow:
      *message = "extent " + Quoted(extent) + " is too small around " + Quoted(center) + " for " +
                 std::to_string(width) +
                 " pixels: neighbouring pixels would get the same coordinates";
      return false;
    case RegionProblem::TooDeep:
      *message = "extent " + Quoted(extent) + " is too small around " + Quoted(center) +
                 ": zooming stops at a half-width of " + ExactNumber(PlaneRegion::DeepestZoom) +
                 " of the largest coordinate in view";
      return false;
  }
  *message = "center and extent must be finite";
  return false;
}
