/*
 * Compile-time data that ties a typed name to its opcode and to four texts describing the
 * function. The name lookup in languagewords.cpp walks the rows from first to last and reads just
 * Extra, Name and Op, while the texts play no part in recognising a name. That walk returns at the
 * first match, so two Extra rows with one name would leave the second unreachable. Rows are filled
 * by position, and swapping two neighbouring texts still compiles, so the field order must be
 * kept. FunctionCount is taken from the array's size and follows when a row is added or removed.
 */
#ifndef CHROMAPLANE_FORMULA_FUNCTIONTABLE_H
#define CHROMAPLANE_FORMULA_FUNCTIONTABLE_H

#include <cstdint>
#include <iterator>

#include "formula/opcodes.h"

// Every function of the formula language, with what it computes and how accurately where: the one
// list that the command-line tool's `functions` command, the README and the edit box's menu show.
// The compiler takes the names of the functions beyond the original keywords (Extra) from here.
struct FunctionInfo {
  // ExtraFunction raises each character by 'A' - 'a' before comparing, which is right for the
  // letters a to z alone. An Extra row's name must therefore hold no digit, underscore or capital:
  // '1' would become code 17 and match nothing that is typed. The string must end in a zero, since
  // the lookup has no other length.
  const char* Name;     // as typed, in lower case (any case compiles)
  // For an Extra row this is the lookup's result, where 0 stands for no match, so the opcode must
  // not be 0. LanguageWord hands it on in the same integer as the token kinds, so it must also
  // differ from those for its caller to tell them apart.
  uint8_t Op;           // its opcode
  // When false, ExtraFunction skips the row and the name is recognised through KeywordNames
  // instead. A new function left at false without an entry there would be listed here, yet
  // LanguageWord would answer tkEnd for it. LOG10, INT and ABS go the other way: they are keywords
  // without a row.
  bool Extra;           // not one of the original keywords: recognised through this table
  // The formula also settles sign and branch where the name alone would mislead. For acos at z = 0
  // it gives -i log(-i) = -pi/2, the negative of the usual arccos 0.
  const char* Meaning;  // the definition
  // Brackets tell whether an end point belongs to the cut: log's "(-inf, 0]" includes 0, sqrt's
  // "(-inf, 0)" does not. Rows without a cut say "none" rather than holding a null or empty
  // string.
  const char* Cut;      // the branch cuts and the values on them
  // Read together with Range: the tanh row gives its error bound here and just "everywhere" there,
  // while the sin row gives its bound in Range. A bound that changes has to be updated in
  // whichever text holds it, and for sinh in both.
  const char* Values;   // zeros, poles, infinities, accuracy
  // Where the accuracy holds (measured against mpmath: scripts/judge-functions.py), and what
  // comes beyond: the value, an infinity with its phase, or NaN, never a wrong finite number
  // unless this says so.
  const char* Range;
};

// clang-format off
inline constexpr FunctionInfo FunctionTable[] = {
  {"sin", opSin, false, "sine", "none",
   "entire; NaN for an infinite real part, infinities far from the real axis",
   "everywhere: relative error below 1e-15; beyond the double range an infinity with the phase"},
  {"cos", opCos, false, "cosine", "none",
   "entire; NaN for an infinite real part, infinities far from the real axis",
   "everywhere: relative error below 1e-15; beyond the double range an infinity with the phase"},
  {"tan", opTan, false, "tangent, -i tanh(iz)", "none",
   "poles at pi/2 + k pi are never met exactly; tends to +-i far from the real axis",
   "everywhere: relative error below 1e-15"},
  {"exp", opExp, false, "exponential", "none",
   "infinity with the phase of Im z beyond the double range",
   "everywhere: relative error below 1e-15; beyond the double range an infinity with the phase"},
  {"log", opLog, false, "principal logarithm, ln|z| + i arg z", "(-inf, 0]; Im in (-pi, pi]",
   "log 0 = -inf + 1.0i",
   "everywhere: error below 1e-15 times max(1, |log z|), so absolute next to z = 1"},
  {"sqrt", opSqrt, false, "principal square root", "(-inf, 0): +i sqrt|x| from both sides",
   "an infinite or NaN part gives |z| in both parts",
   "everywhere: relative error below 1e-15"},
  {"asin", opAsin, false, "-i log(sqrt(1 - z^2) + iz)",
   "(-inf, -1] and [1, inf): the formula's value from both sides", "entire apart from the cuts",
   "|Re z|, |Im z| <= 1: error below 1e-15 times max(1, |asin z|); beyond, the formula's cancellation: relative error below 1e-15 |z|^2"},
  {"acos", opAcos, false, "-i log(z - i sqrt(1 - z^2)), so -arccos x on (-1, 1)",
   "(-inf, -1] and [1, inf): the formula's value from both sides", "entire apart from the cuts",
   "|Re z|, |Im z| <= 1: error below 1e-15 times max(1, |acos z|); beyond, the formula's cancellation: relative error below 1e-15 |z|^2"},
  {"atan", opAtan, false, "(i/2) log((i + z)/(i - z))", "(-i inf, -i] and [i, i inf)",
   "NaN at i (a zero divisor)",
   "|Im z| <= 1e15: error below 1e-15 times max(1, |atan z|); beyond, i + z rounds to z, (i + z)/(i - z) to -1, and +-pi/2 may come out with the wrong sign"},
  {"sinh", opSinh, true, "hyperbolic sine, (e^z - e^-z)/2", "none",
   "entire; relative error below 1e-15",
   "everywhere: relative error below 1e-15; beyond the double range an infinity with the phase"},
  {"cosh", opCosh, true, "hyperbolic cosine, (e^z + e^-z)/2", "none",
   "entire; relative error below 1e-15",
   "everywhere: relative error below 1e-15; beyond the double range an infinity with the phase"},
  {"tanh", opTanh, true, "hyperbolic tangent, sinh z / cosh z", "none",
   "poles at i(pi/2 + k pi) are never met exactly; +-1 far from the imaginary axis; relative error below 1e-15",
   "everywhere"},
  {"asinh", opAsinh, true, "log(z + sqrt(z^2 + 1))",
   "(-i inf, -i] and [i, i inf), as the C library's casinh",
   "asinh 0 = 0; relative error below 2e-15",
   "everywhere"},
  {"acosh", opAcosh, true, "log(z + sqrt(z + 1) sqrt(z - 1)), Re >= 0",
   "(-inf, 1), as the C library's cacosh", "acosh 1 = 0; relative error below 1e-15",
   "everywhere"},
  {"atanh", opAtanh, true, "(log(1 + z) - log(1 - z))/2",
   "(-inf, -1] and [1, inf), as the C library's catanh",
   "atanh +-1 = +-inf; relative error below 1e-15",
   "everywhere"},
  {"sec", opSec, true, "secant, 1/cos z", "none",
   "complex infinity (inf + 0i) at a pole; tends to 0 far from the real axis; relative error below 1e-15",
   "everywhere"},
  {"csc", opCsc, true, "cosecant, 1/sin z", "none",
   "complex infinity (inf + 0i) at 0 and the other poles; tends to 0 far from the real axis; relative error below 1e-15",
   "everywhere"},
  {"cot", opCot, true, "cotangent, 1/tan z", "none",
   "complex infinity (inf + 0i) at 0 and the other poles; tends to -+i far from the real axis; relative error below 1e-15",
   "everywhere"},
  {"re", opRe, true, "real part, as Re z + 0i", "none", "exact",
   "everywhere"},
  {"im", opIm, true, "imaginary part, as Im z + 0i", "none", "exact",
   "everywhere"},
  {"conj", opConj, true, "complex conjugate, Re z - i Im z", "none", "exact",
   "everywhere"},
  {"arg", opArg, true, "phase in (-pi, pi], as a real number", "(-inf, 0): pi on the cut",
   "arg 0 = 0; within 1 ulp",
   "everywhere"},
  {"mod", opMod, true, "modulus |z|, as a real number", "none",
   "no intermediate overflow; +inf if a part is infinite; within 1 ulp",
   "everywhere"},
  {"gamma", opGamma, true, "Euler's gamma function, continued to the plane", "none",
   "complex infinity (inf + 0i) at the poles 0, -1, -2, ...; overflow keeps the phase; "
   "relative error below 1e-12",
   "|Re z|, |Im z| <= 1e15 (log gamma in double-double beyond 100); beyond, 0 where it underflows, +inf on the positive axis, else NaN"},
  {"zeta", opZeta, true, "Riemann zeta function, sum of n^-s continued to the plane", "none",
   "complex infinity (inf + 0i) at the pole 1; zeta 0 = -1/2; NaN for |Im s| > 100 with "
   "-19 < Re s < 20; relative error below 1e-10",
   "|Re s|, |Im s| <= 1e15 apart from the NaN band (the functional equation in double-double for Re s <= -19), and Re s >= 20 with |Im s| <= 1e18; beyond, 1 for Re s >= 64, +-inf on the negative real axis, else NaN"},
  {"erf", opErf, true, "error function, (2/sqrt(pi)) integral of e^(-t^2) from 0 to z", "none",
   "erf(+-inf) = +-1; overflow keeps the phase; relative error below 1e-13 for |z| <= 5, "
   "1e-12 elsewhere",
   "|Re z|, |Im z| <= 1e9 (the phase of erfc in double-double beyond 2|Re z Im z| = 2048); beyond, +-1 where erfc is below 3e-18, +-i inf on the imaginary axis, else NaN"},
  {"lambertw", opLambertW, true, "principal branch W0 of w e^w = z",
   "(-inf, -1/e): the sign of the zero imaginary part picks the side",
   "W(-1/e) = -1, W(0) = 0; relative error below 1e-12",
   "everywhere"},
};
// clang-format on

inline constexpr int32_t FunctionCount = static_cast<int32_t>(std::size(FunctionTable));

#endif
