// The Parameters window: how it opens, declaring a name the formula uses, a slider and play
// redrawing the panel without compiling, and a saved picture that brings its parameters back.

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressDialog>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <memory>
#include <string>
#include <vector>

#include "app/animationjob.h"
#include "app/parameterswindow.h"
#include "app/pictureimage.h"
#include "app/rendercoordinator.h"
#include "app/renderprogress.h"
#include "app/statusfields.h"
#include "app/tform1.h"
#include "app/timage.h"
#include "modalanswers.h"
#include "renderwait.h"
#include "runcli.h"
#include "stagegate.h"
#include "windowfixture.h"

namespace {

// The picture of formula with the parameters (name, value) at width, made by a model of its own.
QImage Reference(const QString& formula, const std::vector<std::pair<std::string, Complex>>& params,
                 int width = TForm1::ScreenWidth) {
  // The model shares nothing with the window under test, so an equal picture shows that the window
  // compiled and drew the formula with the right values. A parameter whose name does not occur in
  // the formula would go unnoticed here.
  Chromaplane model;
  // Parameters come before the formula: a name that is not declared when the formula is compiled
  // is an unknown symbol.
  for (const auto& [name, value] : params) model.DeclareParameter(name, value);
  model.SetFormula(formula.toStdU16String());
  // The cast makes the product a size_t, so it is not computed in int.
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * width);
  model.RenderPixels(pixels.data(), width, width);
  return PixelsToPicture(pixels.data(), width, width);
}

// The files of folder by name, with their bytes.
QMap<QString, QByteArray> FolderBytes(const QString& folder) {
  // The map sorts by name, so two folders compare equal whatever order the file system lists them
  // in. Subfolders and hidden files are not listed.
  QMap<QString, QByteArray> files;
  for (const QString& name : QDir(folder).entryList(QDir::Files)) {
    QFile file(QDir(folder).filePath(name));
    // A file that cannot be opened gets no entry, so it shows up as a missing name when two
    // folders are compared.
    if (file.open(QIODevice::ReadOnly)) files.insert(name, file.readAll());
  }
  return files;
}

}  // namespace

// Qt Test calls init and cleanup around each test function, and around each row of a data-driven
// one, so no test inherits another's window or parameters. WorkDir lasts for the whole run, so
// files written there stay visible to later tests.
class ParametersTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();
  void ctrlPOpensTheWindowBesideTheMainOne();
  void thePanelMenuOpensIt();
  void anUnknownNameInTheFormulaIsOfferedAndDeclared();
  void namesTheLanguageOwnsAreRefused_data();
  void namesTheLanguageOwnsAreRefused();
  void aSliderMoveRedrawsWithoutCompiling();
  void aTypedValueAndRangeMoveTheSlider();
  void playAdvancesTheValueUntilTheWindowCloses();
  void aSavedPictureReopensWithItsParameters();
  void saveAnimationWritesTheFramesOfTheCli();
  void cancellingAnAnimationLeavesNothing();
  void theFileDialogsFormatGivesTheEnding_data();
  void theFileDialogsFormatGivesTheEnding();

 private:
  // Looked up at each call, because a test may open a second main window, which brings its own
  // Parameters window.
  ParametersWindow* Params() { return Form->Parameters; }
  // Ctrl+P, as a user presses it in the main window; false when the window did not open.
  bool PressCtrlP();
  // The formula typed and its unknown name declared in the window.
  void DeclareFor(const QString& formula, const QString& name);

  // Must stay above Form, which is bound to a member of it during construction.
  MainWindowFixture Window;
  // A reference to the fixture's pointer, not to the form, so that it follows when Window.Open()
  // puts a new form there.
  std::unique_ptr<TForm1>& Form = Window.Form;
  QTemporaryDir WorkDir;
};

// A check that fails here makes Qt Test skip the test function, so the tests can take an open
// window for granted.
void ParametersTest::init() {
  QVERIFY(QDir::setCurrent(WorkDir.path()));
  QVERIFY(Window.Open());
  // The flat picture, so that Image1 holds what the panel shows.
  Form->Image1Click();
}

void ParametersTest::cleanup() {
  Window.Close();
}

bool ParametersTest::PressCtrlP() {
  // Shortcuts reach the active window only.
  Form->activateWindow();
  // Without the wait the key could arrive before the window system has made the window active, and
  // the shortcut would not fire.
  if (!QTest::qWaitForWindowActive(Form.get())) return false;
  QTest::keyClick(Form->eForm, Qt::Key_P, Qt::ControlModifier);
  // Read straight after the key press, so the shortcut has to show the window before the key event
  // returns.
  return Params()->isVisible();
}

// Enters the formula, opens the window and clicks the button that offers the missing name. A
// failed check returns from this helper only: the calling test is marked as failed but carries on
// with its next line.
void ParametersTest::DeclareFor(const QString& formula, const QString& name) {
  QVERIFY(Window.EnterFormula(formula));
  QVERIFY(PressCtrlP());
  QVERIFY(Params()->DeclareButton->isVisible());
  QCOMPARE(Params()->DeclareButton->text(), QStringLiteral("Declare %1").arg(name));
  QTest::mouseClick(Params()->DeclareButton, Qt::LeftButton);
  QVERIFY(RendersDone(*Form));
}

void ParametersTest::ctrlPOpensTheWindowBesideTheMainOne() {
  QVERIFY(!Params()->isVisible());
  QVERIFY(PressCtrlP());
  // The frame's size and place are dependable only once the window system shows the window, so
  // this wait comes before the geometry is compared.
  QVERIFY(QTest::qWaitForWindowExposed(Params()));
  // Beside, not over: the main window keeps its size and is not covered.
  QCOMPARE(Form->size(), QSize(512, 667));
  QVERIFY(!Params()->frameGeometry().intersects(Form->frameGeometry()));
  QCOMPARE(Params()->RowCount(), 0);
  // The formula in the box is left alone.
  QCOMPARE(Form->eForm->text(), QStringLiteral("(1+i)*log(sin(z^3-1)/z)"));
}

void ParametersTest::thePanelMenuOpensIt() {
  QAction* entry = nullptr;
  QStringList texts;
  for (QAction* action : Form->PanelMenu->actions()) {
    // The texts are collected for the failure message, which then lists what the menu does hold.
    texts << action->text();
    if (action->text() == QStringLiteral("&Parameters\u2026")) entry = action;
  }
  QVERIFY2(entry != nullptr, qPrintable(texts.join(QLatin1Char('|'))));
  QCOMPARE(entry->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_P));
  // About stays last.
  QCOMPARE(Form->PanelMenu->actions().back(), Form->AboutAction);
  // Triggers the action directly, so no popup menu has to be opened and closed.
  entry->trigger();
  QVERIFY(Params()->isVisible());
}

void ParametersTest::anUnknownNameInTheFormulaIsOfferedAndDeclared() {
  // EnterFormula succeeds although the formula does not compile; the error is read from the status
  // field and the compiler afterwards.
  QVERIFY(Window.EnterFormula(QStringLiteral("z^3 - a")));
  QCOMPARE(Form->Status->Error->toolTip(), QStringLiteral("unknown symbol:A"));
  QVERIFY(Form->Model->Compiler.Error);
  // The error names the symbol in upper case, A, while the button has to offer it as it was typed,
  // a.
  DeclareFor(QStringLiteral("z^3 - a"), QStringLiteral("a"));
  QVERIFY(!Form->Model->Compiler.Error);
  QVERIFY(!Params()->DeclareButton->isVisible());
  QVERIFY(Form->Status->Error->toolTip().isEmpty());
  QCOMPARE(Params()->RowCount(), 1);
  QCOMPARE(Params()->Name(0), QStringLiteral("a"));
  // A new parameter starts at 0 with the range 0 to 1.
  QCOMPARE(Params()->ValueField(0)->text(), QStringLiteral("0"));
  QCOMPARE(Params()->MinimumField(0)->text(), QStringLiteral("0"));
  QCOMPARE(Params()->MaximumField(0)->text(), QStringLiteral("1"));
  // The panel shows z^3 - 0.
  QCOMPARE(Form->Image1->Picture(), Reference(QStringLiteral("z^3 - a"), {{"a", {0.0, 0.0}}}));
  // A formula that needs no parameter offers nothing.
  QVERIFY(Window.EnterFormula(QStringLiteral("z^3 - b*a")));
  // With a declared, b is the one name still unknown. The window stayed open, so the offer has to
  // follow the formula without Ctrl+P.
  QCOMPARE(Params()->DeclareButton->text(), QStringLiteral("Declare b"));
  QVERIFY(Window.EnterFormula(QStringLiteral("z^3 - a")));
  QVERIFY(!Params()->DeclareButton->isVisible());
}

// Each row is a name that must be refused while a is already declared. Z and A test that case
// makes no difference: Z is the variable z, and A is the a that the test adds first.
void ParametersTest::namesTheLanguageOwnsAreRefused_data() {
  QTest::addColumn<QString>("name");
  QTest::newRow("function") << QStringLiteral("sin");
  QTest::newRow("variable") << QStringLiteral("Z");
  QTest::newRow("constant") << QStringLiteral("pi");
  QTest::newRow("digit") << QStringLiteral("a1");
  QTest::newRow("empty") << QString();
  QTest::newRow("declared, other case") << QStringLiteral("A");
}

void ParametersTest::namesTheLanguageOwnsAreRefused() {
  QFETCH(QString, name);
  QVERIFY(PressCtrlP());
  // A valid name first, added with the button: this gives the "declared, other case" row its clash
  // and shows that success clears the field and leaves the message hidden.
  Params()->NewName->setText(QStringLiteral("a"));
  QTest::mouseClick(Params()->AddButton, Qt::LeftButton);
  QCOMPARE(Params()->RowCount(), 1);
  QVERIFY(Params()->NewName->text().isEmpty());
  QVERIFY(Params()->Message->isHidden());

  Params()->NewName->setText(name);
  QTest::keyClick(Params()->NewName, Qt::Key_Return);
  QCOMPARE(Params()->RowCount(), 1);
  // isHidden asks about the label's own state, while isVisible would also depend on the windows
  // around it.
  QVERIFY(!Params()->Message->isHidden());
  QVERIFY2(Params()->Message->text().startsWith(QStringLiteral("Cannot declare")),
           qPrintable(Params()->Message->text()));
  QCOMPARE(Params()->NewName->text(), name);  // kept to be corrected
  QCOMPARE(Form->Model->Parameters().Count(), 1);
}

void ParametersTest::aSliderMoveRedrawsWithoutCompiling() {
  DeclareFor(QStringLiteral("z^3 - a"), QStringLiteral("a"));
  const QImage before = Form->Image1->Picture();
  // Copies the bytes, since compiling again could write into the same buffer and a kept pointer
  // would then compare equal to itself.
  const std::vector<uint8_t> program(Form->Model->Compiler.Code,
                                     Form->Model->Compiler.Code + Form->Model->Compiler.ProgramLen);
  // The slider divides the range into 1000 steps, so 750 on 0 to 1 is 0.75.
  Params()->Slider(0)->setValue(750);
  QCOMPARE(Params()->ValueField(0)->text(), QStringLiteral("0.75"));
  // RendersDone is also true when no render has begun, so it does not prove a redraw. The changed
  // picture does, and the second RendersDone lets a render that is still running finish before the
  // exact comparison.
  QVERIFY(RendersDone(*Form));
  QVERIFY(QTest::qWaitFor([&] { return Form->Image1->Picture() != before; }));
  QVERIFY(RendersDone(*Form));
  QCOMPARE(Form->Image1->Picture(), Reference(QStringLiteral("z^3 - a"), {{"a", {0.75, 0.0}}}));
  // Only the value changed: the same program, no message.
  QCOMPARE(std::vector<uint8_t>(Form->Model->Compiler.Code,
                                Form->Model->Compiler.Code + Form->Model->Compiler.ProgramLen),
           program);
  QVERIFY(!Form->Model->Compiler.Error);
}

void ParametersTest::aTypedValueAndRangeMoveTheSlider() {
  DeclareFor(QStringLiteral("z^3 - a"), QStringLiteral("a"));
  QLineEdit* value = Params()->ValueField(0);
  value->setText(QStringLiteral("0.5,-1"));
  QTest::keyClick(value, Qt::Key_Return);
  // The text is the real part, a comma and the imaginary part. The slider follows the real part
  // alone, here 0.5 of 0 to 1, which is step 500.
  QCOMPARE(Params()->Value(0).re, 0.5);
  QCOMPARE(Params()->Value(0).im, -1.0);
  QCOMPARE(Params()->Slider(0)->value(), 500);  // the nearest point of 0..1
  QVERIFY(RendersDone(*Form));
  QVERIFY(QTest::qWaitFor([&] {
    return Form->Image1->Picture() == Reference(QStringLiteral("z^3 - a"), {{"a", {0.5, -1.0}}});
  }));
  // A range from -2 to 2 puts 0.5 at five eighths.
  Params()->MinimumField(0)->setText(QStringLiteral("-2"));
  // Return commits each end separately, so the range is -2 to 1 until the maximum is entered too.
  QTest::keyClick(Params()->MinimumField(0), Qt::Key_Return);
  Params()->MaximumField(0)->setText(QStringLiteral("2"));
  QTest::keyClick(Params()->MaximumField(0), Qt::Key_Return);
  // (0.5 + 2) / 4 = 0.625, which is step 625 of 1000.
  QCOMPARE(Params()->Slider(0)->value(), 625);
  QCOMPARE(Params()->Value(0).im, -1.0);  // the range alone changes no value
  // Text that is no value is refused and the field shows the value again.
  value->setText(QStringLiteral("1,2,3"));
  QTest::keyClick(value, Qt::Key_Return);
  QCOMPARE(value->text(), QStringLiteral("0.5,-1"));
  QVERIFY(!Params()->Message->isHidden());
}

void ParametersTest::playAdvancesTheValueUntilTheWindowCloses() {
  DeclareFor(QStringLiteral("z^3 - a"), QStringLiteral("a"));
  Params()->Seconds->setValue(0.5);
  QTest::mouseClick(Params()->PlayButton(0), Qt::LeftButton);
  QVERIFY(Params()->PlayButton(0)->isChecked());
  QVERIFY(Params()->Playing());
  QCOMPARE(Params()->PlayButton(0)->text(), QStringLiteral("Stop"));
  // Passing 0.2, then 0.8, then falling below 0.2 again shows a rise over the range and a return,
  // without relying on exact timing.
  QVERIFY(QTest::qWaitFor([&] { return Params()->Value(0).re > 0.2; }));
  // Loop: back to the minimum after the maximum.
  QVERIFY(QTest::qWaitFor([&] { return Params()->Value(0).re > 0.8; }));
  QVERIFY(QTest::qWaitFor([&] { return Params()->Value(0).re < 0.2; }));
  // Stopped, the panel shows the value where play stopped.
  QTest::mouseClick(Params()->PlayButton(0), Qt::LeftButton);
  QCOMPARE(Params()->PlayButton(0)->text(), QStringLiteral("Play"));
  // Read after the stop. A render of an earlier value may still be running, so the test waits
  // until the picture for this value appears.
  const Complex where = Params()->Value(0);
  QVERIFY(RendersDone(*Form));
  const QImage expected = Reference(QStringLiteral("z^3 - a"), {{"a", where}});
  QVERIFY(QTest::qWaitFor([&] { return Form->Image1->Picture() == expected; }));
  // Still the same after the waits above, so play has really stopped.
  QCOMPARE(Params()->Value(0).re, where.re);
  // Closing the window stops play.
  QTest::mouseClick(Params()->PlayButton(0), Qt::LeftButton);
  // Waits until the value moves, so that the window is closed while play is running.
  QVERIFY(QTest::qWaitFor([&] { return Params()->Value(0).re != where.re; }));
  Params()->close();
  QVERIFY(!Params()->PlayButton(0)->isChecked());
  QVERIFY(!Params()->Playing());
}

void ParametersTest::aSavedPictureReopensWithItsParameters() {
  DeclareFor(QStringLiteral("z^3 - a"), QStringLiteral("a"));
  Params()->ValueField(0)->setText(QStringLiteral("0.25,0.5"));
  QTest::keyClick(Params()->ValueField(0), Qt::Key_Return);
  QVERIFY(RendersDone(*Form));
  const QString file = WorkDir.filePath(QStringLiteral("a.png"));
  // Saved 64 pixels wide but compared at full width below, so the reopened picture has to be
  // computed from the stored formula and parameters, not scaled up.
  QVERIFY(Form->Render->SavePicture(64, file));
  // This wait covers the writing of the file as well, which must be over before the file is
  // opened.
  QVERIFY(RendersDone(*Form));

  // A new window knows no parameter; opening the picture brings a = 0.25+0.5i back.
  QVERIFY(Window.Open());
  QCOMPARE(Params()->RowCount(), 0);
  QVERIFY(Form->OpenPicture(file));
  QVERIFY(RendersDone(*Form));
  QCOMPARE(Params()->RowCount(), 1);
  QCOMPARE(Params()->Name(0), QStringLiteral("a"));
  QCOMPARE(Params()->ValueField(0)->text(), QStringLiteral("0.25,0.5"));
  QVERIFY(!Form->Model->Compiler.Error);
  // init switched only the first window to the flat picture; the new one needs it too before
  // Image1 can be compared.
  Form->Image1Click();
  QVERIFY(RendersDone(*Form));
  QCOMPARE(Form->Image1->Picture(), Reference(QStringLiteral("z^3 - a"), {{"a", {0.25, 0.5}}}));
}

void ParametersTest::saveAnimationWritesTheFramesOfTheCli() {
  QVERIFY(Window.EnterFormula(QStringLiteral("z^3 - a*B")));
  QVERIFY(PressCtrlP());
  // Both names are declared by call, and the formula compiles once the second is known.
  QVERIFY(Params()->Declare(QStringLiteral("a")));
  QVERIFY(Params()->Declare(QStringLiteral("B")));
  QVERIFY(!Form->Model->Compiler.Error);
  // b stays at 0.5+1i; a plays from -1 to 2, bouncing, in 0.2 s: 6 frames there, 4 back.
  Params()->ValueField(1)->setText(QStringLiteral("0.5,1"));
  QTest::keyClick(Params()->ValueField(1), Qt::Key_Return);
  Params()->MinimumField(0)->setText(QStringLiteral("-1"));
  QTest::keyClick(Params()->MinimumField(0), Qt::Key_Return);
  Params()->MaximumField(0)->setText(QStringLiteral("2"));
  QTest::keyClick(Params()->MaximumField(0), Qt::Key_Return);
  Params()->Mode->setCurrentIndex(1);
  // Six frames step a by 3/5: -1, -0.4, 0.2, 0.8, 1.4, 2. The way back repeats the four inner
  // ones, 1.4 to -0.4, and leaves out both ends, which makes ten files.
  Params()->Seconds->setValue(0.2);
  QTest::mouseClick(Params()->PlayButton(0), Qt::LeftButton);
  // Play keeps the panel drawing (on a slow build without a pause), so the save starts while it
  // plays: the sweep is taken from the rows, not from the value shown.

  const QString window = WorkDir.filePath(QStringLiteral("window/"));
  // The path ends in a slash, which asks for a folder of PNG frames. The call returns while the
  // job is still running, so the refusal of a second save can be checked next.
  QVERIFY(Params()->SaveAnimationTo(window));
  QVERIFY(!Params()->SaveAnimationTo(window));  // one at a time
  QVERIFY(!Params()->SaveAnimationButton->isEnabled());
  QVERIFY(QTest::qWaitFor([&] { return !Params()->Animations->Busy(); }, 120000));
  QCOMPARE(Params()->Message->text(), QStringLiteral("Animation saved to \"%1\"").arg(window));
  QVERIFY(Params()->SaveAnimationButton->isEnabled());

  const QString cli = WorkDir.filePath(QStringLiteral("cli/"));
  QCOMPARE(RunCli({QStringLiteral("animate"), QStringLiteral("--param"), QStringLiteral("a=-1:2"),
                   QStringLiteral("--param"), QStringLiteral("B=0.5,1"), QStringLiteral("--frames"),
                   QStringLiteral("6"), QStringLiteral("--bounce"), QStringLiteral("--output"), cli,
                   QStringLiteral("z^3 - a*B")}),
           0);
  const QMap<QString, QByteArray> fromWindow = FolderBytes(window);
  QCOMPARE(fromWindow.size(), 10);
  // Names are compared before bytes, so a missing or extra frame is told apart from one with other
  // contents.
  QCOMPARE(fromWindow.keys(), FolderBytes(cli).keys());
  QVERIFY(fromWindow == FolderBytes(cli));
  // The last frame is back near the start: a at -1 + 3/5.
  QCOMPARE(
      QImage(QDir(window).filePath(QStringLiteral("frame-00010.png")))
          .convertToFormat(QImage::Format_BGR888),
      Reference(QStringLiteral("z^3 - a*B"), {{"a", {-1.0 + 3.0 / 5.0, 0.0}}, {"B", {0.5, 1.0}}}));
}

void ParametersTest::cancellingAnAnimationLeavesNothing() {
  DeclareFor(QStringLiteral("z^3 - a"), QStringLiteral("a"));
  const QTemporaryDir folder;
  const QString output = folder.filePath(QStringLiteral("cancelled.gif"));
  {
    // A file already at the target shows whether a cancelled save leaves it alone. The block
    // closes it, and so flushes it, before the save starts.
    QFile earlier(output);
    QVERIFY(earlier.open(QIODevice::WriteOnly));
    earlier.write("earlier");
  }
  {
    StageGate gate(*Params()->Animations);
    // No delay before the progress dialog, so there is a Cancel button to click however short the
    // job is.
    Params()->AnimationProgress->ShowAfterMs = 0;
    QVERIFY(Params()->SaveAnimationTo(output));
    QVERIFY(QTest::qWaitFor([&] { return gate.Waiting(); }));
    QVERIFY(QTest::qWaitFor([&] { return Params()->AnimationProgress->Dialog() != nullptr; }));
    auto* cancel = Params()->AnimationProgress->Dialog()->findChild<QPushButton*>();
    QVERIFY(cancel);
    QTest::mouseClick(cancel, Qt::LeftButton);
    // Opened only after the click, so the job cannot finish before it is cancelled.
    gate.Open();
    QVERIFY(QTest::qWaitFor([&] { return !Params()->Animations->Busy(); }, 120000));
  }
  QCOMPARE(Params()->Message->text(), QStringLiteral("Animation cancelled"));
  QVERIFY(Params()->AnimationProgress->Dialog() == nullptr);
  QFile earlier(output);
  QVERIFY(earlier.open(QIODevice::ReadOnly));
  QCOMPARE(earlier.readAll(), QByteArray("earlier"));
  // Hidden entries are listed too, so a leftover temporary file whose name starts with a dot would
  // fail the test.
  QCOMPARE(QDir(folder.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
           QStringList{QStringLiteral("cancelled.gif")});
}

void ParametersTest::theFileDialogsFormatGivesTheEnding_data() {
  QTest::addColumn<QString>("format");
  QTest::addColumn<QString>("typed");
  QTest::addColumn<QString>("written");  // relative to the folder
  // The typed name has no ending, so the chosen format supplies .gif.
  QTest::newRow("gif") << QStringLiteral("Animated GIF (*.gif)") << QStringLiteral("roots")
                       << QStringLiteral("roots.gif");
  // The sixth frame is the last one of the 0.2 second sweep, so its presence shows that the sweep
  // was written to the end.
  QTest::newRow("folder") << QStringLiteral("Folder of PNG frames (*)") << QStringLiteral("frames")
                          << QStringLiteral("frames/frame-00006.png");
  // An ending that was typed wins over the chosen format: the file stays roots.webm although MP4
  // is selected.
  QTest::newRow("ending typed") << QStringLiteral("MP4 video, H.264 (*.mp4)")
                                << QStringLiteral("roots.webm") << QStringLiteral("roots.webm");
}

void ParametersTest::theFileDialogsFormatGivesTheEnding() {
  QFETCH(QString, format);
  QFETCH(QString, typed);
  QFETCH(QString, written);
  DeclareFor(QStringLiteral("z^3 - a"), QStringLiteral("a"));
  Params()->Seconds->setValue(0.2);  // 6 frames
  const QTemporaryDir folder;
  {
    // Set up before the click, because the click does not return until the dialog is closed; the
    // answer runs from a timer inside the dialog's own event loop. If a check in it fails, the
    // dialog is still open and ModalAnswers rejects it.
    ModalAnswers modal({[&](QWidget* w) {
      auto* dialog = qobject_cast<QFileDialog*>(w);
      QVERIFY2(dialog, "a file dialog was expected");
      dialog->selectNameFilter(format);
      dialog->selectFile(folder.filePath(typed));
      // QFileDialog makes accept protected while QDialog has it public. The call is virtual, so
      // QFileDialog's version still runs.
      static_cast<QDialog*>(dialog)->accept();
    }});
    QTest::mouseClick(Params()->SaveAnimationButton, Qt::LeftButton);
    QCOMPARE(modal.Answered, 1);
    QCOMPARE(modal.Unexpected, 0);
  }
  QVERIFY(QTest::qWaitFor([&] { return !Params()->Animations->Busy(); }, 120000));
  QVERIFY2(Params()->Message->text().startsWith(QStringLiteral("Animation saved")),
           qPrintable(Params()->Message->text()));
  // On failure the message lists what the folder holds, which shows the name that was written
  // instead.
  QVERIFY2(QFile::exists(folder.filePath(written)),
           qPrintable(QDir(folder.path()).entryList().join(QLatin1Char(' '))));
}

int main(int argc, char** argv) {
  return RunWindowTest<ParametersTest>(argc, argv);
}

#include "parameters_test.moc"
