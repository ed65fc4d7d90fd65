#ifndef CHROMAPLANE_TESTS_APP_ISOLATEDSETTINGS_H
#define CHROMAPLANE_TESTS_APP_ISOLATEDSETTINGS_H

#include <QByteArray>
#include <QTemporaryDir>
#include <QtGlobal>

// The window remembers its look (colouring, overlays) in QSettings. A test that read the
// settings of the person running it would test their remembered look instead of the default,
// and one that wrote them would change their next start. Made first in main(), before the
// application object or any window reads a setting, this points the user's settings and the
// system-wide ones (here and in any program the test starts) at a new empty folder that goes
// when the test ends. Not QStandardPaths' test mode: its folder (~/.qttest) outlives the run
// and is shared by every test that uses it.
class IsolatedSettings {
 public:
  IsolatedSettings() {
    if (!folder_.isValid()) qFatal("no temporary folder for the test's settings");
    const QByteArray path = folder_.path().toLocal8Bit();
    qputenv("XDG_CONFIG_HOME", path);
    qputenv("XDG_CONFIG_DIRS", path);
  }
  IsolatedSettings(const IsolatedSettings&) = delete;
  IsolatedSettings& operator=(const IsolatedSettings&) = delete;

 private:
  QTemporaryDir folder_;
};

#endif
