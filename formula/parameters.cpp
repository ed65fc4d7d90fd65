/*
 * Keeps an ordered list of named complex values in fixed arrays, of which only the first Count_
 * slots are live. Declare admits a name only after CheckName has passed it, and that check uses
 * the same case-blind search as the lookups by name. Changing a value leaves the order alone,
 * while removal closes the gap, so an index is good only until an earlier entry is removed.
 */
#include "formula/parameters.h"

#include <cstring>

#include "formula/languagewords.h"

namespace {

char16_t UpperLetter(char16_t c) {
  return (c >= u'a' && c <= u'z') ? char16_t(c - u'a' + u'A') : c;
}

bool IsLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Through unsigned char, so that a byte from 0x80 up is not sign-extended: 0xE9 becomes 0x00E9,
// not 0xFFE9.
char16_t Unit(char c) {
  return static_cast<char16_t>(static_cast<unsigned char>(c));
}
char16_t Unit(char16_t c) {
  return c;
}

std::u16string Upper(std::string_view name) {
  std::u16string upper;
  upper.reserve(name.size());
  for (const char c : name) upper += UpperLetter(Unit(c));
  return upper;
}

// Equal names: the same letters in any case.
template <typename Text>
bool SameName(const std::string& declared, Text name) {
  if (declared.size() != name.size()) return false;
  for (size_t i = 0; i < name.size(); ++i)
    if (UpperLetter(Unit(declared[i])) != UpperLetter(Unit(name[i]))) return false;
  return true;
}

std::string Quote(const std::string& name) {
  return "'" + name + "'";
}

}  // namespace

std::string ParameterSet::CheckName(const std::string& name) const {
  if (name.empty()) return "a parameter needs a name";
  for (const char c : name)
    if (!IsLetter(c)) return "parameter name " + Quote(name) + " may hold only the letters A to Z";
  // Only letters get this far, so the ASCII upper-casing is enough for the lookup; tkEnd means
  // that the word is not in the language.
  const int32_t word = LanguageWord(Upper(name));
  if (word == tkVariable) return Quote(name) + " is the variable of the formula";
  if (word == tkImagUnit) return Quote(name) + " is the imaginary unit";
  if (word == kwPi || word == kwPhi) return Quote(name) + " is a constant of the formula language";
  if (word != tkEnd) return Quote(name) + " is a function of the formula language";
  if (const int32_t k = Find(std::string_view(name)); k >= 0)
    return Names_[size_t(k)] == name
               ? "parameter " + Quote(name) + " is declared already"
               : Quote(name) + " is declared already as parameter " + Quote(Names_[size_t(k)]);
  // Tested last, so a duplicate name in a full set is reported as a duplicate.
  if (Count_ >= MaxParameters)
    return "a formula takes at most " + std::to_string(MaxParameters) + " parameters";
  return {};
}

std::string ParameterSet::Declare(const std::string& name, Complex value) {
  std::string problem = CheckName(name);
  if (!problem.empty()) return problem;
  // CheckName has refused a full set, so Count_ is at most MaxParameters - 1 here.
  Names_[size_t(Count_)] = name;
  Values_[size_t(Count_)] = value;
  ++Count_;
  return {};
}

int32_t ParameterSet::Find(std::string_view name) const {
  for (int32_t k = 0; k < Count_; ++k)
    if (SameName(Names_[size_t(k)], name)) return k;
  return -1;
}

int32_t ParameterSet::Find(std::u16string_view name) const {
  for (int32_t k = 0; k < Count_; ++k)
    if (SameName(Names_[size_t(k)], name)) return k;
  return -1;
}

bool ParameterSet::SetValue(int32_t index, Complex value) {
  if (index < 0 || index >= Count_) return false;
  Values_[size_t(index)] = value;
  return true;
}

bool ParameterSet::Remove(int32_t index) {
  if (index < 0 || index >= Count_) return false;
  // Moves up from the gap: removing index 0 of 3 copies 1 to 0, then 2 to 1, and slot 2 is
  // cleared.
  for (int32_t k = index; k + 1 < Count_; ++k) {
    Names_[size_t(k)] = std::move(Names_[size_t(k + 1)]);
    Values_[size_t(k)] = Values_[size_t(k + 1)];
  }
  --Count_;
  Names_[size_t(Count_)].clear();
  return true;
}

bool ParameterSet::operator==(const ParameterSet& other) const {
  if (Count_ != other.Count_) return false;
  for (int32_t k = 0; k < Count_; ++k) {
    // Comparing bytes tells 0.0 from -0.0 and lets a NaN equal an identical NaN, which == on
    // doubles would not.
    const Complex a = Values_[size_t(k)], b = other.Values_[size_t(k)];
    if (Names_[size_t(k)] != other.Names_[size_t(k)] || std::memcmp(&a, &b, sizeof a) != 0)
      return false;
  }
  return true;
}
