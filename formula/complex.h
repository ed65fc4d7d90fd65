#ifndef CHROMAPLANE_FORMULA_COMPLEX_H
#define CHROMAPLANE_FORMULA_COMPLEX_H

// Complex values and every complex operation that a formula can name. All operations are
// pure functions of their arguments: none fails, throws, allocates or reports; an undefined
// result is expressed by infinite or NaN parts. The results at zero divisors, zeros,
// infinities and NaN are fixed by this program, not by whatever a library would return.

struct Complex {
  double re;
  double im;
};

// The quiet NaN with bit pattern 0x7FF8000000000000 (positive sign).
extern const double RealNaN;

// The one definition of each, constant so that other constants can be built from them.
inline constexpr Complex Pi = {3.141592653589793, 0.0};  // bits 0x400921FB54442D18
inline constexpr Complex Phi = {1.6180339887, 0.0};      // as written: bits 0x3FF9E3779B9486E5
inline constexpr Complex ImaginaryUnit = {0.0, 1.0};

// The operations that are a few instructions each are defined here, so that the evaluator's
// dispatch loop inlines them.
inline Complex ComplexAdd(Complex a, Complex b) {
  return {a.re + b.re, a.im + b.im};
}
inline Complex ComplexSub(Complex a, Complex b) {
  return {a.re - b.re, a.im - b.im};
}
// The plain four-product formula: a zero part times an infinite part gives NaN in that term.
inline Complex ComplexMul(Complex a, Complex b) {
  return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}
// Scaled division; (RealNaN, RealNaN) for a zero or NaN divisor, never an infinity.
Complex ComplexDiv(Complex a, Complex b);
inline Complex ComplexNeg(Complex a) {
  return {-a.re, -a.im};
}
// Principal value a^b; the real power when b is real and a is real and positive.
Complex ComplexPow(Complex a, Complex b);
Complex ComplexSin(Complex z);
Complex ComplexCos(Complex z);
Complex ComplexTan(Complex z);
Complex ComplexExp(Complex z);
// (ln|z|, atan2(y, x)); the logarithm of zero is (-inf, 1.0).
Complex ComplexLog(Complex z);
Complex ComplexSqrt(Complex z);
Complex ComplexAsin(Complex z);
// -i·log(z - i·sqrt(1 - z²)): for real x in (-1, 1) this is -arccos x.
Complex ComplexAcos(Complex z);
Complex ComplexAtan(Complex z);
// (a.re, b.re): the imaginary parts of both operands are ignored.
inline Complex MakeComplex(Complex a, Complex b) {
  return {a.re, b.re};
}
// The functions beyond the original nine; their definitions, cuts and values at poles and
// infinities are listed in functiontable.h.
Complex ComplexSinh(Complex z);
Complex ComplexCosh(Complex z);
Complex ComplexTanh(Complex z);
Complex ComplexAsinh(Complex z);
Complex ComplexAcosh(Complex z);
Complex ComplexAtanh(Complex z);
Complex ComplexSec(Complex z);
Complex ComplexCsc(Complex z);
Complex ComplexCot(Complex z);
Complex ComplexRe(Complex z);
Complex ComplexIm(Complex z);
Complex ComplexConj(Complex z);
Complex ComplexArg(Complex z);
Complex ComplexMod(Complex z);
// The modulus without intermediate overflow: +inf when a part is infinite (even with a NaN
// beside it), else that NaN when a part is NaN.
double ComplexAbs(Complex z);

#endif
