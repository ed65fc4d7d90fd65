#include "model/pixelcolor.h"

#include <cmath>
#include <cstring>

#include "formula/complexforms.h"
#include "formula/matherror.h"
#include "formula/scalarlanes.h"
#include "model/colourforms.h"

namespace {

// The parts of lane classes that the scalar path shares: the complex operations' scalar lane
// type, with the bit-level helpers of the colourings and the classic band search.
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
  // The first band [0, 1] is linear; band k >= 1 is (e^(k-1), e^k] with the powers formed by
  // repeated multiplication, so a value on a boundary belongs to the lower band. For the
  // largest doubles hi overflows to infinity and t becomes 0: a band edge.
  static void Band(double m, double* lo, double* hi) {
    *lo = 0.0;
    *hi = 1.0;
    while (m > *hi) {
      *lo = *hi;
      *hi = *hi * ColorMapping::BandFactor;
    }
  }
};

// Ordinary values: the polynomials and primitives that the kernels run too.
struct OrdinaryLanes : ScalarBase {
  static double Turns(double re, double im) {
    return colourforms::PolyTurns<OrdinaryLanes>(re, im);
  }
  static double LnModulus(double re, double im) {
    return colourforms::PolyLnModulus<OrdinaryLanes>(re, im);
  }
};

// Zero and moduli too small or too large for the polynomials and the unscaled modulus: the
// library's phase (1 radian at zero: atan2(0, 0) is answered by the math-error handler), the
// scaled modulus and the library's logarithm. A modulus of 0 has no logarithm; it takes the
// value of |w| = 1, the start of a step, as tiny values do in the classic mapping.
struct UnusualLanes : ScalarBase {
  static double Atan2(double y, double x) { return RealAtan2(y, x); }
  static double Hypot(double x, double y) { return ComplexAbs(Complex{x, y}); }
  static double Turns(double re, double im) {
    double angle = RealAtan2(im, re);
    if (angle < 0.0) angle += ColorMapping::TwoPi;
    const double turns = angle / ColorMapping::TwoPi;
    return turns >= 1.0 ? 0.0 : turns;
  }
  static double LnModulus(double re, double im) {
    const double l = std::log(ComplexAbs(Complex{re, im}));
    return std::isfinite(l) ? l : 0.0;
  }
};

uint32_t Pack(double red, double green, double blue) {
  return 0xFF000000u + uint32_t(blue) * 65536u + uint32_t(green) * 256u + uint32_t(red);
}

template <class C>
uint32_t PackClassic(colourforms::Rgb<C> c) {
  return Pack(colourforms::ChannelLevel<C>(c.r), colourforms::ChannelLevel<C>(c.g),
              colourforms::ChannelLevel<C>(c.b));
}

template <class C>
uint32_t PackRounded(colourforms::Rgb<C> c) {
  return Pack(colourforms::RoundedLevel<C>(c.r), colourforms::RoundedLevel<C>(c.g),
              colourforms::RoundedLevel<C>(c.b));
}

// The values that the kernels colour in their lanes: finite, with moduli whose squares neither
// overflow nor underflow.
bool Ordinary(Complex w) {
  const double larger = std::fabs(w.re) > std::fabs(w.im) ? std::fabs(w.re) : std::fabs(w.im);
  return std::isfinite(w.re) && std::isfinite(w.im) && larger >= complexforms::SafeLow &&
         larger <= complexforms::SafeHigh;
}

}  // namespace

uint32_t PixelColor(Complex w) {
  if (Ordinary(w)) return PackClassic(colourforms::Classic<OrdinaryLanes>(w.re, w.im));
  const double m = ComplexAbs(w);
  if (std::isinf(m) || std::isnan(m)) return BlackPixel;
  return PackClassic(colourforms::Classic<UnusualLanes>(w.re, w.im));
}

uint32_t HsvToRgb(double h, double s, double v) {
  return PackClassic(colourforms::HsvChannels<OrdinaryLanes>(h, s, v));
}

uint32_t PixelInColouring(const ColourOptions& options, Complex w, double spread) {
  if (options.Kind == Colouring::Classic) return PixelColor(w);
  if (Ordinary(w))
    return PackRounded(colourforms::Colour<OrdinaryLanes>(options, w.re, w.im, spread));
  const double m = ComplexAbs(w);
  if (std::isinf(m) || std::isnan(m)) return BlackPixel;
  return PackRounded(colourforms::Colour<UnusualLanes>(options, w.re, w.im, spread));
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
  return PackRounded(c);
}
