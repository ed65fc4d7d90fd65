#ifndef CHROMAPLANE_APP_WHOLENUMBER_H
#define CHROMAPLANE_APP_WHOLENUMBER_H

#include <QString>
#include <cstdint>

// Reads a whole number the way the save dialog's width is read: leading spaces, an optional
// sign, then decimal digits, or hexadecimal digits after "$" or "0x"/"0X"; nothing may follow,
// and the value must fit 32 signed bits. Returns false (and leaves *value alone) otherwise,
// for example for "", " ", "12.5", "2048 " and "2147483648". Independent of the locale.
bool ParseWholeNumber(const QString& text, int32_t* value);

#endif
