#include "formula/complex.h"

#include <cmath>
#include <limits>

#include "formula/matherror.h"

const double RealNaN = std::numeric_limits<double>::quiet_NaN();

namespace {

constexpr double Ln2 = 0.6931471805599453;

// glibc's sincos gives the same bits as sin and cos called one by one, in one pass.
inline void SinCos(double x, double* s, double* c) {
  ::sincos(x, s, c);
}

// t·big, where big = f(u) is an exponential or hyperbolic factor and t a trigonometric one
// (|t| <= 1). A zero t gives a zero even when big overflowed, and a product that is finite
// although big alone overflowed is formed in the wider type, so it lands on the right side of
// the overflow threshold with its sign.
inline double ScaledProduct(double t, double big, double u, long double (*wide)(long double)) {
  if (std::isfinite(big) || std::isnan(big)) return t * big;
  if (t == 0.0) return t * std::copysign(1.0, big);
  if (std::isinf(u)) return t * big;
  return static_cast<double>(static_cast<long double>(t) * wide(u));
}

long double WideExp(long double u) {
  return std::exp(u);
}
long double WideCosh(long double u) {
  return std::cosh(u);
}
long double WideSinh(long double u) {
  return std::sinh(u);
}

// ln √(x² + y²) for a finite, non-zero modulus, scaled by powers of two so that the modulus
// itself neither overflows nor underflows.
double LogModulus(double x, double y) {
  const double big = std::fmax(std::fabs(x), std::fabs(y));
  if (big > 0x1p+1000) return std::log(std::hypot(x * 0x1p-64, y * 0x1p-64)) + 64 * Ln2;
  if (big < 0x1p-1000) return std::log(std::hypot(x * 0x1p+128, y * 0x1p+128)) - 128 * Ln2;
  return std::log(std::hypot(x, y));
}

// The principal root of a finite, non-zero z whose parts are neither huge nor tiny.
Complex SqrtCore(double x, double y) {
  const double rho = std::hypot(x, y);
  const double s = std::sqrt((std::fabs(x) + rho) / 2.0);
  if (x >= 0.0) return {s, y / (2.0 * s)};
  if (y < 0.0) return {-y / (2.0 * s), -s};
  return {y / (2.0 * s), s};
}

}  // namespace

Complex ComplexDiv(Complex a, Complex b) {
  if (std::isnan(b.re) || std::isnan(b.im)) return {RealNaN, RealNaN};
  if (std::fabs(b.im) < std::fabs(b.re)) {
    const double r = b.im / b.re;
    const double d = b.re + r * b.im;
    if (std::isnan(d) || d == 0.0) return {RealNaN, RealNaN};
    return {(a.re + a.im * r) / d, (a.im - a.re * r) / d};
  }
  if (b.im == 0.0) return {RealNaN, RealNaN};
  const double r = b.re / b.im;
  const double d = b.im + r * b.re;
  if (std::isnan(d) || d == 0.0) return {RealNaN, RealNaN};
  return {(a.re * r + a.im) / d, (a.im * r - a.re) / d};
}

Complex ComplexExp(Complex z) {
  double s, c;
  SinCos(z.im, &s, &c);
  const double ex = std::exp(z.re);
  return {ScaledProduct(c, ex, z.re, WideExp), ScaledProduct(s, ex, z.re, WideExp)};
}

Complex ComplexLog(Complex z) {
  const double theta = RealAtan2(z.im, z.re);
  if (std::isnan(theta)) return {theta, theta};
  const double m = ComplexAbs(z);
  if (m == 0.0) return {-std::numeric_limits<double>::infinity(), theta};
  if (std::isinf(m)) return {std::numeric_limits<double>::infinity(), theta};
  if (std::isnan(m)) return {m, theta};
  return {LogModulus(z.re, z.im), theta};
}

double ComplexAbs(Complex z) {
  if (std::isinf(z.re) || std::isinf(z.im)) return std::numeric_limits<double>::infinity();
  if (std::isnan(z.re)) return z.re;
  if (std::isnan(z.im)) return z.im;
  return std::hypot(z.re, z.im);
}

Complex ComplexSqrt(Complex z) {
  const double x = z.re, y = z.im;
  if ((x == 0.0 && y == 0.0) || !std::isfinite(x) || !std::isfinite(y)) {
    const double m = ComplexAbs(z);
    return {m, m};
  }
  // Scaling by an even power of two scales the root by its half exactly, so (|x| + ρ) / 2
  // neither overflows nor loses bits to the subnormal range.
  const double big = std::fmax(std::fabs(x), std::fabs(y));
  if (big > 0x1p+1020) {
    const Complex w = SqrtCore(x * 0x1p-4, y * 0x1p-4);
    return {w.re * 0x1p+2, w.im * 0x1p+2};
  }
  if (big < 0x1p-1000) {
    const Complex w = SqrtCore(x * 0x1p+100, y * 0x1p+100);
    return {w.re * 0x1p-50, w.im * 0x1p-50};
  }
  return SqrtCore(x, y);
}

Complex ComplexSin(Complex z) {
  double s, c;
  SinCos(z.re, &s, &c);
  return {ScaledProduct(s, std::cosh(z.im), z.im, WideCosh),
          ScaledProduct(c, std::sinh(z.im), z.im, WideSinh)};
}

Complex ComplexCos(Complex z) {
  double s, c;
  SinCos(z.re, &s, &c);
  return {ScaledProduct(c, std::cosh(z.im), z.im, WideCosh),
          -ScaledProduct(s, std::sinh(z.im), z.im, WideSinh)};
}

Complex ComplexTan(Complex z) {
  // tan z = -i·tanh(i·z): tanh of (u + iv) = (-y + ix), then rotated back.
  const double u = -z.im, v = z.re;
  const double t = std::tan(v);
  const double s = std::sinh(u);
  const double p = s * (1.0 + t * t);
  const double q = 1.0 + p * s;
  Complex w;
  if (std::isinf(q))
    w = {s < 0.0 ? -1.0 : 1.0, t * 0.0};
  else
    w = {RealSqrt(1.0 + s * s) * p / q, t / q};
  return {w.im, -w.re};
}

Complex ComplexPow(Complex a, Complex b) {
  if (b.im == 0.0) {
    if (a.im == 0.0 && a.re > 0.0) return {RealPow(a.re, b.re), 0.0};
    return ComplexExp(ComplexMul({b.re, 0.0}, ComplexLog(a)));
  }
  if (a.im != 0.0 || std::isnan(a.im)) return ComplexExp(ComplexMul(b, ComplexLog(a)));
  if (a.re > 0.0) {
    const double l = std::log(a.re);
    return ComplexExp({b.re * l, b.im * l});
  }
  return ComplexExp(ComplexMul(b, ComplexLog({a.re, 0.0})));
}

Complex ComplexAsin(Complex z) {
  const Complex q = ComplexMul(z, z);
  const Complex w = {1.0 - q.re, 0.0 - q.im};
  const Complex s = ComplexSqrt(w);
  const Complex p = ComplexMul({0.0, 1.0}, z);
  const Complex l = ComplexLog(ComplexAdd(s, p));
  return ComplexMul({0.0, -1.0}, l);
}

Complex ComplexAcos(Complex z) {
  const Complex q = ComplexMul(z, z);
  const Complex w = {1.0 - q.re, 0.0 - q.im};
  const Complex s = ComplexSqrt(w);
  const Complex p = ComplexMul({0.0, -1.0}, s);
  const Complex l = ComplexLog(ComplexAdd(z, p));
  return ComplexMul({0.0, -1.0}, l);
}

Complex ComplexAtan(Complex z) {
  const Complex n = {0.0 + z.re, 1.0 + z.im};
  const Complex d = {0.0 - z.re, 1.0 - z.im};
  const Complex l = ComplexLog(ComplexDiv(n, d));
  return ComplexMul({0.0 / 2.0, 1.0 / 2.0}, l);
}
