#ifndef CHROMAPLANE_FORMULA_SCALARLANES_H
#define CHROMAPLANE_FORMULA_SCALARLANES_H

#include <cmath>

#include "formula/complex.h"
#include "formula/complexforms.h"
#include "formula/realfunctions.h"

// The lane type of the scalar path: one point at a time, with SLEEF's deterministic scalar
// functions as the primitives (RealLibrary), the same bits as the kernels' vector builds. The
// operations of complexforms.h instantiated with it are the reference that every vector
// kernel follows, and the kernels hand it the lanes outside their ordinary ranges.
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
  static double Exp(double x) { return RealLibrary().Exp(x); }
  static double Log(double x) { return RealLibrary().Log(x); }
  static double Log1p(double x) { return RealLibrary().Log1p(x); }
  static double Expm1(double x) { return RealLibrary().Expm1(x); }
  static double Sinh(double x) { return RealLibrary().Sinh(x); }
  static double Cosh(double x) { return RealLibrary().Cosh(x); }
  static double Tan(double x) { return RealLibrary().Tan(x); }
  static double Atan2(double y, double x) { return RealLibrary().Atan2(y, x); }
  static double Hypot(double x, double y) { return complexforms::Hypot<ScalarLanes>(x, y); }
  static void SinCos(double x, double* s, double* c) { RealLibrary().SinCos(x, s, c); }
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
  static Complex Patch(bool ordinary, Complex a, Complex b, Complex r,
                       Complex (*outside)(Complex, Complex)) {
    return ordinary ? r : outside(a, b);
  }
};

#endif
