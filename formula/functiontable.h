#ifndef CHROMAPLANE_FORMULA_FUNCTIONTABLE_H
#define CHROMAPLANE_FORMULA_FUNCTIONTABLE_H

#include <cstdint>
#include <iterator>

#include "formula/opcodes.h"

// Every function of the formula language, with what it computes: the one list that the
// command-line tool's `functions` command, the README and the edit box's menu show. The
// compiler takes the names of the functions beyond the original keywords (Extra) from here.
struct FunctionInfo {
  const char* Name;     // as typed, in lower case (any case compiles)
  uint8_t Op;           // its opcode
  bool Extra;           // not one of the original keywords: recognised through this table
  const char* Meaning;  // the definition
  const char* Cut;      // the branch cuts and the values on them
  const char* Values;   // zeros, poles, infinities, accuracy
};

// clang-format off
inline constexpr FunctionInfo FunctionTable[] = {
  {"sin", opSin, false, "sine", "none",
   "entire; NaN for an infinite real part, infinities far from the real axis"},
  {"cos", opCos, false, "cosine", "none",
   "entire; NaN for an infinite real part, infinities far from the real axis"},
  {"tan", opTan, false, "tangent, -i tanh(iz)", "none",
   "poles at pi/2 + k pi are never met exactly; tends to +-i far from the real axis"},
  {"exp", opExp, false, "exponential", "none",
   "infinity with the phase of Im z beyond the double range"},
  {"log", opLog, false, "principal logarithm, ln|z| + i arg z", "(-inf, 0]; Im in (-pi, pi]",
   "log 0 = -inf + 1.0i"},
  {"sqrt", opSqrt, false, "principal square root", "(-inf, 0): +i sqrt|x| from both sides",
   "an infinite or NaN part gives |z| in both parts"},
  {"asin", opAsin, false, "-i log(sqrt(1 - z^2) + iz)",
   "(-inf, -1] and [1, inf): the formula's value from both sides", "entire apart from the cuts"},
  {"acos", opAcos, false, "-i log(z - i sqrt(1 - z^2)), so -arccos x on (-1, 1)",
   "(-inf, -1] and [1, inf): the formula's value from both sides", "entire apart from the cuts"},
  {"atan", opAtan, false, "(i/2) log((i + z)/(i - z))", "(-i inf, -i] and [i, i inf)",
   "NaN at i (a zero divisor)"},
  {"sinh", opSinh, true, "hyperbolic sine, (e^z - e^-z)/2", "none",
   "entire; relative error below 1e-15"},
  {"cosh", opCosh, true, "hyperbolic cosine, (e^z + e^-z)/2", "none",
   "entire; relative error below 1e-15"},
  {"tanh", opTanh, true, "hyperbolic tangent, sinh z / cosh z", "none",
   "poles at i(pi/2 + k pi) are never met exactly; +-1 far from the imaginary axis; relative error below 1e-15"},
  {"asinh", opAsinh, true, "log(z + sqrt(z^2 + 1))",
   "(-i inf, -i] and [i, i inf), as the C library's casinh",
   "asinh 0 = 0; relative error below 1e-15"},
  {"acosh", opAcosh, true, "log(z + sqrt(z + 1) sqrt(z - 1)), Re >= 0",
   "(-inf, 1), as the C library's cacosh", "acosh 1 = 0; relative error below 1e-15"},
  {"atanh", opAtanh, true, "(log(1 + z) - log(1 - z))/2",
   "(-inf, -1] and [1, inf), as the C library's catanh",
   "atanh +-1 = +-inf; relative error below 1e-15"},
  {"sec", opSec, true, "secant, 1/cos z", "none",
   "complex infinity (inf + 0i) at a pole; tends to 0 far from the real axis; relative error below 1e-15"},
  {"csc", opCsc, true, "cosecant, 1/sin z", "none",
   "complex infinity (inf + 0i) at 0 and the other poles; tends to 0 far from the real axis; relative error below 1e-15"},
  {"cot", opCot, true, "cotangent, 1/tan z", "none",
   "complex infinity (inf + 0i) at 0 and the other poles; tends to -+i far from the real axis; relative error below 1e-15"},
  {"re", opRe, true, "real part, as Re z + 0i", "none", "exact"},
  {"im", opIm, true, "imaginary part, as Im z + 0i", "none", "exact"},
  {"conj", opConj, true, "complex conjugate, Re z - i Im z", "none", "exact"},
  {"arg", opArg, true, "phase in (-pi, pi], as a real number", "(-inf, 0): pi on the cut",
   "arg 0 = 0; within 1 ulp"},
  {"mod", opMod, true, "modulus |z|, as a real number", "none",
   "no intermediate overflow; +inf if a part is infinite; within 1 ulp"},
  {"gamma", opGamma, true, "Euler's gamma function, continued to the plane", "none",
   "complex infinity (inf + 0i) at the poles 0, -1, -2, ...; overflow keeps the phase; "
   "relative error below 1e-12"},
  {"zeta", opZeta, true, "Riemann zeta function, sum of n^-s continued to the plane", "none",
   "complex infinity (inf + 0i) at the pole 1; zeta 0 = -1/2; NaN for |Im s| > 100 with "
   "-19 < Re s < 20; relative error below 1e-10"},
  {"erf", opErf, true, "error function, (2/sqrt(pi)) integral of e^(-t^2) from 0 to z", "none",
   "erf(+-inf) = +-1; overflow keeps the phase; relative error below 1e-13 for |z| <= 5, "
   "1e-12 for parts up to 30"},
  {"lambertw", opLambertW, true, "principal branch W0 of w e^w = z",
   "(-inf, -1/e): the sign of the zero imaginary part picks the side",
   "W(-1/e) = -1, W(0) = 0; relative error below 1e-12"},
};
// clang-format on

inline constexpr int32_t FunctionCount = static_cast<int32_t>(std::size(FunctionTable));

#endif
