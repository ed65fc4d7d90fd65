/*
 * Turns RTF bytes into the formatted text of a QTextDocument in a single forward pass, without
 * building a tree. Each byte is a brace, the start of a control, a raw line break or text;
 * controls change the state of the current group, and text goes wherever that state's destination
 * sends it. An opening brace saves the state and the matching closing brace brings it back, so
 * formatting and destinations end with their group. Fonts and colours are collected from their
 * tables as they pass and looked up by number on each insertion, so a table has to come before the
 * text that uses it.
 */
#include "app/rtfreader.h"

#include <QColor>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <cctype>
#include <cstring>
#include <map>
#include <vector>

namespace {

// Where the characters of the current group go: into the document, into the font names, into the
// colour list, or nowhere.
enum class Destination { Text, FontTable, ColorTable, Skip };

// The properties a group opens with and gives back when it closes.
struct GroupState {
  Destination Dest = Destination::Text;
  bool Bold = false;
  bool Italic = false;
  bool Underline = false;
  int ColorIndex = 0;   // 0: the automatic colour
  int HalfPoints = 24;  // RTF's default size, 12 pt
  // A key into the reader's Fonts map, the N of \fN, not a position in the font table.
  int Font = 0;
  Qt::Alignment Align = Qt::AlignLeft;
  int UnicodeSkip = 1;  // \ucN: fallback characters that follow each \uN
};

// Control words that open a destination, in any group: the two tables and the groups whose
// content is never shown.
struct DestinationWord {
  const char* Word;
  Destination Dest;
};
constexpr DestinationWord DestinationWords[] = {
    {"fonttbl", Destination::FontTable},
    {"colortbl", Destination::ColorTable},
    {"fldinst", Destination::Skip},
    {"pict", Destination::Skip},
    {"info", Destination::Skip},
    {"stylesheet", Destination::Skip},
    {"header", Destination::Skip},
    {"footer", Destination::Skip},
    {"headerl", Destination::Skip},
    {"headerr", Destination::Skip},
    {"footerl", Destination::Skip},
    {"footerr", Destination::Skip},
    {"object", Destination::Skip},
    {"listtable", Destination::Skip},
    {"listoverridetable", Destination::Skip},
    {"rsidtbl", Destination::Skip},
    {"generator", Destination::Skip},
    {"themedata", Destination::Skip},
    {"colorschememapping", Destination::Skip},
    {"latentstyles", Destination::Skip},
    {"datastore", Destination::Skip},
    {"xmlnstbl", Destination::Skip},
    {"filetbl", Destination::Skip},
};

// Windows-1252 at 0x80..0x9F; the rest of the code page equals Latin-1.
constexpr char16_t Cp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Control words that stand for one character.
struct NamedCharacter {
  const char* Word;
  char16_t Character;
};
// clang-format off
constexpr NamedCharacter NamedCharacters[] = {
    {"line", 0x2028},  {"tab", u'\t'},       {"emdash", 0x2014},    {"endash", 0x2013},
    {"bullet", 0x2022}, {"lquote", 0x2018},  {"rquote", 0x2019},    {"ldblquote", 0x201C},
    {"rdblquote", 0x201D}};
// clang-format on

QChar AnsiCharacter(unsigned char byte) {
  // Byte 0x93 takes entry 19 of the table, 0x201C, the left double quotation mark; 0xE9 is outside
  // the range and becomes U+00E9 directly.
  if (byte >= 0x80 && byte < 0xA0) return QChar(Cp1252High[byte - 0x80]);
  return QChar(byte);
}

// Gives -1 for anything that is not a hex digit, including a negative char, so callers can test
// the sign.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

class Reader {
 public:
  Reader(const QByteArray& rtf, QTextDocument* document) : Rtf(rtf), Cursor(document) {}

  bool Run(QString* error) {
    while (Pos < Rtf.size()) {
      const char c = Rtf[Pos++];
      if (c == '{') {
        // Only a copy is pushed: the inner group starts with everything the outer one has, its
        // destination too. That is how {\f0 Arial;} inside the font table is still read as a table
        // entry.
        Stack.push_back(State);
      } else if (c == '}') {
        CloseGroup();
        // The brace that closes the outermost group ends the text; bytes after it are not read.
        // This also keeps CloseGroup from meeting an empty stack, since Read makes sure that the
        // first byte is an opening brace.
        if (Stack.empty()) return true;
      } else if (c == '\\') {
        // Pos is already past the backslash here, so ReadControl starts at the character that
        // follows it.
        ReadControl();
      } else if (c != '\r' && c != '\n') {
        Text(AnsiCharacter(static_cast<unsigned char>(c)));
      }
    }
    if (error)
      *error = QStringLiteral("The RTF text ends inside a group: a closing brace is missing.");
    // What was read before the input ran out stays in the document.
    return false;
  }

 private:
  void CloseGroup() {
    State = Stack.back();
    Stack.pop_back();
    // Fallback characters are not looked for beyond the end of the group, so a count left over
    // must not swallow text after the brace.
    PendingSkip = 0;
  }

  // \word[-]N with its delimiting space, or a control symbol.
  void ReadControl() {
    // A backslash as the last byte has nothing to name; Run then ends its loop and reports the
    // missing brace.
    if (Pos >= Rtf.size()) return;
    const char c = Rtf[Pos];
    if (!std::isalpha(static_cast<unsigned char>(c))) {
      ++Pos;
      ControlSymbol(c);
      return;
    }
    QByteArray word;
    while (Pos < Rtf.size() && std::isalpha(static_cast<unsigned char>(Rtf[Pos])))
      word += Rtf[Pos++];
    bool negative = false;
    // A minus belongs to the number only when a digit follows; otherwise it is left in place and
    // read as text.
    if (Pos + 1 < Rtf.size() && Rtf[Pos] == '-' &&
        std::isdigit(static_cast<unsigned char>(Rtf[Pos + 1]))) {
      negative = true;
      ++Pos;
    }
    bool hasParam = false;
    long param = 0;
    while (Pos < Rtf.size() && std::isdigit(static_cast<unsigned char>(Rtf[Pos]))) {
      // Digits are added only while param is below 100000000, so it never exceeds 999999999 and
      // fits an int. Further digits are still consumed, or they would show up as text.
      if (param < 100000000) param = param * 10 + (Rtf[Pos] - '0');
      hasParam = true;
      ++Pos;
    }
    // One space only delimits the word and is dropped; a second one is text.
    if (Pos < Rtf.size() && Rtf[Pos] == ' ') ++Pos;
    ControlWord(word, hasParam, static_cast<int>(negative ? -param : param));
  }

  void ControlSymbol(char c) {
    switch (c) {
      case '\\':
      case '{':
      case '}': Text(QChar(c)); break;
      case '\'': {
        const int high = Pos < Rtf.size() ? HexValue(Rtf[Pos]) : -1;
        const int low = Pos + 1 < Rtf.size() ? HexValue(Rtf[Pos + 1]) : -1;
        // Without two hex digits nothing more is consumed, and the characters after the quote are
        // read as usual.
        if (high < 0 || low < 0) return;
        Pos += 2;
        Text(AnsiCharacter(static_cast<unsigned char>(high * 16 + low)));
        break;
      }
      case '~': Text(QChar(0x00A0)); break;
      case '_': Text(QChar(0x2011)); break;
      // Marks the group as one to ignore; a destination word that follows can still replace this,
      // because ControlWord looks those up before it tests the destination.
      case '*': State.Dest = Destination::Skip; break;
      // A backslash before a raw line break acts as \par, through ControlWord so that skipped
      // groups and tables ignore it.
      case '\n':
      case '\r': ControlWord("par", false, 0); break;
      default: break;  // \- (optional hyphen), \| and the like show nothing
    }
  }

  // A control word's parameter: whether one was written, and its value (0 when not).
  struct Param {
    bool Given;
    int Value;
    // A property word without a parameter switches on; a trailing 0 switches off.
    bool On() const { return !Given || Value != 0; }
  };
  using Action = void (*)(Reader&, Param);
  struct ActionWord {
    const char* Word;
    Action Apply;
  };
  struct ColorWord {
    const char* Word;
    // A pointer to the Reader member that receives the value, so one loop serves the three
    // channels.
    int Reader::*Channel;
  };
  static const ActionWord TextWords[];
  static const ColorWord ColorWords[];

  // Acts on a control word by the tables below; unknown words are ignored.
  void ControlWord(const QByteArray& word, bool hasParam, int param);

  void UnicodeCharacter(int code) {
    Insert(QChar(static_cast<char16_t>(code < 0 ? code + 65536 : code)));
    PendingSkip = State.UnicodeSkip;
  }

  void ResetCharacterProperties() {
    const GroupState defaults;
    State.Bold = defaults.Bold;
    State.Italic = defaults.Italic;
    State.Underline = defaults.Underline;
    State.ColorIndex = defaults.ColorIndex;
    State.HalfPoints = defaults.HalfPoints;
    State.Font = DefaultFont;
  }

  void Text(QChar c) {
    switch (State.Dest) {
      case Destination::Skip: return;
      case Destination::FontTable:
        if (c == u';') {
          // The semicolon ends a name; trimming removes blanks around it. A number defined twice
          // keeps the later name.
          Fonts[FontBeingNamed] = FontName.trimmed();
          FontName.clear();
        } else {
          FontName += c;
        }
        return;
      case Destination::ColorTable:
        if (c == u';') {
          // A semicolon with no channel set stores an invalid colour, which keeps the numbering:
          // {\colortbl;\red255\green0\blue0;} makes entry 0 the automatic colour and entry 1 red,
          // as \cf1 expects.
          Colors.push_back(ColorSet ? QColor(Red, Green, Blue) : QColor());
          Red = Green = Blue = 0;
          ColorSet = false;
        }
        return;
      case Destination::Text:
        if (PendingSkip > 0) {
          --PendingSkip;
          return;
        }
        Insert(c);
        return;
    }
  }

  void Insert(QChar c) {
    if (State.Dest != Destination::Text) return;
    OpenBlockIfNeeded();
    // Alignment belongs to the whole block, so it is set again with each character: when it
    // changes within a paragraph, the last one in force decides.
    Cursor.setBlockFormat(BlockFormat());
    Cursor.insertText(QString(c), CharFormat());
  }

  // The block that \par ends takes the current paragraph and character formats, the latter
  // so that an empty line is as high as its font says.
  void EndParagraph() {
    OpenBlockIfNeeded();
    Cursor.setBlockFormat(BlockFormat());
    Cursor.setBlockCharFormat(CharFormat());
    NeedBlock = true;
  }

  // A new block is opened only when something follows the \par, so the last \par of the
  // text leaves no empty block behind it.
  void OpenBlockIfNeeded() {
    // For a\par\par b the first \par only sets the flag, the second opens the empty block and sets
    // it again, and the next character opens the third block.
    if (!NeedBlock) return;
    Cursor.insertBlock();
    NeedBlock = false;
  }

  QTextBlockFormat BlockFormat() const {
    QTextBlockFormat format;
    format.setAlignment(State.Align);
    return format;
  }

  QTextCharFormat CharFormat() const {
    QTextCharFormat format;
    format.setFontWeight(State.Bold ? QFont::Bold : QFont::Normal);
    format.setFontItalic(State.Italic);
    format.setFontUnderline(State.Underline);
    // RTF counts in half points: \fs24 gives 12 pt and \fs21 gives 10.5 pt.
    format.setFontPointSize(State.HalfPoints / 2.0);
    const auto font = Fonts.find(State.Font);
    // A number without a named font sets no family, which leaves the choice to the document's
    // default font.
    if (font != Fonts.end() && !font->second.isEmpty()) format.setFontFamilies({font->second});
    // Index 0, an index outside the table and an invalid entry all leave the foreground unset, so
    // the text keeps the default colour.
    if (State.ColorIndex > 0 && State.ColorIndex < static_cast<int>(Colors.size()) &&
        Colors[State.ColorIndex].isValid()) {
      format.setForeground(Colors[State.ColorIndex]);
    }
    return format;
  }

  // Held by reference, so the bytes must outlive the reader; Read runs it to the end within one
  // expression.
  const QByteArray& Rtf;
  qsizetype Pos = 0;
  QTextCursor Cursor;
  // The properties in force now; Stack holds those of the enclosing groups, outermost first.
  GroupState State;
  std::vector<GroupState> Stack;
  bool NeedBlock = false;
  int PendingSkip = 0;
  int DefaultFont = 0;
  std::map<int, QString> Fonts;
  int FontBeingNamed = 0;
  QString FontName;
  std::vector<QColor> Colors;
  int Red = 0;
  int Green = 0;
  int Blue = 0;
  bool ColorSet = false;
};

// What each control word does in running text; words not listed here nor among the named
// characters are ignored.
// clang-format off
const Reader::ActionWord Reader::TextWords[] = {
    {"par",    [](Reader& r, Param) { r.EndParagraph(); }},
    {"pard",   [](Reader& r, Param) { r.State.Align = Qt::AlignLeft; }},
    {"ql",     [](Reader& r, Param) { r.State.Align = Qt::AlignLeft; }},
    {"qc",     [](Reader& r, Param) { r.State.Align = Qt::AlignHCenter; }},
    {"qr",     [](Reader& r, Param) { r.State.Align = Qt::AlignRight; }},
    {"qj",     [](Reader& r, Param) { r.State.Align = Qt::AlignJustify; }},
    {"plain",  [](Reader& r, Param) { r.ResetCharacterProperties(); }},
    {"b",      [](Reader& r, Param p) { r.State.Bold = p.On(); }},
    {"i",      [](Reader& r, Param p) { r.State.Italic = p.On(); }},
    {"ul",     [](Reader& r, Param p) { r.State.Underline = p.On(); }},
    {"ulnone", [](Reader& r, Param) { r.State.Underline = false; }},
    {"cf",     [](Reader& r, Param p) { r.State.ColorIndex = p.Value; }},
    {"fs",     [](Reader& r, Param p) { r.State.HalfPoints = p.Given && p.Value > 0 ? p.Value : 24; }},
    {"f",      [](Reader& r, Param p) { r.State.Font = p.Value; }},
    {"deff",   [](Reader& r, Param p) { r.DefaultFont = r.State.Font = p.Value; }},
    {"uc",     [](Reader& r, Param p) { r.State.UnicodeSkip = p.Value > 0 ? p.Value : 0; }},
    {"u",      [](Reader& r, Param p) { r.UnicodeCharacter(p.Value); }},
};

// The colour table's channels: each sets one channel of the colour that the next ';' ends.
const Reader::ColorWord Reader::ColorWords[] = {
    {"red", &Reader::Red}, {"green", &Reader::Green}, {"blue", &Reader::Blue}};
// clang-format on

void Reader::ControlWord(const QByteArray& word, bool hasParam, int param) {
  for (const DestinationWord& destination : DestinationWords) {
    if (word == destination.Word) {
      State.Dest = destination.Dest;
      return;
    }
  }
  switch (State.Dest) {
    case Destination::Skip: return;
    case Destination::FontTable:
      // Inside the table \fN says which number the coming name belongs to; in running text the
      // same word selects the font.
      if (word == "f") FontBeingNamed = param;
      return;
    case Destination::ColorTable:
      for (const ColorWord& color : ColorWords) {
        if (word == color.Word) {
          this->*color.Channel = param;
          ColorSet = true;
        }
      }
      return;
    case Destination::Text: break;
  }
  for (const ActionWord& action : TextWords) {
    if (word == action.Word) {
      action.Apply(*this, Param{hasParam, param});
      return;
    }
  }
  for (const NamedCharacter& named : NamedCharacters) {
    if (word == named.Word) Insert(QChar(named.Character));
  }
}

}  // namespace

// Clears the document before checking the text, so its former content is gone even when the result
// is false. A null error is allowed and just loses the message.
bool RtfReader::Read(const QByteArray& rtf, QTextDocument* document, QString* error) {
  document->clear();
  if (!rtf.startsWith("{\\rtf")) {
    if (error) *error = QStringLiteral("The text is not RTF: it does not start with {\\rtf.");
    return false;
  }
  return Reader(rtf, document).Run(error);
}
