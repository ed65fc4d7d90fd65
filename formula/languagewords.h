#ifndef CHROMAPLANE_FORMULA_LANGUAGEWORDS_H
#define CHROMAPLANE_FORMULA_LANGUAGEWORDS_H

// The names of the formula language: its keywords and its further functions, as the
// compiler's scanner reads them and as a parameter's name must avoid them.

#include <cstdint>
#include <string>

#include "formula/tokens.h"

constexpr int32_t KeywordTableSize = int32_t{kwPhi} - int32_t{tkKeyword} + 1;

// The keywords' names in upper case, the one at position k of token kind tkKeyword + k: the
// shared table that every zCompiler's Keywords points at, filled once.
const std::u16string* KeywordTable();

// The function of FunctionTable's Extra rows named by an upper-case identifier, or 0.
uint8_t ExtraFunction(const std::u16string& name);

// What an identifier in upper case is to the scanner when no parameter is declared:
// tkVariable, tkImagUnit, a keyword kind (kwSin to kwPhi), a function's opcode (opSinh to
// opLambertW), or tkEnd when it is no name of the language.
int32_t LanguageWord(const std::u16string& upperName);

#endif
