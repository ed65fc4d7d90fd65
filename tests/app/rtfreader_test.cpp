/*
 * Feeds short RTF texts to RtfReader::Read and compares a text dump of the resulting
 * QTextDocument, or the error message, with what is expected. Each _data slot fills a table, and
 * Qt Test calls the slot of the same name once for each row, so a new case is a new row. In the
 * dump a line stands for a paragraph: a letter for its alignment, each run's text in square
 * brackets, then its format in braces, with sizes in points.
 */
#include "app/rtfreader.h"

#include <QtTest>

#include "app/chromaplaneapplication.h"
#include "documentdump.h"
#include "tests/leakcheck.h"

class RtfReaderTest : public QObject {
  Q_OBJECT

 private slots:
  void reads_data();
  void reads();
  void familiesFromTheFontTable();
  void rejects_data();
  void rejects();
};

// Rows that set no size expect 12, the reader's default.
void RtfReaderTest::reads_data() {
  QTest::addColumn<QByteArray>("rtf");
  QTest::addColumn<QString>("expected");

  QTest::newRow("plain paragraph") << QByteArray(R"({\rtf1 Hello\par})") << "L: [Hello]{12}";
  QTest::newRow("text after the last par is a paragraph")
      << QByteArray(R"({\rtf1 a\par b})") << "L: [a]{12}\nL: [b]{12}";
  QTest::newRow("bold on, off, and scoped by a group")
      << QByteArray(R"({\rtf1 a{\b b}c\b d\b0 e\par})")
      << "L: [a]{12} [b]{b 12} [c]{12} [d]{b 12} [e]{12}";
  QTest::newRow("the space after a control word delimits it")
      << QByteArray(R"({\rtf1\b x y\par})") << "L: [x y]{b 12}";
  QTest::newRow("underline ends with ulnone and ul0")
      << QByteArray(R"({\rtf1\ul Usage\ulnone :\ul x\ul0 y\par})")
      << "L: [Usage]{u 12} [:]{12} [x]{u 12} [y]{12}";
  // The empty entry before the first semicolon takes index 0, so \cf2 picks 0, 77, 187, which is
  // #004dbb.
  QTest::newRow("colour table, index 0 is automatic")
      << QByteArray(
             R"({\rtf1{\colortbl ;\red255\green0\blue0;\red0\green77\blue187;}\cf1 r\cf2 b\cf0 a\par})")
      << "L: [r]{12 #ff0000} [b]{12 #004dbb} [a]{12}";
  QTest::newRow("a colour index beyond the table is automatic")
      << QByteArray(R"({\rtf1{\colortbl ;\red1\green2\blue3;}\cf7 x\par})") << "L: [x]{12}";
  // Sizes are halved: \fs16 gives 8 and \fs18 gives 9. The empty third paragraph still has 9, and
  // \fs24 makes the last one 12.
  QTest::newRow("half-point sizes; empty lines keep theirs")
      << QByteArray(R"({\rtf1\fs16\par\fs18 x\par\par\fs24\par})")
      << "L: {8}\nL: [x]{9}\nL: {9}\nL: {12}";
  QTest::newRow("alignment holds until pard")
      << QByteArray(R"({\rtf1\qc A\par B\par\pard C\par\qr D\par\qj E\par})")
      << "C: [A]{12}\nC: [B]{12}\nL: [C]{12}\nR: [D]{12}\nJ: [E]{12}";
  QTest::newRow("plain resets character properties")
      << QByteArray(R"({\rtf1{\colortbl ;\red255\green0\blue0;}\b\ul\i\cf1\fs40 x\plain y\par})")
      << "L: [x]{b u i 20 #ff0000} [y]{12}";
  QTest::newRow("escaped braces and backslash")
      << QByteArray(R"({\rtf1 \{x\}\\y\par})") << "L: [{x}\\y]{12}";
  // Bytes 80 and 85 are control codes in Latin-1, so this row tells the two encodings apart.
  QTest::newRow("hex escapes in Windows-1252")
      << QByteArray(R"({\rtf1 caf\'e9 \'85\'80\par})") << QString::fromUtf8("L: [café …€]{12}");
  QTest::newRow("unicode with its fallback skipped")
      << QByteArray(R"({\rtf1\uc1 a\u8364?b\uc2\u8211 xyc\par})")
      << QString::fromUtf8("L: [a€b–c]{12}");
  QTest::newRow("line break, tab and non-breaking space")
      << QByteArray(R"({\rtf1 a\line b\tab c\~d\par})")
      << QString::fromUtf8("L: [a\u2028b\tc\u00a0d]{12}");
  // An ordinary literal, because the line ends must be real bytes in the input.
  QTest::newRow("line ends in the source are not text")
      << QByteArray("{\\rtf1 a\r\nb\\par\n}") << "L: [ab]{12}";
  QTest::newRow("field shows its result, not its instruction")
      << QByteArray(
             R"({\rtf1{\field{\*\fldinst{HYPERLINK "https://a.example"}}{\fldrslt{\ul https://a.example}}}\par})")
      << "L: [https://a.example]{u 12}";
  // Only the generator group carries the \* mark; info and stylesheet have to be skipped by name.
  QTest::newRow("ignorable and information groups are skipped")
      << QByteArray(
             R"({\rtf1{\*\generator Riched20;}{\info{\title T}}{\stylesheet{\s0 Normal;}}x\par})")
      << "L: [x]{12}";
  QTest::newRow("unknown control words are ignored")
      << QByteArray(R"({\rtf1\viewkind4\lang1033\sa200 x\par})") << "L: [x]{12}";
  // No text or paragraph ever sets a format here, so the size is 0, not the default 12.
  QTest::newRow("an empty document has one unformatted block")
      << QByteArray(R"({\rtf1})") << "L: {0}";
  QTest::newRow("text after the closing brace is ignored")
      << QByteArray(R"({\rtf1 x\par}trailing)") << "L: [x]{12}";
}

// The error text is filled beforehand to show that a successful read leaves it alone.
void RtfReaderTest::reads() {
  QFETCH(QByteArray, rtf);
  QFETCH(QString, expected);
  QTextDocument document;
  QString error = "untouched";
  QVERIFY(RtfReader::Read(rtf, &document, &error));
  QCOMPARE(DumpDocument(document), expected);
  QCOMPARE(error, QString("untouched"));
}

void RtfReaderTest::familiesFromTheFontTable() {
  QTextDocument document;
  // \deff0 makes Tahoma the font before any \f, and \plain returns to it after Courier New. The
  // null error pointer must be accepted too.
  QVERIFY(RtfReader::Read(
      R"({\rtf1\deff0{\fonttbl{\f0\fswiss\fcharset0 Tahoma;}{\f1\fmodern Courier New;}}a\f1 b\plain c\par})",
      &document, nullptr));
  QCOMPARE(DumpDocument(document, true), "L: [a]{12 Tahoma} [b]{12 Courier New} [c]{12 Tahoma}");
}

void RtfReaderTest::rejects_data() {
  QTest::addColumn<QByteArray>("rtf");
  QTest::addColumn<QString>("message");
  QTest::newRow("not RTF") << QByteArray("Hello")
                           << "The text is not RTF: it does not start with {\\rtf.";
  QTest::newRow("empty") << QByteArray() << "The text is not RTF: it does not start with {\\rtf.";
  QTest::newRow("unclosed group")
      << QByteArray(R"({\rtf1 {\b a})")
      << "The RTF text ends inside a group: a closing brace is missing.";
  // The input ends in a lone backslash, with nothing after it to name a control word.
  QTest::newRow("cut off in a control word")
      << QByteArray(R"({\rtf1 a\)")
      << "The RTF text ends inside a group: a closing brace is missing.";
}

// The document starts with text so that a failed read can be seen not to leave it there.
void RtfReaderTest::rejects() {
  QFETCH(QByteArray, rtf);
  QFETCH(QString, message);
  QTextDocument document;
  document.setPlainText("old content");
  QString error;
  QVERIFY(!RtfReader::Read(rtf, &document, &error));
  QCOMPARE(error, message);
  QVERIFY(!document.toPlainText().contains("old content"));
}

int main(int argc, char** argv) {
  ChromaplaneApplication application(argc, argv);
  RtfReaderTest test;
  const int failed = QTest::qExec(&test, argc, argv);
  CheckLeaksNow();
  return failed;
}

#include "rtfreader_test.moc"
