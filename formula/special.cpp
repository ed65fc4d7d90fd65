#include "formula/special.h"

#include <cmath>
#include <limits>

#include "formula/scalarlanes.h"
#include "formula/specialforms.h"

namespace {

constexpr double Infinity = std::numeric_limits<double>::infinity();

bool IsNaN(Complex z) {
  return std::isnan(z.re) || std::isnan(z.im);
}

// Beyond this phase of an overflowing exp the phase is not known to a radian's fraction.
constexpr double PhaseLimit = 0x1p+40;

Complex GammaOutside(Complex z) {
  if (IsNaN(z)) return {RealNaN, RealNaN};
  if (ScalarLanes::Mask(complexforms::GammaPoles<ScalarLanes>(z)) && std::isfinite(z.re))
    return {Infinity, 0.0};
  if (std::isinf(z.re) || std::isinf(z.im)) {
    // Γ decays like e^(-π|y|/2) towards ±i·inf and like 1/Γ(1 - x) towards -inf off the axis.
    if (std::isinf(z.im) && z.re != Infinity) return {0.0, 0.0};
    if (z.re == -Infinity && z.im != 0.0) return {0.0, 0.0};
    if (z.re == Infinity && z.im == 0.0) return {Infinity, z.im};
    return {RealNaN, RealNaN};
  }
  // Every double beyond 2^52 is an integer: off the axis Γ has underflowed long before.
  if (z.re < -0x1p+52) return {0.0, 0.0};
  double sign;
  const Complex lg = complexforms::GammaLog<ScalarLanes>(z, &sign);
  if (lg.re > 709.0 && std::fabs(lg.im) > PhaseLimit) return {RealNaN, RealNaN};
  bool ordinary;
  return complexforms::GammaCore<ScalarLanes>(z, &ordinary);
}

Complex ErfOutside(Complex z) {
  if (IsNaN(z)) return {RealNaN, RealNaN};
  const double a = std::fabs(z.re), b = std::fabs(z.im);
  const double sx = std::signbit(z.re) ? -1.0 : 1.0, sy = std::signbit(z.im) ? -1.0 : 1.0;
  if (std::isinf(a)) {
    if (std::isinf(b)) return {RealNaN, RealNaN};
    return {sx, sy * 0.0};
  }
  if (a == 0.0 && b > 27.0) return {z.re, sy * Infinity};  // i·erfi(y) overflows
  if (std::isinf(b)) return {RealNaN, RealNaN};
  // erfc = e^(-z²)·F with |F| about 1/(|z|√π) and the phase -2ab + arg F.
  const double exponent = (b - a) * (b + a) - std::log(std::hypot(a, b));
  if (exponent < -40.0) return {sx, sy * 0.0};
  if (2.0 * a * b > PhaseLimit || std::hypot(a, b) > 1e150) return {RealNaN, RealNaN};
  bool ordinary;
  return complexforms::ErfCore<ScalarLanes>(z, &ordinary);
}

// W₀ for huge moduli, where e·z + 1 and w·e^w overflow: Newton on w + ln w = ln z from the
// asymptotic guess.
Complex LambertWHuge(Complex z) {
  const Complex l1 = ComplexLog(z);
  const Complex l2 = ComplexLog(l1);
  Complex w = ComplexAdd(ComplexSub(l1, l2), ComplexDiv(l2, l1));
  for (int step = 0; step < 4; ++step) {
    const Complex g = ComplexSub(ComplexAdd(w, ComplexLog(w)), l1);
    const Complex d = ComplexAdd({1.0, 0.0}, ComplexDiv({1.0, 0.0}, w));
    w = ComplexSub(w, ComplexDiv(g, d));
  }
  return w;
}

Complex LambertWOutside(Complex z) {
  if (IsNaN(z)) return {RealNaN, RealNaN};
  if (std::isinf(z.re) || std::isinf(z.im)) return {Infinity, ComplexLog(z).im};
  const double big = std::fmax(std::fabs(z.re), std::fabs(z.im));
  if (big < 1e-20) return z;  // W₀(z) = z - z² + ...: exact in double, signed zeros kept
  if (big > 1e300) return LambertWHuge(z);
  bool ordinary;
  return complexforms::LambertWCore<ScalarLanes>(z, &ordinary);
}

// ζ(u) = Σ k^-u, 16 terms: for Re u >= 20 the rest is below 1e-22.
Complex ZetaDirect(Complex u) {
  Complex sum = {0.0, 0.0};
  for (int k = 16; k >= 1; --k) {
    const double l = complexforms::LogOfInteger[k - 1];
    sum = ComplexAdd(sum, ComplexExp({-u.re * l, -u.im * l}));
  }
  return sum;
}

Complex ZetaOutside(Complex s) {
  if (IsNaN(s)) return {RealNaN, RealNaN};
  if (s.re == 1.0 && s.im == 0.0) return {Infinity, 0.0};
  if (std::isinf(s.re) || std::isinf(s.im)) {
    if (s.re == Infinity && std::isfinite(s.im)) return {1.0, s.im == 0.0 ? s.im : 0.0};
    return {RealNaN, RealNaN};
  }
  // ζ(s) = -1/2 - s·ln(2π)/2 + O(s²).
  if (std::fmax(std::fabs(s.re), std::fabs(s.im)) < 1e-8)
    return {-0.5 - complexforms::HalfLnTwoPi * s.re,
            s.im == 0.0 ? s.im : -complexforms::HalfLnTwoPi * s.im};
  if (s.im == 0.0 && s.re < 0.0 && std::floor(0.5 * s.re) == 0.5 * s.re) return {0.0, s.im};
  const bool left = s.re < 0.5;
  const Complex u = left ? Complex{1.0 - s.re, -s.im} : s;
  Complex r;
  if (u.re >= 20.0)
    r = ZetaDirect(u);
  else if (std::fabs(s.im) <= 100.0)
    r = complexforms::ZetaBorwein<ScalarLanes, 128>(u);
  else
    return {RealNaN, RealNaN};
  if (left) {
    double exponent;
    const Complex x = complexforms::ZetaReflect<ScalarLanes>(s, r, &exponent);
    if (exponent > 709.0 && std::fabs(s.im * std::log(std::fabs(s.im) + 2.0)) > PhaseLimit)
      return {RealNaN, RealNaN};
    r = x;
  }
  return {r.re, s.im == 0.0 ? s.im : r.im};
}

}  // namespace

Complex ComplexGamma(Complex z) {
  return complexforms::GammaForm<ScalarLanes>(z, GammaOutside);
}

Complex ComplexZeta(Complex s) {
  return complexforms::ZetaForm<ScalarLanes>(s, ZetaOutside);
}

Complex ComplexErf(Complex z) {
  return complexforms::ErfForm<ScalarLanes>(z, ErfOutside);
}

Complex ComplexLambertW(Complex z) {
  return complexforms::LambertWForm<ScalarLanes>(z, LambertWOutside);
}
