/*
 * Translates a compiled formula into a list of steps with fixed stack slots, then replays that
 * list over blocks of points. The constructor does all the checking and sizes the stack, so
 * Evaluate runs without bounds tests. Each slot holds one block of real parts followed by one of
 * imaginary parts, and every call overwrites this shared scratch.
 */
#include "model/batchevaluator.h"

#include <algorithm>
#include <cstring>

#include "formula/opcodes.h"

// The kernel is kept by reference and must outlive the evaluator; the program is read only here.
BatchEvaluator::BatchEvaluator(const zCompiler& program, const VectorKernel& kernel)
    : kernel_(kernel) {
  // The walk of zCompiler::Evaluate, counting values instead of computing them from the
  // opcode table: the count at each instruction is the same for every point.
  const int32_t length = std::clamp(program.ProgramLen, 0, zCompiler::MaxCode);
  int32_t count = 0, deepest = 0;
  for (int32_t ip = 0; ip < length;) {
    const uint8_t op = program.Code[ip++];
    const OpInfo* const info = FindOp(op);
    // The operand bytes must end within length, because the cases below read the operand back at
    // ip - 1.
    if (info == nullptr || !info->Evaluates || count < info->Pops ||
        count - info->Pops + info->Pushes > zCompiler::MaxStack ||
        ip + info->OperandBytes > length) {
      failed_ = true;
      break;
    }
    ip += info->OperandBytes;
    count += info->Pushes - info->Pops;
    deepest = std::max(deepest, count);
    // The top of the stack after the instruction: for z, i, + the slots are 0, 1, 0, and the sum
    // reads slots 0 and 1.
    const int32_t slot = count - 1;
    switch (op) {
      case opPushConst: {
        const int32_t k = program.Code[ip - 1];
        failed_ = k >= program.ConstCount;
        if (!failed_) steps_.push_back({Kind::PushConst, op, slot, {program.Consts[k], 0.0}});
        break;
      }
      case opPushParam: {
        const int32_t k = program.Code[ip - 1];
        failed_ = k >= program.Parameters.Count();
        if (!failed_) steps_.push_back({Kind::PushConst, op, slot, program.Parameters.Value(k)});
        break;
      }
      case opPushZ: steps_.push_back({Kind::PushZ, op, slot, {}}); break;
      case opPushI: steps_.push_back({Kind::PushI, op, slot, {}}); break;
      default:
        steps_.push_back({info->Pops == 1 ? Kind::Unary : Kind::Binary, op, slot, {}});
        break;
    }
    // The break inside the switch leaves only the switch, so a bad table index ends the walk here.
    if (failed_) break;
  }
  if (failed_) {
    steps_.clear();
    return;
  }
  resultSlot_ = count - 1;
  // The minimum of one slot covers the empty program. The memory starts uninitialised; a push
  // fills each slot before an operation reads it.
  stack_.reset(new double[size_t(2 * std::max(deepest, 1)) * BlockSize]);
}

void BatchEvaluator::Evaluate(const double* re, const double* im, double* outRe, double* outIm,
                              int32_t n) {
  // Rounds up to whole lanes: with a multiple of 8, 13 points would become 16.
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
        std::fill(aRe, aRe + padded, step.value.re);
        std::fill(aIm, aIm + padded, step.value.im);
        break;
      case Kind::PushZ:
        // Operations overwrite their operands, so they work on a copy and leave the caller's
        // points intact.
        std::memcpy(aRe, re, bytes);
        std::memcpy(aIm, im, bytes);
        break;
      case Kind::PushI:
        std::fill(aRe, aRe + padded, ImaginaryUnit.re);
        std::fill(aIm, aIm + padded, ImaginaryUnit.im);
        break;
      case Kind::Unary: kernel_.Unary(step.op, aRe, aIm, aRe, aIm, padded); break;
      case Kind::Binary:
        // The result replaces the left operand, so the kernel must accept outputs that alias its
        // inputs.
        kernel_.Binary(step.op, aRe, aIm, SlotRe(step.slot + 1), SlotIm(step.slot + 1), aRe, aIm,
                       padded);
        break;
    }
  }
  std::memcpy(outRe, SlotRe(resultSlot_), bytes);
  std::memcpy(outIm, SlotIm(resultSlot_), bytes);
}
