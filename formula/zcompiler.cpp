#include "formula/zcompiler.h"

#include <locale.h>  // newlocale
#include <stdlib.h>  // strtod_l

#include <algorithm>
#include <cmath>
#include <iterator>
#include <new>
#include <string_view>

#include "formula/ddcomplex.h"
#include "formula/functiontable.h"
#include "formula/languagewords.h"
#include "formula/special.h"

namespace {

bool IsExtraFunction(int32_t token) {
  return token >= opSinh && token <= opLambertW;
}

std::u16string Decimal(int32_t n) {
  const std::string digits = std::to_string(n);
  return std::u16string(digits.begin(), digits.end());
}

// The limit messages, built from the limits they report.
std::u16string TooLongMessage() {
  return u"formula too long: more than " + Decimal(zCompiler::MaxCode) + u" code bytes";
}
std::u16string TooManyConstantsMessage() {
  return u"too many constants: more than " + Decimal(zCompiler::MaxConsts);
}
std::u16string StackMessage() {
  return u"formula needs more than " + Decimal(zCompiler::MaxStack) + u" stack values";
}
std::u16string NestingMessage() {
  return u"formula nested too deeply: more than " + Decimal(zCompiler::MaxNesting) + u" levels";
}

bool IsLetter(int8_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsDigit(int8_t c) {
  return c >= '0' && c <= '9';
}

char16_t ToUpper(char16_t c) {
  return (c >= u'a' && c <= u'z') ? char16_t(c - u'a' + u'A') : c;
}

// Number text has the shape digits ["." digits*] [("e"|"E") digits*]; the scanner already
// collected only digits, points and exponent markers, so only their order needs checking.
bool HasNumberShape(const std::u16string& text) {
  size_t i = 0;
  const size_t n = text.size();
  auto digits = [&] {
    const size_t start = i;
    while (i < n && text[i] >= u'0' && text[i] <= u'9') ++i;
    return i - start;
  };
  if (digits() == 0) return false;
  if (i < n && text[i] == u'.') {
    ++i;
    digits();
  }
  if (i < n && (text[i] == u'e' || text[i] == u'E')) {
    ++i;
    digits();
  }
  return i == n;
}

// The C locale, which makes "." the decimal separator whatever the user's locale. newlocale
// fails only when memory runs out; that is reported as such (Compile turns it into an error),
// and since an initializer that throws leaves the static unset, the next call tries again.
locale_t CLocale() {
  static const locale_t c = [] {
    const locale_t made = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    if (made == locale_t(nullptr)) throw std::bad_alloc();
    return made;
  }();
  return c;
}

// Converts number text of the accepted shape; false beyond the double range.
bool ConvertNumber(const std::u16string& text, double* value) {
  if (!HasNumberShape(text)) return false;
  std::string ascii(text.begin(), text.end());
  // An exponent marker without digits means exponent 0: strtod stops before it.
  const double v = strtod_l(ascii.c_str(), nullptr, CLocale());
  if (std::isinf(v)) return false;
  *value = v;
  return true;
}

// Stack values that a program needs at its fullest, counted from the opcode table. An
// instruction that finds too few values is the evaluator's to refuse; here it only leaves the
// count at zero. The parser writes no other byte than the table's.
int32_t StackNeed(const uint8_t* code, int32_t length) {
  int32_t count = 0, most = 0;
  for (int32_t ip = 0; ip < length; ++ip) {
    const OpInfo* op = FindOp(code[ip]);
    if (op == nullptr) continue;
    count = std::max(count + op->Pushes - op->Pops, 0);
    ip += op->OperandBytes;
    most = std::max(most, count);
  }
  return most;
}

}  // namespace

zCompiler::zCompiler()
    : Keywords(KeywordTable()),
      KeywordCount(KeywordTableSize),
      Pos(0),
      Token(tkEnd),
      Ch(0),
      TokenValue(0.0),
      Point{0.0, 0.0},
      Consts{},
      ConstCount(0),
      Error(false),
      Code{},
      CodeLen(0),
      ProgramLen(0),
      StackTop(0) {
  for (Complex& slot : Stack) slot = {0.0, 0.0};
}

void zCompiler::SetError(const std::u16string& message) {
  ErrorMessage = message;
  Error = true;
}

void zCompiler::NextChar() {
  Ch = 0;
  if (Pos >= 0 && static_cast<size_t>(Pos) < Source.size()) {
    // Only the low byte of the UTF-16 unit counts: the language is ASCII.
    Ch = static_cast<int8_t>(Source[static_cast<size_t>(Pos)] & 0xFF);
    ++Pos;
  }
}

void zCompiler::ScanIdentifier() {
  while (IsLetter(Ch) || IsDigit(Ch) || Ch == '_') {
    TokenText += ToUpper(static_cast<char16_t>(Ch));
    NextChar();
  }
  if (TokenText == u"Z") {
    Token = tkVariable;
  } else if (TokenText == u"I") {
    Token = tkImagUnit;
  } else {
    for (int32_t k = 0; k < KeywordCount; ++k) {
      if (TokenText == Keywords[k]) {
        Token = tkKeyword + k;
        return;
      }
    }
    if (const uint8_t op = ExtraFunction(TokenText)) {
      Token = op;
      return;
    }
    // Only a name that is nothing else may be a parameter: with none declared the scanner
    // reports exactly what it always did.
    if (Parameters.Find(std::u16string_view(TokenText)) >= 0) {
      Token = tkParameter;
      return;
    }
    Token = tkEnd;
    SetError(u"unknown symbol:" + TokenText);
  }
}

void zCompiler::ScanNumber() {
  while (IsDigit(Ch) || Ch == '.' || Ch == 'e' || Ch == 'E') {
    TokenText += static_cast<char16_t>(Ch);
    NextChar();
  }
  Token = tkNumber;
  if (!ConvertNumber(TokenText, &TokenValue)) {
    TokenValue = 0.0;
    SetError(u"malformed number:" + TokenText);
  }
}

int32_t zCompiler::NextToken() {
  Token = tkEnd;
  TokenText.clear();
  // Signed comparison: control characters, blanks and every low byte from 128 up separate.
  while (Ch != 0 && Ch <= 32) NextChar();
  if (IsLetter(Ch)) {
    ScanIdentifier();
    return Token;
  }
  if (IsDigit(Ch)) {
    ScanNumber();
    return Token;
  }
  switch (Ch) {
    case 0: Token = tkEnd; break;
    case '(': Token = tkLeftParen; break;
    case ')': Token = tkRightParen; break;
    case '*': Token = tkTimes; break;
    case '+': Token = tkPlus; break;
    case ',': Token = tkComma; break;
    case '-': Token = tkMinus; break;
    case '/': Token = tkDivide; break;
    case '^': Token = tkPower; break;
    default:
      Token = tkEnd;
      SetError(u"character not recognized: " + std::u16string(1, static_cast<char16_t>(Ch)));
      break;
  }
  NextChar();
  return Token;
}

bool zCompiler::Compile(const std::u16string& text) {
  ConstCount = 0;
  Pos = 0;
  StackTop = 0;
  CodeLen = 0;
  try {
    TokenText.clear();
    Source = text;
    Ch = 0;
    NextChar();
    Error = false;
    NextToken();
    Parse();
    // Refused here rather than met pixel by pixel, so the user learns why the picture is black.
    if (!Error && StackNeed(Code, CodeLen) > MaxStack) SetError(StackMessage());
  } catch (const std::bad_alloc&) {
    Error = true;
    ErrorMessage.clear();
  }
  ProgramLen = CodeLen;
  return Error;
}

// A full code array refuses the byte and records the error; the program written so far stays.
// After another error the loops that finish their round may still fill the array: the
// earlier message names the cause, so it is kept.
void zCompiler::Emit(uint8_t byte) {
  if (CodeLen >= MaxCode) {
    if (Error) return;
    SetError(TooLongMessage());
    return;
  }
  Code[CodeLen++] = byte;
}

// Every literal, PI and PHI takes an entry of its own. A full table refuses the constant
// (and so the formula) with an error instead of writing past it; the push is emitted whole
// or not at all, so the evaluator never meets a push without its index byte.
void zCompiler::EmitConstant(double value, double low) {
  if (ConstCount >= MaxConsts) {
    SetError(TooManyConstantsMessage());
    return;
  }
  if (CodeLen > MaxCode - 2) {
    SetError(TooLongMessage());
    return;
  }
  Emit(opPushConst);
  Emit(static_cast<uint8_t>(ConstCount & 0xFF));
  Consts[ConstCount] = value;
  ConstsLow[ConstCount] = low;
  ++ConstCount;
}

// The parameter's push takes two bytes, written whole or not at all, as a constant's.
void zCompiler::EmitParameter(int32_t index) {
  if (CodeLen > MaxCode - 2) {
    SetError(TooLongMessage());
    return;
  }
  Emit(opPushParam);
  Emit(static_cast<uint8_t>(index));
}

// The grammar is recursive, but the parser does not recurse: every rule in progress waits as a
// step on Pending, on the heap, so how deep a formula nests costs no machine stack, whichever
// thread compiles it and however large its frames are under a sanitizer. Each step does what
// the rule would do until the rule calls another, then pushes what is left of it and the
// start of the callee, exactly as a call and its return would order them.
void zCompiler::Parse() {
  Pending.clear();
  Nesting = 0;
  Pending.push_back({ParseStep::Expression, 0});
  while (!Pending.empty()) {
    const PendingStep step = Pending.back();
    Pending.pop_back();
    RunStep(step);
  }
}

void zCompiler::RunStep(PendingStep step) {
  switch (step.Step) {
    case ParseStep::Expression: ParseExpression(); break;
    case ParseStep::Term: ParseTerm(); break;
    case ParseStep::Power: ParsePower(); break;
    case ParseStep::Primary: ParsePrimary(); break;
    case ParseStep::MoreTerms:
      MoreOperators(step.Kind, tkPlus, tkMinus, ParseStep::MoreTerms, ParseStep::Term);
      break;
    case ParseStep::MoreFactors:
      MoreOperators(step.Kind, tkTimes, tkDivide, ParseStep::MoreFactors, ParseStep::Power);
      break;
    case ParseStep::MorePowers:
      MoreOperators(step.Kind, tkPower, tkPower, ParseStep::MorePowers, ParseStep::Primary);
      break;
    case ParseStep::EmitAndLeave:
      Emit(step.Kind);
      LeaveLevel();
      break;
    case ParseStep::Leave: LeaveLevel(); break;
    case ParseStep::CloseGroup:
      NextToken();  // the ")" is expected here and not checked
      LeaveLevel();
      break;
    case ParseStep::SecondArgument:
      NextToken();  // ","
      Call(ParseStep::Primary, ParseStep::CloseArguments, 0);
      break;
    case ParseStep::CloseArguments:
      NextToken();  // ")"
      Emit(opMakeComplex);
      LeaveLevel();
      break;
  }
}

// Runs rule, then the continuation then with kind: pushed in reverse, as steps run last first.
void zCompiler::Call(ParseStep rule, ParseStep then, uint8_t kind) {
  Pending.push_back({then, kind});
  Pending.push_back({rule, 0});
}

// As Call, for a rule nested one level deeper; the continuation leaves the level again.
void zCompiler::EnterLevel(ParseStep rule, ParseStep then, uint8_t kind) {
  ++Nesting;
  Call(rule, then, kind);
}

void zCompiler::LeaveLevel() {
  --Nesting;
}

// One round of a left-associative operator loop: emits the operator of the round just
// finished (none after the first operand), then takes another round while the current token
// is one of the level's operators. The loop does not test Error: a round under way completes,
// as the grammar's loops do.
void zCompiler::MoreOperators(uint8_t pending, int32_t first, int32_t second, ParseStep loop,
                              ParseStep operand) {
  if (pending != 0) Emit(pending);
  if (Token != first && Token != second) return;
  const uint8_t kind = static_cast<uint8_t>(Token);
  NextToken();
  Call(operand, loop, kind);
}

// Expression = Term { ("+" | "-") Term }
void zCompiler::ParseExpression() {
  if (Error) return;
  Call(ParseStep::Term, ParseStep::MoreTerms, 0);
}

// Term = Power { ("*" | "/") Power }
void zCompiler::ParseTerm() {
  if (Error) return;
  Call(ParseStep::Power, ParseStep::MoreFactors, 0);
}

// Power = Primary { "^" Primary }, grouping from the left.
void zCompiler::ParsePower() {
  if (Error) return;
  Call(ParseStep::Primary, ParseStep::MorePowers, 0);
}

// Primary = Operand | Sign | Group | Function | Pair | nothing at the end of the text
void zCompiler::ParsePrimary() {
  if (Error) return;
  if (Nesting > MaxNesting) {
    SetError(NestingMessage());
    return;
  }
  switch (Token) {
    case tkEnd: break;
    case tkNumber:
    case tkImagUnit:
    case tkVariable:
    case kwPi:
    case kwPhi:
    case tkParameter: ParseOperand(); break;
    case tkPlus:
    case tkMinus: ParseSign(); break;
    case tkLeftParen: ParseGroup(); break;
    case kwC: ParsePair(); break;
    default:
      if ((Token >= kwSin && Token <= kwAbs) || IsExtraFunction(Token))
        ParseFunction();
      else
        SetError(u"unknown symbol: " + TokenText);
      break;
  }
}

// Operand = number | "I" | "Z" | "PI" | "PHI" | parameter
void zCompiler::ParseOperand() {
  switch (Token) {
    case tkNumber: {
      double low = 0.0;
      if (!DdDecimalLow(TokenText.data(), static_cast<int>(TokenText.size()), TokenValue, &low))
        low = 0.0;
      EmitConstant(TokenValue, low);
      NextToken();
      break;
    }
    case tkImagUnit:
      Emit(opPushI);
      NextToken();
      break;
    case tkVariable:
      Emit(opPushZ);
      NextToken();
      break;
    case kwPi:
      NextToken();
      EmitConstant(Pi.re, DdPi.lo);
      break;
    case kwPhi:
      NextToken();
      EmitConstant(Phi.re, DdPhi.lo);
      break;
    case tkParameter:
      EmitParameter(Parameters.Find(std::u16string_view(TokenText)));
      NextToken();
      break;
    default: break;
  }
}

// Sign = ("+" | "-") Primary; a "+" writes no code of its own.
void zCompiler::ParseSign() {
  const bool negate = Token == tkMinus;
  NextToken();
  EnterLevel(ParseStep::Primary, negate ? ParseStep::EmitAndLeave : ParseStep::Leave, opNeg);
}

// Group = "(" Expression ")"; the ")" is skipped unchecked, so a missing one is accepted.
void zCompiler::ParseGroup() {
  NextToken();
  EnterLevel(ParseStep::Expression, ParseStep::CloseGroup, 0);
}

// Function = function-keyword Primary: the argument is a primary, so sin z^2 is (sin z)^2.
void zCompiler::ParseFunction() {
  const uint8_t kind = static_cast<uint8_t>(Token);
  NextToken();
  EnterLevel(ParseStep::Primary, ParseStep::EmitAndLeave, kind);
}

// Pair = "C" "(" Primary "," Primary ")"; the three punctuation tokens are skipped unchecked.
void zCompiler::ParsePair() {
  NextToken();  // "("
  NextToken();
  EnterLevel(ParseStep::Primary, ParseStep::SecondArgument, 0);
}

Complex zCompiler::Evaluate(Complex z) {
  Point = z;
  const int32_t length = ProgramLen < 0 ? 0 : (ProgramLen > MaxCode ? MaxCode : ProgramLen);
  const uint8_t* const code = Code;
  Complex* const stack = Stack;
  int32_t ip = 0;
  int32_t count = 0;

// Every way the program can go wrong ends the evaluation with a value that paints black.
#define CHROMAPLANE_FAIL_UNLESS(condition) \
  if (!(condition)) {                      \
    Error = true;                          \
    return {RealNaN, RealNaN};             \
  }
#define CHROMAPLANE_BINARY(operation)                           \
  CHROMAPLANE_FAIL_UNLESS(count >= 2);                          \
  --count;                                                      \
  stack[count - 1] = operation(stack[count - 1], stack[count]); \
  break;
#define CHROMAPLANE_UNARY(operation)              \
  CHROMAPLANE_FAIL_UNLESS(count >= 1);            \
  stack[count - 1] = operation(stack[count - 1]); \
  break;

  while (ip < length) {
    switch (code[ip++]) {
      case opPushConst: {
        CHROMAPLANE_FAIL_UNLESS(ip < length && count < MaxStack);
        const int32_t k = code[ip++];
        CHROMAPLANE_FAIL_UNLESS(k < ConstCount);
        stack[count++] = {Consts[k], 0.0};
        break;
      }
      case opPushParam: {
        // A program compiled for other names than those declared now fails rather than
        // reading a parameter that is not there.
        CHROMAPLANE_FAIL_UNLESS(ip < length && count < MaxStack);
        const int32_t k = code[ip++];
        CHROMAPLANE_FAIL_UNLESS(k < Parameters.Count());
        stack[count++] = Parameters.Value(k);
        break;
      }
      case opPushZ:
        CHROMAPLANE_FAIL_UNLESS(count < MaxStack);
        stack[count++] = Point;
        break;
      case opPushI:
        CHROMAPLANE_FAIL_UNLESS(count < MaxStack);
        stack[count++] = ImaginaryUnit;
        break;
      case opAdd: CHROMAPLANE_BINARY(ComplexAdd)
      case opSub: CHROMAPLANE_BINARY(ComplexSub)
      case opMul: CHROMAPLANE_BINARY(ComplexMul)
      case opDiv: CHROMAPLANE_BINARY(ComplexDiv)
      case opPow: CHROMAPLANE_BINARY(ComplexPow)
      case opMakeComplex: CHROMAPLANE_BINARY(MakeComplex)
      case opNeg: CHROMAPLANE_UNARY(ComplexNeg)
      case opSin: CHROMAPLANE_UNARY(ComplexSin)
      case opCos: CHROMAPLANE_UNARY(ComplexCos)
      case opTan: CHROMAPLANE_UNARY(ComplexTan)
      case opExp: CHROMAPLANE_UNARY(ComplexExp)
      case opLog: CHROMAPLANE_UNARY(ComplexLog)
      case opSqrt: CHROMAPLANE_UNARY(ComplexSqrt)
      case opAsin: CHROMAPLANE_UNARY(ComplexAsin)
      case opAcos: CHROMAPLANE_UNARY(ComplexAcos)
      case opAtan: CHROMAPLANE_UNARY(ComplexAtan)
      case opSinh: CHROMAPLANE_UNARY(ComplexSinh)
      case opCosh: CHROMAPLANE_UNARY(ComplexCosh)
      case opTanh: CHROMAPLANE_UNARY(ComplexTanh)
      case opAsinh: CHROMAPLANE_UNARY(ComplexAsinh)
      case opAcosh: CHROMAPLANE_UNARY(ComplexAcosh)
      case opAtanh: CHROMAPLANE_UNARY(ComplexAtanh)
      case opSec: CHROMAPLANE_UNARY(ComplexSec)
      case opCsc: CHROMAPLANE_UNARY(ComplexCsc)
      case opCot: CHROMAPLANE_UNARY(ComplexCot)
      case opRe: CHROMAPLANE_UNARY(ComplexRe)
      case opIm: CHROMAPLANE_UNARY(ComplexIm)
      case opConj: CHROMAPLANE_UNARY(ComplexConj)
      case opArg: CHROMAPLANE_UNARY(ComplexArg)
      case opMod: CHROMAPLANE_UNARY(ComplexMod)
      case opGamma: CHROMAPLANE_UNARY(ComplexGamma)
      case opZeta: CHROMAPLANE_UNARY(ComplexZeta)
      case opErf: CHROMAPLANE_UNARY(ComplexErf)
      case opLambertW: CHROMAPLANE_UNARY(ComplexLambertW)
      default:
        // LOG10, INT and ABS compile but have no complex operation; no other byte is an
        // instruction at all.
        CHROMAPLANE_FAIL_UNLESS(false);
    }
  }
#undef CHROMAPLANE_UNARY
#undef CHROMAPLANE_BINARY
#undef CHROMAPLANE_FAIL_UNLESS
  return count > 0 ? stack[count - 1] : Complex{0.0, 0.0};
}
