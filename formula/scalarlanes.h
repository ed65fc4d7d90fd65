#ifndef CHROMAPLANE_FORMULA_SCALARLANES_H
#define CHROMAPLANE_FORMULA_SCALARLANES_H

#include <cmath>

#include "formula/complex.h"

// The lane type of the scalar path: one point at a time, with the C library's functions as
// the primitives. The operations of complexforms.h instantiated with it are the reference
// that every vector kernel follows.
//
// Only sources built for the baseline instruction set may include this header: its inline
// functions, built for a wider set, could be the copy the linker keeps.
struct ScalarLanes {
  using Real = double;
  using Mask = bool;
  using Cx = Complex;

  static double Splat(double x) { return x; }
  static bool All(bool m) { return m; }
  static bool Any(bool m) { return m; }
  static bool Not(bool m) { return !m; }

  static double Abs(double x) { return std::fabs(x); }
  static double Floor(double x) { return std::floor(x); }
  static double Sqrt(double x) { return std::sqrt(x); }
  static double Exp(double x) { return std::exp(x); }
  static double Log(double x) { return std::log(x); }
  static double Log1p(double x) { return std::log1p(x); }
  static double Expm1(double x) { return std::expm1(x); }
  static double Sinh(double x) { return std::sinh(x); }
  static double Cosh(double x) { return std::cosh(x); }
  static double Tan(double x) { return std::tan(x); }
  static double Atan2(double y, double x) { return std::atan2(y, x); }
  static double Hypot(double x, double y) { return std::hypot(x, y); }
  static void SinCos(double x, double* s, double* c) { ::sincos(x, s, c); }
  // Exact, but a library call on the baseline set: use it only where exactness needs it.
  static double Fma(double a, double b, double c) { return std::fma(a, b, c); }

  static Complex CAdd(Complex a, Complex b) { return ComplexAdd(a, b); }
  static Complex CSub(Complex a, Complex b) { return ComplexSub(a, b); }
  static Complex CMul(Complex a, Complex b) { return ComplexMul(a, b); }
  static Complex CDiv(Complex a, Complex b) { return ComplexDiv(a, b); }
  static Complex CNeg(Complex a) { return ComplexNeg(a); }
  static Complex CExp(Complex z) { return ComplexExp(z); }
  static Complex CLog(Complex z) { return ComplexLog(z); }
  static Complex CSqrt(Complex z) { return ComplexSqrt(z); }
  static Complex CSin(Complex z) { return ComplexSin(z); }
  static Complex CCos(Complex z) { return ComplexCos(z); }
  static Complex CTan(Complex z) { return ComplexTan(z); }

  // The value outside the ordinary range is the scalar rule's, computed only when needed.
  static Complex Patch(bool ordinary, Complex z, Complex r, Complex (*outside)(Complex)) {
    return ordinary ? r : outside(z);
  }
};

#endif
