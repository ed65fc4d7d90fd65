#include "model/batchevaluator.h"

#include <algorithm>
#include <cstring>

namespace {

enum class Arity { None, One, Two };

// The instructions that have a complex operation, by the number of values they take; the
// kernels implement exactly these (the rest fail in zCompiler::Evaluate too).
Arity OperationArity(uint8_t op) {
  switch (op) {
    case opNeg:
    case opSin:
    case opCos:
    case opTan:
    case opExp:
    case opLog:
    case opSqrt:
    case opAsin:
    case opAcos:
    case opAtan: return Arity::One;
    case opAdd:
    case opSub:
    case opMul:
    case opDiv:
    case opPow:
    case opMakeComplex: return Arity::Two;
    default: return Arity::None;
  }
}

}  // namespace

BatchEvaluator::BatchEvaluator(const zCompiler& program, const VectorKernel& kernel)
    : kernel_(kernel) {
  // The same walk as zCompiler::Evaluate, counting values instead of computing them: the
  // count at each instruction is the same for every point.
  const int32_t length = std::clamp(program.ProgramLen, 0, zCompiler::MaxCode);
  int32_t count = 0, deepest = 0;
  for (int32_t ip = 0; ip < length && !failed_;) {
    const uint8_t op = program.Code[ip++];
    switch (op) {
      case opPushConst: {
        if (ip >= length || count >= zCompiler::MaxStack) {
          failed_ = true;
          break;
        }
        const int32_t k = program.Code[ip++];
        if (k >= program.ConstCount) {
          failed_ = true;
          break;
        }
        steps_.push_back({Kind::PushConst, op, count++, program.Consts[k]});
        break;
      }
      case opPushZ:
      case opPushI:
        if (count >= zCompiler::MaxStack) {
          failed_ = true;
          break;
        }
        steps_.push_back({op == opPushZ ? Kind::PushZ : Kind::PushI, op, count++, 0.0});
        break;
      default:
        switch (OperationArity(op)) {
          case Arity::One:
            if (count < 1)
              failed_ = true;
            else
              steps_.push_back({Kind::Unary, op, count - 1, 0.0});
            break;
          case Arity::Two:
            if (count < 2)
              failed_ = true;
            else
              steps_.push_back({Kind::Binary, op, --count - 1, 0.0});
            break;
          case Arity::None: failed_ = true; break;
        }
        break;
    }
    deepest = std::max(deepest, count);
  }
  if (failed_) {
    steps_.clear();
    return;
  }
  resultSlot_ = count - 1;
  stack_.reset(new double[size_t(2 * std::max(deepest, 1)) * BlockSize]);
}

void BatchEvaluator::Evaluate(const double* re, const double* im, double* outRe, double* outIm,
                              int32_t n) {
  const int32_t padded = (n + VectorKernel::LaneMultiple - 1) / VectorKernel::LaneMultiple *
                         VectorKernel::LaneMultiple;
  if (failed_ || resultSlot_ < 0) {
    const double value = failed_ ? RealNaN : 0.0;
    std::fill(outRe, outRe + padded, value);
    std::fill(outIm, outIm + padded, value);
    return;
  }
  const size_t bytes = size_t(padded) * sizeof(double);
  for (const Step& step : steps_) {
    double* const aRe = SlotRe(step.slot);
    double* const aIm = SlotIm(step.slot);
    switch (step.kind) {
      case Kind::PushConst:
        std::fill(aRe, aRe + padded, step.value);
        std::fill(aIm, aIm + padded, 0.0);
        break;
      case Kind::PushZ:
        std::memcpy(aRe, re, bytes);
        std::memcpy(aIm, im, bytes);
        break;
      case Kind::PushI:
        std::fill(aRe, aRe + padded, ImaginaryUnit.re);
        std::fill(aIm, aIm + padded, ImaginaryUnit.im);
        break;
      case Kind::Unary: kernel_.Unary(step.op, aRe, aIm, aRe, aIm, padded); break;
      case Kind::Binary:
        kernel_.Binary(step.op, aRe, aIm, SlotRe(step.slot + 1), SlotIm(step.slot + 1), aRe, aIm,
                       padded);
        break;
    }
  }
  std::memcpy(outRe, SlotRe(resultSlot_), bytes);
  std::memcpy(outIm, SlotIm(resultSlot_), bytes);
}
