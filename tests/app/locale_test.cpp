// Runs under LC_ALL=de_DE.UTF-8 (set by the test's environment): formula numbers must read the
// same as under any other locale.
#include <QtTest>

#include <clocale>
#include <string>

#include <QLineEdit>
#include <QListWidget>

#include "app/chromaplaneapplication.h"
#include "app/tform1.h"
#include "app/timage.h"
#include "picture/pictureimage.h"
#include "reference.h"

namespace {

std::string DecimalPointAtStart;

}  // namespace

class LocaleTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void decimalPointsReadAsPoints_data();
  void decimalPointsReadAsPoints();
};

void LocaleTest::initTestCase() {
  if (DecimalPointAtStart != ",") {
    QSKIP("the locale de_DE.UTF-8 is not available here, so there is no decimal comma to test");
  }
}

void LocaleTest::decimalPointsReadAsPoints_data() {
  QTest::addColumn<QString>("formula");
  QTest::addColumn<QString>("sameWithoutPoints");
  QTest::addColumn<int>("preset");  // chosen from the list instead of typed; -1: typed
  QTest::newRow("typed 0.75") << "0.75" << "3/4" << -1;
  QTest::newRow("typed z*0.5+1.25") << "z*0.5+1.25" << "z/2+5/4" << -1;
  QTest::newRow("the preset with 0.75 and 0.2") << "(z^2)-0.75-(0.2*i)" << "(z^2)-3/4-(1/5*i)" << 16;
}

void LocaleTest::decimalPointsReadAsPoints() {
  QFETCH(QString, formula);
  QFETCH(QString, sameWithoutPoints);
  QFETCH(int, preset);
  TForm1 form;
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  if (preset < 0) {
    form.eForm->setText(formula);
    QTest::keyClick(form.eForm, Qt::Key_Return);
  } else {
    form.lbFormulas->setCurrentRow(preset);
    QCOMPARE(form.eForm->text(), formula);
  }
  QVERIFY(!form.Model->Compiler.Error);
  QCOMPARE(form.Image1->Picture(), Reference(sameWithoutPoints, 512));
  QCOMPARE(std::string(std::localeconv()->decimal_point), std::string("."));
}

int main(int argc, char** argv) {
  ChromaplaneApplication application(argc, argv);
  DecimalPointAtStart = std::localeconv()->decimal_point;
  LocaleTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "locale_test.moc"
