#include "model/pixelcolor.h"

#include <cmath>
#include <cstring>

#include "formula/complexforms.h"
#include "formula/matherror.h"
#include "formula/scalarlanes.h"
#include "model/colourforms.h"

namespace {

using namespace ColorMapping;

uint8_t ChannelByte(double c) {
  const double scaled = std::floor(256.0 * c);
  return scaled >= 255.0 ? 255 : static_cast<uint8_t>(scaled);
}

}  // namespace

uint32_t PixelColor(Complex w) {
  // The phase of an exact zero is 1 radian: atan2(0, 0) is answered by the math-error handler.
  double angle = RealAtan2(w.im, w.re);
  if (angle < 0.0) angle += TwoPi;
  const double h = angle / TwoPi;

  const double m = ComplexAbs(w);
  if (std::isinf(m) || std::isnan(m)) return BlackPixel;

  // The first band [0, 1] is linear; band k >= 1 is (e^(k-1), e^k] with the powers formed by
  // repeated multiplication, so a value on a boundary belongs to the lower band. For the
  // largest doubles hi overflows to infinity and t becomes 0: a band edge.
  double lo = 0.0, hi = 1.0;
  while (m > hi) {
    lo = hi;
    hi = hi * BandFactor;
  }
  const double t = (m - lo) / (hi - lo);
  const double g = t < 0.5 ? 2.0 * t : 1.0 - (t - 0.5) * 2.0;
  const double s = (1.0 - std::pow(1.0 - g, 3.0)) * SaturationSpan + SaturationFloor;
  const double v = (1.0 - std::pow(g, 3.0)) * ValueSpan + ValueFloor;
  return HsvToRgb(h, s, v);
}

uint32_t HsvToRgb(double h, double s, double v) {
  if (h == 1.0) h = 0.0;
  const double h6 = 6.0 * h;
  const double sectorFloor = std::floor(h6);
  const double f = h6 - sectorFloor;
  // h outside [0, 1) cannot come from PixelColor; clamping keeps the switch total anyway.
  const int sector = sectorFloor >= 0.0 && sectorFloor <= 5.0 ? static_cast<int>(sectorFloor) : 0;
  const double p = (1.0 - s) * v;
  const double q = (1.0 - s * f) * v;
  const double r = (1.0 - (1.0 - f) * s) * v;
  double red, green, blue;
  switch (sector) {
    case 0:
      red = v;
      green = r;
      blue = p;
      break;
    case 1:
      red = q;
      green = v;
      blue = p;
      break;
    case 2:
      red = p;
      green = v;
      blue = r;
      break;
    case 3:
      red = p;
      green = q;
      blue = v;
      break;
    case 4:
      red = r;
      green = p;
      blue = v;
      break;
    default:
      red = v;
      green = p;
      blue = q;
      break;
  }
  return 0xFF000000u + uint32_t(ChannelByte(blue)) * 65536u + uint32_t(ChannelByte(green)) * 256u +
         uint32_t(ChannelByte(red));
}

namespace {

// Packs channels in [0, 1] (NaN as 0) into a pixel, rounding to the nearest byte.
uint8_t RoundedByte(double c) {
  const double scaled = std::floor(c * 255.0 + 0.5);
  return scaled >= 255.0 ? 255 : (scaled >= 0.0 ? static_cast<uint8_t>(scaled) : 0);
}

uint32_t Pack(double r, double g, double b) {
  return 0xFF000000u + uint32_t(RoundedByte(b)) * 65536u + uint32_t(RoundedByte(g)) * 256u +
         uint32_t(RoundedByte(r));
}

// The parts of lane classes that the scalar path shares: the complex operations' scalar lane
// type, with the bit-level helpers of the colourings.
struct ScalarBase : ScalarLanes {
  using Bits = uint64_t;
  static uint64_t LookupBits(const uint64_t* table, double i) {
    return table[static_cast<int32_t>(i)];
  }
  static double Field16(uint64_t bits, int shift) { return double((bits >> shift) & 0xFFFF); }
  static double ExponentOf(double x) {
    uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return double(int64_t(bits >> 52) - 1023);
  }
  static double MantissaOf(double x) {
    uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    bits = (bits & 0x000FFFFFFFFFFFFFull) | 0x3FF0000000000000ull;
    double m;
    std::memcpy(&m, &bits, sizeof m);
    return m;
  }
};

// Ordinary values: the polynomials that the kernels run too.
struct OrdinaryLanes : ScalarBase {
  static double Turns(double re, double im) {
    return colourforms::PolyTurns<OrdinaryLanes>(re, im);
  }
  static double LnModulus(double re, double im) {
    return colourforms::PolyLnModulus<OrdinaryLanes>(re, im);
  }
};

// Zero and moduli too small or too large for the polynomials: the library's phase (1 radian
// at zero, as the classic mapping) and logarithm. A modulus of 0 has no logarithm; it takes
// the value of |w| = 1, the start of a step, as tiny values do in the classic mapping.
struct UnusualLanes : ScalarBase {
  static double Turns(double re, double im) {
    double angle = RealAtan2(im, re);
    if (angle < 0.0) angle += TwoPi;
    const double turns = angle / TwoPi;
    return turns >= 1.0 ? 0.0 : turns;
  }
  static double LnModulus(double re, double im) {
    const double l = std::log(ComplexAbs(Complex{re, im}));
    return std::isfinite(l) ? l : 0.0;
  }
};

template <class C>
uint32_t PackColour(const ColourOptions& options, double re, double im, double spread) {
  const colourforms::Rgb<C> c = colourforms::Colour<C>(options, re, im, spread);
  return Pack(c.r, c.g, c.b);
}

}  // namespace

uint32_t ColourPixel(const ColourOptions& options, Complex w, double spread) {
  if (options.Kind == Colouring::Classic) return PixelColor(w);
  const double larger = std::fabs(w.re) > std::fabs(w.im) ? std::fabs(w.re) : std::fabs(w.im);
  // The same test as the kernels' ordinary lanes: they colour exactly these values.
  if (std::isfinite(w.re) && std::isfinite(w.im) && larger >= complexforms::SafeLow &&
      larger <= complexforms::SafeHigh)
    return PackColour<OrdinaryLanes>(options, w.re, w.im, spread);
  const double m = ComplexAbs(w);
  if (std::isinf(m) || std::isnan(m)) return BlackPixel;
  return PackColour<UnusualLanes>(options, w.re, w.im, spread);
}

uint32_t WheelPixel(Colouring kind, double turns) {
  colourforms::Rgb<OrdinaryLanes> c{};
  switch (kind) {
    case Colouring::Perceptual:
      c = colourforms::Wheel<OrdinaryLanes>(colourforms::PerceptualPacked, turns);
      break;
    case Colouring::ColourBlind:
      c = colourforms::Wheel<OrdinaryLanes>(colourforms::ColourBlindPacked, turns);
      break;
    case Colouring::Classic:
    case Colouring::PhasePortrait:
    case Colouring::Grid: c = colourforms::Hue<OrdinaryLanes>(turns); break;
  }
  return Pack(c.r, c.g, c.b);
}
