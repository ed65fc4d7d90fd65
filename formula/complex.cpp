#include "formula/complex.h"

#include <cmath>
#include <complex>
#include <limits>

#include "formula/complexforms.h"
#include "formula/matherror.h"
#include "formula/scalarlanes.h"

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

// tanh(u + iv) for any parts: the formula of TanhCore, and where q overflows (sinh u beyond
// the double range) the limit ±1 with a zero of the tangent's sign.
Complex TanhAnywhere(double u, double v) {
  const double t = std::tan(v);
  const double s = std::sinh(u);
  const double p = s * (1.0 + t * t);
  const double q = 1.0 + p * s;
  if (std::isinf(q)) return {s < 0.0 ? -1.0 : 1.0, t * 0.0};
  return {RealSqrt(1.0 + s * s) * p / q, t / q};
}

constexpr Complex Pole = {std::numeric_limits<double>::infinity(), 0.0};

// 1/w, with the poles (w = 0) as the complex infinity.
Complex ReciprocalAnywhere(Complex w) {
  if (w.re == 0.0 && w.im == 0.0) return Pole;
  return ComplexDiv({1.0, 0.0}, w);
}

// Where |Im z| > 20, e^(-2|Im z|) is below the last bit of 1, and 1/cos z, 1/sin z are
// 2e^(-|y|) times a unit factor: no overflowing intermediate, and an underflow to a signed 0
// far out.
constexpr double FarFromRealAxis = 20.0;

Complex TanOutside(Complex z) {
  const Complex w = TanhAnywhere(-z.im, z.re);
  return {w.im, -w.re};
}
Complex TanhOutside(Complex z) {
  return TanhAnywhere(z.re, z.im);
}

Complex SinhOutside(Complex z) {
  double s, c;
  SinCos(z.im, &s, &c);
  return {ScaledProduct(c, std::sinh(z.re), z.re, WideSinh),
          ScaledProduct(s, std::cosh(z.re), z.re, WideCosh)};
}
Complex CoshOutside(Complex z) {
  double s, c;
  SinCos(z.im, &s, &c);
  return {ScaledProduct(c, std::cosh(z.re), z.re, WideCosh),
          ScaledProduct(s, std::sinh(z.re), z.re, WideSinh)};
}

Complex SecOutside(Complex z) {
  if (std::fabs(z.im) <= FarFromRealAxis) return ReciprocalAnywhere(ComplexCos(z));
  double s, c;
  SinCos(z.re, &s, &c);
  const double m = 2.0 * std::exp(-std::fabs(z.im));
  return z.im > 0.0 ? Complex{m * c, m * s} : Complex{m * c, -(m * s)};
}
Complex CscOutside(Complex z) {
  if (std::fabs(z.im) <= FarFromRealAxis) return ReciprocalAnywhere(ComplexSin(z));
  double s, c;
  SinCos(z.re, &s, &c);
  const double m = 2.0 * std::exp(-std::fabs(z.im));
  return z.im > 0.0 ? Complex{m * s, -(m * c)} : Complex{m * s, m * c};
}
Complex CotOutside(Complex z) {
  return ReciprocalAnywhere(ComplexTan(z));
}

// On the cuts, near 0 and 1, far out and at non-finite parts, the C library's functions, with
// their conventions for the signs of zero on the cuts.
Complex AsinhOutside(Complex z) {
  const std::complex<double> w = std::asinh(std::complex<double>(z.re, z.im));
  return {w.real(), w.imag()};
}
Complex AcoshOutside(Complex z) {
  const std::complex<double> w = std::acosh(std::complex<double>(z.re, z.im));
  return {w.real(), w.imag()};
}
Complex AtanhOutside(Complex z) {
  const std::complex<double> w = std::atanh(std::complex<double>(z.re, z.im));
  return {w.real(), w.imag()};
}

// The phase of 0 is taken as 0, whatever the signs of its zeros; only a zero imaginary part
// turns -π into π, as in ArgForm.
Complex ArgOutside(Complex z) {
  if (z.re == 0.0 && z.im == 0.0) return {0.0, 0.0};
  const double a = std::atan2(z.im, z.re);
  return {a == -Pi.re && z.im == 0.0 ? Pi.re : a, 0.0};
}
Complex ModOutside(Complex z) {
  return {ComplexAbs(z), 0.0};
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

Complex ComplexTan(Complex z) {
  return complexforms::TanForm<ScalarLanes>(z, TanOutside);
}

Complex ComplexAsin(Complex z) {
  return complexforms::AsinForm<ScalarLanes>(z);
}

Complex ComplexAcos(Complex z) {
  return complexforms::AcosForm<ScalarLanes>(z);
}

Complex ComplexAtan(Complex z) {
  return complexforms::AtanForm<ScalarLanes>(z);
}

Complex ComplexSinh(Complex z) {
  return complexforms::SinhForm<ScalarLanes>(z, SinhOutside);
}

Complex ComplexCosh(Complex z) {
  return complexforms::CoshForm<ScalarLanes>(z, CoshOutside);
}

Complex ComplexTanh(Complex z) {
  return complexforms::TanhForm<ScalarLanes>(z, TanhOutside);
}

Complex ComplexAsinh(Complex z) {
  return complexforms::AsinhForm<ScalarLanes>(z, AsinhOutside);
}

Complex ComplexAcosh(Complex z) {
  return complexforms::AcoshForm<ScalarLanes>(z, AcoshOutside);
}

Complex ComplexAtanh(Complex z) {
  return complexforms::AtanhForm<ScalarLanes>(z, AtanhOutside);
}

Complex ComplexSec(Complex z) {
  return complexforms::SecForm<ScalarLanes>(z, SecOutside);
}

Complex ComplexCsc(Complex z) {
  return complexforms::CscForm<ScalarLanes>(z, CscOutside);
}

Complex ComplexCot(Complex z) {
  return complexforms::CotForm<ScalarLanes>(z, CotOutside);
}

Complex ComplexRe(Complex z) {
  return complexforms::ReForm<ScalarLanes>(z);
}

Complex ComplexIm(Complex z) {
  return complexforms::ImForm<ScalarLanes>(z);
}

Complex ComplexConj(Complex z) {
  return complexforms::ConjForm<ScalarLanes>(z);
}

Complex ComplexArg(Complex z) {
  return complexforms::ArgForm<ScalarLanes>(z, ArgOutside);
}

Complex ComplexMod(Complex z) {
  return complexforms::ModForm<ScalarLanes>(z, ModOutside);
}
