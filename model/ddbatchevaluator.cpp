/*
 * Turns a compiled program into a flat list of steps with fixed stack slots, then replays that
 * list over a block of points in double-double. The constructor does the translation once, and
 * Evaluate runs each step over the whole block before the next one starts. Intermediate values
 * live in stack_, which every kernel run overwrites. Without a kernel, or for a failing or empty
 * program, the scalar evaluator takes the points one by one instead.
 */
#include "model/ddbatchevaluator.h"

#include <algorithm>
#include <cstring>

#include "formula/opcodes.h"

DdBatchEvaluator::DdBatchEvaluator(const zCompiler& program, const VectorKernel* kernel)
    : scalar_(program), kernel_(kernel) {
  // Whether the program fails does not depend on the point.
  scalar_.Evaluate(DdComplex{{0.0, 0.0}, {0.0, 0.0}});
  failed_ = scalar_.Error();
  // Leaves steps_ and stack_ empty; Evaluate tests the same two conditions before it touches
  // either.
  if (failed_ || kernel_ == nullptr) return;
  // The walk of the scalar evaluator, counting values instead of computing them.
  const int32_t length = std::clamp(program.ProgramLen, 0, zCompiler::MaxCode);
  int32_t count = 0, deepest = 0;
  for (int32_t ip = 0; ip < length;) {
    const uint8_t op = program.Code[ip++];
    const OpInfo* const info = FindOp(op);
    // The operand is skipped before the switch, so the cases read it back at ip - 1.
    ip += info->OperandBytes;
    count += info->Pushes - info->Pops;
    deepest = std::max(deepest, count);
    // The slot is the stack top after the instruction. For z, i and an addition the count runs 1,
    // 2, 1, so the slots are 0, 1, 0 and the sum replaces its left operand.
    const int32_t slot = count - 1;
    switch (op) {
      case opPushConst: {
        const int32_t k = program.Code[ip - 1];
        steps_.push_back({Kind::PushConst, op, slot, program.Consts[k], program.ConstsLow[k]});
        break;
      }
      case opPushParam: {
        // The parameter's value is fixed in the step here; a later change to the program's
        // parameters does not reach it.
        const Complex v = program.Parameters.Value(program.Code[ip - 1]);
        steps_.push_back({Kind::PushConst, op, slot, v.re, 0.0, v.im});
        break;
      }
      case opPushZ: steps_.push_back({Kind::PushZ, op, slot, 0.0, 0.0}); break;
      case opPushI: steps_.push_back({Kind::PushI, op, slot, 0.0, 0.0}); break;
      default:
        steps_.push_back({info->Pops == 1 ? Kind::Unary : Kind::Binary, op, slot, 0.0, 0.0});
        break;
    }
  }
  resultSlot_ = count - 1;
  // Each slot takes four arrays of BlockSize doubles: the high and low parts of the real and
  // imaginary parts.
  stack_.reset(new double[size_t(4 * std::max(deepest, 1)) * BlockSize]);
}

void DdBatchEvaluator::Evaluate(const double* reHi, const double* reLo, const double* imHi,
                                const double* imLo, double* outRe, double* outIm, int32_t n,
                                double* outReLo, double* outImLo) {
  const int32_t padded = (n + VectorKernel::LaneMultiple - 1) / VectorKernel::LaneMultiple *
                         VectorKernel::LaneMultiple;
  // Both low arrays are needed for split output; one alone is ignored and the values are rounded.
  const bool split = outReLo != nullptr && outImLo != nullptr;
  const auto write = [&](int32_t i, DdComplex w) {
    if (split) {
      outRe[i] = w.re.hi;
      outIm[i] = w.im.hi;
      outReLo[i] = w.re.lo;
      outImLo[i] = w.im.lo;
    } else {
      const Complex c = DdToComplex(w);
      outRe[i] = c.re;
      outIm[i] = c.im;
    }
  };
  if (kernel_ == nullptr || failed_ || resultSlot_ < 0) {
    for (int32_t i = 0; i < padded; ++i)
      write(i, scalar_.Evaluate({{reHi[i], reLo[i]}, {imHi[i], imLo[i]}}));
    return;
  }
  const size_t bytes = size_t(padded) * sizeof(double);
  for (const Step& step : steps_) {
    const DdArrays a = Slot(step.slot);
    switch (step.kind) {
      case Kind::PushConst:
        std::fill(a.reHi, a.reHi + padded, step.value);
        std::fill(a.reLo, a.reLo + padded, step.low);
        std::fill(a.imHi, a.imHi + padded, step.im);
        std::fill(a.imLo, a.imLo + padded, 0.0);
        break;
      case Kind::PushZ:
        std::memcpy(a.reHi, reHi, bytes);
        std::memcpy(a.reLo, reLo, bytes);
        std::memcpy(a.imHi, imHi, bytes);
        std::memcpy(a.imLo, imLo, bytes);
        break;
      case Kind::PushI:
        std::fill(a.reHi, a.reHi + padded, ImaginaryUnit.re);
        std::fill(a.reLo, a.reLo + padded, 0.0);
        std::fill(a.imHi, a.imHi + padded, ImaginaryUnit.im);
        std::fill(a.imLo, a.imLo + padded, 0.0);
        break;
      // Source and destination are the same arrays, so the kernel has to work in place.
      case Kind::Unary: kernel_->DdUnary(step.op, a, a, padded); break;
      case Kind::Binary: kernel_->DdBinary(step.op, a, Slot(step.slot + 1), a, padded); break;
    }
  }
  const DdArrays r = Slot(resultSlot_);
  for (int32_t i = 0; i < padded; ++i) write(i, {{r.reHi[i], r.reLo[i]}, {r.imHi[i], r.imLo[i]}});
}
