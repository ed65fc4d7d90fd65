#include "formula/zcompiler.h"

#include <stdlib.h>  // strtod_l
#include <locale.h>  // newlocale

#include <cmath>
#include <new>

namespace {

constexpr int32_t KeywordTableSize = 15;

// The keyword at position k has token kind 90 + k (kept in step with KeywordKind).
const std::u16string* KeywordTable() {
  static const std::u16string table[KeywordTableSize] = {
      u"SIN", u"COS", u"TAN",  u"EXP",  u"LOG",  u"LOG10", u"INT", u"SQRT",
      u"ASIN", u"ACOS", u"ATAN", u"ABS", u"C",   u"PI",    u"PHI",
  };
  return table;
}

bool IsLetter(int8_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(int8_t c) { return c >= '0' && c <= '9'; }

char16_t ToUpper(char16_t c) { return (c >= u'a' && c <= u'z') ? char16_t(c - u'a' + u'A') : c; }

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

// Converts number text of the accepted shape; false beyond the double range. The C locale
// makes "." the decimal separator whatever the user's locale.
bool ConvertNumber(const std::u16string& text, double* value) {
  if (!HasNumberShape(text)) return false;
  std::string ascii(text.begin(), text.end());
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
  // An exponent marker without digits means exponent 0: strtod stops before it.
  const double v = strtod_l(ascii.c_str(), nullptr, cLocale);
  if (std::isinf(v)) return false;
  *value = v;
  return true;
}

// Stack values that a program needs at its fullest, counting as the evaluator does; an
// instruction that finds too few values is the evaluator's to refuse, not counted here.
int32_t StackNeed(const uint8_t* code, int32_t length) {
  int32_t count = 0, most = 0;
  for (int32_t ip = 0; ip < length; ++ip) {
    switch (code[ip]) {
      case opPushConst:
        ++ip;
        [[fallthrough]];
      case opPushZ:
      case opPushI:
        ++count;
        break;
      case opAdd: case opSub: case opMul: case opDiv: case opPow: case opMakeComplex:
        if (count > 0) --count;
        break;
      default:
        break;
    }
    if (count > most) most = count;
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
  Nesting = 0;
  try {
    TokenText.clear();
    Source = text;
    Ch = 0;
    NextChar();
    Error = false;
    NextToken();
    ParseExpression();
    // Refused here rather than met pixel by pixel, so the user learns why the picture is black.
    if (!Error && StackNeed(Code, CodeLen) > MaxStack)
      SetError(u"formula needs more than 50 stack values");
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
    if (Error)
      return;
    SetError(u"formula too long: more than 4096 code bytes");
    return;
  }
  Code[CodeLen++] = byte;
}

// Every literal, PI and PHI takes an entry of its own. A full table refuses the constant
// (and so the formula) with an error instead of writing past it; the push is emitted whole
// or not at all, so the evaluator never meets a push without its index byte.
void zCompiler::EmitConstant(double value) {
  if (ConstCount >= MaxConsts) {
    SetError(u"too many constants: more than 255");
    return;
  }
  if (CodeLen > MaxCode - 2) {
    SetError(u"formula too long: more than 4096 code bytes");
    return;
  }
  Emit(opPushConst);
  Emit(static_cast<uint8_t>(ConstCount & 0xFF));
  Consts[ConstCount] = value;
  ++ConstCount;
}

// Expression = Term { ("+" | "-") Term }
void zCompiler::ParseExpression() {
  if (Error) return;
  ParseTerm();
  while (Token == tkPlus || Token == tkMinus) {
    const int32_t kind = Token;
    NextToken();
    ParseTerm();
    Emit(static_cast<uint8_t>(kind));
  }
}

// Term = Power { ("*" | "/") Power }
void zCompiler::ParseTerm() {
  if (Error) return;
  ParsePower();
  while (Token == tkTimes || Token == tkDivide) {
    const int32_t kind = Token;
    NextToken();
    ParsePower();
    Emit(static_cast<uint8_t>(kind));
  }
}

// Power = Primary { "^" Primary }, grouping from the left.
void zCompiler::ParsePower() {
  if (Error) return;
  ParsePrimary();
  while (Token == tkPower) {
    NextToken();
    ParsePrimary();
    Emit(opPow);
  }
}

// Primary = number | "I" | "Z" | "PI" | "PHI" | ("+" | "-") Primary | "(" Expression ")"
//         | function Primary | "C" "(" Primary "," Primary ")" | nothing at the end.
void zCompiler::ParsePrimary() {
  if (Error) return;
  // Each level of parentheses, signs or function arguments recurses; the limit keeps text
  // such as a million "(" from exhausting the machine stack.
  if (Nesting >= MaxNesting) {
    SetError(u"formula nested too deeply: more than 256 levels");
    return;
  }
  struct Level {
    int32_t& depth;
    explicit Level(int32_t& d) : depth(d) { ++depth; }
    ~Level() { --depth; }
  } level(Nesting);

  switch (Token) {
    case tkEnd:
      break;
    case tkNumber:
      EmitConstant(TokenValue);
      NextToken();
      break;
    case tkImagUnit:
      Emit(opPushI);
      NextToken();
      break;
    case tkVariable:
      Emit(opPushZ);
      NextToken();
      break;
    case tkPlus:
      NextToken();
      ParsePrimary();
      break;
    case tkMinus:
      NextToken();
      ParsePrimary();
      Emit(opNeg);
      break;
    case tkLeftParen:
      NextToken();
      ParseExpression();
      NextToken();  // the ")" is expected here and not checked
      break;
    case kwC:
      NextToken();  // "("
      NextToken();
      ParsePrimary();
      NextToken();  // ","
      ParsePrimary();
      NextToken();  // ")"
      Emit(opMakeComplex);
      break;
    case kwPi:
      NextToken();
      EmitConstant(Pi.re);
      break;
    case kwPhi:
      NextToken();
      EmitConstant(Phi.re);
      break;
    default:
      if (Token >= kwSin && Token <= kwAbs) {
        const int32_t kind = Token;
        NextToken();
        ParsePrimary();
        Emit(static_cast<uint8_t>(kind));
      } else {
        SetError(u"unknown symbol: " + TokenText);
      }
      break;
  }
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
#define CHROMAPLANE_BINARY(operation)         \
  CHROMAPLANE_FAIL_UNLESS(count >= 2);        \
  --count;                                    \
  stack[count - 1] = operation(stack[count - 1], stack[count]); \
  break;
#define CHROMAPLANE_UNARY(operation)          \
  CHROMAPLANE_FAIL_UNLESS(count >= 1);        \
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
