#ifndef CHROMAPLANE_TESTS_APP_DOCUMENTDUMP_H
#define CHROMAPLANE_TESTS_APP_DOCUMENTDUMP_H

// A text document as one line per block, so that whole documents compare in one QCOMPARE:
//   <alignment>: [fragment text]{style} [next fragment]{style} ...
// with alignment L, C, R or J and style "b u i <points> #rrggbb <family>" (only what is set;
// no colour means the automatic one). An empty block shows the style of its block format.

#include <QStringList>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>

inline QString DumpStyle(const QTextCharFormat& format) {
  QStringList parts;
  if (format.fontWeight() >= QFont::Bold) parts << "b";
  if (format.fontUnderline()) parts << "u";
  if (format.fontItalic()) parts << "i";
  parts << QString::number(format.fontPointSize());
  if (format.hasProperty(QTextFormat::ForegroundBrush)) parts << format.foreground().color().name();
  const QStringList families = format.fontFamilies().toStringList();
  if (!families.isEmpty()) parts << families.join(",");
  return "{" + parts.join(" ") + "}";
}

inline QString DumpAlignment(Qt::Alignment alignment) {
  if (alignment & Qt::AlignHCenter) return "C";
  if (alignment & Qt::AlignRight) return "R";
  if (alignment & Qt::AlignJustify) return "J";
  return "L";
}

inline QString DumpDocument(const QTextDocument& document, bool withFamilies = false) {
  QStringList lines;
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    QString line = DumpAlignment(block.blockFormat().alignment()) + ":";
    auto style = [&](QTextCharFormat format) {
      if (!withFamilies) format.clearProperty(QTextFormat::FontFamilies);
      return DumpStyle(format);
    };
    if (block.text().isEmpty()) line += " " + style(block.charFormat());
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      line += " [" + fragment.text() + "]" + style(fragment.charFormat());
    }
    lines << line;
  }
  return lines.join("\n");
}

#endif
