// Start-up without a display: the judgement from the environment, and the program's exit
// status and message when it has none.

#include <QProcess>
#include <QtTest>

#include "app/display.h"

// The two judgement tests call the functions directly in this process. The last test starts the
// real program as a child, since an exit status and a text on stderr can only be seen from
// outside.
class StartTest : public QObject {
  Q_OBJECT

 private slots:
  void displayIsJudgedFromTheEnvironment_data();
  void displayIsJudgedFromTheEnvironment();
  void platformArgumentIsFound();
  void withoutADisplayTheProgramSaysSoAndExits1();
};

// A named platform narrows the question: xcb looks only at DISPLAY, so a Wayland socket does not
// help it, and wayland in turn gains nothing from DISPLAY.
void StartTest::displayIsJudgedFromTheEnvironment_data() {
  QTest::addColumn<QByteArray>("platform");  // "-" stands for unset
  QTest::addColumn<QByteArray>("display");
  QTest::addColumn<QByteArray>("wayland");
  QTest::addColumn<bool>("available");
  // clang-format off
  QTest::newRow("nothing set")               << QByteArray("-")         << QByteArray("-")  << QByteArray("-")         << false;
  // An empty variable counts like an unset one.
  QTest::newRow("empty DISPLAY")             << QByteArray("-")         << QByteArray("")   << QByteArray("")          << false;
  QTest::newRow("X11")                       << QByteArray("-")         << QByteArray(":0") << QByteArray("-")         << true;
  QTest::newRow("Wayland")                   << QByteArray("-")         << QByteArray("-")  << QByteArray("wayland-0") << true;
  QTest::newRow("xcb without DISPLAY")       << QByteArray("xcb")       << QByteArray("-")  << QByteArray("wayland-0") << false;
  QTest::newRow("xcb with options")          << QByteArray("xcb:nograb") << QByteArray(":1") << QByteArray("-")        << true;
  QTest::newRow("wayland without its socket") << QByteArray("wayland")  << QByteArray(":0") << QByteArray("-")         << false;
  // One usable entry is enough: wayland has no socket here, but xcb finds ":0".
  QTest::newRow("a list with one usable")    << QByteArray("wayland;xcb") << QByteArray(":0") << QByteArray("-")       << true;
  QTest::newRow("offscreen needs nothing")   << QByteArray("offscreen") << QByteArray("-")  << QByteArray("-")         << true;
  QTest::newRow("vnc needs nothing")         << QByteArray("vnc")       << QByteArray("-")  << QByteArray("-")         << true;
  QTest::newRow("empty platform")            << QByteArray("")          << QByteArray("-")  << QByteArray("-")         << false;
  // clang-format on
}

void StartTest::displayIsJudgedFromTheEnvironment() {
  QFETCH(QByteArray, platform);
  QFETCH(QByteArray, display);
  QFETCH(QByteArray, wayland);
  QFETCH(bool, available);
  // The pointers lead into the fetched arrays, which outlive the call. Null for "-" keeps an unset
  // variable apart from an empty one.
  auto value = [](const QByteArray& v) { return v == "-" ? nullptr : v.constData(); };
  QCOMPARE(DisplayAvailable(value(platform), value(display), value(wayland)), available);
}

void StartTest::platformArgumentIsFound() {
  char program[] = "chromaplane", option[] = "-platform", name[] = "offscreen", other[] = "-x";
  char* withOption[] = {program, other, option, name};
  QCOMPARE(QByteArray(PlatformArgument(4, withOption)), QByteArray("offscreen"));
  // The option is the last argument, so no value follows it; the answer must be null and not a
  // read past the count of 2.
  char* dangling[] = {program, option};
  QVERIFY(PlatformArgument(2, dangling) == nullptr);
  char* none[] = {program, other};
  QVERIFY(PlatformArgument(2, none) == nullptr);
}

void StartTest::withoutADisplayTheProgramSaysSoAndExits1() {
  QProcess program;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // Only these three go; the rest of the environment stays, and the result no longer depends on
  // the session the test runs in.
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
    environment.remove(name);
  program.setProcessEnvironment(environment);
  program.start(CHROMAPLANE_APP, {});
  // Also false when the program could not be started, so the checks below judge a real run.
  QVERIFY(program.waitForFinished(30000));
  QCOMPARE(program.exitStatus(), QProcess::NormalExit);
  QCOMPARE(program.exitCode(), 1);
  // The whole output is compared, so an extra line on stderr fails too.
  QCOMPARE(program.readAllStandardError(),
           QByteArray("chromaplane: no display to open the window on (DISPLAY and WAYLAND_DISPLAY "
                      "are unset); chromaplane-cli renders pictures without one\n"));
  QCOMPARE(program.readAllStandardOutput(), QByteArray());
}

// Without a GUI application object the test itself needs no display.
QTEST_GUILESS_MAIN(StartTest)

#include "start_test.moc"
