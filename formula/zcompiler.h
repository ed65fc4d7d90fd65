#ifndef CHROMAPLANE_FORMULA_ZCOMPILER_H
#define CHROMAPLANE_FORMULA_ZCOMPILER_H

#include <cstdint>
#include <string>
#include <vector>

#include "formula/complex.h"
#include "formula/opcodes.h"
#include "formula/parameters.h"
#include "formula/tokens.h"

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

#endif
