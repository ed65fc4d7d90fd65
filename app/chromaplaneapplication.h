#ifndef CHROMAPLANE_APP_CHROMAPLANEAPPLICATION_H
#define CHROMAPLANE_APP_CHROMAPLANEAPPLICATION_H

#include <QApplication>
#include <QString>
#include <exception>
#include <functional>

// The application object: names the program (and with it the place of its settings), applies
// its look, and shows an exception that leaves an event handler instead of letting it end the
// program.
class ChromaplaneApplication : public QApplication {
 public:
  ChromaplaneApplication(int& argc, char** argv);

  // Dispatches as QApplication does; an exception thrown by the receiver is shown by
  // ShowException and the event counts as not handled.
  bool notify(QObject* receiver, QEvent* event) override;

  // Applies the style sheet in the resource or file styleSheet. When it cannot be read, shows
  // a message naming it, keeps the default look and returns false.
  bool ApplyStyle(const QString& styleSheet);

  // The standard display of an exception: a modal message box titled "Chromaplane" with the
  // exception's text (empty for an exception that carries none).
  static void ShowException(const QString& message);

  // Where the settings live: ~/.config/Chromaplane/Chromaplane.conf (under $XDG_CONFIG_HOME
  // when set). Builds that gave no organisation name kept them in
  // ~/.config/Unknown Organization/Chromaplane.conf; such a file is copied to the new place once,
  // when there is none there yet, and left where it was. Run by the constructor; does nothing
  // when there is nothing to take over, or when the copy fails (the default look then applies).
  static void TakeOverOldSettings();

  // Runs handler; an exception that leaves it goes to ShowException. For slots, which Qt's
  // signal delivery must not see throw.
  static void Guarded(const std::function<void()>& handler);
};

#endif
