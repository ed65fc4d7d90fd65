/*
 * Parses the text in one pass: spaces, sign, base prefix, then digits gathered into a 64-bit
 * magnitude, with the result stored only at the end.
 */
#include "app/wholenumber.h"

bool ParseWholeNumber(const QString& text, int32_t* value) {
  qsizetype i = 0;
  const qsizetype n = text.size();
  while (i < n && text[i] == u' ') ++i;
  bool negative = false;
  if (i < n && (text[i] == u'+' || text[i] == u'-')) {
    negative = text[i] == u'-';
    ++i;
  }
  int base = 10;
  if (i < n && text[i] == u'$') {
    base = 16;
    ++i;
  } else if (i + 1 < n && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
    base = 16;
    i += 2;
  }
  // Catches empty text and a sign or prefix with no digits after it, such as "-" or "0x".
  if (i == n) return false;
  // The magnitude of INT32_MIN is one more than INT32_MAX.
  const int64_t limit = negative ? int64_t{2147483648} : int64_t{2147483647};
  int64_t magnitude = 0;
  for (; i < n; ++i) {
    const char16_t c = text[i].unicode();
    int digit;
    if (c >= u'0' && c <= u'9')
      digit = c - u'0';
    else if (base == 16 && c >= u'a' && c <= u'f')
      digit = c - u'a' + 10;
    else if (base == 16 && c >= u'A' && c <= u'F')
      digit = c - u'A' + 10;
    else
      return false;
    magnitude = magnitude * base + digit;
    // Tested at each digit, so the magnitude never exceeds 2147483648 * 16 + 15 and cannot
    // overflow 64 bits.
    if (magnitude > limit) return false;
  }
  *value = static_cast<int32_t>(negative ? -magnitude : magnitude);
  return true;
}
