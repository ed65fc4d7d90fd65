#ifndef CHROMAPLANE_FORMULA_DDEVALUATOR_H
#define CHROMAPLANE_FORMULA_DDEVALUATOR_H

#include <cstdint>

#include "formula/ddcomplex.h"
#include "formula/zcompiler.h"

// Runs a compiled program at a point given in double-double and gives the value in
// double-double: the evaluation of deep zooms, one point at a time. The same bytes and
// constants as zCompiler::Evaluate (each constant with its low part), the same rules for a
// failing program: an instruction without an operation, too few values, a push beyond the
// stack or a constant outside the table give (RealNaN, RealNaN) with zero low parts. Holds a
// copy of the program; copies are independent, one evaluation at a time per object.
class DdEvaluator {
 public:
  explicit DdEvaluator(const zCompiler& program);

  DdComplex Evaluate(DdComplex z);
  // True when the last evaluation failed (the program fails at every point alike).
  bool Error() const { return error_; }

 private:
  uint8_t code_[zCompiler::MaxCode];
  int32_t length_;
  double consts_[zCompiler::MaxConsts];
  double constsLow_[zCompiler::MaxConsts];
  int32_t constCount_;
  // The parameters' values when the evaluator was made, pushed with zero low parts.
  Complex params_[ParameterSet::MaxParameters];
  int32_t paramCount_;
  DdComplex stack_[zCompiler::MaxStack];
  bool error_ = false;
};

// One evaluation with a fresh evaluator; for a single point (tests, the readout).
DdComplex EvaluateDd(const zCompiler& program, DdComplex z);

#endif
