#ifndef CHROMAPLANE_FORMULA_PARAMETERS_H
#define CHROMAPLANE_FORMULA_PARAMETERS_H

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "formula/complex.h"

// The parameters that the user has declared for a formula: names that the formula may use
// beside z, each with a complex value. A formula compiles a declared name to opPushParam with
// the parameter's index, and the evaluation reads the value from here, so a new value needs no
// new compilation; a new name, a removed one or a new order does (the indexes move).
//
// A name is letters only (A to Z in any case, like the keywords: "a" and "A" are one name), is
// neither a keyword, a function, z nor i, and is not declared already. The first letter case
// given is kept for showing and saving the name. Plain data: copies are independent.
class ParameterSet {
 public:
  // Most parameters of one formula.
  static constexpr int32_t MaxParameters = 8;

  // Adds name with value at the end (index Count() - 1). Returns "" when it was declared, else
  // the reason it was not (CheckName's), and the set is unchanged.
  std::string Declare(const std::string& name, Complex value = {0.0, 0.0});

  // Why name cannot be declared now, as a sentence fragment without a full stop that quotes the
  // name: "" when it can. In this order: an empty name, a character that is not a letter A to
  // Z, a name of the formula language (the variable, the imaginary unit, a constant, a
  // function), a name declared already (in any case), and a set that is full.
  std::string CheckName(const std::string& name) const;

  // The index of the parameter called name in any letter case, or -1.
  int32_t Find(std::string_view name) const;
  // The same for the scanner's upper-case UTF-16 identifier.
  int32_t Find(std::u16string_view name) const;

  // Changes the value of parameter index; false (and nothing changed) for an index that is
  // not declared.
  bool SetValue(int32_t index, Complex value);

  // Removes parameter index; the later ones move down by one. False for an index not declared.
  bool Remove(int32_t index);
  void Clear() { Count_ = 0; }

  int32_t Count() const { return Count_; }
  bool Empty() const { return Count_ == 0; }
  // The name as declared and the value of parameter index, 0 <= index < Count().
  const std::string& Name(int32_t index) const { return Names_[size_t(index)]; }
  Complex Value(int32_t index) const { return Values_[size_t(index)]; }

  // Same names in the same order (letter case included) with the same values, bit for bit.
  bool operator==(const ParameterSet& other) const;
  bool operator!=(const ParameterSet& other) const { return !(*this == other); }

 private:
  std::array<std::string, MaxParameters> Names_;
  std::array<Complex, MaxParameters> Values_{};
  int32_t Count_ = 0;
};

#endif
