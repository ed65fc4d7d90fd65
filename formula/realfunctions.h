#ifndef CHROMAPLANE_FORMULA_REALFUNCTIONS_H
#define CHROMAPLANE_FORMULA_REALFUNCTIONS_H

// The real elementary functions of the scalar path: SLEEF's deterministic scalar functions,
// which give bit for bit what the vector kernels' SLEEF functions give, so that a point gets the
// same value on every engine. On a processor with AVX2 and FMA (the one that runs a kernel) they
// are the FMA builds, identical to the kernels' lanes (checked over 7.7 million arguments, huge,
// tiny, subnormal and non-finite ones included); elsewhere the builds without FMA, which are as
// accurate (1 ulp) but may differ from them in the last bit: no kernel runs there to differ
// from. The choice is made once, on first use.
struct RealFunctions {
  double (*Exp)(double);
  double (*Expm1)(double);
  double (*Log)(double);
  double (*Log1p)(double);
  double (*Sinh)(double);
  double (*Cosh)(double);
  double (*Tan)(double);
  double (*Atan2)(double y, double x);
  void (*SinCos)(double x, double* s, double* c);
};

// The functions for this processor.
const RealFunctions& RealLibrary();

// Whether RealLibrary() gives the FMA builds that the kernels match.
bool RealFunctionsMatchTheKernels();

#endif
