#ifndef CHROMAPLANE_FORMULA_ZCOMPILER_H
#define CHROMAPLANE_FORMULA_ZCOMPILER_H

#include <cstdint>
#include <string>

#include "formula/complex.h"

// Token kinds. The kinds of the operators and of the one-argument functions double as their
// opcodes, so these numbers are fixed; 4 and 11 are never produced.
enum TokenKind : int32_t {
  tkEnd = 0,          // end of the text; also left by an identifier error or a bad character
  tkNumber = 1,       // number literal; value in TokenValue
  tkImagUnit = 2,     // "I", any case
  tkVariable = 3,     // "Z", any case
  tkPlus = 5,         // "+"
  tkMinus = 6,        // "-"
  tkTimes = 7,        // "*"
  tkDivide = 8,       // "/"
  tkLeftParen = 9,    // "("
  tkRightParen = 10,  // ")"
  tkPower = 12,       // "^"
  tkComma = 13,       // ","
  tkKeyword = 90,     // 90 + position in the keyword table, 90 to 104
};

// Keyword kinds, 90 + the keyword's position in the table (kept in step with KeywordTable in
// zcompiler.cpp).
enum KeywordKind : int32_t {
  kwSin = 90, kwCos, kwTan, kwExp, kwLog, kwLog10, kwInt, kwSqrt,
  kwAsin, kwAcos, kwAtan, kwAbs, kwC, kwPi, kwPhi,
};

// Opcodes. Each is one byte; only opPushConst has an operand byte. Stack effects are given
// as "in -> out"; for two operands the left one was pushed first.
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
};

// The formula compiler and evaluator in one object: a scanner over UTF-16 text, a
// recursive-descent parser that writes stack-machine bytes straight into Code, and the
// evaluator that runs them for one point. Not re-entrant: Compile and Evaluate work in the
// object's own members, so one object serves one compilation or evaluation at a time
// (copies are independent and may evaluate on other threads).
class zCompiler {
 public:
  static constexpr int32_t MaxConsts = 255;
  static constexpr int32_t MaxCode = 4096;
  static constexpr int32_t MaxStack = 50;
  // Deepest nesting of parentheses, unary signs and function arguments that Compile follows;
  // deeper text is refused with an error instead of exhausting the machine stack.
  static constexpr int32_t MaxNesting = 256;

  zCompiler();

  // Compiles text into Code/Consts. Returns Error: true when the scanner or parser recorded
  // an error (message in ErrorMessage). Whatever was compiled becomes the program, also after
  // an error. Never writes beyond Consts or Code; never throws.
  bool Compile(const std::u16string& text);

  // Runs the program for z. An empty program gives 0 + 0i. An instruction without an
  // operation (LOG10, INT, ABS, any unknown byte), one that finds too few values, a push
  // beyond the 50 slots, or a constant operand outside the table sets Error, ends the
  // evaluation and gives (RealNaN, RealNaN). Never reads or writes outside Stack or Code.
  Complex Evaluate(Complex z);

  // Scanner steps, public so that the token stream can be examined on its own.
  void NextChar();
  int32_t NextToken();
  void SetError(const std::u16string& message);

  const std::u16string* Keywords;
  int32_t KeywordCount;
  std::u16string Source;
  int32_t Pos;
  int32_t Token;
  int8_t Ch;
  double TokenValue;
  std::u16string TokenText;
  Complex Point;
  double Consts[MaxConsts];
  int32_t ConstCount;
  bool Error;
  std::u16string ErrorMessage;
  uint8_t Code[MaxCode];
  int32_t CodeLen;
  int32_t ProgramLen;
  Complex Stack[MaxStack];
  int32_t StackTop;

 private:
  void Emit(uint8_t byte);
  void EmitConstant(double value);
  void ParseExpression();
  void ParseTerm();
  void ParsePower();
  void ParsePrimary();
  void ScanIdentifier();
  void ScanNumber();

  int32_t Nesting = 0;
};

#endif
