/*
 * Turns named complex parameters into text and back, one at a time as NAME=VALUE or as a whole set
 * joined by semicolons. Both directions share the same value reader and writer, and both readers
 * of assignments split the text the same way. A single declaration reports failure as a message, a
 * list only as false.
 */
#include "model/parametertext.h"

#include <cmath>

#include "model/planeregion.h"

// Cuts at the first "=", so "a=b=c" gives "a" and "b=c"; without one, both outputs stay as they
// were.
bool SplitParameterAssignment(const std::string& text, std::string* name, std::string* value) {
  const size_t equals = text.find('=');
  if (equals == std::string::npos) return false;
  *name = text.substr(0, equals);
  *value = text.substr(equals + 1);
  return true;
}

bool ReadParameterValue(const std::string& text, Complex* value) {
  Complex read{0.0, 0.0};
  if (text.find(',') == std::string::npos) {
    if (!ReadNumber(text, &read.re)) return false;
  } else if (!ReadPoint(text, &read)) {
    return false;
  }
  if (!std::isfinite(read.re) || !std::isfinite(read.im)) return false;
  *value = read;
  return true;
}

std::string WriteParameterValue(Complex value) {
  // Negative zero equals 0.0, so the sign is tested too: (2, -0.0) is written as a pair, since a
  // lone number reads back with imaginary part +0.
  if (value.im == 0.0 && !std::signbit(value.im)) return ExactNumber(value.re);
  return WritePoint(value);
}

std::string DeclareParameterAssignment(const std::string& text, ParameterSet* parameters) {
  std::string name, valueText;
  if (!SplitParameterAssignment(text, &name, &valueText))
    return "param must be NAME=VALUE, not '" + text + "'";
  Complex value;
  // The name first: a value means nothing without a name to give it to.
  const std::string problem = parameters->CheckName(name);
  if (!problem.empty()) return "param '" + text + "': " + problem;
  if (!ReadParameterValue(valueText, &value))
    return "param value must be RE or RE,IM (finite numbers), not '" + valueText + "'";
  parameters->Declare(name, value);
  return {};
}

std::string WriteParameterList(const ParameterSet& parameters) {
  std::string list;
  for (int32_t k = 0; k < parameters.Count(); ++k) {
    if (k > 0) list += ';';
    list += parameters.Name(k) + "=" + WriteParameterValue(parameters.Value(k));
  }
  return list;
}

bool ReadParameterList(const std::string& text, ParameterSet* parameters) {
  // Filled apart from *parameters, so a bad entry halfway leaves the caller's set unchanged; empty
  // text replaces it with an empty set.
  ParameterSet read;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(';', start);
    if (end == std::string::npos) end = text.size();
    std::string name, valueText;
    Complex value;
    if (!SplitParameterAssignment(text.substr(start, end - start), &name, &valueText) ||
        !ReadParameterValue(valueText, &value) || !read.Declare(name, value).empty())
      return false;
    start = end + 1;
    // A ";" at the very end would stand for a parameter without a name.
    if (end + 1 == text.size()) return false;
  }
  *parameters = read;
  return true;
}
