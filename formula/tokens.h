#ifndef CHROMAPLANE_FORMULA_TOKENS_H
#define CHROMAPLANE_FORMULA_TOKENS_H

// The kinds of token that the formula compiler's scanner hands its parser, below the compiler
// and the words of the language (formula/languagewords.h) that both name them.

#include <cstdint>

#include "formula/opcodes.h"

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

// Keyword kinds, 90 + the keyword's position in the table (KeywordNames in languagewords.cpp,
// tied to this enumeration there by static_asserts).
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

#endif
