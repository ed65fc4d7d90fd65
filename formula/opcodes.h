#ifndef CHROMAPLANE_FORMULA_OPCODES_H
#define CHROMAPLANE_FORMULA_OPCODES_H

#include <cstdint>

// Opcodes of the formula stack machine. Each is one byte; only opPushConst has an operand
// byte. Stack effects are given as "in -> out"; for two operands the left one was pushed
// first. The numbers are fixed: the operators and one-argument functions share them with
// their token kinds (zcompiler.h checks that), and OpTable below must list every entry.
enum OpCode : uint8_t {
  opAdd = 5,            // a b -> a+b
  opSub = 6,            // a b -> a-b
  opMul = 7,            // a b -> a*b
  opDiv = 8,            // a b -> a/b
  opPow = 12,           // a b -> a^b
  opSin = 90,           // a -> sin a
  opCos = 91,           // a -> cos a
  opTan = 92,           // a -> tan a
  opExp = 93,           // a -> exp a
  opLog = 94,           // a -> log a
  opLog10 = 95,         // a -> ?  no operation: the evaluator fails
  opInt = 96,           // a -> ?  no operation: the evaluator fails
  opSqrt = 97,          // a -> sqrt a
  opAsin = 98,          // a -> asin a
  opAcos = 99,          // a -> acos a
  opAtan = 100,         // a -> atan a
  opAbs = 101,          // a -> ?  no operation: the evaluator fails
  opMakeComplex = 102,  // a b -> (a.re, b.re)
  opPushConst = 112,    // [k] -> (Consts[k], 0)
  opPushZ = 113,        // -> z
  opPushI = 114,        // -> i
  opNeg = 115,          // a -> -a
  // The functions beyond the original keywords; their kinds as tokens are these opcodes.
  opSinh = 116,      // a -> sinh a
  opCosh = 117,      // a -> cosh a
  opTanh = 118,      // a -> tanh a
  opAsinh = 119,     // a -> asinh a
  opAcosh = 120,     // a -> acosh a
  opAtanh = 121,     // a -> atanh a
  opSec = 122,       // a -> sec a
  opCsc = 123,       // a -> csc a
  opCot = 124,       // a -> cot a
  opRe = 125,        // a -> (a.re, 0)
  opIm = 126,        // a -> (a.im, 0)
  opConj = 127,      // a -> (a.re, -a.im)
  opArg = 128,       // a -> (phase of a, 0)
  opMod = 129,       // a -> (|a|, 0)
  opGamma = 130,     // a -> Γ(a)
  opZeta = 131,      // a -> ζ(a)
  opErf = 132,       // a -> erf a
  opLambertW = 133,  // a -> W₀(a)

  // A declared parameter (formula/parameters.h), the second opcode with an operand byte: the
  // parameter's index in the set. Its value is read when the program runs. Beside the other
  // pushes, away from the token kinds of PI and PHI.
  opPushParam = 111,  // [k] -> the value of parameter k
};

// What one opcode does to the program counter and the value stack. The compiler counts the
// stack a program needs from these rows, and a test runs every row through the evaluator to
// hold the evaluator to them.
struct OpInfo {
  uint8_t Code;
  const char* Name;
  int8_t OperandBytes;  // bytes after the opcode that belong to it
  int8_t Pops;          // values taken from the stack
  int8_t Pushes;        // values put back
  bool Evaluates;       // false: compiled, but the evaluator has no operation and fails
};

// One row per OpCode entry, in ascending order of the byte.
// clang-format off
inline constexpr OpInfo OpTable[] = {
  // code           name          operand pops pushes evaluates
  {opAdd,           "ADD",         0,      2,   1,     true},
  {opSub,           "SUB",         0,      2,   1,     true},
  {opMul,           "MUL",         0,      2,   1,     true},
  {opDiv,           "DIV",         0,      2,   1,     true},
  {opPow,           "POW",         0,      2,   1,     true},
  {opSin,           "SIN",         0,      1,   1,     true},
  {opCos,           "COS",         0,      1,   1,     true},
  {opTan,           "TAN",         0,      1,   1,     true},
  {opExp,           "EXP",         0,      1,   1,     true},
  {opLog,           "LOG",         0,      1,   1,     true},
  {opLog10,         "LOG10",       0,      1,   1,     false},
  {opInt,           "INT",         0,      1,   1,     false},
  {opSqrt,          "SQRT",        0,      1,   1,     true},
  {opAsin,          "ASIN",        0,      1,   1,     true},
  {opAcos,          "ACOS",        0,      1,   1,     true},
  {opAtan,          "ATAN",        0,      1,   1,     true},
  {opAbs,           "ABS",         0,      1,   1,     false},
  {opMakeComplex,   "MAKECOMPLEX", 0,      2,   1,     true},
  {opPushParam,     "PUSHPARAM",   1,      0,   1,     true},
  {opPushConst,     "PUSHCONST",   1,      0,   1,     true},
  {opPushZ,         "PUSHZ",       0,      0,   1,     true},
  {opPushI,         "PUSHI",       0,      0,   1,     true},
  {opNeg,           "NEG",         0,      1,   1,     true},
  {opSinh,          "SINH",        0,      1,   1,     true},
  {opCosh,          "COSH",        0,      1,   1,     true},
  {opTanh,          "TANH",        0,      1,   1,     true},
  {opAsinh,         "ASINH",       0,      1,   1,     true},
  {opAcosh,         "ACOSH",       0,      1,   1,     true},
  {opAtanh,         "ATANH",       0,      1,   1,     true},
  {opSec,           "SEC",         0,      1,   1,     true},
  {opCsc,           "CSC",         0,      1,   1,     true},
  {opCot,           "COT",         0,      1,   1,     true},
  {opRe,            "RE",          0,      1,   1,     true},
  {opIm,            "IM",          0,      1,   1,     true},
  {opConj,          "CONJ",        0,      1,   1,     true},
  {opArg,           "ARG",         0,      1,   1,     true},
  {opMod,           "MOD",         0,      1,   1,     true},
  {opGamma,         "GAMMA",       0,      1,   1,     true},
  {opZeta,          "ZETA",        0,      1,   1,     true},
  {opErf,           "ERF",         0,      1,   1,     true},
  {opLambertW,      "LAMBERTW",    0,      1,   1,     true},
};
// clang-format on

inline constexpr int32_t OpCount = sizeof(OpTable) / sizeof(OpTable[0]);

namespace opcodes_detail {

struct RowIndex {
  int8_t Row[256];
};

constexpr RowIndex IndexRows() {
  RowIndex index{};
  for (int8_t& row : index.Row) row = -1;
  for (int32_t i = 0; i < OpCount; ++i) index.Row[OpTable[i].Code] = static_cast<int8_t>(i);
  return index;
}

constexpr bool RowsAscend() {
  for (int32_t i = 1; i < OpCount; ++i)
    if (OpTable[i - 1].Code >= OpTable[i].Code) return false;
  return true;
}

inline constexpr RowIndex RowOfByte = IndexRows();

}  // namespace opcodes_detail

// The row of an opcode byte, or nullptr for a byte that is no instruction.
constexpr const OpInfo* FindOp(uint8_t byte) {
  const int8_t row = opcodes_detail::RowOfByte.Row[byte];
  return row < 0 ? nullptr : &OpTable[row];
}

// True when op has the row of its own byte.
// (Through the index rather than FindOp's pointer, which a sanitizer build refuses to compare
// with nullptr at compile time.)
constexpr bool HasRow(OpCode op) {
  const int8_t row = opcodes_detail::RowOfByte.Row[op];
  return row >= 0 && OpTable[row].Code == op;
}

// Ascending rows cannot hold an opcode twice; every OpCode entry must have its row, and the
// count admits no row beyond them. An opcode added to the enum or the table alone stops the
// build here.
static_assert(opcodes_detail::RowsAscend(), "OpTable rows must ascend by opcode");
static_assert(HasRow(opAdd) && HasRow(opSub) && HasRow(opMul) && HasRow(opDiv) && HasRow(opPow) &&
                  HasRow(opSin) && HasRow(opCos) && HasRow(opTan) && HasRow(opExp) &&
                  HasRow(opLog) && HasRow(opLog10) && HasRow(opInt) && HasRow(opSqrt) &&
                  HasRow(opAsin) && HasRow(opAcos) && HasRow(opAtan) && HasRow(opAbs) &&
                  HasRow(opMakeComplex) && HasRow(opPushConst) && HasRow(opPushZ) &&
                  HasRow(opPushI) && HasRow(opNeg) && HasRow(opSinh) && HasRow(opCosh) &&
                  HasRow(opTanh) && HasRow(opAsinh) && HasRow(opAcosh) && HasRow(opAtanh) &&
                  HasRow(opSec) && HasRow(opCsc) && HasRow(opCot) && HasRow(opRe) && HasRow(opIm) &&
                  HasRow(opConj) && HasRow(opArg) && HasRow(opMod) && HasRow(opGamma) &&
                  HasRow(opZeta) && HasRow(opErf) && HasRow(opLambertW),
              "every OpCode entry needs its row in OpTable");
static_assert(HasRow(opPushParam), "every OpCode entry needs its row in OpTable");
static_assert(OpCount == 41, "OpTable has a row that is no OpCode entry");

#endif
