// Where the window's settings live, and how settings of older builds get there.
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QtTest>

#include "app/chromaplaneapplication.h"
#include "isolatedsettings.h"

namespace {

QString ConfigHome() {
  return QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME"));
}

// Where builds without an organisation name kept the settings.
QString OldFile() {
  return ConfigHome() + "/Unknown Organization/Chromaplane.conf";
}

QString NewFile() {
  return ConfigHome() + "/Chromaplane/Chromaplane.conf";
}

// Makes missing folders and replaces an existing file. A short write counts as failure.
bool Write(const QString& file, const QByteArray& text) {
  QDir().mkpath(QFileInfo(file).absolutePath());
  QFile out(file);
  return out.open(QIODevice::WriteOnly) && out.write(text) == text.size();
}

// A file that cannot be opened reads as empty, the same as an empty one.
QByteArray Read(const QString& file) {
  QFile in(file);
  return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

const QByteArray OldSettings = "[Picture]\nColouring=grid\nAxes=true\n";

}  // namespace

// The slots share one pair of files and run in the order declared, so moving one can break
// another: the second needs the old file as main() wrote it, the third overwrites it, and the last
// removes both.
class SettingsTest : public QObject {
  Q_OBJECT

 private slots:
  void settingsLiveUnderTheProgramsName();
  void oldSettingsAreTakenOverAtStart();
  void settingsAlreadyInTheNewPlaceAreKept();
  void nothingToTakeOverMakesNoFile();
};

void SettingsTest::settingsLiveUnderTheProgramsName() {
  QCOMPARE(QCoreApplication::organizationName(), QString("Chromaplane"));
  QCOMPARE(QSettings().fileName(), NewFile());
}

// main() left the old file before the application started.
void SettingsTest::oldSettingsAreTakenOverAtStart() {
  QSettings settings;
  QCOMPARE(settings.value("Picture/Colouring").toString(), QString("grid"));
  QCOMPARE(settings.value("Picture/Axes").toBool(), true);
  // Left for older builds, unchanged.
  QCOMPARE(Read(OldFile()), OldSettings);
}

void SettingsTest::settingsAlreadyInTheNewPlaceAreKept() {
  // The two places disagree on the same key, so the value read at the end tells which one won.
  QVERIFY(Write(OldFile(), "[Picture]\nColouring=perceptual\n"));
  {
    QSettings settings;
    settings.setValue("Picture/Colouring", "phase");
    // Puts the value on disk before the takeover looks for it.
    settings.sync();
    QCOMPARE(settings.status(), QSettings::NoError);
  }
  ChromaplaneApplication::TakeOverOldSettings();
  QCOMPARE(QSettings().value("Picture/Colouring").toString(), QString("phase"));
}

void SettingsTest::nothingToTakeOverMakesNoFile() {
  // Both removals must succeed, so this relies on the files that earlier slots left.
  QVERIFY(QFile::remove(OldFile()));
  QVERIFY(QFile::remove(NewFile()));
  ChromaplaneApplication::TakeOverOldSettings();
  QVERIFY(!QFile::exists(NewFile()));
}

int main(int argc, char** argv) {
  // Declared first, so that it is in place before the old file is written and is destroyed after
  // the application.
  const IsolatedSettings settings;
  if (!Write(OldFile(), OldSettings)) qFatal("cannot write the old settings");
  // No window here: any display will do, or none.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // The old file and the platform variable must both be set by now: Qt picks its platform plugin
  // here, and the takeover test makes no call of its own.
  ChromaplaneApplication application(argc, argv);
  SettingsTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "settings_test.moc"
