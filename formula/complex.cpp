#include "formula/complex.h"

#include <cmath>
#include <complex>
#include <limits>

#include "formula/complexforms.h"
#include "formula/matherror.h"
#include "formula/scalarlanes.h"

const double RealNaN = std::numeric_limits<double>::quiet_NaN();

namespace {

using L = ScalarLanes;

constexpr double Ln2 = 0.6931471805599453;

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
  if (big > 0x1p+1000) return L::Log(std::hypot(x * 0x1p-64, y * 0x1p-64)) + 64 * Ln2;
  if (big < 0x1p-1000) return L::Log(std::hypot(x * 0x1p+128, y * 0x1p+128)) - 128 * Ln2;
  return L::Log(std::hypot(x, y));
}

// The principal root of a finite, non-zero z whose parts are neither huge nor tiny.
Complex SqrtCore(double x, double y) {
  const double rho = std::hypot(x, y);
  const double s = std::sqrt((std::fabs(x) + rho) / 2.0);
  if (x >= 0.0) return {s, y / (2.0 * s)};
  if (y < 0.0) return {-y / (2.0 * s), -s};
  return {y / (2.0 * s), s};
}

// The rules outside the ordinary ranges of complexforms.h: non-finite parts, overflowing
// factors, extreme moduli. Every engine runs them for those points.

Complex ExpOutside(Complex z) {
  double s, c;
  L::SinCos(z.im, &s, &c);
  const double ex = L::Exp(z.re);
  return {ScaledProduct(c, ex, z.re, WideExp), ScaledProduct(s, ex, z.re, WideExp)};
}

Complex LogOutside(Complex z) {
  const double theta = RealAtan2(z.im, z.re);
  if (std::isnan(theta)) return {theta, theta};
  const double m = ComplexAbs(z);
  if (m == 0.0) return {-std::numeric_limits<double>::infinity(), theta};
  if (std::isinf(m)) return {std::numeric_limits<double>::infinity(), theta};
  if (std::isnan(m)) return {m, theta};
  return {LogModulus(z.re, z.im), theta};
}

Complex SqrtOutside(Complex z) {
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

Complex SinOutside(Complex z) {
  double s, c;
  L::SinCos(z.re, &s, &c);
  return {ScaledProduct(s, L::Cosh(z.im), z.im, WideCosh),
          ScaledProduct(c, L::Sinh(z.im), z.im, WideSinh)};
}

Complex CosOutside(Complex z) {
  double s, c;
  L::SinCos(z.re, &s, &c);
  return {ScaledProduct(c, L::Cosh(z.im), z.im, WideCosh),
          -ScaledProduct(s, L::Sinh(z.im), z.im, WideSinh)};
}

// On the real axis: the real power for a positive base, else the logarithm of the real base.
Complex PowOutside(Complex a, Complex b) {
  if (b.im == 0.0) {
    if (a.im == 0.0 && a.re > 0.0) return {RealPow(a.re, b.re), 0.0};
    return ComplexExp(ComplexMul({b.re, 0.0}, ComplexLog(a)));
  }
  if (a.im != 0.0 || std::isnan(a.im)) return ComplexExp(ComplexMul(b, ComplexLog(a)));
  if (a.re > 0.0) {
    const double l = L::Log(a.re);
    return ComplexExp({b.re * l, b.im * l});
  }
  return ComplexExp(ComplexMul(b, ComplexLog({a.re, 0.0})));
}

// tanh(u + iv) for any parts: TanhCore's formula with its limit where q overflows.
Complex TanhAnywhere(double u, double v) {
  bool ordinary;
  return complexforms::TanhCore<L>(u, v, &ordinary);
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
  L::SinCos(z.im, &s, &c);
  return {ScaledProduct(c, L::Sinh(z.re), z.re, WideSinh),
          ScaledProduct(s, L::Cosh(z.re), z.re, WideCosh)};
}
Complex CoshOutside(Complex z) {
  double s, c;
  L::SinCos(z.im, &s, &c);
  return {ScaledProduct(c, L::Cosh(z.re), z.re, WideCosh),
          ScaledProduct(s, L::Sinh(z.re), z.re, WideSinh)};
}

Complex SecOutside(Complex z) {
  if (std::fabs(z.im) <= FarFromRealAxis) return ReciprocalAnywhere(ComplexCos(z));
  double s, c;
  L::SinCos(z.re, &s, &c);
  const double m = 2.0 * L::Exp(-std::fabs(z.im));
  return z.im > 0.0 ? Complex{m * c, m * s} : Complex{m * c, -(m * s)};
}
Complex CscOutside(Complex z) {
  if (std::fabs(z.im) <= FarFromRealAxis) return ReciprocalAnywhere(ComplexSin(z));
  double s, c;
  L::SinCos(z.re, &s, &c);
  const double m = 2.0 * L::Exp(-std::fabs(z.im));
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
  return complexforms::DivForm<L>(a, b);
}

Complex ComplexExp(Complex z) {
  return complexforms::ExpForm<L>(z, ExpOutside);
}

Complex ComplexLog(Complex z) {
  return complexforms::LogForm<L>(z, LogOutside);
}

double ComplexAbs(Complex z) {
  if (std::isinf(z.re) || std::isinf(z.im)) return std::numeric_limits<double>::infinity();
  if (std::isnan(z.re)) return z.re;
  if (std::isnan(z.im)) return z.im;
  const double big = std::fmax(std::fabs(z.re), std::fabs(z.im));
  // The kernels' modulus where it needs no scaling, so that every engine measures alike.
  if (big >= complexforms::SafeLow && big <= complexforms::SafeHigh) return L::Hypot(z.re, z.im);
  return std::hypot(z.re, z.im);
}

Complex ComplexSqrt(Complex z) {
  return complexforms::SqrtForm<L>(z, SqrtOutside);
}

Complex ComplexSin(Complex z) {
  return complexforms::SinForm<L>(z, SinOutside);
}

Complex ComplexCos(Complex z) {
  return complexforms::CosForm<L>(z, CosOutside);
}

Complex ComplexPow(Complex a, Complex b) {
  return complexforms::PowForm<L>(a, b, PowOutside);
}

Complex ComplexTan(Complex z) {
  return complexforms::TanForm<L>(z, TanOutside);
}

Complex ComplexAsin(Complex z) {
  return complexforms::AsinForm<L>(z);
}

Complex ComplexAcos(Complex z) {
  return complexforms::AcosForm<L>(z);
}

Complex ComplexAtan(Complex z) {
  return complexforms::AtanForm<L>(z);
}

Complex ComplexSinh(Complex z) {
  return complexforms::SinhForm<L>(z, SinhOutside);
}

Complex ComplexCosh(Complex z) {
  return complexforms::CoshForm<L>(z, CoshOutside);
}

Complex ComplexTanh(Complex z) {
  return complexforms::TanhForm<L>(z, TanhOutside);
}

Complex ComplexAsinh(Complex z) {
  return complexforms::AsinhForm<L>(z, AsinhOutside);
}

Complex ComplexAcosh(Complex z) {
  return complexforms::AcoshForm<L>(z, AcoshOutside);
}

Complex ComplexAtanh(Complex z) {
  return complexforms::AtanhForm<L>(z, AtanhOutside);
}

Complex ComplexSec(Complex z) {
  return complexforms::SecForm<L>(z, SecOutside);
}

Complex ComplexCsc(Complex z) {
  return complexforms::CscForm<L>(z, CscOutside);
}

Complex ComplexCot(Complex z) {
  return complexforms::CotForm<L>(z, CotOutside);
}

Complex ComplexRe(Complex z) {
  return complexforms::ReForm<L>(z);
}

Complex ComplexIm(Complex z) {
  return complexforms::ImForm<L>(z);
}

Complex ComplexConj(Complex z) {
  return complexforms::ConjForm<L>(z);
}

Complex ComplexArg(Complex z) {
  return complexforms::ArgForm<L>(z, ArgOutside);
}

Complex ComplexMod(Complex z) {
  return complexforms::ModForm<L>(z, ModOutside);
}
