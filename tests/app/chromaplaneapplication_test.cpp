/*
 * Checks what the application object sets up: its name and icon, its style sheet, and how
 * exceptions thrown inside a handler are shown. main builds one ChromaplaneApplication before the
 * tests run, and they share it through qApp, so the tests that load a style first clear the sheet.
 * ModalAnswers takes the dialogs in place of a user and records their texts, which the tests
 * compare with the expected ones. The leak check comes after the run, while the application and
 * the test object still exist.
 */
#include "app/chromaplaneapplication.h"

#include <QtTest>

#include "modalanswers.h"
#include "tests/leakcheck.h"

class ChromaplaneApplicationTest : public QObject {
  Q_OBJECT

 private slots:
  void namesTheProgram();
  void appliesTheStyle();
  void missingStyleIsReportedAndTheDefaultLookStays();
  void guardedHandlersShowTheirExceptions_data();
  void guardedHandlersShowTheirExceptions();
};

void ChromaplaneApplicationTest::namesTheProgram() {
  QCOMPARE(QApplication::applicationName(), QString("Chromaplane"));
  QCOMPARE(QApplication::applicationDisplayName(), QString("Chromaplane"));
  QVERIFY(!QApplication::windowIcon().isNull());
}

void ChromaplaneApplicationTest::appliesTheStyle() {
  // The cast relies on main having created qApp as a ChromaplaneApplication.
  auto* application = static_cast<ChromaplaneApplication*>(qApp);
  application->setStyleSheet(QString());
  ModalAnswers modal({});
  QVERIFY(application->ApplyStyle(":/amakrits.qss"));
  QCOMPARE(modal.Unexpected, 0);
  QVERIFY(application->styleSheet().contains("TForm1"));
  QVERIFY(application->styleSheet().contains("TfrmAbout"));
}

void ChromaplaneApplicationTest::missingStyleIsReportedAndTheDefaultLookStays() {
  auto* application = static_cast<ChromaplaneApplication*>(qApp);
  application->setStyleSheet(QString());
  ModalAnswers modal({ModalAnswers::Ok()});
  QVERIFY(!application->ApplyStyle(":/no-such-style.qss"));
  QCOMPARE(modal.Answered, 1);
  QCOMPARE(modal.Texts.size(), 1);
  QCOMPARE(modal.Texts[0],
           QString("The style \"Amakrits\" could not be loaded from "
                   ":/no-such-style.qss: No such file or directory. The default look is used."));
  QCOMPARE(application->styleSheet(), QString());
}

void ChromaplaneApplicationTest::guardedHandlersShowTheirExceptions_data() {
  QTest::addColumn<int>("kind");
  QTest::addColumn<QStringList>("shown");
  QTest::newRow("no exception") << 0 << QStringList{};
  QTest::newRow("standard exception") << 1 << QStringList{"out of range"};
  // A thrown value such as 42 carries no text, so its dialog is expected with an empty message.
  QTest::newRow("anything else") << 2 << QStringList{""};
}

void ChromaplaneApplicationTest::guardedHandlersShowTheirExceptions() {
  QFETCH(int, kind);
  QFETCH(QStringList, shown);
  ModalAnswers modal({ModalAnswers::Ok()});
  bool ran = false;
  ChromaplaneApplication::Guarded([&] {
    ran = true;
    if (kind == 1) throw std::out_of_range("out of range");
    if (kind == 2) throw 42;
  });
  // Without this a handler that was never called would pass the row without exceptions.
  QVERIFY(ran);
  QCOMPARE(modal.Texts, shown);
  QCOMPARE(modal.Unexpected, 0);
}

int main(int argc, char** argv) {
  ChromaplaneApplication application(argc, argv);
  ChromaplaneApplicationTest test;
  const int failed = QTest::qExec(&test, argc, argv);
  CheckLeaksNow();
  return failed;
}

#include "chromaplaneapplication_test.moc"
