/*
 * Drives the main window with synthetic keys, clicks and events, and compares what it shows,
 * uploads and saves with reference renders of the same formula and width. init() opens a fresh
 * window and makes a temporary folder current, because the program saves under the relative name
 * Chromaplane.png. Renders run on a worker: a test starts one, waits with RendersDone, and only
 * then looks at the picture, the status text or the file. A ModalAnswers object has to exist
 * before the action that opens a modal box, since it answers the box while it is open. Where a
 * test must look at a render or a writing in progress, a StageGate holds the worker at that stage.
 */
#include "app/tform1.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include "app/chromaplaneapplication.h"
#include "app/explorer.h"
#include "app/functionmenu.h"
#include "app/pictureimage.h"
#include "app/rendercoordinator.h"
#include "app/renderjob.h"
#include "app/renderprogress.h"
#include "app/statusfields.h"
#include "app/tfrmabout.h"
#include "app/timage.h"
#include "app/tpanel.h"
#include "isolatedsettings.h"
#include "modalanswers.h"
#include "reference.h"
#include "renderwait.h"
#include "stagegate.h"
#include "tests/leakcheck.h"
#include "view3d/gltexture.h"
#include "view3d/topengl.h"
#include "windowfixture.h"

namespace {

// Equal to entry 1 of PresetsAsTyped, which is why the start test expects PresetIndex 1.
const QString StartFormula = "(1+i)*log(sin(z^3-1)/z)";
// Anchored at both ends, so a time with anything added to it does not match, nor do "Render
// cancelled" and the other messages.
const QRegularExpression RenderTime("^Render time: \\d+ ms$");
const QString Saved = "Image saved to file \"Chromaplane.png\"";

// The list's lines, top to bottom, as typed into the program.
const QStringList PresetsAsTyped = {
    "acos((1+i)*log(sin(z^3-1)/z))",
    "(1+i)*log(sin(z^3-1)/z)",
    "(1+i)*sin(z)",
    "z + z^2/sin(z^4-1)",
    "log(sin(z))",
    "cos(z)/(sin(z^4-1)",
    "(z^2-1) * (z-2-i)^2 / (z^2+2*i)",
    "sin(z)*c(1,2)",
    "sin(1/z)",
    "sin(z)*sin(1/z)",
    "1/sin(1/sin(z))",
    "z",
    "(z^2+1)/(z^2-1)",
    "(z^2+1)/z",
    "(z+3)*(z+1)^2",
    "(z/2)^2*(z+1-2i)*(z+2+2i)/z^3",
    "(z^2)-0.75-(0.2*i)",
};

// Copies slot 0 at three bytes per pixel: a 512 texture gives 512 * 512 * 3 = 786432 bytes. As a
// deep copy it can be kept and compared after later renders have changed the texture. A slot
// without data gives an empty array.
QByteArray SlotBytes(const TGLTexture& texture) {
  const uint8_t* data = texture.SlotData(0);
  if (!data) return {};
  const int size = texture.GetSize();
  return QByteArray(reinterpret_cast<const char*>(data), size * size * 3);
}

// A file that cannot be opened reads as empty, so a comparison with known content simply fails.
QByteArray FileBytes(const QString& name) {
  QFile file(name);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Throws from its event handler, to show what the application does with that.
class Thrower : public QObject {
 public:
  // Kind 0 throws a std::runtime_error with a text; any other value throws a plain int, which
  // carries no message.
  explicit Thrower(int kind) : Kind(kind) {}
  bool event(QEvent* e) override {
    if (e->type() != QEvent::User) return QObject::event(e);
    if (Kind == 0) throw std::runtime_error("boom");
    throw 7;
  }
  int Kind;
};

// A model whose function throws below the real axis, so that a render of it ends early.
class FailingModel : public Chromaplane {
 public:
  // Sets the function directly, with no formula compiled. The cast makes a pointer to a member of
  // this class look like one of the base class, so it may only be called on an object that really
  // is a FailingModel.
  FailingModel() { CurrentFunction = static_cast<ComplexFunction>(&FailingModel::FailBelow); }
  Complex FailBelow(Complex z) {
    if (z.im < 0) throw std::runtime_error("a failing pixel");
    return z;
  }
};

}  // namespace

// Qt Test calls init() and cleanup() around each data row as well as around each plain test, so
// rows do not inherit a window, a formula or a selection from one another.
class TForm1Test : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void init();
  void cleanup();

  void startsWithThePresetRenderedAndNoLineSelected();
  void layoutIsFixedToThePixel_data();
  void layoutIsFixedToThePixel();
  void enterRendersTheEditBoxText_data();
  void enterRendersTheEditBoxText();
  void presetChoicePutsItsTextInTheBoxAndRenders();
  void arrowKeysRenderOncePerStep();
  void keyboardFocusOnTheListSelectsNothing();
  void noSelectedLineDoesNothing();
  void busyGuardDropsARenderRequestedDuringARender();
  void badWidthLeavesTheGuardClear();
  void compileErrorIsShownBesideTheRenderTime();
  void longCompilerMessageIsCutShortAndTheRenderTimeStaysInSight();
  void windowTitlesAreExactlyTheirOwn();
  void togglesBetweenAnimationAndPicture_data();
  void togglesBetweenAnimationAndPicture();
  void returningToTheAnimationUploadsTheLatestPicture();
  void fixedPictureIsShownUnscaledFromTheTopLeft();
  void formulaBoxMenuInsertsAFunctionAtTheCursor();
  void escapeCloses_data();
  void escapeCloses();
  void saves_data();
  void saves();
  void savingTwiceReplacesTheFile();
  void longSaveShowsProgressAndCancelKeepsEverything();
  void windowAnswersWhileARenderRuns();
  void zoomDuringASaveLeavesTheSaveAlone();
  void failedWriteKeepsTheEarlierFileAndTheRenderTime_data();
  void failedWriteKeepsTheEarlierFileAndTheRenderTime();
  void cancelWhileWritingKeepsTheEarlierFile();
  void renderThatEndsEarlyChangesNothing();
  void aboutCommandShowsOneBoxAndTheWindowStaysUsable_data();
  void aboutCommandShowsOneBoxAndTheWindowStaysUsable();
  void exceptionsInHandlersAreShownAndTheProgramGoesOn_data();
  void exceptionsInHandlersAreShownAndTheProgramGoesOn();
  void aSavedPictureReopensWithItsParameters();

 private:
  void EnterFormula(const QString& text);
  QTemporaryDir WorkDir;
  MainWindowFixture Window;
  // References to the fixture's own pointers, so after Open() they lead to the new window without
  // being set again. Window has to stay declared above them, because they bind to its members.
  std::unique_ptr<TForm1>& Form = Window.Form;
  std::unique_ptr<TfrmAbout>& About = Window.About;
};

void TForm1Test::initTestCase() {
  QVERIFY(WorkDir.isValid());
  QVERIFY(QDir::setCurrent(WorkDir.path()));
}

void TForm1Test::init() {
  // Repeated for each test because the failed-write test moves into a folder of its own, and a
  // failed check or a skip there returns before it moves back.
  QVERIFY(QDir::setCurrent(WorkDir.path()));
  // A picture left by an earlier test would break the check that a cancelled save leaves no file.
  // The result is ignored, since the file is often absent.
  QFile::remove("Chromaplane.png");
  QVERIFY(Window.Open());
}

void TForm1Test::cleanup() {
  Window.Close();
}

// Tests read the picture straight after this call, without a RendersDone of their own. A failing
// QVERIFY leaves only this helper: the test is marked as failed, but its next line still runs.
void TForm1Test::EnterFormula(const QString& text) {
  QVERIFY(Window.EnterFormula(text));
}

void TForm1Test::startsWithThePresetRenderedAndNoLineSelected() {
  QCOMPARE(Form->windowTitle(), QString("Chromaplane"));
  QCOMPARE(Form->eForm->text(), StartFormula);
  QStringList lines;
  for (int i = 0; i < Form->lbFormulas->count(); ++i) lines << Form->lbFormulas->item(i)->text();
  QCOMPARE(lines, PresetsAsTyped);
  QVERIFY(Form->lbFormulas->selectedItems().isEmpty());
  // The model knows its preset although no line of the list is selected; the two are separate
  // states.
  QCOMPARE(Form->Model->PresetIndex, 1);
  QVERIFY(Form->Animating);
  QVERIFY(!Form->Image1->isVisible());
  QCOMPARE(Form->Image1->Picture(), Reference(StartFormula, 512));
  QCOMPARE(Form->PixelsWidth, 512);
  QVERIFY2(RenderTime.match(Form->StatusBar1->currentMessage()).hasMatch(),
           qPrintable(Form->StatusBar1->currentMessage()));
  QCOMPARE(Form->Status->Error->text(), QString());
  // The first picture went to the solids.
  QCOMPARE(SlotBytes(*Form->Texture).size(), 512 * 512 * 3);
  // The cursor starts in the edit box, so a formula can be typed at once.
  QCOMPARE(Form->focusWidget(), Form->eForm);
}

// Positions are relative to the parent, so Image1 and the view at 0,0 sit in the panel's corner.
// The status bar ends at 648 + 19 = 667, the window's height, and covers the panel's last 3 rows,
// as the panel runs to 139 + 512 = 651.
void TForm1Test::layoutIsFixedToThePixel_data() {
  QTest::addColumn<QString>("control");
  QTest::addColumn<QRect>("geometry");
  QTest::newRow("sbSave") << "sbSave" << QRect(0, 0, 65, 63);
  QTest::newRow("lbFormulas") << "lbFormulas" << QRect(68, 1, 443, 61);
  QTest::newRow("eForm") << "eForm" << QRect(0, 63, 512, 70);
  QTest::newRow("Panel1") << "Panel1" << QRect(0, 139, 512, 512);
  QTest::newRow("Image1 over the whole panel") << "Image1" << QRect(0, 0, 512, 512);
  QTest::newRow("the view fills the panel") << "OpenGL" << QRect(0, 0, 512, 512);
  QTest::newRow("StatusBar1") << "StatusBar1" << QRect(0, 648, 512, 19);
}

void TForm1Test::layoutIsFixedToThePixel() {
  QFETCH(QString, control);
  QFETCH(QRect, geometry);
  // The rows name the controls by text because the data function runs before init() has made a
  // window, so it has no pointers to give. at() throws on a name that is not in the map.
  const std::map<QString, QWidget*> controls = {
      {"sbSave", Form->sbSave},        {"lbFormulas", Form->lbFormulas}, {"eForm", Form->eForm},
      {"Panel1", Form->Panel1},        {"Image1", Form->Image1},         {"OpenGL", Form->OpenGL},
      {"StatusBar1", Form->StatusBar1}};
  QCOMPARE(controls.at(control)->geometry(), geometry);
  QCOMPARE(Form->size(), QSize(512, 667));
  // Equal limits are what keeps the user from resizing the window.
  QCOMPARE(Form->minimumSize(), Form->maximumSize());
  QVERIFY(!(Form->windowFlags() & Qt::WindowMaximizeButtonHint));
  QVERIFY(Form->windowFlags() & Qt::WindowMinimizeButtonHint);
  QCOMPARE(Form->sbSave->text(), QString("save"));
  QCOMPARE(Form->sbSave->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
  QCOMPARE(Form->sbSave->iconSize(), QSize(32, 32));
  QVERIFY(!Form->sbSave->icon().isNull());
}

// Return and the keypad's Enter are different key codes in Qt, so a handler that knows only one of
// them fails half of the rows.
void TForm1Test::enterRendersTheEditBoxText_data() {
  QTest::addColumn<bool>("inList");
  QTest::addColumn<int>("key");
  QTest::newRow("return in the edit box") << false << int(Qt::Key_Return);
  QTest::newRow("keypad enter in the edit box") << false << int(Qt::Key_Enter);
  QTest::newRow("return in the list") << true << int(Qt::Key_Return);
  QTest::newRow("keypad enter in the list") << true << int(Qt::Key_Enter);
}

void TForm1Test::enterRendersTheEditBoxText() {
  QFETCH(bool, inList);
  QFETCH(int, key);
  // The list shows another preset than the box: Enter must take the box.
  Form->lbFormulas->setCurrentRow(4);
  QVERIFY(RendersDone(*Form));
  Form->eForm->setText("1/z");
  QWidget* target = inList ? static_cast<QWidget*>(Form->lbFormulas) : Form->eForm;
  target->setFocus();
  // With the old text gone, a render time found below must come from the new render.
  Form->StatusBar1->clearMessage();
  // Created after the preset's render has ended, so it counts only what the key causes.
  QSignalSpy rendered(Form->Render, &RenderCoordinator::Rendered);
  QTest::keyClick(target, Qt::Key(key));
  QVERIFY(RendersDone(*Form));
  QCOMPARE(rendered.count(), 1);
  QCOMPARE(Form->Image1->Picture(), Reference("1/z", 512));
  QVERIFY(RenderTime.match(Form->StatusBar1->currentMessage()).hasMatch());
  // Enter renders the box but leaves the preset index where the list put it.
  QCOMPARE(Form->Model->PresetIndex, 4);
  QCOMPARE(Form->eForm->text(), QString("1/z"));
}

void TForm1Test::presetChoicePutsItsTextInTheBoxAndRenders() {
  QListWidget* list = Form->lbFormulas;
  list->scrollToItem(list->item(11));
  QSignalSpy rendered(Form->Render, &RenderCoordinator::Rendered);
  Form->StatusBar1->clearMessage();
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                    list->visualItemRect(list->item(11)).center());
  QVERIFY(RendersDone(*Form));
  QCOMPARE(rendered.count(), 1);
  QCOMPARE(Form->eForm->text(), QString("z"));
  QCOMPARE(Form->Model->PresetIndex, 11);
  QCOMPARE(Form->Image1->Picture(), Reference("z", 512));
  QVERIFY(RenderTime.match(Form->StatusBar1->currentMessage()).hasMatch());
  // The compiled preset reached the solids too.
  const QByteArray afterPreset = SlotBytes(*Form->Texture);
  // The typed formula has to give the same texture bytes as the chosen preset, which ties the
  // solids to the preset's formula and not to the picture before it.
  EnterFormula("z");
  QCOMPARE(SlotBytes(*Form->Texture), afterPreset);
}

void TForm1Test::arrowKeysRenderOncePerStep() {
  QListWidget* list = Form->lbFormulas;
  list->setCurrentRow(10);
  QVERIFY(RendersDone(*Form));
  QCOMPARE(Form->eForm->text(), QString("1/sin(1/sin(z))"));
  list->setFocus();
  QSignalSpy rendered(Form->Render, &RenderCoordinator::Rendered);
  const struct {
    Qt::Key key;
    int row;
  } steps[] = {{Qt::Key_Down, 11}, {Qt::Key_Down, 12}, {Qt::Key_Up, 11}, {Qt::Key_Home, 0}};
  int count = 0;
  for (const auto& step : steps) {
    QTest::keyClick(list, step.key);
    QVERIFY(RendersDone(*Form));
    // The count grows by exactly one per key, so a step that renders twice, or not at all, is
    // caught at that step.
    QCOMPARE(rendered.count(), ++count);
    const QString preset = PresetsAsTyped[step.row];
    QCOMPARE(Form->Model->PresetIndex, step.row);
    QCOMPARE(Form->eForm->text(), preset);
    QCOMPARE(Form->Image1->Picture(), Reference(preset, 512));
  }
}

void TForm1Test::keyboardFocusOnTheListSelectsNothing() {
  // This text is not in the preset list, so a line chosen by accident would show as a changed box.
  Form->eForm->setText("z*z");
  QSignalSpy rendered(Form->Render, &RenderCoordinator::Rendered);
  QTest::keyClick(Form->eForm, Qt::Key_Tab);
  QCOMPARE(Form->focusWidget(), Form->lbFormulas);
  // The list sees the focus arrive as in an active window (where it makes a line current).
  QFocusEvent focusIn(QEvent::FocusIn, Qt::TabFocusReason);
  QApplication::sendEvent(Form->lbFormulas, &focusIn);
  QCOMPARE(rendered.count(), 0);
  QCOMPARE(Form->eForm->text(), QString("z*z"));
  QVERIFY(Form->lbFormulas->selectedItems().isEmpty());
  QVERIFY(Form->Animating);
}

void TForm1Test::noSelectedLineDoesNothing() {
  Form->lbFormulas->setCurrentRow(3);
  QVERIFY(RendersDone(*Form));
  Form->eForm->setText("z-1");
  QSignalSpy rendered(Form->Render, &RenderCoordinator::Rendered);
  Form->lbFormulas->clearSelection();
  QCOMPARE(rendered.count(), 0);
  // Called directly to reach the handler with nothing selected, a state that a click on a line
  // does not give.
  Form->lbFormulasClick();
  QCOMPARE(rendered.count(), 0);
  QCOMPARE(Form->eForm->text(), QString("z-1"));
  QCOMPARE(Form->Model->PresetIndex, 3);
}

void TForm1Test::busyGuardDropsARenderRequestedDuringARender() {
  // The status text is set while the render still runs: ask for another render there.
  std::vector<bool> nested;
  // The window is the connection's context, so the lambda goes with it. The cleared message below
  // also raises this signal, but its empty text does not match and asks for nothing.
  connect(Form->StatusBar1, &QStatusBar::messageChanged, Form.get(), [&](const QString& text) {
    if (RenderTime.match(text).hasMatch()) nested.push_back(Form->RenderPicture(16));
  });
  QSignalSpy rendered(Form->Render, &RenderCoordinator::Rendered);
  Form->StatusBar1->clearMessage();
  EnterFormula("sin(z)");
  // A single false proves two things: the nested request was made once, and it was refused. An
  // empty list would mean that the guard was not tried at all.
  QCOMPARE(nested, std::vector<bool>{false});
  QCOMPARE(rendered.count(), 1);
  // Had the nested request gone through, the picture would be 16 pixels wide.
  QCOMPARE(Form->Image1->Picture().size(), QSize(512, 512));
  QCOMPARE(Form->Image1->Picture(), Reference("sin(z)", 512));
  QVERIFY(!RenderCoordinator::RenderBusy);
}

void TForm1Test::badWidthLeavesTheGuardClear() {
  // The values just outside the range at both ends, and a negative one. The exception comes out of
  // RenderPicture itself, on the calling thread, so no wait is needed.
  const int widths[] = {0, -1, Chromaplane::MaxWidth + 1};
  for (int width : widths) {
    QVERIFY_THROWS_EXCEPTION(std::length_error, Form->RenderPicture(width));
    QVERIFY(!RenderCoordinator::RenderBusy);
    // After a refused width the window holds no pixel buffer; the renders below have to fill it
    // anew.
    QVERIFY(!Form->Pixels);
  }
  // The smallest legal width, and proof that the guard was released: with it still set, this call
  // would return false.
  QVERIFY(Form->RenderPicture(1));
  QVERIFY(RendersDone(*Form));
  QCOMPARE(Form->Image1->Picture().size(), QSize(1, 1));
  QVERIFY(Form->RenderPicture(7));
  QVERIFY(RendersDone(*Form));
  QCOMPARE(Form->Image1->Picture(), Reference(StartFormula, 7));
}

void TForm1Test::compileErrorIsShownBesideTheRenderTime() {
  QSignalSpy rendered(Form->Render, &RenderCoordinator::Rendered);
  EnterFormula("sin(w)");
  QCOMPARE(rendered.count(), 1);  // rendered from what was compiled, as always
  // The formula has a small w, but the message names the symbol in capitals.
  QCOMPARE(Form->Status->Error->text(), QString("unknown symbol:W"));
  QVERIFY(Form->Status->Error->isVisible());
  QVERIFY(RenderTime.match(Form->StatusBar1->currentMessage()).hasMatch());
  // The error appears only in the status bar; no box interrupts the typing.
  QVERIFY(QApplication::activeModalWidget() == nullptr);

  // A formula that compiles clears the message of the one before.
  EnterFormula("sin(z)");
  QCOMPARE(Form->Status->Error->text(), QString());
}

void TForm1Test::longCompilerMessageIsCutShortAndTheRenderTimeStaysInSight() {
  const QString name(3000, QChar('q'));
  // The full message has 15 + 3000 = 3015 characters. The tool tip must keep all of them, while
  // the label shows only the start.
  const QString message = "unknown symbol:" + QString(3000, QChar('Q'));
  EnterFormula(name);
  QCOMPARE(Form->Status->Error->toolTip(), message);
  const QString shown = Form->Status->Error->text();
  // 0x2026 is the single ellipsis character that marks the cut.
  QVERIFY2(shown.startsWith("unknown symbol:Q") && shown.endsWith(QChar(0x2026)),
           qPrintable(shown));
  QVERIFY(shown.size() < 200);
  // Without its last character, the ellipsis, the shown text must be an exact start of the full
  // message.
  QVERIFY(message.startsWith(shown.chopped(1)));
  QVERIFY(Form->Status->Error->isVisible());

  // The status bar draws its message from 6 pixels in up to 2 pixels before the label; there
  // the render time fits whole.
  QVERIFY(RenderTime.match(Form->StatusBar1->currentMessage()).hasMatch());
  // Retried, because the status bar may place the resized label only in a later turn of the event
  // loop.
  QTRY_VERIFY(Form->Status->Error->geometry().right() < Form->StatusBar1->width());
  const QFontMetrics metrics(Form->StatusBar1->font());
  // With the label at x = 200, for example, the message area ends at 198, which leaves 198 - 6 =
  // 192 pixels for the render time.
  const int messageEnd = Form->Status->Error->x() - 2;
  QVERIFY2(6 + metrics.horizontalAdvance(Form->StatusBar1->currentMessage()) <= messageEnd,
           qPrintable(QString("the label starts at %1").arg(Form->Status->Error->x())));

  // A short message is shown whole again.
  EnterFormula("sin(w)");
  QCOMPARE(Form->Status->Error->text(), QString("unknown symbol:W"));
  QCOMPARE(Form->Status->Error->toolTip(), QString("unknown symbol:W"));
}

// The title that the X server holds for a window (what a window manager shows), read with
// xprop: both the ICCCM and the EWMH property, each "NAME = "title"" on a line.
QStringList XTitles(const QWidget* window) {
  QProcess xprop;
  xprop.start("xprop",
              {"-id", QString::number(window->winId()), "-notype", "WM_NAME", "_NET_WM_NAME"});
  // A missing or failing xprop gives one line with the reason instead of the titles, so the
  // comparison in the test fails and prints why.
  if (!xprop.waitForFinished(10000) || xprop.exitCode() != 0) {
    return {"xprop failed: " + xprop.errorString() + " " +
            QString::fromLocal8Bit(xprop.readAllStandardError())};
  }
  // The output ends with a line break, which would otherwise add an empty last entry.
  return QString::fromUtf8(xprop.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

// The order follows the order in which XTitles asks for the properties, since the lists are
// compared line by line.
QStringList ExpectedXTitles(const QString& title) {
  return {"WM_NAME = \"" + title + "\"", "_NET_WM_NAME = \"" + title + "\""};
}

// Every window carries its own title and nothing after it: no application name is appended.
void TForm1Test::windowTitlesAreExactlyTheirOwn() {
  QCOMPARE(Form->windowTitle(), QString("Chromaplane"));
  // Three levels are compared: the widget's title, the title of Qt's native window, and the one
  // the X server holds. Something appended on the way down shows only in the lower ones.
  QCOMPARE(Form->windowHandle()->title(), QString("Chromaplane"));
  QCOMPARE(XTitles(Form.get()), ExpectedXTitles("Chromaplane"));

  About->show();
  // The window has to be on screen before xprop can ask the server about it.
  QVERIFY(QTest::qWaitForWindowExposed(About.get()));
  QCOMPARE(About->windowTitle(), QString("about..."));
  QCOMPARE(About->windowHandle()->title(), QString("about..."));
  QCOMPARE(XTitles(About.get()), ExpectedXTitles("about..."));
  About->hide();

  // Filled while the box is open and compared after it has closed, so the values are copied out of
  // the lambda and the box is not touched again.
  QString title, windowTitle;
  QStringList xTitles;
  ModalAnswers modal({[&](QWidget* box) {
    QVERIFY(QTest::qWaitForWindowExposed(box));
    title = box->windowTitle();
    windowTitle = box->windowHandle()->title();
    xTitles = XTitles(box);
    // Rejecting the box ends the save before anything is rendered or written.
    static_cast<QDialog*>(box)->reject();
  }});
  QTest::mouseClick(Form->sbSave, Qt::LeftButton);
  QCOMPARE(modal.Answered, 1);
  QCOMPARE(title, QString("Dimension of saved file"));
  QCOMPARE(windowTitle, QString("Dimension of saved file"));
  QCOMPARE(xTitles, ExpectedXTitles("Dimension of saved file"));
}

void TForm1Test::togglesBetweenAnimationAndPicture_data() {
  QTest::addColumn<QString>("how");
  QTest::newRow("clicks") << "click";
  QTest::newRow("ctrl+i in the edit box") << "ctrl+i edit";
  QTest::newRow("ctrl+i in the list") << "ctrl+i list";
  QTest::newRow("tab character in the edit box") << "tab char";
}

void TForm1Test::togglesBetweenAnimationAndPicture() {
  QFETCH(QString, how);
  const QString formulaBefore = Form->eForm->text();
  // The target of a click is chosen anew on each call, because the first toggle changes which
  // widget is on top.
  auto toggle = [&] {
    if (how == "click") {
      // The view lets clicks through to the panel while animating; the picture takes them
      // while it is shown.
      QWidget* target = Form->Animating ? static_cast<QWidget*>(Form->OpenGL) : Form->Image1;
      QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(200, 300));
    } else if (how == "ctrl+i edit") {
      QTest::keyClick(Form->eForm, Qt::Key_I, Qt::ControlModifier);
    } else if (how == "ctrl+i list") {
      QTest::keyClick(Form->lbFormulas, Qt::Key_I, Qt::ControlModifier);
    } else {
      // The key code is unknown and only the text holds the tab, so the handler has to look at the
      // text.
      QTest::sendKeyEvent(QTest::Click, Form->eForm, Qt::Key_unknown, QString("\t"),
                          Qt::NoModifier);
    }
  };
  toggle();
  QVERIFY(!Form->Animating);
  QTRY_VERIFY(Form->Image1->isVisible());
  toggle();
  QVERIFY(Form->Animating);
  QVERIFY(!Form->Image1->isVisible());
  // The Animating flag alone would not show that anything moves, so the test waits until the view
  // has drawn another frame.
  const int frames = Form->OpenGL->FramesDrawn();
  QTRY_VERIFY(Form->OpenGL->FramesDrawn() > frames);
  // Ctrl+I typed nothing into the formula.
  QCOMPARE(Form->eForm->text(), formulaBefore);
}

void TForm1Test::returningToTheAnimationUploadsTheLatestPicture() {
  EnterFormula("z");
  const QByteArray textureOfZ = SlotBytes(*Form->Texture);
  EnterFormula("1/z");
  const QByteArray textureOfInverse = SlotBytes(*Form->Texture);
  // If both formulas gave the same texture, the comparisons below would prove nothing.
  QVERIFY(textureOfZ != textureOfInverse);

  // From here the flat picture is shown. The next render reaches Image1 only, and the texture
  // keeps the bytes of 1/z until the second Image1Click brings the animation back.
  Form->Image1Click();
  QVERIFY(!Form->Animating);
  EnterFormula("z");
  QCOMPARE(Form->Image1->Picture(), Reference("z", 512));
  QCOMPARE(SlotBytes(*Form->Texture), textureOfInverse);  // the solids wait
  Form->Image1Click();
  // Checked without waiting: the upload has to happen in the click handler itself.
  QCOMPARE(SlotBytes(*Form->Texture), textureOfZ);
}

void TForm1Test::fixedPictureIsShownUnscaledFromTheTopLeft() {
  Form->Image1Click();
  // Wider than the 512 pixel panel, so the right 188 columns and the lower 188 rows have to be cut
  // off, not scaled in.
  QVERIFY(Form->RenderPicture(700));
  QVERIFY(RendersDone(*Form));
  QTRY_VERIFY(Form->Image1->isVisible());
  // Both sides are brought to the same format so that the comparison depends on the colours alone.
  const QImage shown = Form->Image1->grab().toImage().convertToFormat(QImage::Format_RGB888);
  const QImage expected =
      Reference(StartFormula, 700).copy(0, 0, 512, 512).convertToFormat(QImage::Format_RGB888);
  QCOMPARE(shown.size(), QSize(512, 512));
  QCOMPARE(shown, expected);
}

// The box keeps its own editing entries; the functions come after them, and the chosen one is
// typed at the cursor with the cursor left inside its parentheses, ready for the argument.
void TForm1Test::formulaBoxMenuInsertsAFunctionAtTheCursor() {
  QCOMPARE(Form->eForm->contextMenuPolicy(), Qt::CustomContextMenu);
  Form->eForm->setText(QStringLiteral("z*"));
  Form->eForm->setCursorPosition(2);
  // The menu is built without being opened, so no popup loop has to be served. The caller owns it
  // and deletes it here.
  std::unique_ptr<QMenu> menu(FunctionMenu::Build(Form->eForm));
  QMenu* functions = menu->findChild<QMenu*>(QStringLiteral("InsertFunction"));
  QVERIFY(functions != nullptr);
  QCOMPARE(menu->actions().last(), functions->menuAction());
  QVERIFY(menu->actions().size() > 3);  // undo, cut, copy, paste ... of the box itself
  QAction* gamma = nullptr;
  QStringList names;
  // The function's bare name is in the action's data, which is what the test goes by, not the text
  // on the menu entry.
  for (QAction* a : functions->actions()) {
    names << a->data().toString();
    if (a->data().toString() == QStringLiteral("gamma")) gamma = a;
  }
  QCOMPARE(names.size(), 27);
  QVERIFY(names.contains(QStringLiteral("sin")) && names.contains(QStringLiteral("lambertw")));
  QVERIFY(gamma != nullptr);
  gamma->trigger();
  QCOMPARE(Form->eForm->text(), QStringLiteral("z*gamma()"));
  // "z*gamma()" has 9 characters: the opening parenthesis is at index 7, so a cursor at 8 stands
  // between the two.
  QCOMPARE(Form->eForm->cursorPosition(), 8);
  // Typed without moving the cursor, this must give "z*gamma(z)", which then compiles without an
  // error.
  Form->eForm->insert(QStringLiteral("z"));
  QTest::keyClick(Form->eForm, Qt::Key_Return);
  QVERIFY(RendersDone(*Form));
  QVERIFY(!Form->Model->Compiler.Error);
  QCOMPARE(Form->Status->Error->text(), QString());
}

void TForm1Test::escapeCloses_data() {
  QTest::addColumn<bool>("inList");
  QTest::newRow("edit box") << false;
  QTest::newRow("list") << true;
}

void TForm1Test::escapeCloses() {
  QFETCH(bool, inList);
  QWidget* target = inList ? static_cast<QWidget*>(Form->lbFormulas) : Form->eForm;
  QTest::keyClick(target, Qt::Key_Escape);
  // Retried, so the window may close in a later turn of the event loop.
  QTRY_VERIFY(!Form->isVisible());
  QVERIFY(QApplication::activeModalWidget() == nullptr);
}

void TForm1Test::saves_data() {
  QTest::addColumn<bool>("cancel");
  QTest::addColumn<QString>("text");
  QTest::addColumn<QStringList>("messages");
  QTest::addColumn<int>("width");  // of the saved file; 0: nothing saved
  const QStringList none;
  // Text that is no number is not refused: the user is told so, and the save goes on with a width
  // of 1024.
  const QStringList bad = {"wrong number format, 1024 assigned"};
  auto outside = [](int w) {
    return QStringList{QString("The width must be from 1 to 16384 pixels; %1 is outside, so "
                               "nothing was saved.")
                           .arg(w)};
  };
  QTest::newRow("cancel") << true << "512" << none << 0;
  // The text "0" counts as a cancel and ends without a message, while "00" is read as a number,
  // found to be 0 and refused with one. The two rows keep these paths apart.
  QTest::newRow("the default 0 means cancel") << false << "0" << none << 0;
  QTest::newRow("two zeros are the width 0") << false << "00" << outside(0) << 0;
  QTest::newRow("negative") << false << "-5" << outside(-5) << 0;
  // One more than the largest width, 16384.
  QTest::newRow("beyond the largest") << false << "16385" << outside(16385) << 0;
  QTest::newRow("512") << false << "512" << none << 512;
  // A space before the number is accepted, but one after it makes the text a wrong number.
  QTest::newRow("leading space") << false << " 2048" << none << 2048;
  QTest::newRow("trailing space") << false << "2048 " << bad << 1024;
  QTest::newRow("fraction") << false << "12.5" << bad << 1024;
  QTest::newRow("empty") << false << "" << bad << 1024;
  // Hexadecimal is read with either prefix: 0x200 is 2 * 256 = 512.
  QTest::newRow("0x hex") << false << "0x200" << none << 512;
  QTest::newRow("dollar hex") << false << "$200" << none << 512;
  QTest::newRow("one pixel") << false << "1" << none << 1;
}

void TForm1Test::saves() {
  QFETCH(bool, cancel);
  QFETCH(QString, text);
  QFETCH(QStringList, messages);
  QFETCH(int, width);
  const QString statusBefore = Form->StatusBar1->currentMessage();
  const QImage pictureBefore = Form->Image1->Picture();

  std::vector<ModalAnswers::Answer> answers = {cancel ? ModalAnswers::CancelInput()
                                                      : ModalAnswers::Input(text)};
  // One OK for each expected message after the width box, so a missing box leaves an answer unused
  // and the count below fails.
  for (int i = 0; i < messages.size(); ++i) answers.push_back(ModalAnswers::Ok());
  ModalAnswers modal(answers);
  std::vector<Qt::CursorShape> cursorsWhileRendering;
  // The cursor is sampled in the handler of Rendered, while the wait cursor must still be set.
  // With no override cursor, the arrow is recorded.
  connect(Form->Render, &RenderCoordinator::Rendered, Form.get(), [&] {
    const QCursor* cursor = QApplication::overrideCursor();
    cursorsWhileRendering.push_back(cursor ? cursor->shape() : Qt::ArrowCursor);
  });
  QTest::mouseClick(Form->sbSave, Qt::LeftButton);
  QVERIFY(RendersDone(*Form));
  // Override cursors form a stack, so null here shows that whatever was set has been taken off
  // again.
  QVERIFY(QApplication::overrideCursor() == nullptr);
  // A save that ends at the dialog must not render, so the list stays empty; otherwise there is
  // exactly one render, under the wait cursor.
  QCOMPARE(cursorsWhileRendering, width == 0 ? std::vector<Qt::CursorShape>{}
                                             : std::vector<Qt::CursorShape>{Qt::WaitCursor});
  QCOMPARE(modal.Unexpected, 0);
  QCOMPARE(modal.Answered, int(answers.size()));
  // The texts of all boxes in the order they came: the width prompt first, then the expected
  // messages.
  QCOMPARE(modal.Texts, QStringList{"width in pixels"} + messages);

  if (width == 0) {
    QVERIFY(!QFile::exists("Chromaplane.png"));
    // A refused or cancelled save leaves the old render time and the old picture in place.
    QCOMPARE(Form->StatusBar1->currentMessage(), statusBefore);
    QCOMPARE(Form->Image1->Picture(), pictureBefore);
    return;
  }
  QCOMPARE(Form->StatusBar1->currentMessage(), Saved);
  const QByteArray bytes = FileBytes("Chromaplane.png");
  // A real PNG, 8 bits per channel, colour type 2 (RGB).
  QVERIFY(bytes.startsWith("\x89PNG\r\n\x1a\n"));
  // The signature takes 8 bytes and the chunk length 4, so the chunk's name is at 12. Its data
  // begins at 16 with width and height of 4 bytes each, which puts the bit depth at 24 and the
  // colour type at 25.
  QCOMPARE(bytes.mid(12, 4), QByteArray("IHDR"));
  QCOMPARE(int(uint8_t(bytes[24])), 8);
  QCOMPARE(int(uint8_t(bytes[25])), 2);
  QImage saved;
  QVERIFY(saved.loadFromData(bytes, "PNG"));
  QCOMPARE(saved.size(), QSize(width, width));
  // The window takes over the picture at the saved width and does not go back to 512.
  QCOMPARE(Form->Image1->Picture().size(), QSize(width, width));
  QCOMPARE(saved.convertToFormat(QImage::Format_RGB888),
           Form->Image1->Picture().convertToFormat(QImage::Format_RGB888));
  // The 2048 row is not rendered a second time; it rests on the comparison of the file with the
  // window's picture above.
  if (width <= 1024) QCOMPARE(Form->Image1->Picture(), Reference(StartFormula, width));
}

void TForm1Test::savingTwiceReplacesTheFile() {
  {
    // The block ends this set of answers before the next save brings its own.
    ModalAnswers modal({ModalAnswers::Input("64")});
    QTest::mouseClick(Form->sbSave, Qt::LeftButton);
    QVERIFY(RendersDone(*Form));
  }
  const QByteArray first = FileBytes("Chromaplane.png");
  // Another formula between the saves makes the two files differ, so an unreplaced file is
  // noticed.
  EnterFormula("z");
  {
    ModalAnswers modal({ModalAnswers::Input("64")});
    QTest::mouseClick(Form->sbSave, Qt::LeftButton);
    QVERIFY(RendersDone(*Form));
  }
  QCOMPARE(Form->StatusBar1->currentMessage(), Saved);
  QImage second;
  QVERIFY(second.load("Chromaplane.png", "PNG"));
  QVERIFY(FileBytes("Chromaplane.png") != first);
  QCOMPARE(second.convertToFormat(QImage::Format_RGB888),
           Reference("z", 64).convertToFormat(QImage::Format_RGB888));
  // Hidden files are listed too, to find a temporary file left by the writing. Folders are not,
  // since the failed-write test makes its own in this place.
  const QStringList leftovers = QDir().entryList(QDir::Files | QDir::Hidden);
  QCOMPARE(leftovers, QStringList{"Chromaplane.png"});
}

void TForm1Test::longSaveShowsProgressAndCancelKeepsEverything() {
  {
    QFile earlier("Chromaplane.png");
    QVERIFY(earlier.open(QIODevice::WriteOnly));
    earlier.write("earlier");
  }
  const QImage pictureBefore = Form->Image1->Picture();
  // Only the address is kept: a cancelled render must leave this very buffer in place, not an
  // equal one.
  const uint32_t* pixelsBefore = Form->Pixels.get();
  // The first picture reaches GL with the view's next frame.
  QTRY_VERIFY(!Form->Texture->Pending(0));
  const QByteArray textureBefore = SlotBytes(*Form->Texture);
  // The name of the GL texture is compared later together with its bytes, so a texture made anew
  // with the same content would be noticed too.
  const GLuint textureNameBefore = Form->Texture->SlotTexture(0);
  QVERIFY(textureNameBefore != 0);

  // The render waits until the test lets it go, so it is long on any machine; the dialog comes
  // at once.
  StageGate gate(*Form->Render->Jobs);
  Form->Render->Progress->ShowAfterMs = 0;
  {
    ModalAnswers modal({ModalAnswers::Input("8192")});
    QTest::mouseClick(Form->sbSave, Qt::LeftButton);
    // Leaving the block before the box is answered would take the answers away, so the test waits
    // for it first.
    QTRY_VERIFY(modal.Answered == 1);
    QCOMPARE(modal.Unexpected, 0);
  }
  QTRY_VERIFY(Form->Render->Progress->Dialog() != nullptr &&
              Form->Render->Progress->Dialog()->isVisible());
  QCOMPARE(Form->Render->Progress->Dialog()->labelText(),
           QString::fromUtf8("Rendering 8192 × 8192 pixels…"));
  // The animation stands still while the render runs, as the window's Parts say.
  const int idleAtDialog = IdleCount;
  // Fifty turns of the event loop give the idle handler ample occasion to run; the count must not
  // move.
  for (int turn = 0; turn < 50; ++turn) QCoreApplication::processEvents();
  QCOMPARE(IdleCount, idleAtDialog);
  QVERIFY(RenderCoordinator::RenderBusy);

  auto* cancel = Form->Render->Progress->Dialog()->findChild<QPushButton*>();
  QVERIFY(cancel);
  // Clicked while the gate still holds the worker. With the gate opened first, the render could
  // end before the cancel arrived.
  QTest::mouseClick(cancel, Qt::LeftButton);
  gate.Open();
  QVERIFY(RendersDone(*Form));

  QCOMPARE(Form->StatusBar1->currentMessage(), QString("Render cancelled"));
  QCOMPARE(FileBytes("Chromaplane.png"), QByteArray("earlier"));
  QCOMPARE(Form->Pixels.get(), pixelsBefore);
  QCOMPARE(Form->PixelsWidth, 512);
  QCOMPARE(Form->Image1->Picture(), pictureBefore);
  QCOMPARE(Form->Texture->SlotTexture(0), textureNameBefore);
  QCOMPARE(SlotBytes(*Form->Texture), textureBefore);
  QVERIFY(Form->Render->Progress->Dialog() == nullptr);
  QVERIFY(QApplication::overrideCursor() == nullptr);
  // The animation goes on afterwards.
  QTRY_VERIFY_WITH_TIMEOUT(IdleCount != idleAtDialog, 5000);
}

// While a render runs the window answers: keys reach the edit box, the view can be switched,
// and a second Enter or a preset is dropped by the busy guard.
void TForm1Test::windowAnswersWhileARenderRuns() {
  // If a check fails and the test returns early, the gate's destructor opens it and stops the job,
  // so the worker is not left waiting.
  StageGate gate(*Form->Render->Jobs);
  QSignalSpy rendered(Form->Render, &RenderCoordinator::Rendered);
  Form->eForm->setFocus();
  Form->eForm->setText("z");
  QTest::keyClick(Form->eForm, Qt::Key_Return);
  // The worker reaches the gate at a time of its own; only then is a render certain to be under
  // way.
  QTRY_VERIFY(gate.Waiting());
  QVERIFY(RenderCoordinator::RenderBusy);

  QTest::keyClicks(Form->eForm, "*z");
  QCOMPARE(Form->eForm->text(), QString("z*z"));
  QTest::keyClick(Form->eForm, Qt::Key_Return);  // dropped: a render runs
  QVERIFY(!Form->RenderPicture(16));
  // The second Enter was dropped as a render but still compiled its text, so the model already
  // holds z*z while z is being rendered.
  QCOMPARE(Form->Model->Compiler.Source, std::u16string(u"z*z"));
  QTest::keyClick(Form->eForm, Qt::Key_I, Qt::ControlModifier);
  QVERIFY(!Form->Animating);
  QVERIFY(Form->Image1->isVisible());

  gate.Open();
  QVERIFY(RendersDone(*Form));
  // The dropped requests are not made up for afterwards: one render was asked for in time, and one
  // arrives.
  QCOMPARE(rendered.count(), 1);
  // The picture is the formula that Enter compiled first, the one that was rendering.
  QCOMPARE(Form->Image1->Picture(), Reference("z", 512));
  // With the guard free again, the same text renders on the next Enter.
  EnterFormula("z*z");
  QCOMPARE(rendered.count(), 2);
  QCOMPARE(Form->Image1->Picture(), Reference("z*z", 512));
}

// Zooming while a save renders or writes changes neither the file nor the region it holds.
void TForm1Test::zoomDuringASaveLeavesTheSaveAlone() {
  QTest::keyClick(Form->eForm, Qt::Key_I, Qt::ControlModifier);  // the flat picture
  StageGate gate(*Form->Render->Jobs);
  {
    ModalAnswers modal({ModalAnswers::Input("64")});
    QTest::mouseClick(Form->sbSave, Qt::LeftButton);
    QTRY_VERIFY(modal.Answered == 1);
  }
  QTRY_VERIFY(gate.Waiting());
  // The model's region changes at once, while the worker is held inside the save.
  Form->Exploring->ZoomInAction->trigger();
  QVERIFY(!Form->Model->Region().IsDefault());
  gate.Open();
  QVERIFY(RendersDone(*Form));

  QImage saved;
  QVERIFY(saved.load("Chromaplane.png", "PNG"));
  QCOMPARE(saved.convertToFormat(QImage::Format_RGB888),
           Reference(StartFormula, 64).convertToFormat(QImage::Format_RGB888));
  // The extent in the file is that of the region before the zoom, so the save must have taken its
  // region along when it started.
  QCOMPARE(saved.text("ChromaplaneExtent"), QString("3"));
  // The zoom was not lost: its picture followed the save.
  QCOMPARE(Form->PictureRegion, Form->Model->Region());
  // The save left a 64 pixel picture. A width of 512 shows that the zoom's own render came after
  // it and was waited for.
  QCOMPARE(Form->PixelsWidth, 512);
}

void TForm1Test::failedWriteKeepsTheEarlierFileAndTheRenderTime_data() {
  QTest::addColumn<QString>("how");
  QTest::addColumn<QString>("message");
  const QString prefix = "Cannot write \"Chromaplane.png\": ";
  QTest::newRow("the name is taken by a folder") << "folder" << prefix + "Is a directory";
  QTest::newRow("the name is taken by a pipe") << "pipe" << prefix + "not a regular file";
  QTest::newRow("the working folder is gone")
      << "gone" << prefix + "the working folder has been deleted";
  QTest::newRow("the folder is read-only") << "read-only" << prefix + "Permission denied";
}

void TForm1Test::failedWriteKeepsTheEarlierFileAndTheRenderTime() {
  QFETCH(QString, how);
  QFETCH(QString, message);
  // A folder for this row alone: the X's are replaced by a unique ending, so the changed rights
  // and the odd entries do not reach other tests.
  QTemporaryDir dir(WorkDir.filePath("failXXXXXX"));
  QVERIFY(dir.isValid());
  QVERIFY(QDir::setCurrent(dir.path()));
  QByteArray earlier;
  if (how == "folder") {
    // The inner folder lets the end of the test see that the content was left alone, not just the
    // name.
    QVERIFY(QDir().mkpath("Chromaplane.png/inside"));
  } else if (how == "pipe") {
    // Opening a pipe for writing can block until a reader comes, and here none does. The save has
    // to recognise it and give the message instead.
    QCOMPARE(mkfifo("Chromaplane.png", 0600), 0);
  } else if (how == "gone") {
    QVERIFY(QDir().mkdir("gone"));
    QVERIFY(QDir::setCurrent(dir.filePath("gone")));
    // The process is standing in the folder as it is removed, so a relative name no longer leads
    // anywhere.
    QVERIFY(QDir(dir.path()).rmdir("gone"));
  } else {
    // The rights set below do not bind root, so the expected failure would not occur.
    if (geteuid() == 0) QSKIP("root writes into read-only folders");
    earlier = "earlier picture";
    QFile file("Chromaplane.png");
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(earlier);
    file.close();
    // Reading and entering stay allowed, but no file can be created in the folder or renamed
    // within it.
    QVERIFY(QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
  }

  ModalAnswers modal({ModalAnswers::Input("64"), ModalAnswers::Ok()});
  QTest::mouseClick(Form->sbSave, Qt::LeftButton);
  QVERIFY(RendersDone(*Form));
  // The rights come back so that the folder can be listed and deleted at the end.
  QFile::setPermissions(dir.path(),
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  QCOMPARE(modal.Answered, 2);
  QCOMPARE(modal.Texts, (QStringList{"width in pixels", message}));
  // The message of a finished save must not appear; the render itself succeeded, so its time
  // stays.
  QVERIFY(RenderTime.match(Form->StatusBar1->currentMessage()).hasMatch());
  QCOMPARE(Form->Image1->Picture(), Reference(StartFormula, 64));
  QVERIFY(!RenderCoordinator::RenderBusy);
  if (how == "folder") {
    QVERIFY(QFileInfo("Chromaplane.png").isDir());
    QVERIFY(QFileInfo("Chromaplane.png/inside").isDir());
  } else if (how == "pipe") {
    // The name must still be a pipe, so it was neither written through nor replaced by a regular
    // file.
    struct stat st {};
    QCOMPARE(stat("Chromaplane.png", &st), 0);
    QVERIFY(S_ISFIFO(st.st_mode));
  } else if (how == "read-only") {
    QCOMPARE(FileBytes(dir.filePath("Chromaplane.png")), earlier);
  }
  if (how != "gone") {
    // The System filter is needed for the pipe to be listed. One entry in all means that no
    // temporary file was left beside it.
    const QStringList left =
        QDir().entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    QCOMPARE(left, QStringList{"Chromaplane.png"});
  }
  // Leaves the folder before the end of the function deletes it.
  QVERIFY(QDir::setCurrent(WorkDir.path()));
}

// Cancel while the file is written (after the render): the earlier file stays whole, no
// temporary file is left, and the window shows the new picture it rendered.
void TForm1Test::cancelWhileWritingKeepsTheEarlierFile() {
  {
    QFile earlier("Chromaplane.png");
    QVERIFY(earlier.open(QIODevice::WriteOnly));
    earlier.write("earlier");
  }
  EnterFormula("z");
  // With true the gate holds the worker twice: before the render, and again before the writing.
  StageGate gate(*Form->Render->Jobs, true);
  Form->Render->Progress->ShowAfterMs = 0;
  {
    ModalAnswers modal({ModalAnswers::Input("96")});
    QTest::mouseClick(Form->sbSave, Qt::LeftButton);
    QTRY_VERIFY(modal.Answered == 1);
  }
  QTRY_VERIFY(Form->Render->Progress->Dialog() != nullptr &&
              Form->Render->Progress->Dialog()->isVisible());
  QCOMPARE(Form->Render->Progress->Dialog()->labelText(),
           QString::fromUtf8("Rendering 96 × 96 pixels…"));
  gate.OpenRender();
  // Both conditions are needed: Waiting() alone could still mean the hold before the render.
  QTRY_VERIFY(Form->Render->Jobs->Writing() && gate.Waiting());
  QTRY_COMPARE(Form->Render->Progress->Dialog()->labelText(),
               QString::fromUtf8("Writing Chromaplane.png…"));
  auto* cancel = Form->Render->Progress->Dialog()->findChild<QPushButton*>();
  QVERIFY(cancel);
  // Cancelled while the writing is held, so the save cannot finish before the cancel is seen.
  QTest::mouseClick(cancel, Qt::LeftButton);
  gate.Open();
  QVERIFY(RendersDone(*Form));

  QCOMPARE(Form->StatusBar1->currentMessage(), QString("Save cancelled"));
  QCOMPARE(FileBytes("Chromaplane.png"), QByteArray("earlier"));
  const QStringList left = QDir().entryList(QDir::Files | QDir::Hidden);
  QCOMPARE(left, QStringList{"Chromaplane.png"});
  // Unlike a cancel during the render, the new picture stays: it was complete, and only the file
  // was given up.
  QCOMPARE(Form->PixelsWidth, 96);
  QCOMPARE(Form->Image1->Picture(), Reference("z", 96));
  QVERIFY(!RenderCoordinator::RenderBusy);
  QVERIFY(Form->Render->Progress->Dialog() == nullptr);
}

// A render that ends early for another reason than Cancel shows a message and changes nothing:
// the unwritten rows are never shown.
void TForm1Test::renderThatEndsEarlyChangesNothing() {
  const QImage pictureBefore = Form->Image1->Picture();
  const uint32_t* pixelsBefore = Form->Pixels.get();
  const QString statusBefore = Form->StatusBar1->currentMessage();
  // A model of the failing kind in place of the window's own, for one render on one thread
  // (a width below the threshold where the pool takes over, whose threads evaluate copies).
  FailingModel failing;
  // release() gives up the window's model without deleting it, so it can be put back after the
  // render has started.
  Chromaplane* own = Form->Model.release();
  Form->Model.reset(&failing);
  QSignalSpy rendered(Form->Render, &RenderCoordinator::Rendered);
  ModalAnswers modal({ModalAnswers::Ok()});
  // The result is kept and checked only after the models are swapped back. A QVERIFY here could
  // return with the local model still in the unique_ptr, which would then delete an object on the
  // stack.
  const bool started = Form->RenderPicture(16);
  // Released first, because reset() would otherwise delete the local model. That model itself
  // lives to the end of the function, past the wait for the render.
  Form->Model.release();
  Form->Model.reset(own);
  QVERIFY(started);
  QVERIFY(RendersDone(*Form));
  QTRY_COMPARE(modal.Answered, 1);
  QCOMPARE(modal.Texts, QStringList{"The picture could not be rendered: the render ended early."});
  // Rendered is not emitted for a render that failed, so its listeners do not see a half-filled
  // picture.
  QCOMPARE(rendered.count(), 0);
  QCOMPARE(Form->Pixels.get(), pixelsBefore);
  QCOMPARE(Form->Image1->Picture(), pictureBefore);
  QCOMPARE(Form->StatusBar1->currentMessage(), statusBefore);
  QVERIFY(!RenderCoordinator::RenderBusy);
}

void TForm1Test::aboutCommandShowsOneBoxAndTheWindowStaysUsable_data() {
  QTest::addColumn<QString>("how");
  QTest::newRow("F1") << "f1";
  QTest::newRow("the window's menu, between the controls") << "menu";
  QTest::newRow("the window's menu, from the animated panel") << "menu on the view";
  QTest::newRow("the window's menu, from the status bar") << "menu on the status bar";
}

void TForm1Test::aboutCommandShowsOneBoxAndTheWindowStaysUsable() {
  QFETCH(QString, how);
  const QList<QAction*> items = Form->SystemMenu->actions();
  // A separator and the About entry, nothing else.
  QCOMPARE(items.size(), 2);
  QVERIFY(items[0]->isSeparator());
  QCOMPARE(items[1]->text(), QString::fromUtf8("&About\u2026"));

  auto command = [&] {
    if (how == "f1") {
      // The shortcut map answers only in the active window, which a shared display cannot
      // promise; so check the binding and fire the action as the map would.
      QCOMPARE(Form->AboutAction->shortcut(), QKeySequence(Qt::Key_F1));
      QCOMPARE(Form->AboutAction->shortcutContext(), Qt::WindowShortcut);
      QVERIFY(Form->actions().contains(Form->AboutAction));
      Form->AboutAction->trigger();
      return;
    }
    // A right click outside the controls (between the edit box and the panel) opens the menu;
    // on the panel, the panel's menu, which ends with the same About entry.
    QMenu* menu = how == "menu on the view" ? Form->PanelMenu : Form->SystemMenu;
    QCOMPARE(menu->actions().last(), Form->AboutAction);
    // The menu runs its own event loop, so sendEvent does not return until the menu has closed.
    // The timer fires inside that loop and is what chooses the entry and closes the menu.
    QTimer chooser;
    bool chosen = false;
    // On the panel the menu begins with the panel's own entries; the about item follows.
    connect(&chooser, &QTimer::timeout, [&] {
      // Tried again every 10 ms until the expected menu is the one that is open.
      if (QApplication::activePopupWidget() != menu) return;
      chooser.stop();
      chosen = true;
      Form->AboutAction->trigger();
      menu->close();
    });
    chooser.start(10);
    QWidget* target = how == "menu on the view"         ? static_cast<QWidget*>(Form->OpenGL)
                      : how == "menu on the status bar" ? static_cast<QWidget*>(Form->StatusBar1)
                                                        : Form.get();
    // The edit box ends at 63 + 70 = 133 and the panel begins at 139, so y = 136 lies in the gap
    // where the window itself receives the click.
    QVERIFY(Form->childAt(256, 136) == nullptr);
    const QPoint at = target == Form.get() ? QPoint(256, 136) : QPoint(5, 5);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, target->mapToGlobal(at));
    QApplication::sendEvent(target, &event);
    QVERIFY(chosen);
  };
  command();
  QTRY_VERIFY(About->isVisible());
  QVERIFY(QTest::qWaitForWindowExposed(About.get()));
  QCOMPARE(About->pos(), QPoint(0, 0));
  // The second command must bring up the box that is already open, not make another.
  command();
  QTRY_VERIFY(About->isVisible());
  int boxes = 0;
  // Counts the visible boxes among all top-level windows, so a second one would be found even if
  // About does not point to it.
  for (QWidget* w : QApplication::topLevelWidgets())
    boxes += qobject_cast<TfrmAbout*>(w) && w->isVisible();
  QCOMPARE(boxes, 1);

  // The main window still takes input.
  QVERIFY(QApplication::activeModalWidget() == nullptr);
  QSignalSpy rendered(Form->Render, &RenderCoordinator::Rendered);
  EnterFormula("z");
  QCOMPARE(rendered.count(), 1);
  QVERIFY(About->isVisible());
}

void TForm1Test::exceptionsInHandlersAreShownAndTheProgramGoesOn_data() {
  QTest::addColumn<int>("kind");
  QTest::addColumn<QString>("message");
  QTest::newRow("standard exception") << 0 << "boom";
  // Something thrown that is no std::exception has no text, so its box is empty.
  QTest::newRow("anything else") << 1 << "";
}

void TForm1Test::exceptionsInHandlersAreShownAndTheProgramGoesOn() {
  QFETCH(int, kind);
  QFETCH(QString, message);
  Thrower thrower(kind);
  ModalAnswers modal({ModalAnswers::Ok()});
  // Posted, not sent, so the throw happens in the event loop and reaches the application's
  // handling, not this function. Qt takes ownership of the event.
  QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
  QTRY_COMPARE(modal.Answered, 1);
  QCOMPARE(modal.Texts, QStringList{message});
  // The program goes on.
  QSignalSpy rendered(Form->Render, &RenderCoordinator::Rendered);
  // A render after the box shows that the event loop still delivers keys and results.
  EnterFormula("z");
  QCOMPARE(rendered.count(), 1);
}

// The file keeps the parameters the picture was drawn with; opening it gives them back to the
// model before its formula compiles, and a picture without them leaves none declared.
void TForm1Test::aSavedPictureReopensWithItsParameters() {
  // An empty string means success. The parameter a stands for 0.5 + 0.25i and must be declared
  // before the formula that uses it is compiled.
  QCOMPARE(Form->Model->DeclareParameter("a", {0.5, 0.25}), std::string());
  EnterFormula("z^3-a");
  QVERIFY(!Form->Model->Compiler.Error);
  {
    ModalAnswers modal({ModalAnswers::Input("64")});
    QTest::mouseClick(Form->sbSave, Qt::LeftButton);
    QVERIFY(RendersDone(*Form));
  }
  const QImage saved("Chromaplane.png");
  // Written as the name, then the real and the imaginary part.
  QCOMPARE(saved.text("ChromaplaneParameters"), QStringLiteral("a=0.5,0.25"));
  // Parameters and formula are both changed first, so what is found after opening can only have
  // come from the file.
  Form->Model->SetParameters(ParameterSet());
  EnterFormula("z");
  QVERIFY(Form->OpenPicture("Chromaplane.png"));
  QVERIFY(RendersDone(*Form));
  QCOMPARE(Form->eForm->text(), QStringLiteral("z^3-a"));
  QCOMPARE(Form->Model->Parameters().Count(), 1);
  QCOMPARE(Form->Model->Parameters().Name(0), std::string("a"));
  QCOMPARE(Form->Model->Parameters().Value(0).im, 0.25);
  // z^3-a compiles only if a was declared again before the compiler ran.
  QVERIFY(!Form->Model->Compiler.Error);

  // A picture saved with none declared is saved as before and opens with none.
  Form->Model->SetParameters(ParameterSet());
  EnterFormula("z");
  {
    ModalAnswers modal({ModalAnswers::Input("64")});
    QTest::mouseClick(Form->sbSave, Qt::LeftButton);
    QVERIFY(RendersDone(*Form));
  }
  QVERIFY(QImage("Chromaplane.png").text("ChromaplaneParameters").isEmpty());
  // A parameter that the file knows nothing of; opening the picture has to remove it, not just add
  // the file's own.
  QCOMPARE(Form->Model->DeclareParameter("b"), std::string());
  QVERIFY(Form->OpenPicture("Chromaplane.png"));
  QVERIFY(RendersDone(*Form));
  QVERIFY(Form->Model->Parameters().Empty());
}

int main(int argc, char** argv) {
  return RunWindowTest<TForm1Test>(argc, argv);
}

#include "tform1_test.moc"
