#ifndef CHROMAPLANE_FORMULA_SPECIAL_H
#define CHROMAPLANE_FORMULA_SPECIAL_H

#include "formula/complex.h"

// The special functions of the formula language, scalar entry points of the forms in
// specialforms.h. Where a function is real on the real axis, its imaginary part there is the
// argument's signed zero. A pole is the complex infinity (+inf, +0); an overflow is an
// infinity with the function's phase, or NaN where not even the phase is known.

// Γ(z), Euler's integral continued to the plane; no cut; poles at 0, -1, -2, ...; +inf at
// +inf, 0 towards ±i·inf and at -inf off the real axis, NaN along (-inf) on the axis.
Complex ComplexGamma(Complex z);
// ζ(s) = Σ n^-s continued to the plane; no cut; pole at 1; zeros at -2, -4, ... exactly,
// ζ(0) = -1/2; 1 at +inf; NaN far up the critical strip (|Im s| > 100, -19 < Re s < 20).
Complex ComplexZeta(Complex s);
// erf z = (2/√π)∫₀^z e^(-t²)dt; entire; ±1 at ±inf along the real axis, NaN towards other
// infinities except ±i·inf on the imaginary axis, where it is ±i·inf.
Complex ComplexErf(Complex z);
// W₀(z), the principal solution of w·e^w = z; cut (-inf, -1/e), the sign of a zero imaginary
// part picking the side; W₀(-1/e) = -1, W₀(0) = 0, W₀ at infinity = (inf, arg z).
Complex ComplexLambertW(Complex z);

#endif
