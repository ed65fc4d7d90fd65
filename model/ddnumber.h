#ifndef CHROMAPLANE_MODEL_DDNUMBER_H
#define CHROMAPLANE_MODEL_DDNUMBER_H

// Decimal text for double-double numbers (hi + lo, |lo| <= ulp(hi)/2, about 32 significant
// digits): the centre of a deep zoom is written and read with as many digits as it needs, and
// reads back to the same two doubles.
//
// Method: exact integer arithmetic (a small big-integer of 32-bit limbs). A text D·10^E is turned
// into the integer floor(D·2^s / 10^-E) with at least 130 bits and a flag for a remainder, then
// rounded to the nearest double (ties to even) for hi and the exact rest rounded the same way
// for lo; so hi is the double that the C library reads and lo the double nearest to the rest.
// Writing forms the exact decimal expansion of hi + lo and takes the fewest digits (18 or more)
// that read back to the same pair.

#include <string>

#include "formula/doubledouble.h"

// The significant digits of a number text as written, from the first non-zero digit to the
// last digit, trailing zeros included ("0.1500" has 4); 0 for a text without a non-zero digit.
// Digits of the exponent do not count.
int SignificantDigits(const std::string& text);

// Reads a finite number text in C notation (an optional sign, digits with an optional point,
// an optional exponent; no spaces) into the double-double nearest to it. Counts the first 60
// significant digits exactly and any further ones only as "more"; a value whose size is below
// 1e-280 or above 1e280 gets lo = 0. False for anything else (nan and inf too), *value
// untouched.
bool ReadDoubleDouble(const std::string& text, doubledouble::Dd* value);

// The fewest digits, at least 18, that ReadDoubleDouble reads back to value exactly, in the
// notation of ExactNumber ("0.100000000000000000000000000000007", "1.2345678901234567890e-07");
// value is a double-double with lo != 0 and finite parts.
std::string ExactDoubleDouble(doubledouble::Dd value);

// value to at most significant digits (1..80) without trailing zeros, in the notation of printf's
// %g ("1.4142135623730950488016887242097", "-2.5e-30"); a value with lo = 0 exactly as
// RoundedNumber writes hi.
std::string RoundedDoubleDouble(doubledouble::Dd value, int significant);

#endif
