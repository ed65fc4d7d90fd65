#ifndef CHROMAPLANE_MODEL_BATCHEVALUATOR_H
#define CHROMAPLANE_MODEL_BATCHEVALUATOR_H

#include <cstdint>
#include <memory>
#include <vector>

#include "formula/zcompiler.h"
#include "model/vectorkernel.h"

// Runs a compiled program over a block of points at once: each instruction is dispatched once
// per block and its operation runs over the block in vectors (structure of arrays). Gives,
// point by point, the values of zCompiler::Evaluate on the same bytes, constants and parameter
// values: those of the program when the evaluator is made (a render makes its own, so a value
// changed between renders reaches the next one).
//
// Whether a program fails (too few operands, an instruction without an operation, a push
// beyond the stack, a constant outside the table) does not depend on the point, so it is
// decided once, when the evaluator is made: a failing program gives (RealNaN, RealNaN) at
// every point, as Evaluate does, and Failed() says so. Not re-entrant; copies are not
// allowed: each thread makes its own from the same program.
class BatchEvaluator {
 public:
  static constexpr int32_t BlockSize = VectorKernel::BlockSize;

  // Copies the program's bytes, constants and parameter values; never fails (memory aside).
  BatchEvaluator(const zCompiler& program, const VectorKernel& kernel);
  BatchEvaluator(const BatchEvaluator&) = delete;
  BatchEvaluator& operator=(const BatchEvaluator&) = delete;

  // True when every evaluation of the program fails (the caller sets the compiler's Error).
  bool Failed() const { return failed_; }

  // Evaluates the program at the points (re[i], im[i]) for i < n, 1 <= n <= BlockSize, into
  // outRe/outIm. The arrays hold n rounded up to VectorKernel::LaneMultiple values: the points
  // past n are evaluated as any other (pad them with a real point) and their results are
  // written too.
  void Evaluate(const double* re, const double* im, double* outRe, double* outIm, int32_t n);

 private:
  // A parameter's value is a constant for the whole render: it is pushed as PushConst is,
  // broadcast over the block, whichever kernel computes the operations.
  enum class Kind : uint8_t { PushConst, PushZ, PushI, Unary, Binary };
  struct Step {
    Kind kind;
    uint8_t op;
    int32_t slot;   // the stack slot the step writes (for Binary, its left operand)
    Complex value;  // what PushConst pushes: a constant, or a parameter's value
  };

  double* SlotRe(int32_t slot) { return stack_.get() + size_t(2 * slot) * BlockSize; }
  double* SlotIm(int32_t slot) { return stack_.get() + size_t(2 * slot + 1) * BlockSize; }

  const VectorKernel& kernel_;
  std::vector<Step> steps_;
  int32_t resultSlot_ = -1;  // -1: the empty program, whose value is 0
  bool failed_ = false;
  std::unique_ptr<double[]> stack_;
};

#endif
