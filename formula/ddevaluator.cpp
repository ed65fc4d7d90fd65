/*
 * Interprets postfix bytecode on a fixed-size value stack. The constructor snapshots code,
 * constants and parameter values; Evaluate then walks the bytes, pushing operands and replacing
 * them with results from the operations that DdUnaryOf and DdBinaryOf look up. Each run resets the
 * error flag and the stack depth.
 */
#include "formula/ddevaluator.h"

#include <algorithm>
#include <cstring>

#include "formula/opcodes.h"

DdEvaluator::DdEvaluator(const zCompiler& program)
    : length_(std::clamp(program.ProgramLen, 0, zCompiler::MaxCode)),
      constCount_(std::clamp(program.ConstCount, 0, zCompiler::MaxConsts)),
      paramCount_(program.Parameters.Count()) {
  for (int32_t k = 0; k < paramCount_; ++k) params_[k] = program.Parameters.Value(k);
  // The clamped counts keep these copies inside the fixed arrays, even for a negative or oversized
  // length.
  std::memcpy(code_, program.Code, size_t(length_));
  std::memcpy(consts_, program.Consts, sizeof(double) * size_t(constCount_));
  std::memcpy(constsLow_, program.ConstsLow, sizeof(double) * size_t(constCount_));
}

// The walk of zCompiler::Evaluate, instruction for instruction.
DdComplex DdEvaluator::Evaluate(DdComplex z) {
  error_ = false;
  int32_t ip = 0, count = 0;
  const DdComplex fail = {{RealNaN, 0.0}, {RealNaN, 0.0}};
  while (ip < length_) {
    const uint8_t op = code_[ip++];
    // In every case, continue marks success, while break leaves the switch and reaches the failure
    // return below it.
    switch (op) {
      case opPushConst: {
        if (ip >= length_ || count >= zCompiler::MaxStack) break;
        const int32_t k = code_[ip++];
        if (k >= constCount_) break;
        stack_[count++] = {{consts_[k], constsLow_[k]}, {0.0, 0.0}};
        continue;
      }
      case opPushParam: {
        if (ip >= length_ || count >= zCompiler::MaxStack) break;
        const int32_t k = code_[ip++];
        if (k >= paramCount_) break;
        stack_[count++] = DdFromComplex(params_[k]);
        continue;
      }
      case opPushZ:
        if (count >= zCompiler::MaxStack) break;
        stack_[count++] = z;
        continue;
      case opPushI:
        if (count >= zCompiler::MaxStack) break;
        stack_[count++] = DdFromComplex(ImaginaryUnit);
        continue;
      default:
        if (const DdUnaryOperation unary = DdUnaryOf(op)) {
          if (count < 1) break;
          stack_[count - 1] = unary(stack_[count - 1]);
          continue;
        }
        if (const DdBinaryOperation binary = DdBinaryOf(op)) {
          if (count < 2) break;
          --count;
          // With three values, count drops to 2, and stack_[1] (left) and stack_[2] (right)
          // combine into stack_[1].
          stack_[count - 1] = binary(stack_[count - 1], stack_[count]);
          continue;
        }
        break;
    }
    error_ = true;
    return fail;
  }
  // Values left beneath the top are ignored without an error, and an empty program gives 0.
  return count > 0 ? stack_[count - 1] : DdComplex{{0.0, 0.0}, {0.0, 0.0}};
}

DdComplex EvaluateDd(const zCompiler& program, DdComplex z) {
  DdEvaluator evaluator(program);
  return evaluator.Evaluate(z);
}
