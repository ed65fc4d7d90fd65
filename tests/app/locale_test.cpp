// Runs under LC_ALL=de_DE.UTF-8 (set by the test's environment): formula numbers must read the
// same as under any other locale.
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QtTest>
#include <clocale>
#include <cstdio>
#include <string>

#include "app/chromaplaneapplication.h"
#include "app/explorer.h"
#include "app/pictureimage.h"
#include "app/renderjob.h"
#include "app/renderprogress.h"
#include "app/statusfields.h"
#include "app/tform1.h"
#include "app/timage.h"
#include "isolatedsettings.h"
#include "reference.h"
#include "renderwait.h"
#include "tests/leakcheck.h"

namespace {

// Checks under a decimal-comma locale that the window reads formulas and writes status numbers
// with points. The main function stores the decimal point in force once the application object
// exists, and initTestCase lets the tests run only if that was a comma. Each formula is then typed
// or picked in a real window, and its picture is compared with the one for the same values written
// as fractions.
std::string DecimalPointAtStart;

}  // namespace

class LocaleTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void decimalPointsReadAsPoints_data();
  void decimalPointsReadAsPoints();
  void statusNumbersAreWrittenWithPoints();
};

void LocaleTest::initTestCase() {
  if (DecimalPointAtStart == ",") return;
  const QByteArray why = "the locale de_DE.UTF-8 gives the decimal point \"" +
                         QByteArray::fromStdString(DecimalPointAtStart) +
                         "\", not a comma, so formulas cannot be read under a decimal comma here";
  // Where the build generated the locale it must work; elsewhere the skip says why, loudly.
  if (qEnvironmentVariableIsSet("CHROMAPLANE_LOCALE_REQUIRED")) QFAIL(why.constData());
  std::fprintf(stderr, "WARNING: the decimal-comma test is skipped: %s\n", why.constData());
  // Qt Test skips all the test functions when initTestCase skips, so neither test below passes
  // without having met a comma.
  QSKIP(why.constData());
}

void LocaleTest::decimalPointsReadAsPoints_data() {
  QTest::addColumn<QString>("formula");
  QTest::addColumn<QString>("sameWithoutPoints");
  QTest::addColumn<int>("preset");  // chosen from the list instead of typed; -1: typed
  // The fractions hold the same values without a point, 0.75 being 3/4. A reader that stopped at
  // the point would take 0 and give another picture.
  QTest::newRow("typed 0.75") << "0.75"
                              << "3/4" << -1;
  QTest::newRow("typed z*0.5+1.25") << "z*0.5+1.25"
                                    << "z/2+5/4" << -1;
  // Rows count from zero, so 16 is the seventeenth entry of the list.
  QTest::newRow("the preset with 0.75 and 0.2") << "(z^2)-0.75-(0.2*i)"
                                                << "(z^2)-3/4-(1/5*i)" << 16;
}

void LocaleTest::decimalPointsReadAsPoints() {
  QFETCH(QString, formula);
  QFETCH(QString, sameWithoutPoints);
  QFETCH(int, preset);
  TForm1 form;
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  QVERIFY(RendersDone(form));
  if (preset < 0) {
    form.eForm->setText(formula);
    QTest::keyClick(form.eForm, Qt::Key_Return);
    QVERIFY(RendersDone(form));
  } else {
    form.lbFormulas->setCurrentRow(preset);
    QVERIFY(RendersDone(form));
    // Ties the row number to the formula: if the list is reordered, this fails before the pictures
    // are compared.
    QCOMPARE(form.eForm->text(), formula);
  }
  QVERIFY(!form.Model->Compiler.Error);
  QCOMPARE(form.Image1->Picture(), Reference(sameWithoutPoints, 512));
  // The process started with a comma, as initTestCase made sure, so by now the numeric locale has
  // been changed to the point.
  QCOMPARE(std::string(std::localeconv()->decimal_point), std::string("."));
}

void LocaleTest::statusNumbersAreWrittenWithPoints() {
  TForm1 form;
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  QVERIFY(RendersDone(form));
  // With f = z both values must read alike, and the rest follows from them: the root of 1.826² +
  // 0.5225² is 1.899, and the angle is about -16 degrees.
  form.eForm->setText("z");
  QTest::keyClick(form.eForm, Qt::Key_Return);
  QVERIFY(RendersDone(form));
  form.Image1Click();
  QMouseEvent move(QEvent::MouseMove, QPointF(100.7, 300.1),
                   form.Image1->mapToGlobal(QPointF(100.7, 300.1)), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
  QApplication::sendEvent(form.Image1, &move);
  QCOMPARE(form.Status->Readout->text(),
           QString("z = 1.826-0.5225i   f = 1.826-0.5225i   |f| = 1.899   arg = -16°"));
  QVERIFY(form.Exploring->ExploreTo({{-0.5, 0.125}, 1.5}));
  QCOMPARE(form.Status->Region->text(), QString("centre -0.5+0.125i, half-width 1.5"));
}

int main(int argc, char** argv) {
  const IsolatedSettings settings;
  ChromaplaneApplication application(argc, argv);
  // Read after the application is built, because on Unix Qt takes up the environment's locale
  // there. The text is copied, since the buffer behind localeconv may change with a later locale
  // call.
  DecimalPointAtStart = std::localeconv()->decimal_point;
  LocaleTest test;
  const int failed = QTest::qExec(&test, argc, argv);
  CheckLeaksNow();
  return failed;
}

#include "locale_test.moc"
