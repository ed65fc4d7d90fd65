/*
 * Pins down which texts ParseWholeNumber takes: leading spaces, one sign, then decimal digits or
 * hex ones after $ or 0x, within the range of 32 bits and with nothing behind them. The rows of
 * each _data function go through one short test.
 */
#include "app/wholenumber.h"

#include <QtTest>

class WholeNumberTest : public QObject {
  Q_OBJECT

 private slots:
  void reads_data();
  void reads();
  void rejects_data();
  void rejects();
};

void WholeNumberTest::reads_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<int>("value");
  QTest::newRow("decimal") << "2048" << 2048;
  QTest::newRow("leading spaces") << "   2048" << 2048;
  QTest::newRow("two zeros") << "00" << 0;
  QTest::newRow("plus sign") << "+7" << 7;
  QTest::newRow("minus sign") << "-5" << -5;
  QTest::newRow("space before the sign") << " -5" << -5;
  QTest::newRow("dollar hex") << "$200" << 512;
  QTest::newRow("0x hex") << "0x200" << 512;
  QTest::newRow("0X hex, mixed case digits") << "0XfF" << 255;
  QTest::newRow("negative hex") << "-$10" << -16;
  QTest::newRow("largest") << "2147483647" << 2147483647;
  // Written as a subtraction because 2147483648, without its minus, does not fit an int.
  QTest::newRow("smallest") << "-2147483648" << int(-2147483647 - 1);
  QTest::newRow("largest in hex") << "$7FFFFFFF" << 2147483647;
  QTest::newRow("leading zeros") << "000512" << 512;
}

void WholeNumberTest::reads() {
  QFETCH(QString, text);
  QFETCH(int, value);
  // No row expects 12345, so a parser that reports success without storing a value fails here.
  int32_t result = 12345;
  QVERIFY(ParseWholeNumber(text, &result));
  QCOMPARE(result, value);
}

void WholeNumberTest::rejects_data() {
  QTest::addColumn<QString>("text");
  QTest::newRow("empty") << "";
  QTest::newRow("spaces only") << "   ";
  QTest::newRow("trailing space") << "2048 ";
  QTest::newRow("decimal fraction") << "12.5";
  QTest::newRow("decimal comma") << "12,5";
  QTest::newRow("one past the largest") << "2147483648";
  QTest::newRow("one below the smallest") << "-2147483649";
  QTest::newRow("far too large") << "99999999999999999999";
  // This is 2147483648, one too many: hex digits are read as a number, not as the bits of a
  // negative one.
  QTest::newRow("hex too large") << "$80000000";
  QTest::newRow("sign only") << "-";
  QTest::newRow("dollar only") << "$";
  QTest::newRow("0x only") << "0x";
  QTest::newRow("hex digit in decimal") << "12a";
  QTest::newRow("not hex") << "$12g";
  QTest::newRow("two signs") << "--5";
  QTest::newRow("leading tab") << "\t5";
  QTest::newRow("exponent") << "1e3";
  QTest::newRow("full-width digits") << QString::fromUtf8("１２");
}

void WholeNumberTest::rejects() {
  QFETCH(QString, text);
  int32_t result = 12345;
  QVERIFY(!ParseWholeNumber(text, &result));
  // A refused text must leave the caller's value as it was.
  QCOMPARE(result, 12345);
}

QTEST_APPLESS_MAIN(WholeNumberTest)

#include "wholenumber_test.moc"
