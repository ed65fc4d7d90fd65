#ifndef CHROMAPLANE_MODEL_PARAMETERTEXT_H
#define CHROMAPLANE_MODEL_PARAMETERTEXT_H

// Parameters as text: the command line's "NAME=VALUE" and the list that a saved picture
// carries. Values are written exactly, so reading them back gives the same doubles.

#include <string>

#include "formula/complex.h"
#include "formula/parameters.h"

// Splits "NAME=VALUE" at its first "=" (the name may be empty, the value may hold further
// "="). False when there is no "=".
bool SplitParameterAssignment(const std::string& text, std::string* name, std::string* value);

// Reads a value written "RE" (imaginary part +0) or "RE,IM": each part a finite number as
// ReadNumber reads it (C notation, no spaces), as the command line's --center reads its parts.
// False, *value untouched, for anything else (also a part beyond the double range).
bool ReadParameterValue(const std::string& text, Complex* value);

// "RE" when the imaginary part is +0, else "RE,IM", each with ExactNumber: ReadParameterValue
// gives back the same bits.
std::string WriteParameterValue(Complex value);

// Declares the parameter that one "NAME=VALUE" of the command line gives, with its value.
// Returns "" when it did, else why not as a phrase that names the option (without its dashes)
// and quotes what was given, the set unchanged: "param must be NAME=VALUE, not '...'", "param
// '...': " + ParameterSet::CheckName's reason, "param value must be RE or RE,IM (finite
// numbers), not '...'".
std::string DeclareParameterAssignment(const std::string& text, ParameterSet* parameters);

// The list that a picture carries: "NAME=VALUE" for each parameter in order, joined by ";"
// ("a=0.5,0.25;b=1"); "" for no parameters.
std::string WriteParameterList(const ParameterSet& parameters);

// Reads such a list (the names as Declare takes them, in order; the values as
// ReadParameterValue). Returns true with *parameters replaced, or false, *parameters untouched,
// when any part of it is wrong: a list is taken whole or not at all. "" is no parameters.
bool ReadParameterList(const std::string& text, ParameterSet* parameters);

#endif
