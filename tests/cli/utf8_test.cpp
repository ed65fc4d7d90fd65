#include "picture/utf8.h"

#include <gtest/gtest.h>

#include <QString>
#include <cstdio>
#include <string>

namespace {

std::string Hex(const std::u16string& text) {
  std::string out;
  char unit[8];
  for (char16_t c : text) {
    std::snprintf(unit, sizeof unit, " %04X", unsigned(c));
    out += unit;
  }
  return out;
}

std::string Hex(const std::string& text) {
  std::string out;
  char byte[4];
  for (char c : text) {
    std::snprintf(byte, sizeof byte, " %02X", unsigned(static_cast<unsigned char>(c)));
    out += byte;
  }
  return out;
}

TEST(Utf8, DecodesWellFormedAndReplacesEachBadByte) {
  struct Case {
    std::string bytes;
    std::u16string units;
  };
  const std::u16string R(1, u'\xFFFD');
  const Case cases[] = {
      // Well-formed, at the edges of each length.
      {"", u""},
      {"z^2+1", u"z^2+1"},
      {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
      {"\x7F", u"\x7F"},
      {"\xC2\x80", u"\x0080"},
      {"\xC5\xBA", u"\x017A"},
      {"\xDF\xBF", u"\x07FF"},
      {"\xE0\xA0\x80", u"\x0800"},
      {"\xED\x9F\xBF", u"\xD7FF"},
      {"\xEE\x80\x80", u"\xE000"},
      {"\xEF\xBF\xBF", u"\xFFFF"},
      {"\xEF\xBF\xBD", R},
      {"\xF0\x90\x80\x80", u"\xD800\xDC00"},
      {"\xF0\x9F\x98\x80", u"\xD83D\xDE00"},
      {"\xF4\x8F\xBF\xBF", u"\xDBFF\xDFFF"},
      // One byte order mark at the start goes, as with Qt; any other stays.
      {"\xEF\xBB\xBFz", u"z"},
      {"\xEF\xBB\xBF", u""},
      {"\xEF\xBB\xBF\xEF\xBB\xBFz", u"\xFEFFz"},
      {"z\xEF\xBB\xBF", u"z\xFEFF"},
      // Overlong forms: one U+FFFD per byte.
      {"\xC0\x80", R + R},
      {"\xC1\xBA", R + R},
      {"\xE0\x81\xBA", R + R + R},
      {"\xE0\x9F\xBF", R + R + R},
      {"\xF0\x80\x81\xBA", R + R + R + R},
      {"\xF0\x8F\xBF\xBF", R + R + R + R},
      // Truncated: the byte that ends the sequence early is read again on its own.
      {"\xC5", R},
      {"\xC5z", R + u"z"},
      {"\xE4\xB9", R + R},
      {"\xE4\xB9z", R + R + u"z"},
      {"\xF0\x9F\x98", R + R + R},
      {"\xF0\x9F\x98z", R + R + R + u"z"},
      {"\xE4\xC5\xBA", R + u"\x017A"},
      // Encoded surrogates, alone or paired as CESU-8 writes them.
      {"\xED\xA0\x80", R + R + R},
      {"\xED\xBF\xBF", R + R + R},
      {"\xED\xA0\xBD\xED\xB8\x80", R + R + R + R + R + R},
      // Beyond U+10FFFF, bytes that never occur, stray continuations.
      {"\xF4\x90\x80\x80", R + R + R + R},
      {"\xF5\x80\x80\x80", R + R + R + R},
      {"\xF8\x88\x80\x80\x80", R + R + R + R + R},
      {"\xFE\xFFz", R + R + u"z"},
      {"\x80", R},
      {"\xBF\xBFz", R + R + u"z"},
  };
  for (const Case& c : cases) EXPECT_EQ(Hex(FromUtf8(c.bytes)), Hex(c.units)) << Hex(c.bytes);
}

TEST(Utf8, EncodesPairsAndReplacesLoneSurrogates) {
  struct Case {
    std::u16string units;
    std::string bytes;
  };
  const std::string R = "\xEF\xBF\xBD";
  const Case cases[] = {
      {u"", ""},
      {u"z", "z"},
      {std::u16string(u"\0", 1), std::string("\0", 1)},
      {u"\x0080\x07FF", "\xC2\x80\xDF\xBF"},
      {u"\x0800\xFFFF", "\xE0\xA0\x80\xEF\xBF\xBF"},
      {u"\xFEFFz", "\xEF\xBB\xBFz"},
      {u"\xD800\xDC00", "\xF0\x90\x80\x80"},
      {u"\xDBFF\xDFFF", "\xF4\x8F\xBF\xBF"},
      // Unpaired: each surrogate alone is one U+FFFD.
      {u"a\xD800"
       u"b",
       "a" + R + "b"},
      {u"\xD83D", R},
      {u"\xDE00", R},
      {u"\xDE00\xD83D", R + R},
      {u"\xD83D\xD83D\xDE00", R + "\xF0\x9F\x98\x80"},
      {u"\xD83D\xDE00\xDE00", "\xF0\x9F\x98\x80" + R},
  };
  for (const Case& c : cases) EXPECT_EQ(Hex(ToUtf8(c.units)), Hex(c.bytes)) << Hex(c.units);
}

// Every Unicode scalar value, both ways, against Qt, whose conversions the tool used before.
TEST(Utf8, EveryScalarValueConvertsAsQtConvertsIt) {
  for (char32_t code = 0; code <= 0x10FFFF; ++code) {
    if (code >= 0xD800 && code <= 0xDFFF) continue;
    const QString one = QString::fromUcs4(&code, 1);
    const std::u16string units = one.toStdU16String();
    const std::string bytes = one.toUtf8().toStdString();
    // Qt drops a leading byte order mark when it reads.
    const std::u16string read =
        QString::fromUtf8(bytes.data(), qsizetype(bytes.size())).toStdU16String();
    ASSERT_EQ(ToUtf8(units), bytes) << std::hex << uint32_t(code);
    ASSERT_EQ(FromUtf8(bytes), read) << std::hex << uint32_t(code);
    ASSERT_EQ(FromUtf8("z" + bytes), u"z" + units) << std::hex << uint32_t(code);
  }
}

// Every string of two bytes, and of three that starts with a lead byte of a longer sequence,
// gives Qt's count of U+FFFD as well as its code points.
TEST(Utf8, ShortByteStringsDecodeAsQtDecodesThem) {
  for (int a = 0; a < 256; ++a) {
    for (int b = 0; b < 256; ++b) {
      const std::string two{char(a), char(b)};
      ASSERT_EQ(FromUtf8(two), QString::fromUtf8(two.data(), 2).toStdU16String()) << Hex(two);
      if (a < 0xE0 || a > 0xF4) continue;
      for (int c = 0; c < 256; ++c) {
        const std::string three{char(a), char(b), char(c)};
        ASSERT_EQ(FromUtf8(three), QString::fromUtf8(three.data(), 3).toStdU16String())
            << Hex(three);
      }
    }
  }
}

}  // namespace
