#ifndef CHROMAPLANE_MODEL_DDBATCHEVALUATOR_H
#define CHROMAPLANE_MODEL_DDBATCHEVALUATOR_H

#include <cstdint>
#include <memory>
#include <vector>

#include "formula/ddevaluator.h"
#include "formula/zcompiler.h"
#include "model/vectorkernel.h"

// Runs a compiled program in double-double over a block of points at once, as BatchEvaluator
// does in double: each instruction is dispatched once per block and runs over the block in
// the kernel's vectors (or point by point when no kernel is given). Gives, point by point,
// the bits of DdEvaluator on the same program. Not re-entrant; each thread makes its own.
class DdBatchEvaluator {
 public:
  static constexpr int32_t BlockSize = VectorKernel::BlockSize;

  // kernel null: the scalar double-double path.
  DdBatchEvaluator(const zCompiler& program, const VectorKernel* kernel);
  DdBatchEvaluator(const DdBatchEvaluator&) = delete;
  DdBatchEvaluator& operator=(const DdBatchEvaluator&) = delete;

  // True when every evaluation of the program fails (values (RealNaN, RealNaN)).
  bool Failed() const { return failed_; }

  // Evaluates at the points (reHi[i] + reLo[i], imHi[i] + imLo[i]) for i < n,
  // 1 <= n <= BlockSize, into outRe/outIm, the values rounded to double (for colouring).
  // The arrays hold n rounded up to VectorKernel::LaneMultiple values; the points past n are
  // evaluated as any other (pad them with a real point) and their results are written too.
  // outReLo/outImLo, when not null, receive the low parts of the values (then outRe/outIm
  // hold the high parts, not the rounded sums).
  void Evaluate(const double* reHi, const double* reLo, const double* imHi, const double* imLo,
                double* outRe, double* outIm, int32_t n, double* outReLo = nullptr,
                double* outImLo = nullptr);

 private:
  enum class Kind : uint8_t { PushConst, PushZ, PushI, Unary, Binary };
  struct Step {
    Kind kind;
    uint8_t op;
    int32_t slot;       // the stack slot the step writes (for Binary, its left operand)
    double value, low;  // the constant of PushConst
    double im = 0.0;    // its imaginary part: a parameter's value is pushed as a constant
  };

  DdArrays Slot(int32_t slot) {
    double* const base = stack_.get() + size_t(4 * slot) * BlockSize;
    return {base, base + BlockSize, base + 2 * BlockSize, base + 3 * BlockSize};
  }

  DdEvaluator scalar_;
  const VectorKernel* kernel_;
  bool failed_ = false;
  std::vector<Step> steps_;
  int32_t resultSlot_ = -1;  // -1: the empty program, whose value is 0
  std::unique_ptr<double[]> stack_;
};

#endif
