#ifndef CHROMAPLANE_TESTS_APP_WINDOWFIXTURE_H
#define CHROMAPLANE_TESTS_APP_WINDOWFIXTURE_H

#include <QLineEdit>
#include <QPoint>
#include <QString>
#include <QtTest>
#include <memory>

#include "app/chromaplaneapplication.h"
#include "app/tform1.h"
#include "app/tfrmabout.h"
#include "isolatedsettings.h"
#include "renderwait.h"
#include "tests/leakcheck.h"

// The main window as the window tests use it: made with its about box, both registered as the
// program's Form1 and frmAbout, shown at a place of the display, exposed and with its first
// picture on it.
class MainWindowFixture {
 public:
  ~MainWindowFixture() { Close(); }

  // Opens a new window (closing any earlier one) at (x, y) of the display. Tests that run at
  // the same time on one display put theirs apart, so that they neither cover each other nor
  // take the mouse from each other. False when the window did not show or render.
  bool Open(QPoint at = QPoint(0, 0)) {
    Close();
    Form = std::make_unique<TForm1>();
    Form1 = Form.get();
    About = std::make_unique<TfrmAbout>(Form.get());
    frmAbout = About.get();
    Form->move(at);
    Form->show();
    // Other test programs may share the display and take the focus at any time, so nothing
    // here waits for this window to become active: keys and clicks go straight to a control.
    return QTest::qWaitForWindowExposed(Form.get()) && RendersDone(*Form);
  }
  // Types text into the formula box and presses Enter, as a user does; false when the picture
  // of it did not come.
  bool EnterFormula(const QString& text) {
    Form->eForm->setFocus();
    Form->eForm->setText(text);
    QTest::keyClick(Form->eForm, Qt::Key_Return);
    return RendersDone(*Form);
  }
  void Close() {
    frmAbout = nullptr;
    About.reset();
    Form1 = nullptr;
    Form.reset();
  }

  std::unique_ptr<TForm1> Form;
  std::unique_ptr<TfrmAbout> About;
};

// The main() of a window test: the settings are the test's own (IsolatedSettings), the
// program's application object runs it, closing a window does not end it, and leaks are looked
// for at the end while the GL driver is still loaded.
template <class Test>
int RunWindowTest(int argc, char** argv) {
  const IsolatedSettings settings;
  ChromaplaneApplication application(argc, argv);
  application.setQuitOnLastWindowClosed(false);
  Test test;
  const int failed = QTest::qExec(&test, argc, argv);
  CheckLeaksNow();
  return failed;
}

#endif
