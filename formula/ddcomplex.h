#ifndef CHROMAPLANE_FORMULA_DDCOMPLEX_H
#define CHROMAPLANE_FORMULA_DDCOMPLEX_H

#include <cstdint>

#include "formula/complex.h"
#include "formula/doubledouble.h"

// Complex values in double-double (each part hi + lo, about 32 significant digits) and every
// complex operation of the formula language on them: the arithmetic of deep zooms, where the
// points of neighbouring pixels differ below double's resolution. The operations are those of
// ddforms.h on one point; outside each operation's ordinary range (non-finite parts, poles,
// overflowing or vanishing magnitudes) the value is the double operation's on the rounded
// parts, with zero low parts, so every rule at zeros, infinities and NaN is the double path's.
struct DdComplex {
  doubledouble::Dd re, im;
};

// The language's constants to 32 digits: π, and PHI as the language writes it (1.6180339887,
// not the golden ratio), so that a deep picture agrees with the double one at the switch.
inline constexpr doubledouble::Dd DdPi = {3.141592653589793, 1.2246467991473532e-16};
inline constexpr doubledouble::Dd DdPhi = {1.6180339887, 7.45131501389551e-17};

inline DdComplex DdFromComplex(Complex z) {
  return {{z.re, 0.0}, {z.im, 0.0}};
}
// The nearest doubles (hi + lo rounds once); a zero keeps its sign (-0 + 0 would be +0).
inline double DdToDouble(doubledouble::Dd a) {
  return a.lo == 0.0 ? a.hi : a.hi + a.lo;
}
inline Complex DdToComplex(DdComplex z) {
  return {DdToDouble(z.re), DdToDouble(z.im)};
}

DdComplex DdAdd(DdComplex a, DdComplex b);
DdComplex DdSub(DdComplex a, DdComplex b);
DdComplex DdMul(DdComplex a, DdComplex b);
DdComplex DdDiv(DdComplex a, DdComplex b);
DdComplex DdPow(DdComplex a, DdComplex b);
DdComplex DdMakeComplex(DdComplex a, DdComplex b);
DdComplex DdNeg(DdComplex a);
DdComplex DdSin(DdComplex z);
DdComplex DdCos(DdComplex z);
DdComplex DdTan(DdComplex z);
DdComplex DdExp(DdComplex z);
DdComplex DdLog(DdComplex z);
DdComplex DdSqrt(DdComplex z);
DdComplex DdAsin(DdComplex z);
DdComplex DdAcos(DdComplex z);
DdComplex DdAtan(DdComplex z);
DdComplex DdSinh(DdComplex z);
DdComplex DdCosh(DdComplex z);
DdComplex DdTanh(DdComplex z);
DdComplex DdAsinh(DdComplex z);
DdComplex DdAcosh(DdComplex z);
DdComplex DdAtanh(DdComplex z);
DdComplex DdSec(DdComplex z);
DdComplex DdCsc(DdComplex z);
DdComplex DdCot(DdComplex z);
DdComplex DdRe(DdComplex z);
DdComplex DdIm(DdComplex z);
DdComplex DdConj(DdComplex z);
DdComplex DdArg(DdComplex z);
DdComplex DdMod(DdComplex z);
DdComplex DdGamma(DdComplex z);
DdComplex DdZeta(DdComplex z);
DdComplex DdErf(DdComplex z);
DdComplex DdLambertW(DdComplex z);

// The operation of a one-operand or two-operand opcode, nullptr for a byte without one.
using DdUnaryOperation = DdComplex (*)(DdComplex);
using DdBinaryOperation = DdComplex (*)(DdComplex, DdComplex);
DdUnaryOperation DdUnaryOf(uint8_t op);
DdBinaryOperation DdBinaryOf(uint8_t op);

// The value of a decimal literal as written, in double-double: hi is the literal's double
// (rounded by the compiler as ever), lo the rest. text is the literal's digits, point and
// exponent; false when it is no literal.
bool DdDecimalLow(const char16_t* text, int length, double hi, double* lo);

#endif
