#ifndef CHROMAPLANE_FORMULA_ZCOMPILER_H
#define CHROMAPLANE_FORMULA_ZCOMPILER_H

#include <cstdint>
#include <string>
#include <vector>

#include "formula/complex.h"
#include "formula/opcodes.h"
#include "formula/parameters.h"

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
  // A function beyond the keywords (the Extra rows of FunctionTable): its kind is its opcode,
  // opSinh to opLambertW.
  tkFunction = 116,
  // A name declared in Parameters; TokenText holds it in upper case. Compiled to opPushParam.
  // Above every opcode, so that no function added later can take its number.
  tkParameter = 256,
};

// Keyword kinds, 90 + the keyword's position in the table (KeywordNames in zcompiler.cpp, tied
// to this enumeration there by static_asserts).
enum KeywordKind : int32_t {
  kwSin = 90,  // "SIN", a one-argument function: its kind is its opcode
  kwCos,       // "COS", function
  kwTan,       // "TAN", function
  kwExp,       // "EXP", function
  kwLog,       // "LOG", function
  kwLog10,     // "LOG10", function without an operation
  kwInt,       // "INT", function without an operation
  kwSqrt,      // "SQRT", function
  kwAsin,      // "ASIN", function
  kwAcos,      // "ACOS", function
  kwAtan,      // "ATAN", function
  kwAbs,       // "ABS", function without an operation
  kwC,         // "C", the two-argument constructor c(a, b): opMakeComplex
  kwPi,        // "PI", a constant
  kwPhi,       // "PHI", a constant
};

// The parser copies a token's kind straight into the code, so these kinds are opcodes too.
static_assert(int32_t{opAdd} == tkPlus && int32_t{opSub} == tkMinus && int32_t{opMul} == tkTimes &&
              int32_t{opDiv} == tkDivide && int32_t{opPow} == tkPower);
static_assert(int32_t{opSin} == kwSin && int32_t{opCos} == kwCos && int32_t{opTan} == kwTan &&
              int32_t{opExp} == kwExp && int32_t{opLog} == kwLog && int32_t{opLog10} == kwLog10 &&
              int32_t{opInt} == kwInt && int32_t{opSqrt} == kwSqrt && int32_t{opAsin} == kwAsin &&
              int32_t{opAcos} == kwAcos && int32_t{opAtan} == kwAtan && int32_t{opAbs} == kwAbs &&
              int32_t{opMakeComplex} == kwC);
static_assert(int32_t{kwSin} == int32_t{tkKeyword});
static_assert(int32_t{opSinh} == tkFunction && opLambertW > opSinh,
              "the function tokens follow every other token kind");

// The formula compiler and evaluator in one object: a scanner over UTF-16 text, a descent
// parser (its rules in progress on a heap stack) that writes stack-machine bytes straight into
// Code, and the evaluator that runs them for one point. Not re-entrant: Compile and Evaluate
// work in the object's own members, so one object serves one compilation or evaluation at a
// time (copies are independent and may evaluate on other threads).
class zCompiler {
 public:
  static constexpr int32_t MaxConsts = 255;
  static constexpr int32_t MaxCode = 4096;
  static constexpr int32_t MaxStack = 50;
  // Most levels of parentheses, unary signs and function arguments that may enclose an
  // operand. The parser keeps its rules in progress on a heap stack of two bytes a step, not
  // on the thread's stack, so the limit bounds only time and memory: far beyond any formula
  // that fits in MaxCode bytes, and a million "(" are refused within milliseconds.
  static constexpr int32_t MaxNesting = 10000;

  zCompiler();

  // Compiles text into Code/Consts. Returns Error: true when the scanner or parser recorded
  // an error (message in ErrorMessage; when memory runs out the message is empty). Whatever
  // was compiled becomes the program, also after an error. Never writes beyond Consts or
  // Code; never throws.
  bool Compile(const std::u16string& text);

  // Runs the program for z. An empty program gives 0 + 0i. An instruction without an
  // operation (LOG10, INT, ABS, any unknown byte), one that finds too few values, a push
  // beyond the 50 slots, or a constant operand outside the table sets Error, ends the
  // evaluation and gives (RealNaN, RealNaN). Never reads or writes outside Stack or Code.
  Complex Evaluate(Complex z);

  // Scanner steps, public so that the token stream can be examined on its own. NextToken
  // throws std::bad_alloc when memory runs out (Compile turns that into an error).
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
  // What each constant's double leaves of its value as written (the literal's decimal value,
  // π to 32 digits): the low parts of the double-double evaluation, 0 where the double is exact.
  double ConstsLow[MaxConsts];
  int32_t ConstCount;
  bool Error;
  std::u16string ErrorMessage;
  uint8_t Code[MaxCode];
  int32_t CodeLen;
  int32_t ProgramLen;
  Complex Stack[MaxStack];
  int32_t StackTop;
  // The names that Compile takes as parameters, and the values that Evaluate pushes for them.
  // The scanner looks a name up here only when it is neither a keyword nor a function, so with
  // none declared every text compiles exactly as in the language without parameters. A new
  // value takes effect at the next Evaluate; new names need a new Compile.
  ParameterSet Parameters;

 private:
  // A step of the parser still to run: the start of a grammar rule, or what a rule does once
  // the rule it called has finished. Steps run last-in first-out, as calls would return.
  enum class ParseStep : uint8_t {
    Expression,  // start of the rules, each named after its parse function
    Term,
    Power,
    Primary,
    MoreTerms,       // after a Term of an Expression: emit Kind (if any), look for "+" or "-"
    MoreFactors,     // after a Power of a Term: emit Kind (if any), look for "*" or "/"
    MorePowers,      // after a Primary of a Power: emit Kind (if any), look for "^"
    EmitAndLeave,    // after a function argument or a negated operand: emit Kind, leave
    Leave,           // after the operand of a unary "+": leave the level
    CloseGroup,      // after "(" Expression: skip the ")" unchecked, leave
    SecondArgument,  // after the first argument of "C": skip the ",", parse the second
    CloseArguments,  // after the second argument of "C": skip the ")", emit, leave
  };
  struct PendingStep {
    ParseStep Step;
    uint8_t Kind;  // the opcode a continuation emits; 0 (no opcode) for none
  };

  void Emit(uint8_t byte);
  void EmitConstant(double value, double low = 0.0);
  void EmitParameter(int32_t index);
  void Parse();
  void RunStep(PendingStep step);
  void Call(ParseStep rule, ParseStep then, uint8_t kind);
  void EnterLevel(ParseStep rule, ParseStep then, uint8_t kind);
  void LeaveLevel();
  void MoreOperators(uint8_t pending, int32_t first, int32_t second, ParseStep loop,
                     ParseStep operand);
  void ParseExpression();
  void ParseTerm();
  void ParsePower();
  void ParsePrimary();
  void ParseOperand();
  void ParseSign();
  void ParseGroup();
  void ParseFunction();
  void ParsePair();
  void ScanIdentifier();
  void ScanNumber();

  std::vector<PendingStep> Pending;
  int32_t Nesting = 0;  // levels that enclose the next Primary
};

// What an identifier in upper case is to the scanner when no parameter is declared:
// tkVariable, tkImagUnit, a keyword kind (kwSin to kwPhi), a function's opcode (opSinh to
// opLambertW), or tkEnd when it is no name of the language.
int32_t LanguageWord(const std::u16string& upperName);

#endif
