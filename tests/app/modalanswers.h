#ifndef CHROMAPLANE_TESTS_APP_MODALANSWERS_H
#define CHROMAPLANE_TESTS_APP_MODALANSWERS_H

// Answers the modal dialogs that a handler opens, in order. Each answer gets the dialog that
// Qt reports as the active modal widget and must close it before returning. A dialog beyond
// the answers given is rejected (so a test cannot hang) and counted in Unexpected.

#include <QApplication>
#include <QDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QProgressDialog>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <vector>

class ModalAnswers {
 public:
  using Answer = std::function<void(QWidget*)>;

  explicit ModalAnswers(std::vector<Answer> answers) : Answers(std::move(answers)) {
    Timer.setInterval(10);
    QObject::connect(&Timer, &QTimer::timeout, [this] { Poll(); });
    Timer.start();
  }

  int Answered = 0;
  int Unexpected = 0;
  QStringList Texts;  // the text of each message box, the label of each input box

  // Types text into an input box and confirms it.
  static Answer Input(const QString& text) {
    return [text](QWidget* w) {
      auto* box = qobject_cast<QInputDialog*>(w);
      QVERIFY2(box, "an input box was expected");
      box->setTextValue(text);
      box->accept();
    };
  }
  static Answer CancelInput() {
    return [](QWidget* w) {
      QVERIFY2(qobject_cast<QInputDialog*>(w), "an input box was expected");
      static_cast<QDialog*>(w)->reject();
    };
  }
  static Answer Ok() {
    return [](QWidget* w) {
      auto* box = qobject_cast<QMessageBox*>(w);
      QVERIFY2(box, "a message box was expected");
      box->accept();
    };
  }

 private:
  void Poll() {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible()) return;
    // A long render's progress dialog closes by itself; tests that cancel it do so themselves.
    if (qobject_cast<QProgressDialog*>(modal)) return;
    if (auto* box = qobject_cast<QMessageBox*>(modal)) Texts << box->text();
    if (auto* input = qobject_cast<QInputDialog*>(modal)) Texts << input->labelText();
    if (Answered < static_cast<int>(Answers.size())) {
      Answers[Answered++](modal);
    } else {
      ++Unexpected;
    }
    if (modal->isVisible()) {
      if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
    }
  }

  std::vector<Answer> Answers;
  QTimer Timer;
};

#endif
