/*
 * Sorts upper-case identifiers into the kinds of word the language knows. LanguageWord tries Z and
 * I, then the keywords, then the Extra functions through ExtraFunction, and the first match
 * decides. Comparisons are exact, so a lower-case name finds nothing.
 */
#include "formula/languagewords.h"

#include <iterator>
#include <string_view>

#include "formula/functiontable.h"

namespace {

// The keyword at position k has token kind 90 + k.
// clang-format off
constexpr std::u16string_view KeywordNames[] = {
    u"SIN",  u"COS",  u"TAN",  u"EXP", u"LOG", u"LOG10", u"INT", u"SQRT",
    u"ASIN", u"ACOS", u"ATAN", u"ABS", u"C",   u"PI",    u"PHI",
};
// clang-format on
static_assert(static_cast<int32_t>(std::size(KeywordNames)) == KeywordTableSize,
              "one keyword per KeywordKind");

constexpr bool KeywordIs(KeywordKind kind, std::u16string_view name) {
  // For kwCos the difference is 1, which picks COS. An index outside the array is no constant
  // expression, so the assertion below would fail to compile.
  return KeywordNames[int32_t{kind} - int32_t{tkKeyword}] == name;
}
static_assert(KeywordIs(kwSin, u"SIN") && KeywordIs(kwCos, u"COS") && KeywordIs(kwTan, u"TAN") &&
                  KeywordIs(kwExp, u"EXP") && KeywordIs(kwLog, u"LOG") &&
                  KeywordIs(kwLog10, u"LOG10") && KeywordIs(kwInt, u"INT") &&
                  KeywordIs(kwSqrt, u"SQRT") && KeywordIs(kwAsin, u"ASIN") &&
                  KeywordIs(kwAcos, u"ACOS") && KeywordIs(kwAtan, u"ATAN") &&
                  KeywordIs(kwAbs, u"ABS") && KeywordIs(kwC, u"C") && KeywordIs(kwPi, u"PI") &&
                  KeywordIs(kwPhi, u"PHI"),
              "KeywordNames must list the keywords in the order of KeywordKind");

}  // namespace

const std::u16string* KeywordTable() {
  static const std::u16string* const table = [] {
    // Static storage keeps the returned pointer valid after the call, so callers must not free it.
    static std::u16string strings[KeywordTableSize];
    for (int32_t k = 0; k < KeywordTableSize; ++k) strings[k] = std::u16string(KeywordNames[k]);
    return strings;
  }();
  return table;
}

uint8_t ExtraFunction(const std::u16string& name) {
  for (const FunctionInfo& f : FunctionTable) {
    if (!f.Extra) continue;
    size_t i = 0;
    while (f.Name[i] != 0 && i < name.size() &&
           name[i] == static_cast<char16_t>(f.Name[i] - 'a' + 'A'))
      ++i;
    // Both must end together: against tanh, TAN stops at i = 3 with the row unfinished, and TANHX
    // at i = 4 with a letter left over.
    if (f.Name[i] == 0 && i == name.size()) return f.Op;
  }
  return 0;
}

int32_t LanguageWord(const std::u16string& upperName) {
  if (upperName == u"Z") return tkVariable;
  if (upperName == u"I") return tkImagUnit;
  for (int32_t k = 0; k < KeywordTableSize; ++k)
    if (upperName == KeywordNames[k]) return tkKeyword + k;
  if (const uint8_t op = ExtraFunction(upperName)) return op;
  return tkEnd;
}
