// The window where no OpenGL context can be made. This program runs on such a display only:
// CTest starts it once on Qt's offscreen platform and once on X with GL integration turned
// off. There the window must not crash, shows the flat picture, and everything but the solids
// works.
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QOpenGLWidget>
#include <QProcess>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include "app/chromaplaneapplication.h"
#include "app/explorer.h"
#include "app/renderjob.h"
#include "app/renderprogress.h"
#include "app/statusfields.h"
#include "app/tform1.h"
#include "app/tfrmabout.h"
#include "app/timage.h"
#include "app/tpanel.h"
#include "isolatedsettings.h"
#include "modalanswers.h"
#include "reference.h"
#include "renderwait.h"
#include "tests/leakcheck.h"
#include "view3d/topengl.h"
#include "windowfixture.h"

namespace {

const QString StartFormula = "(1+i)*log(sin(z^3-1)/z)";
const QRegularExpression RenderTime("^Render time: \\d+ ms$");

// Why there is no 3-D view, on each platform this program is run on.
QString ExpectedReason() {
  const QString platform = QGuiApplication::platformName();
  if (platform == "offscreen") return "OpenGL is not available on the \"offscreen\" platform";
  if (platform == "xcb") return "OpenGL is not available on the \"xcb\" platform";
  return "(no reason known for the platform " + platform + ")";
}

}  // namespace

class NoOpenGLTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void init();
  void cleanup();

  void startsOnTheFlatPictureWithoutAGLSurface();
  void theFlatPictureFillsThePanel();
  void aClickSaysWhyAndChangesNothing_data();
  void aClickSaysWhyAndChangesNothing();
  void formulaEntryAndPresetsRender();
  void saves();
  void aboutBoxOpens();
  void theProgramRunsWithoutOpenGL();

 private:
  QTemporaryDir WorkDir;
  MainWindowFixture Window;
  std::unique_ptr<TForm1>& Form = Window.Form;
  std::unique_ptr<TfrmAbout>& About = Window.About;
};

void NoOpenGLTest::initTestCase() {
  QString why;
  if (TOpenGL::CanCreateContext(&why))
    QFAIL(
        "This test runs where no GL context can be made (QT_QPA_PLATFORM=offscreen, or "
        "QT_XCB_GL_INTEGRATION=none); here one can.");
  QCOMPARE(why, ExpectedReason());
  QVERIFY(WorkDir.isValid());
  QVERIFY(QDir::setCurrent(WorkDir.path()));
}

void NoOpenGLTest::init() {
  QFile::remove("Chromaplane.png");
  // The first paint, which crashed the window where a GL surface was made without GL.
  QVERIFY(Window.Open());
  Form->repaint();  // paints now, with the first picture
}

void NoOpenGLTest::cleanup() {
  Window.Close();
}

void NoOpenGLTest::startsOnTheFlatPictureWithoutAGLSurface() {
  QCOMPARE(Form->OpenGL, nullptr);
  QCOMPARE(Form->Texture, nullptr);
  QVERIFY(Form->findChildren<QOpenGLWidget*>().isEmpty());
  QVERIFY(!Form->Animating);
  QVERIFY(Form->Image1->isVisible());
  QCOMPARE(Form->Image1->geometry(), QRect(0, 0, 512, 512));
  QCOMPARE(Form->Image1->Picture(), Reference(StartFormula, 512));
  QVERIFY2(RenderTime.match(Form->StatusBar1->currentMessage()).hasMatch(),
           qPrintable(Form->StatusBar1->currentMessage()));
  QCOMPARE(Form->eForm->text(), StartFormula);
  QCOMPARE(Form->lbFormulas->count(), 17);
}

void NoOpenGLTest::theFlatPictureFillsThePanel() {
  const QImage shown = Form->Panel1->grab().toImage().convertToFormat(QImage::Format_RGB888);
  const QImage expected = Reference(StartFormula, 512).convertToFormat(QImage::Format_RGB888);
  // The status bar lies over the panel's last rows.
  const int visibleRows = Form->StatusBar1->y() - Form->Panel1->y();
  QCOMPARE(shown.copy(0, 0, 512, visibleRows), expected.copy(0, 0, 512, visibleRows));
}

void NoOpenGLTest::aClickSaysWhyAndChangesNothing_data() {
  QTest::addColumn<QString>("how");
  QTest::newRow("a click on the picture") << "click";
  QTest::newRow("the Tab character in the formula box") << "ctrl+i";
}

void NoOpenGLTest::aClickSaysWhyAndChangesNothing() {
  QFETCH(QString, how);
  const QImage before = Form->Image1->Picture();
  if (how == "click") {
    QTest::mouseClick(Form->Image1, Qt::LeftButton, {}, QPoint(256, 256));
  } else {
    Form->eForm->setFocus();
    QTest::keyClick(Form->eForm, Qt::Key_I, Qt::ControlModifier);
  }
  QCOMPARE(Form->StatusBar1->currentMessage(), "No 3-D view: " + ExpectedReason());
  QVERIFY(!Form->Animating);
  QVERIFY(Form->Image1->isVisible());
  QCOMPARE(Form->Image1->Picture(), before);
  QCOMPARE(Form->eForm->text(), StartFormula);
}

void NoOpenGLTest::formulaEntryAndPresetsRender() {
  Form->eForm->setFocus();
  Form->eForm->setText("1/z");
  QTest::keyClick(Form->eForm, Qt::Key_Return);
  QVERIFY(RendersDone(*Form));
  QCOMPARE(Form->Image1->Picture(), Reference("1/z", 512));
  QVERIFY(RenderTime.match(Form->StatusBar1->currentMessage()).hasMatch());

  Form->lbFormulas->setCurrentRow(11);
  QVERIFY(RendersDone(*Form));
  QCOMPARE(Form->eForm->text(), QString("z"));
  QCOMPARE(Form->Image1->Picture(), Reference("z", 512));
  QVERIFY(Form->Image1->isVisible());
}

void NoOpenGLTest::saves() {
  ModalAnswers modal({ModalAnswers::Input("64")});
  QTest::mouseClick(Form->sbSave, Qt::LeftButton);
  QVERIFY(RendersDone(*Form));
  QCOMPARE(modal.Unexpected, 0);
  QCOMPARE(modal.Answered, 1);
  QCOMPARE(Form->StatusBar1->currentMessage(), QString("Image saved to file \"Chromaplane.png\""));
  QImage saved;
  QVERIFY(saved.load("Chromaplane.png", "PNG"));
  QCOMPARE(saved.convertToFormat(QImage::Format_RGB888),
           Reference(StartFormula, 64).convertToFormat(QImage::Format_RGB888));
}

void NoOpenGLTest::aboutBoxOpens() {
  Form->AboutAction->trigger();
  QVERIFY(QTest::qWaitForWindowExposed(About.get()));
  QVERIFY(About->isVisible());
}

// The program itself, as a user starts it: before, it died at its first paint.
void NoOpenGLTest::theProgramRunsWithoutOpenGL() {
  QProcess program;
  program.setWorkingDirectory(WorkDir.path());
  program.start(CHROMAPLANE_APP, {});
  QVERIFY2(program.waitForStarted(10000), qPrintable(program.errorString()));
  // It says why there are no solids (among whatever Qt itself warns about), then runs until
  // it is told to stop.
  const auto ended = [&] {
    return QString("the program ended: %1, exit code %2")
        .arg(program.exitStatus() == QProcess::CrashExit ? "crashed" : "normally")
        .arg(program.exitCode());
  };
  QByteArray errors;
  QByteArray line;
  QVERIFY(QTest::qWaitFor(
      [&] {
        errors += program.readAllStandardError();
        const int start = errors.indexOf("chromaplane: ");
        const int end = errors.indexOf('\n', start);
        if (start >= 0 && end > start) line = errors.mid(start, end - start);
        return program.state() != QProcess::Running || !line.isEmpty();
      },
      10000));
  QVERIFY2(program.state() == QProcess::Running, qPrintable(ended()));
  QCOMPARE(line, "chromaplane: No 3-D view: " + ExpectedReason().toUtf8());
  QVERIFY2(!program.waitForFinished(3000), qPrintable(ended()));
  program.kill();
  QVERIFY(program.waitForFinished(10000));
}

int main(int argc, char** argv) {
  return RunWindowTest<NoOpenGLTest>(argc, argv);
}

#include "noopengl_test.moc"
