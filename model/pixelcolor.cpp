#include "model/pixelcolor.h"

#include <cmath>

#include "formula/matherror.h"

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
