#include "app/chromaplaneapplication.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QSettings>

// The resources (style, about text, pictures) live in a static library; registering them
// here keeps the linker from dropping them.
static void InitResources() {
  Q_INIT_RESOURCE(app);
}

ChromaplaneApplication::ChromaplaneApplication(int& argc, char** argv) : QApplication(argc, argv) {
  InitResources();
  // No display name: Qt would append it to every window title that lacks it, and the about box
  // and the input box carry their own titles alone.
  setApplicationName(QStringLiteral("Chromaplane"));
  // QSettings files its settings under the organisation's name: the program's own, rather
  // than Qt's stand-in "Unknown Organization".
  setOrganizationName(QStringLiteral("Chromaplane"));
  setDesktopFileName(QStringLiteral("chromaplane"));
  setWindowIcon(QIcon(QStringLiteral(":/images/chromaplane.png")));
  TakeOverOldSettings();
}

void ChromaplaneApplication::TakeOverOldSettings() {
  const QString now = QSettings().fileName();
  if (QFileInfo::exists(now)) return;
  const QString old =
      QSettings(QStringLiteral("Unknown Organization"), applicationName()).fileName();
  if (old == now || !QFileInfo::exists(old)) return;
  // Copied, not moved: an older build run on the same account still finds its settings, and
  // a copy that fails half-way loses nothing. The new file, once there, is the one that counts,
  // so the old one is read this once.
  QDir().mkpath(QFileInfo(now).absolutePath());
  QFile::copy(old, now);
}

bool ChromaplaneApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& e) {
    ShowException(QString::fromLocal8Bit(e.what()));
  } catch (...) {
    ShowException(QString());
  }
  return false;
}

bool ChromaplaneApplication::ApplyStyle(const QString& styleSheet) {
  QFile file(styleSheet);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
    QMessageBox::critical(nullptr, QStringLiteral("Chromaplane"),
                          QStringLiteral("The style \"Amakrits\" could not be loaded from %1: %2. "
                                         "The default look is used.")
                              .arg(styleSheet, file.errorString()));
    return false;
  }
  setStyleSheet(QString::fromUtf8(file.readAll()));
  return true;
}

void ChromaplaneApplication::ShowException(const QString& message) {
  QMessageBox::critical(nullptr, QStringLiteral("Chromaplane"), message);
}

void ChromaplaneApplication::Guarded(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& e) {
    ShowException(QString::fromLocal8Bit(e.what()));
  } catch (...) {
    ShowException(QString());
  }
}
