#include "app/rtfreader.h"

#include <cctype>
#include <cstring>
#include <map>
#include <vector>

#include <QColor>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

namespace {

enum class Destination { Text, FontTable, ColorTable, Skip };

// The properties a group opens with and gives back when it closes.
struct GroupState {
  Destination Dest = Destination::Text;
  bool Bold = false;
  bool Italic = false;
  bool Underline = false;
  int ColorIndex = 0;      // 0: the automatic colour
  int HalfPoints = 24;     // RTF's default size, 12 pt
  int Font = 0;
  Qt::Alignment Align = Qt::AlignLeft;
  int UnicodeSkip = 1;     // \ucN: fallback characters that follow each \uN
};

// Groups whose content is never shown.
constexpr const char* SkippedDestinations[] = {
    "fldinst", "pict", "info", "stylesheet", "header", "footer", "headerl", "headerr",
    "footerl", "footerr", "object", "listtable", "listoverridetable", "rsidtbl", "generator",
    "themedata", "colorschememapping", "latentstyles", "datastore", "xmlnstbl", "filetbl"};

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
constexpr NamedCharacter NamedCharacters[] = {
    {"line", 0x2028},  {"tab", u'\t'},       {"emdash", 0x2014},    {"endash", 0x2013},
    {"bullet", 0x2022}, {"lquote", 0x2018},  {"rquote", 0x2019},    {"ldblquote", 0x201C},
    {"rdblquote", 0x201D}};

QChar AnsiCharacter(unsigned char byte) {
  if (byte >= 0x80 && byte < 0xA0) return QChar(Cp1252High[byte - 0x80]);
  return QChar(byte);
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

class Reader {
 public:
  Reader(const QByteArray& rtf, QTextDocument* document)
      : Rtf(rtf), Cursor(document) {}

  bool Run(QString* error) {
    while (Pos < Rtf.size()) {
      const char c = Rtf[Pos++];
      if (c == '{') {
        Stack.push_back(State);
      } else if (c == '}') {
        CloseGroup();
        if (Stack.empty()) return true;
      } else if (c == '\\') {
        ReadControl();
      } else if (c != '\r' && c != '\n') {
        Text(AnsiCharacter(static_cast<unsigned char>(c)));
      }
    }
    if (error) *error = QStringLiteral("The RTF text ends inside a group: a closing brace is missing.");
    return false;
  }

 private:
  void CloseGroup() {
    State = Stack.back();
    Stack.pop_back();
    PendingSkip = 0;
  }

  // \word[-]N with its delimiting space, or a control symbol.
  void ReadControl() {
    if (Pos >= Rtf.size()) return;
    const char c = Rtf[Pos];
    if (!std::isalpha(static_cast<unsigned char>(c))) {
      ++Pos;
      ControlSymbol(c);
      return;
    }
    QByteArray word;
    while (Pos < Rtf.size() && std::isalpha(static_cast<unsigned char>(Rtf[Pos]))) word += Rtf[Pos++];
    bool negative = false;
    if (Pos + 1 < Rtf.size() && Rtf[Pos] == '-' && std::isdigit(static_cast<unsigned char>(Rtf[Pos + 1]))) {
      negative = true;
      ++Pos;
    }
    bool hasParam = false;
    long param = 0;
    while (Pos < Rtf.size() && std::isdigit(static_cast<unsigned char>(Rtf[Pos]))) {
      if (param < 100000000) param = param * 10 + (Rtf[Pos] - '0');
      hasParam = true;
      ++Pos;
    }
    if (Pos < Rtf.size() && Rtf[Pos] == ' ') ++Pos;
    ControlWord(word, hasParam, static_cast<int>(negative ? -param : param));
  }

  void ControlSymbol(char c) {
    switch (c) {
      case '\\': case '{': case '}': Text(QChar(c)); break;
      case '\'': {
        const int high = Pos < Rtf.size() ? HexValue(Rtf[Pos]) : -1;
        const int low = Pos + 1 < Rtf.size() ? HexValue(Rtf[Pos + 1]) : -1;
        if (high < 0 || low < 0) return;
        Pos += 2;
        Text(AnsiCharacter(static_cast<unsigned char>(high * 16 + low)));
        break;
      }
      case '~': Text(QChar(0x00A0)); break;
      case '_': Text(QChar(0x2011)); break;
      case '*': State.Dest = Destination::Skip; break;
      case '\n': case '\r': ControlWord("par", false, 0); break;
      default: break;  // \- (optional hyphen), \| and the like show nothing
    }
  }

  void ControlWord(const QByteArray& word, bool hasParam, int param) {
    for (const char* skipped : SkippedDestinations) {
      if (word == skipped) {
        State.Dest = Destination::Skip;
        return;
      }
    }
    if (word == "fonttbl") { State.Dest = Destination::FontTable; return; }
    if (word == "colortbl") { State.Dest = Destination::ColorTable; return; }
    switch (State.Dest) {
      case Destination::Skip: return;
      case Destination::FontTable:
        if (word == "f") FontBeingNamed = param;
        return;
      case Destination::ColorTable:
        if (word == "red") { Red = param; ColorSet = true; }
        if (word == "green") { Green = param; ColorSet = true; }
        if (word == "blue") { Blue = param; ColorSet = true; }
        return;
      case Destination::Text: break;
    }
    const bool on = !hasParam || param != 0;
    if (word == "par") EndParagraph();
    else if (word == "pard") State.Align = Qt::AlignLeft;
    else if (word == "ql") State.Align = Qt::AlignLeft;
    else if (word == "qc") State.Align = Qt::AlignHCenter;
    else if (word == "qr") State.Align = Qt::AlignRight;
    else if (word == "qj") State.Align = Qt::AlignJustify;
    else if (word == "plain") ResetCharacterProperties();
    else if (word == "b") State.Bold = on;
    else if (word == "i") State.Italic = on;
    else if (word == "ul") State.Underline = on;
    else if (word == "ulnone") State.Underline = false;
    else if (word == "cf") State.ColorIndex = param;
    else if (word == "fs") State.HalfPoints = hasParam && param > 0 ? param : 24;
    else if (word == "f") State.Font = param;
    else if (word == "deff") { DefaultFont = param; State.Font = param; }
    else if (word == "uc") State.UnicodeSkip = param > 0 ? param : 0;
    else if (word == "u") {
      Insert(QChar(static_cast<char16_t>(param < 0 ? param + 65536 : param)));
      PendingSkip = State.UnicodeSkip;
    } else {
      for (const NamedCharacter& named : NamedCharacters) {
        if (word == named.Word) Insert(QChar(named.Character));
      }
    }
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
          Fonts[FontBeingNamed] = FontName.trimmed();
          FontName.clear();
        } else {
          FontName += c;
        }
        return;
      case Destination::ColorTable:
        if (c == u';') {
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
    format.setFontPointSize(State.HalfPoints / 2.0);
    const auto font = Fonts.find(State.Font);
    if (font != Fonts.end() && !font->second.isEmpty()) format.setFontFamilies({font->second});
    if (State.ColorIndex > 0 && State.ColorIndex < static_cast<int>(Colors.size()) &&
        Colors[State.ColorIndex].isValid()) {
      format.setForeground(Colors[State.ColorIndex]);
    }
    return format;
  }

  const QByteArray& Rtf;
  qsizetype Pos = 0;
  QTextCursor Cursor;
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

}  // namespace

bool RtfReader::Read(const QByteArray& rtf, QTextDocument* document, QString* error) {
  document->clear();
  if (!rtf.startsWith("{\\rtf")) {
    if (error) *error = QStringLiteral("The text is not RTF: it does not start with {\\rtf.");
    return false;
  }
  return Reader(rtf, document).Run(error);
}
