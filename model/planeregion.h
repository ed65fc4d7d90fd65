#ifndef CHROMAPLANE_MODEL_PLANEREGION_H
#define CHROMAPLANE_MODEL_PLANEREGION_H

#include <cstdint>
#include <string>

#include "formula/complex.h"
#include "formula/doubledouble.h"

// The square part of the complex plane that a picture shows: Center ± HalfWidth in both
// parts. The picture's left edge is its largest real part and its top edge its largest
// imaginary part.
struct PlaneRegion {
  // The square -3..3 that the program shows until the user zooms or pans.
  static constexpr double DefaultHalfWidth = 3.0;
  // Zooming out stops here: at this half-width the whole default square is a few pixels
  // across, every function shows only how it behaves far away (mostly overflow to black or
  // white), and the largest coordinate (MaxCenter + MaxHalfWidth) stays far from where the
  // grid arithmetic or the formulas' powers lose finiteness.
  static constexpr double MaxHalfWidth = 1e6;
  // Panning stops where either part of the centre reaches this size, for the same reason.
  static constexpr double MaxCenter = 1e6;

  // Zooming in stops at a half-width of this much of the largest coordinate in view (of 1 when
  // that is below 1): double-double arithmetic, about 32 digits, still tells 16384 pixels
  // apart there with room to spare for the rounding of the formulas.
  static constexpr double DeepestZoom = 1e-28;

  Complex Center{0.0, 0.0};
  double HalfWidth = DefaultHalfWidth;
  // The rest of the centre beyond the doubles Center (|CenterLow| <= ulp(Center)/2), for a
  // picture drawn in double-double: 0 unless a zoom that deep or a centre text of more than 17
  // digits asked for it. Pictures drawn in double use Center alone.
  Complex CenterLow{0.0, 0.0};

  doubledouble::Dd CenterRe() const { return {Center.re, CenterLow.re}; }
  doubledouble::Dd CenterIm() const { return {Center.im, CenterLow.im}; }
  void SetCenter(doubledouble::Dd re, doubledouble::Dd im) {
    Center = {re.hi, im.hi};
    CenterLow = {re.lo, im.lo};
  }

  double Right() const { return Center.re + HalfWidth; }
  double Left() const { return Center.re - HalfWidth; }
  double Top() const { return Center.im + HalfWidth; }
  double Bottom() const { return Center.im - HalfWidth; }

  bool IsDefault() const {
    return Center.re == 0.0 && Center.im == 0.0 && HalfWidth == DefaultHalfWidth &&
           CenterLow.re == 0.0 && CenterLow.im == 0.0;
  }
  bool operator==(const PlaneRegion& other) const {
    return Center.re == other.Center.re && Center.im == other.Center.im &&
           HalfWidth == other.HalfWidth && CenterLow.re == other.CenterLow.re &&
           CenterLow.im == other.CenterLow.im;
  }
  bool operator!=(const PlaneRegion& other) const { return !(*this == other); }
};

// Sample i of n along one axis that runs from first to last: the span is multiplied by i
// first and then divided, so that samples 0 and n - 1 land exactly on the two bounds. One
// sample divides 0 by 0 and is NaN. i may be a fraction (a point between pixel centres); a
// whole i converts to double exactly, so the renderer's columns and rows get the same bits as
// they would from integer arguments.
inline double GridCoordinate(double first, double last, double i, int32_t n) {
  return first - (first - last) * i / (n - 1);
}

// The point that the renderer samples at column c and row r of a width × width picture of
// region.
inline Complex GridPoint(const PlaneRegion& region, double c, double r, int32_t width) {
  return {GridCoordinate(region.Right(), region.Left(), c, width),
          GridCoordinate(region.Top(), region.Bottom(), r, width)};
}

// Which arithmetic draws a picture: Auto takes double while it tells the pixels apart with room
// to spare and double-double below (DrawnInDoubleDouble); the others force one.
enum class Precision { Auto, Double, DoubleDouble };

// "auto", "double", "double-double".
const char* PrecisionName(Precision precision);
// The precision that name names (PrecisionName); false for anything else.
bool ParsePrecision(const std::string& name, Precision* precision);

// Whether a width × width picture of region is drawn in double-double: with Auto, when the
// pixel step is below 64 ulps of the largest coordinate in view (the largest part of the centre
// plus the half-width), where rounding a grid point to double moves it by more than 1/64 of a
// pixel and formulas lose further digits on top; above that, double draws today's pictures.
bool DrawnInDoubleDouble(const PlaneRegion& region, int32_t width, Precision precision);

// The double-double grid of width samples from centre + half to centre - half: sample i is
// centre + half·(width - 1 - 2i)/(width - 1), the offset's product exact and its quotient
// rounded once, so each sample lies within 1e-32 of the pixel step of its exact place.
doubledouble::Dd GridCoordinateDd(doubledouble::Dd centre, double half, double i, int32_t width);
// The offset of sample i from the centre: half·(width - 1 - 2i)/(width - 1).
doubledouble::Dd GridOffsetDd(double half, double i, int32_t width);

// GridPoint in double-double.
inline void GridPointDd(const PlaneRegion& region, double c, double r, int32_t width,
                        doubledouble::Dd* re, doubledouble::Dd* im) {
  *re = GridCoordinateDd(region.CenterRe(), region.HalfWidth, c, width);
  *im = GridCoordinateDd(region.CenterIm(), region.HalfWidth, r, width);
}

// The region, factor times as wide as view, in whose width × width grid the point at column
// c and row r of view's grid (fractions allowed) lies again at column c and row r: zooming
// about that point.
PlaneRegion ZoomedAbout(const PlaneRegion& view, double c, double r, int32_t width, double factor);

// view moved so that its picture moves dx columns to the right and dy rows down in a
// width × width grid: the point at (c, r) comes to (c + dx, r + dy).
PlaneRegion Shifted(const PlaneRegion& view, double dx, double dy, int32_t width);

// The region whose width × width grid is the top-left width × width part of the grid of a
// picture of region at pictureWidth, as the picture is shown unscaled from its top-left corner.
PlaneRegion TopLeftPart(const PlaneRegion& region, int32_t pictureWidth, int32_t width);

// Why a region cannot be drawn at some width.
enum class RegionProblem {
  None,
  NotFinite,    // a part of the centre or the half-width is NaN or infinite
  NotPositive,  // the half-width is zero or negative
  TooWide,      // the half-width is above MaxHalfWidth
  TooFar,       // a part of the centre is beyond ±MaxCenter
  TooNarrow,    // neighbouring samples of the grid would share a coordinate
  TooDeep,      // drawn in double-double, the half-width is below DeepestZoom of the largest
                // coordinate in view (of 1 near 0)
};

// Checks region for a width × width picture drawn with precision: None when every column and
// every row of the grid gets its own coordinate, strictly falling from the first to the last
// (in the arithmetic that draws it), and the limits above hold; else the first problem found,
// in the order of the enum.
RegionProblem CheckRegion(const PlaneRegion& region, int32_t width,
                          Precision precision = Precision::Auto);

// A number written the same under every locale, with the fewest digits that read back as the
// same double ("3", "-0.5", "1e-07", "nan", "inf").
std::string ExactNumber(double value);

// A number with at most significant digits (1..17), under every locale, without trailing
// zeros ("0.333", "1.2e+06").
std::string RoundedNumber(double value, int significant);

// Reads a whole text as one double written in C notation (an optional sign, digits with a
// point, an exponent; "nan" and "inf" too), under every locale. False for anything else,
// including spaces before or after.
bool ReadNumber(const std::string& text, double* value);

// Reads "RE,IM" (two numbers as ReadNumber reads them, one comma, nothing else). False for
// anything else.
bool ReadPoint(const std::string& text, Complex* value);

// "RE,IM" with ExactNumber for both parts: ReadPoint gives back the same point.
std::string WritePoint(Complex value);

// The centre of region as "RE,IM", each part as ExactNumber writes it while its CenterLow is 0
// (so a centre of plain doubles is written as WritePoint writes it), else with the fewest digits
// (18 or more) that ReadRegionText reads back to the same two doubles.
std::string WriteCenter(const PlaneRegion& region);

// The region that a centre text "RE,IM" and a half-width text describe, read the same way
// wherever such texts come from (the command line's --center and --extent, a saved picture):
// each number as ReadNumber reads it (no spaces), a part of the centre with more than 17
// significant digits into double-double (CenterLow), then checked by CheckRegion at width with
// precision. Returns
// true with *region set, or false with *message naming the one cause, as a phrase without a full
// stop that quotes the offending text (shortened when long): "center must be two finite numbers
// RE,IM, not '...'", "extent must be a finite number, not
// '...'", "extent '...' is too small to tell apart from 0" (a number below the smallest
// double, such as 1e-400), "center '...' has a part too small to tell apart from 0", "extent
// must be above 0, not '...'", "extent must be at most 1000000, not '...'" (also for a number
// beyond the largest double), "center must lie within 1000000 of 0 in both parts, not '...'",
// "extent '...' is too small around '...' for W pixels: neighbouring pixels would get the same
// coordinates", "extent '...' is too small around '...': zooming stops at a half-width of 1e-28
// of the largest coordinate in view".
bool ReadRegionText(const std::string& center, const std::string& extent, int32_t width,
                    PlaneRegion* region, std::string* message,
                    Precision precision = Precision::Auto);

#endif
