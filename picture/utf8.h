// UTF-8 <-> UTF-16 without a toolkit: the command-line tool takes its formulas as bytes from
// argv and hands the compiler UTF-16 text, and the PNG writer checks that a text chunk is
// UTF-8. For well-formed text the results are those of QString::fromUtf8 and QString::toUtf8.
#ifndef CHROMAPLANE_PICTURE_UTF8_H
#define CHROMAPLANE_PICTURE_UTF8_H

#include <cstddef>
#include <string>

namespace utf8 {

constexpr char16_t Replacement = u'\xFFFD';

// The code point of the well-formed sequence at text[at], and its length in *length; 0 in
// *length when text[at] starts no well-formed sequence. Well-formed as Unicode's table of
// UTF-8 byte sequences has it: no overlong forms, no surrogates, nothing beyond U+10FFFF.
inline char32_t DecodeAt(const std::string& text, size_t at, size_t* length) {
  const unsigned char lead = static_cast<unsigned char>(text[at]);
  *length = 0;
  if (lead < 0x80) {
    *length = 1;
    return lead;
  }
  size_t follow = 0;
  char32_t code = 0;
  // The bounds of the byte after the lead; the rest lie in 80..BF.
  unsigned char low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    follow = 1;
    code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    follow = 2;
    code = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;   // below: overlong
    if (lead == 0xED) high = 0x9F;  // above: a surrogate
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    follow = 3;
    code = lead & 0x07;
    if (lead == 0xF0) low = 0x90;   // below: overlong
    if (lead == 0xF4) high = 0x8F;  // above: beyond U+10FFFF
  } else {
    return 0;
  }
  if (at + follow >= text.size()) return 0;
  for (size_t k = 1; k <= follow; ++k) {
    const unsigned char b = static_cast<unsigned char>(text[at + k]);
    if (b < low || b > high) return 0;
    code = (code << 6) | (b & 0x3F);
    low = 0x80;
    high = 0xBF;
  }
  *length = follow + 1;
  return code;
}

}  // namespace utf8

// The UTF-16 of UTF-8 text. A byte that starts no well-formed sequence becomes one U+FFFD and
// decoding goes on at the next byte, so a truncated or overlong sequence, an encoded surrogate
// or a stray continuation byte gives one U+FFFD per byte: Qt's count, which keeps the formula
// text in pictures the same as before. One byte order mark at the very start is dropped, as
// Qt drops it.
inline std::u16string FromUtf8(const std::string& text) {
  std::u16string out;
  out.reserve(text.size());
  size_t at = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  while (at < text.size()) {
    size_t length = 0;
    const char32_t code = utf8::DecodeAt(text, at, &length);
    if (length == 0) {
      out += utf8::Replacement;
      ++at;
      continue;
    }
    at += length;
    if (code < 0x10000) {
      out += static_cast<char16_t>(code);
    } else {
      out += static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
    }
  }
  return out;
}

// The UTF-8 of UTF-16 text. A surrogate without its partner becomes U+FFFD (Qt writes '?',
// which would read as a real question mark in the text); the tool meets none, since its UTF-16
// comes from FromUtf8 or from ASCII messages.
inline std::string ToUtf8(const std::u16string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t code = text[i];
    if (code >= 0xD800 && code <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      code = 0x10000 + ((code - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (code >= 0xD800 && code <= 0xDFFF) {
      code = utf8::Replacement;
    }
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (code >> 18));
      out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }
  return out;
}

#endif
