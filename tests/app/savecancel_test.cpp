// Cancel of a save while its file is being written: the save ends, says so, leaves the earlier
// file whole and nothing else, and the window renders and saves as before afterwards.

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>
#include <memory>

#include "app/rendercoordinator.h"
#include "app/renderjob.h"
#include "app/renderprogress.h"
#include "app/tform1.h"
#include "app/timage.h"
#include "modalanswers.h"
#include "reference.h"
#include "renderwait.h"
#include "stagegate.h"
#include "windowfixture.h"

class SaveCancelTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();
  void cancelInTheMiddleOfTheWritingEndsTheSave();

 private:
  void EnterFormula(const QString& text);
  QTemporaryDir WorkDir;
  MainWindowFixture Window;
  std::unique_ptr<TForm1>& Form = Window.Form;
};

namespace {

QByteArray FileBytes(const QString& name) {
  QFile file(name);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Until the window's work is over; a save that never ends leaves a worker that no one can
// join, so the test program ends here rather than hang in its clean-up.
void AwaitEnd(const TForm1& form) {
  if (!RendersDone(form, 60000)) qFatal("the save did not end within a minute of its Cancel");
}

}  // namespace

void SaveCancelTest::init() {
  QVERIFY(WorkDir.isValid());
  QVERIFY(QDir::setCurrent(WorkDir.path()));
  QVERIFY(Window.Open());
}

void SaveCancelTest::cleanup() {
  Window.Close();
}

void SaveCancelTest::EnterFormula(const QString& text) {
  QVERIFY(Window.EnterFormula(text));
}

// The writing is let go and cancelled once its first rows are in the file: the encoder is
// then in the middle of its bands, its workers deflating and the writer waiting for them.
void SaveCancelTest::cancelInTheMiddleOfTheWritingEndsTheSave() {
  {
    QFile earlier("Chromaplane.png");
    QVERIFY(earlier.open(QIODevice::WriteOnly));
    earlier.write("earlier");
  }
  EnterFormula("z");
  {
    StageGate gate(*Form->Render->Jobs, true);
    Form->Render->Progress->ShowAfterMs = 0;
    {
      ModalAnswers modal({ModalAnswers::Input("4096")});
      QTest::mouseClick(Form->sbSave, Qt::LeftButton);
      QTRY_VERIFY(modal.Answered == 1);
      QCOMPARE(modal.Unexpected, 0);
    }
    QTRY_VERIFY(Form->Render->Progress->Dialog() != nullptr &&
                Form->Render->Progress->Dialog()->isVisible());
    gate.OpenRender();
    QTRY_VERIFY(Form->Render->Jobs->Writing() && gate.Waiting());
    gate.Open();
    QVERIFY(QTest::qWaitFor([&] { return Form->Render->Jobs->RowsDone() > 0; }, 60000));
    // 12 bands of rows, each far longer to deflate than this test takes to press Cancel.
    QVERIFY(Form->Render->Jobs->RowsDone() < Form->Render->Jobs->Rows());
    auto* cancel = Form->Render->Progress->Dialog()->findChild<QPushButton*>();
    QVERIFY(cancel);
    QTest::mouseClick(cancel, Qt::LeftButton);
    AwaitEnd(*Form);
  }
  QCOMPARE(Form->StatusBar1->currentMessage(), QString("Save cancelled"));
  QCOMPARE(FileBytes("Chromaplane.png"), QByteArray("earlier"));
  QCOMPARE(QDir().entryList(QDir::Files | QDir::Hidden), QStringList{"Chromaplane.png"});
  QVERIFY(!RenderCoordinator::RenderBusy);
  QVERIFY(Form->Render->Progress->Dialog() == nullptr);
  QVERIFY(QApplication::overrideCursor() == nullptr);

  // Enter renders again, and the next save is written.
  QSignalSpy rendered(Form->Render, &RenderCoordinator::Rendered);
  EnterFormula("z*z");
  QCOMPARE(rendered.count(), 1);
  QCOMPARE(Form->Image1->Picture(), Reference("z*z", 512));
  {
    ModalAnswers modal({ModalAnswers::Input("64")});
    QTest::mouseClick(Form->sbSave, Qt::LeftButton);
    AwaitEnd(*Form);
    QCOMPARE(modal.Answered, 1);
  }
  QCOMPARE(Form->StatusBar1->currentMessage(), QString("Image saved to file \"Chromaplane.png\""));
  QImage saved;
  QVERIFY(saved.load("Chromaplane.png", "PNG"));
  QCOMPARE(saved.convertToFormat(QImage::Format_RGB888),
           Reference("z*z", 64).convertToFormat(QImage::Format_RGB888));
  QCOMPARE(QDir().entryList(QDir::Files | QDir::Hidden), QStringList{"Chromaplane.png"});
}

int main(int argc, char** argv) {
  return RunWindowTest<SaveCancelTest>(argc, argv);
}

#include "savecancel_test.moc"
