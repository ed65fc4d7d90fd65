/*
 * Evaluates the formula operations on double-double complex numbers, one point at a time. An entry
 * point such as DdSin instantiates its ddforms template on ScalarDdLanes and hands it a fallback
 * that rounds the operands to double, runs the matching operation of complex.h and widens the
 * result. The lane type's own D-members lead back to these entry points, so an operation nested in
 * a form gets its own fallback too. DdUnaryOf and DdBinaryOf turn opcodes into function pointers,
 * and DdDecimalLow finds the part of a decimal literal that its double cannot hold. No mutable
 * state is shared between calls.
 */
#include "formula/ddcomplex.h"

#include <cmath>
#include <cstring>

#include "formula/ddforms.h"
#include "formula/opcodes.h"
#include "formula/scalarlanes.h"

namespace {

// The lane type of the scalar double-double path: one point, SLEEF's scalar functions for the
// double approximations (the kernels' vector builds give the same bits).
struct ScalarDdLanes : ScalarLanes {
  using Dd = doubledouble::Dd;
  using DdCx = DdComplex;

  // Lanes left to the scalar rule may carry any k (NaN too): those read 1.
  static double Pow2(double k) {
    // The range test is false for NaN, so NaN and out-of-range values become 0 before the integer
    // conversion, which would be undefined for NaN.
    const double e = k >= -1022.0 && k <= 1023.0 ? k : 0.0;
    // The biased exponent lies in 1 to 2046, so the result is a normal power of two: k = 3 gives
    // 1026 in the exponent field, which reads as 8.0.
    const uint64_t bits = static_cast<uint64_t>(static_cast<int64_t>(e) + 1023) << 52;
    double r;
    std::memcpy(&r, &bits, sizeof r);
    return r;
  }
  static DdComplex DdPatch(bool ordinary, DdComplex z, DdComplex r,
                           DdComplex (*outside)(DdComplex)) {
    // r is already computed when this is called, even for a point outside the range, where it is
    // simply discarded; the fallback runs only when needed.
    return ordinary ? r : outside(z);
  }
  static DdComplex DdPatch(bool ordinary, DdComplex a, DdComplex b, DdComplex r,
                           DdComplex (*outside)(DdComplex, DdComplex)) {
    return ordinary ? r : outside(a, b);
  }
  static DdComplex DAdd(DdComplex a, DdComplex b) { return DdAdd(a, b); }
  static DdComplex DMul(DdComplex a, DdComplex b) { return DdMul(a, b); }
  static DdComplex DDiv(DdComplex a, DdComplex b) { return DdDiv(a, b); }
  static DdComplex DExp(DdComplex z) { return DdExp(z); }
  static DdComplex DLog(DdComplex z) { return DdLog(z); }
  static DdComplex DSqrt(DdComplex z) { return DdSqrt(z); }
  static DdComplex DSin(DdComplex z) { return DdSin(z); }
  static DdComplex DCos(DdComplex z) { return DdCos(z); }
  static DdComplex DTan(DdComplex z) { return DdTan(z); }
};

using D = ScalarDdLanes;

// Outside the ordinary ranges: the double operation on the rounded parts.
template <Complex (*Op)(Complex)>
DdComplex InDouble(DdComplex z) {
  // The result has no more than double precision, so the extra digits are lost wherever a form
  // takes this path.
  return DdFromComplex(Op(DdToComplex(z)));
}

// Op is a template argument so that each instantiation is a plain function, which fits the outside
// pointer without any captured state.
template <Complex (*Op)(Complex, Complex)>
DdComplex InDouble2(DdComplex a, DdComplex b) {
  return DdFromComplex(Op(DdToComplex(a), DdToComplex(b)));
}

}  // namespace

DdComplex DdAdd(DdComplex a, DdComplex b) {
  return ddforms::AddForm<D>(a, b, InDouble2<ComplexAdd>);
}

DdComplex DdSub(DdComplex a, DdComplex b) {
  return ddforms::SubForm<D>(a, b, InDouble2<ComplexSub>);
}

DdComplex DdMul(DdComplex a, DdComplex b) {
  return ddforms::MulForm<D>(a, b, InDouble2<ComplexMul>);
}

// A zero or NaN divisor that reaches the fallback gives NaN in both parts, by ComplexDiv's rule,
// and not an infinity.
DdComplex DdDiv(DdComplex a, DdComplex b) {
  return ddforms::DivForm<D>(a, b, InDouble2<ComplexDiv>);
}

DdComplex DdPow(DdComplex a, DdComplex b) {
  return ddforms::PowForm<D>(a, b, InDouble2<ComplexPow>);
}

DdComplex DdMakeComplex(DdComplex a, DdComplex b) {
  return {a.re, b.re};
}

DdComplex DdNeg(DdComplex a) {
  return ddforms::CxNeg<D>(a);
}

DdComplex DdSin(DdComplex z) {
  return ddforms::SinForm<D>(z, InDouble<ComplexSin>);
}
DdComplex DdCos(DdComplex z) {
  return ddforms::CosForm<D>(z, InDouble<ComplexCos>);
}
DdComplex DdTan(DdComplex z) {
  return ddforms::TanForm<D>(z, InDouble<ComplexTan>);
}
DdComplex DdExp(DdComplex z) {
  return ddforms::ExpForm<D>(z, InDouble<ComplexExp>);
}
DdComplex DdLog(DdComplex z) {
  return ddforms::LogForm<D>(z, InDouble<ComplexLog>);
}
DdComplex DdSqrt(DdComplex z) {
  return ddforms::SqrtForm<D>(z, InDouble<ComplexSqrt>);
}
DdComplex DdAsin(DdComplex z) {
  return ddforms::AsinForm<D>(z, InDouble<ComplexAsin>);
}
// ComplexAcos gives -arccos x for real x in (-1, 1). The form has to keep that sign, or values
// would jump where the fallback takes over.
DdComplex DdAcos(DdComplex z) {
  return ddforms::AcosForm<D>(z, InDouble<ComplexAcos>);
}
DdComplex DdAtan(DdComplex z) {
  return ddforms::AtanForm<D>(z, InDouble<ComplexAtan>);
}
DdComplex DdSinh(DdComplex z) {
  return ddforms::SinhForm<D>(z, InDouble<ComplexSinh>);
}
DdComplex DdCosh(DdComplex z) {
  return ddforms::CoshForm<D>(z, InDouble<ComplexCosh>);
}
DdComplex DdTanh(DdComplex z) {
  return ddforms::TanhForm<D>(z, InDouble<ComplexTanh>);
}
DdComplex DdAsinh(DdComplex z) {
  return ddforms::AsinhForm<D>(z, InDouble<ComplexAsinh>);
}
DdComplex DdAcosh(DdComplex z) {
  return ddforms::AcoshForm<D>(z, InDouble<ComplexAcosh>);
}
DdComplex DdAtanh(DdComplex z) {
  return ddforms::AtanhForm<D>(z, InDouble<ComplexAtanh>);
}
DdComplex DdSec(DdComplex z) {
  return ddforms::SecForm<D>(z, InDouble<ComplexSec>);
}
DdComplex DdCsc(DdComplex z) {
  return ddforms::CscForm<D>(z, InDouble<ComplexCsc>);
}
DdComplex DdCot(DdComplex z) {
  return ddforms::CotForm<D>(z, InDouble<ComplexCot>);
}
// Both halves of the part are copied, so the result is exact and needs no fallback.
DdComplex DdRe(DdComplex z) {
  return {z.re, {0.0, 0.0}};
}
DdComplex DdIm(DdComplex z) {
  return {z.im, {0.0, 0.0}};
}
DdComplex DdConj(DdComplex z) {
  // The value is hi + lo, so both halves must change sign; negating hi alone would give a
  // different number.
  return {z.re, {-z.im.hi, -z.im.lo}};
}
DdComplex DdArg(DdComplex z) {
  return ddforms::ArgForm<D>(z, InDouble<ComplexArg>);
}
DdComplex DdMod(DdComplex z) {
  return ddforms::ModForm<D>(z, InDouble<ComplexMod>);
}

// Binary and unknown opcodes give nullptr, so the result must be tested before it is called.
DdUnaryOperation DdUnaryOf(uint8_t op) {
  switch (op) {
    case opNeg: return DdNeg;
    case opSin: return DdSin;
    case opCos: return DdCos;
    case opTan: return DdTan;
    case opExp: return DdExp;
    case opLog: return DdLog;
    case opSqrt: return DdSqrt;
    case opAsin: return DdAsin;
    case opAcos: return DdAcos;
    case opAtan: return DdAtan;
    case opSinh: return DdSinh;
    case opCosh: return DdCosh;
    case opTanh: return DdTanh;
    case opAsinh: return DdAsinh;
    case opAcosh: return DdAcosh;
    case opAtanh: return DdAtanh;
    case opSec: return DdSec;
    case opCsc: return DdCsc;
    case opCot: return DdCot;
    case opRe: return DdRe;
    case opIm: return DdIm;
    case opConj: return DdConj;
    case opArg: return DdArg;
    case opMod: return DdMod;
    case opGamma: return DdGamma;
    case opZeta: return DdZeta;
    case opErf: return DdErf;
    case opLambertW: return DdLambertW;
    default: return nullptr;
  }
}

DdBinaryOperation DdBinaryOf(uint8_t op) {
  switch (op) {
    case opAdd: return DdAdd;
    case opSub: return DdSub;
    case opMul: return DdMul;
    case opDiv: return DdDiv;
    case opPow: return DdPow;
    case opMakeComplex: return DdMakeComplex;
    default: return nullptr;
  }
}

// The digits accumulate exactly in a double-double while they fit 106 bits (31 digits; further
// digits move the value by less than 1e-31 of it and are dropped), then one product or
// quotient by a power of ten formed in double-double: the low part to about 1e-31 of the value.
bool DdDecimalLow(const char16_t* text, int length, double hi, double* lo) {
  using namespace doubledouble;
  Dd mantissa = {0.0, 0.0};
  int digits = 0, exponent = 0, i = 0;
  bool point = false;
  for (; i < length && text[i] != u'e' && text[i] != u'E'; ++i) {
    if (text[i] == u'.') {
      if (point) return false;
      point = true;
      continue;
    }
    if (text[i] < u'0' || text[i] > u'9') return false;
    // Leading zeros do not use up the 31 digits, but those after the point still shift the scale:
    // 0.05 ends with mantissa 5 and exponent -2.
    if (digits == 0 && text[i] == u'0') {
      if (point) --exponent;
      continue;
    }
    if (digits < 31) {
      mantissa = Add(Mul(mantissa, 10.0), static_cast<double>(text[i] - u'0'));
      ++digits;
      if (point) --exponent;
    } else if (!point) {
      // A dropped digit before the point still multiplies the value by ten; one after the point
      // changes nothing.
      ++exponent;
    }
  }
  if (i < length) {
    int e = 0;
    for (++i; i < length; ++i) {
      // Signs are rejected here as in the mantissa, and a false return leaves *lo unwritten.
      if (text[i] < u'0' || text[i] > u'9') return false;
      // Growth stops once e reaches 100000, so it stays below 1000000 and cannot overflow, while
      // the remaining digits are still checked.
      if (e < 100000) e = e * 10 + (text[i] - u'0');
    }
    exponent += e;
  }
  // Here hi stands alone with a zero low part. The test comes after parsing, so malformed text
  // fails whatever hi is.
  if (!std::isfinite(hi) || hi == 0.0 || mantissa.hi == 0.0 || std::fabs(hi) < 1e-290 ||
      std::fabs(hi) > 1e290) {
    *lo = 0.0;
    return true;
  }
  // 10^|exponent| by squaring, each factor exact or carried to 106 bits.
  Dd power = {1.0, 0.0}, base = {10.0, 0.0};
  for (int e = exponent < 0 ? -exponent : exponent; e > 0; e >>= 1) {
    if (e & 1) power = Mul(power, base);
    // The squaring after the highest set bit may overflow, as 10^256 does for an exponent of 290,
    // but the loop ends before that base is used.
    base = Mul(base, base);
  }
  // Negative exponents divide because 10^-n has no finite binary form. For 0.1 this is 1/10, and
  // subtracting hi, which lies slightly above 0.1, leaves a low part of about -5.55e-18.
  const Dd value = exponent < 0 ? Div(mantissa, power) : Mul(mantissa, power);
  *lo = ToDouble(Sub(value, {hi, 0.0}));
  return true;
}
