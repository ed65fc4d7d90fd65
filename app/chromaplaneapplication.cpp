#include "app/chromaplaneapplication.h"

#include <QFile>
#include <QMessageBox>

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
  setDesktopFileName(QStringLiteral("chromaplane"));
  setWindowIcon(QIcon(QStringLiteral(":/images/chromaplane.png")));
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
