// "Zeros and poles" in the panel's menu: off until chosen, then the marks of the flat
// picture's zeros and poles with their orders, following the picture, named in the readout.

#include <QAction>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <memory>
#include <vector>

#include "app/animationjob.h"
#include "app/lookmenu.h"
#include "app/parameterswindow.h"
#include "app/rendercoordinator.h"
#include "app/riemannview.h"
#include "app/rootsoverlay.h"
#include "app/spherejob.h"
#include "app/statusfields.h"
#include "app/tform1.h"
#include "app/timage.h"
#include "modalanswers.h"
#include "picture/picturetext.h"
#include "runcli.h"
#include "view3d/tsphereview.h"
#include "windowfixture.h"

namespace {

QByteArray Bytes(const QString& fileName) {
  QFile file(fileName);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

const QString Rational = QStringLiteral("(z-1)*(z-i)^2*(z+1)^3/(z+i)");

}  // namespace

class RootsTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    QVERIFY(QDir::setCurrent(WorkDir.path()));
    QVERIFY(Window.Open());
  }
  void cleanup() {
    Window.Close();
    QSettings().clear();
  }
  void theEntryIsOffUntilChosen();
  void theKeyMarksEveryZeroAndPoleWithItsOrder();
  void theMarksFollowTheFormula();
  void restingOnAMarkNamesItInTheReadout();
  void aSaveDrawsTheMarksAsTheCommandLineDoes_data();
  void aSaveDrawsTheMarksAsTheCommandLineDoes();
  void anOpenedPictureBringsItsMarksOrTheirAbsence();
  void animationFramesNeitherDrawNorClaimTheMarks();
  void theSphereMarksTheZerosOnTheSideFacingTheEye();

 private:
  // Saves at width from the save button; false when the save did not end.
  bool Save(const QString& width);
  RootsOverlay* Roots() const { return Form->findChild<RootsOverlay*>(); }
  // Turns the marks on with the key and waits for them.
  bool MarksOn();
  MainWindowFixture Window;
  std::unique_ptr<TForm1>& Form = Window.Form;
  QTemporaryDir WorkDir;
};

bool RootsTest::Save(const QString& width) {
  ModalAnswers modal({ModalAnswers::Input(width)});
  QTest::mouseClick(Form->sbSave, Qt::LeftButton);
  return RendersDone(*Form);
}

bool RootsTest::MarksOn() {
  QSignalSpy shown(Roots(), &RootsOverlay::MarkersShown);
  Form->activateWindow();
  if (!QTest::qWaitForWindowActive(Form.get())) return false;
  QTest::keyClick(Form->eForm, Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier);
  return Roots()->Action->isChecked() && (shown.count() > 0 || shown.wait(20000));
}

void RootsTest::theEntryIsOffUntilChosen() {
  QVERIFY(Roots() != nullptr);
  QAction* action = Roots()->Action;
  QVERIFY(Form->PanelMenu->actions().contains(action));
  QCOMPARE(action->text(), QStringLiteral("Zeros and poles"));
  QVERIFY(action->isCheckable());
  QVERIFY(!action->isChecked());
  QCOMPARE(action->shortcut(), QKeySequence("Ctrl+Shift+O"));
  QVERIFY(Roots()->Markers().empty());
}

void RootsTest::theKeyMarksEveryZeroAndPoleWithItsOrder() {
  QVERIFY(Window.EnterFormula(QStringLiteral("(z-1)*(z-i)^2*(z+1)^3/(z+i)")));
  QVERIFY(MarksOn());
  std::vector<RootMarker> marks = Roots()->Markers();
  QCOMPARE(marks.size(), size_t(4));
  std::sort(marks.begin(), marks.end(),
            [](const RootMarker& a, const RootMarker& b) { return a.X < b.X; });
  // The default square at 512: pixel (511 - 511 * (re + 3) / 6, 511 - 511 * (im + 3) / 6).
  const struct {
    FeatureKind Kind;
    int Order;
    double X, Y;
  } want[] = {{FeatureKind::Zero, 1, 511.0 / 3, 255.5},
              {FeatureKind::Zero, 2, 255.5, 511.0 / 3},
              {FeatureKind::Pole, 1, 255.5, 1022.0 / 3},
              {FeatureKind::Zero, 3, 1022.0 / 3, 255.5}};
  for (size_t i = 0; i < 4; ++i) {
    QCOMPARE(marks[i].Kind, want[i].Kind);
    QCOMPARE(marks[i].Order, want[i].Order);
    QVERIFY(std::fabs(marks[i].X - want[i].X) < 1e-6);
    QVERIFY(std::fabs(marks[i].Y - want[i].Y) < 1e-6);
  }
  QWidget* layer = Form->Image1->findChild<QWidget*>(QStringLiteral("RootMarks"));
  QVERIFY(layer != nullptr);
  // The same key turns them off.
  QTest::keyClick(Form->eForm, Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier);
  QVERIFY(!Roots()->Action->isChecked());
  QVERIFY(Roots()->Markers().empty());
}

void RootsTest::theMarksFollowTheFormula() {
  QVERIFY(Window.EnterFormula(QStringLiteral("z^2")));
  QVERIFY(MarksOn());
  QCOMPARE(Roots()->Markers().size(), size_t(1));
  QCOMPARE(Roots()->Markers()[0].Order, 2);
  QSignalSpy shown(Roots(), &RootsOverlay::MarkersShown);
  // With the marks on, a render searches the values it colours: no search of the overlay's own
  // evaluates the grid again.
  RootsJob* apart = Roots()->findChild<RootsJob*>();
  QVERIFY(apart != nullptr);
  QSignalSpy searchedApart(apart, &RootsJob::Found);
  QVERIFY(Window.EnterFormula(QStringLiteral("1/(z-1)")));
  QVERIFY(shown.count() > 0 || shown.wait(20000));
  QCOMPARE(Roots()->Markers().size(), size_t(1));
  QCOMPARE(Roots()->Markers()[0].Kind, FeatureKind::Pole);
  QCOMPARE(searchedApart.count(), 0);
}

void RootsTest::restingOnAMarkNamesItInTheReadout() {
  QVERIFY(Window.EnterFormula(QStringLiteral("(z-1)*(z-i)^2*(z+1)^3/(z+i)")));
  QVERIFY(MarksOn());
  QCOMPARE(Roots()->Describe(255.5, 511.0 / 3), QStringLiteral("zero of order 2 at 0 + 1i"));
  QCOMPARE(Roots()->Describe(256, 1022.0 / 3 + 1), QStringLiteral("pole of order 1 at 0 - 1i"));
  QCOMPARE(Roots()->Describe(100, 100), QString());
  if (Form->Render->Animates()) Form->Image1Click();  // the flat picture
  QVERIFY(Form->Image1->isVisible());
  QTest::mouseMove(Form->Image1, QPoint(256, 171));
  QTRY_COMPARE(Form->Status->Readout->text(), QStringLiteral("zero of order 2 at 0 + 1i"));
  QTest::mouseMove(Form->Image1, QPoint(60, 60));
  QTRY_VERIFY(!Form->Status->Readout->text().contains(QStringLiteral("order")));
}

void RootsTest::aSaveDrawsTheMarksAsTheCommandLineDoes_data() {
  QTest::addColumn<bool>("marks");
  QTest::addColumn<QString>("width");
  QTest::newRow("marks on") << true << QStringLiteral("320");
  QTest::newRow("marks on, wider than the screen") << true << QStringLiteral("700");
  QTest::newRow("marks off") << false << QStringLiteral("320");
}

// The window's save and `render --roots` of the same formula, square and width are the same
// file: the marks found at the saved width and drawn under the other overlays, and the chunk
// that says so. With the marks off the file is the one saved before the marks existed: the
// command line's without --roots.
void RootsTest::aSaveDrawsTheMarksAsTheCommandLineDoes() {
  QFETCH(bool, marks);
  QFETCH(QString, width);
  QVERIFY(Window.EnterFormula(Rational));
  PictureLook look = Form->Looks->Look;
  look.Legend = true;
  Form->Looks->Choose(look);
  QVERIFY(RendersDone(*Form));
  if (marks) QVERIFY(MarksOn());
  QVERIFY(Save(width));
  const QByteArray saved = Bytes(QStringLiteral("Chromaplane.png"));
  QVERIFY(!saved.isEmpty());
  QStringList args{"render",  "--center", "0,0",      "--extent", "3",
                   "--width", width,      "--legend", "--output", "cli.png"};
  if (marks) args << "--roots";
  QCOMPARE(RunCli(args << Rational, WorkDir.path()), 0);
  QImage window, cli;
  QVERIFY(window.loadFromData(saved, "PNG"));
  QVERIFY(cli.load(QStringLiteral("cli.png"), "PNG"));
  QCOMPARE(window.convertToFormat(QImage::Format_RGB32), cli.convertToFormat(QImage::Format_RGB32));
  QCOMPARE(window.text(QString::fromLatin1(RootsKeyword)),
           marks ? QStringLiteral("on") : QString());
  QCOMPARE(saved, Bytes(QStringLiteral("cli.png")));
  // The marks are there to see: the plain picture is another.
  QCOMPARE(RunCli({"render", "--center", "0,0", "--extent", "3", "--width", width, "--legend",
                   "--output", "plain.png", Rational},
                  WorkDir.path()),
           0);
  QCOMPARE(QImage(QStringLiteral("plain.png")) == window, !marks);
}

// An opened picture's look is the window's while it shows it, its overlays as its colours: the
// marks come on with a picture saved with them and go with one saved without, and neither is
// remembered for the next start.
void RootsTest::anOpenedPictureBringsItsMarksOrTheirAbsence() {
  QVERIFY(Window.EnterFormula(Rational));
  QVERIFY(Save(QStringLiteral("64")));
  QFile::remove(QStringLiteral("plain.png"));  // an earlier test's
  QVERIFY(QFile::rename(QStringLiteral("Chromaplane.png"), QStringLiteral("plain.png")));
  QVERIFY(MarksOn());
  QVERIFY(Save(QStringLiteral("64")));
  QFile::remove(QStringLiteral("marked.png"));  // an earlier test's
  QVERIFY(QFile::rename(QStringLiteral("Chromaplane.png"), QStringLiteral("marked.png")));

  // Off by the user, on by the picture. After the save's dialog the main window need not be
  // active again yet, and a shortcut reaches only an active window.
  Form->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(Form.get()));
  QTest::keyClick(Form->eForm, Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier);
  QVERIFY(!Roots()->Action->isChecked());
  QVERIFY(Form->OpenPicture(QStringLiteral("marked.png")));
  QVERIFY(RendersDone(*Form));
  QVERIFY(Roots()->Action->isChecked());
  QVERIFY(Form->Looks->Look.Roots);
  // Searched once more for the opened picture when it came: the marks of that search.
  QTRY_COMPARE_WITH_TIMEOUT(Roots()->Markers().size(), size_t(4), 20000);

  // On by the user, off by the picture.
  QVERIFY(Form->OpenPicture(QStringLiteral("plain.png")));
  QVERIFY(RendersDone(*Form));
  QVERIFY(!Roots()->Action->isChecked());
  QVERIFY(!Form->Looks->Look.Roots);
  QVERIFY(Roots()->Markers().empty());

  // Opened, not remembered: the next window starts without them.
  QVERIFY(Form->OpenPicture(QStringLiteral("marked.png")));
  QVERIFY(RendersDone(*Form));
  QVERIFY(Roots()->Action->isChecked());
  QVERIFY(!LookMenu::Remembered().Roots);
}

// The frames of a parameter's animation are not searched for zeros and poles, so they do not
// say that they show them either.
void RootsTest::animationFramesNeitherDrawNorClaimTheMarks() {
  QVERIFY(Window.EnterFormula(QStringLiteral("z^3 - a")));
  QVERIFY(MarksOn());
  QVERIFY(Form->Parameters->Declare(QStringLiteral("a")));
  QVERIFY(RendersDone(*Form));
  QVERIFY(Form->Looks->Look.Roots);
  Form->Parameters->Seconds->setValue(0.1);
  const QString folder = WorkDir.filePath(QStringLiteral("frames/"));
  QVERIFY(Form->Parameters->SaveAnimationTo(folder));
  QVERIFY(QTest::qWaitFor([&] { return !Form->Parameters->Animations->Busy(); }, 120000));
  const QStringList frames = QDir(folder).entryList(QDir::Files);
  QVERIFY(!frames.isEmpty());
  for (const QString& name : frames) {
    const QImage frame(QDir(folder).filePath(name));
    QVERIFY(!frame.isNull());
    QCOMPARE(frame.text(QString::fromLatin1(FormulaKeyword)), QStringLiteral("z^3 - a"));
    QCOMPARE(frame.text(QString::fromLatin1(RootsKeyword)), QString());
  }
}

// With the panel on the Riemann sphere the zeros ±1 of z^2-1 are marked where the sphere's eye
// sees them, only while they face it, following each turn; the sphere's saves stay unmarked.
void RootsTest::theSphereMarksTheZerosOnTheSideFacingTheEye() {
  QVERIFY(Window.EnterFormula(QStringLiteral("z^2-1")));
  QVERIFY(MarksOn());
  QCOMPARE(Roots()->Markers().size(), size_t(2));
  RiemannView* sphere = Form->Render->Sphere;
  QVERIFY(sphere != nullptr);
  sphere->SphereAction->trigger();
  QVERIFY(Form->Render->SphereOn);
  QTRY_VERIFY_WITH_TIMEOUT(!sphere->Job->Busy() && sphere->View->HasMap(), 60000);
  QTRY_VERIFY(sphere->View->MapUploads() > 0);
  TSphereView* view = sphere->View;
  QWidget* layer = view->findChild<QWidget*>(QStringLiteral("SphereRootMarks"));
  QVERIFY(layer != nullptr);
  for (const double longitude : {0.0, 180.0}) {
    // From longitude 0 the eye faces 1 and -1 is behind the sphere, from 180 the other way.
    const double front = longitude == 0.0 ? 1.0 : -1.0;
    view->SetOrientation(ViewFrom(10, longitude));
    double x = 0, y = 0, hiddenX = 0, hiddenY = 0;
    QVERIFY(ScreenPositionOf(view->Camera(), view->Orientation(), {front, 0.0}, &x, &y));
    QVERIFY(
        !ScreenPositionOf(view->Camera(), view->Orientation(), {-front, 0.0}, &hiddenX, &hiddenY));
    const std::vector<RootMarker> marks = Roots()->SphereMarkers();
    QCOMPARE(marks.size(), size_t(1));
    QVERIFY(std::fabs(marks[0].X + 0.5 - x) < 1e-9 && std::fabs(marks[0].Y + 0.5 - y) < 1e-9);
    QTest::qWait(50);
    const QImage with = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QByteArray saved = [&] {
      std::shared_ptr<const uint32_t[]> pixels;
      int32_t w = 0;
      std::string error;
      if (!sphere->Shown("s.png", &pixels, &w, &error)) return QByteArray();
      return QByteArray(reinterpret_cast<const char*>(pixels.get()), w * w * 4);
    }();
    QVERIFY(!saved.isEmpty());
    Roots()->Action->trigger();  // off
    QVERIFY(Roots()->SphereMarkers().empty());
    QTest::qWait(50);
    const QImage without = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(with.size(), without.size());
    // The marks change pixels, and only beside the zero in front.
    int near = 0, far = 0;
    for (int py = 0; py < with.height(); ++py)
      for (int px = 0; px < with.width(); ++px)
        if (with.pixel(px, py) != without.pixel(px, py))
          ++(std::hypot(px + 0.5 - x, py + 0.5 - y) < 40 ? near : far);
    QVERIFY2(near > 20 && far == 0, qPrintable(QStringLiteral("%1 %2").arg(near).arg(far)));
    // What the sphere's save reads is the same with the marks on and off.
    std::shared_ptr<const uint32_t[]> pixels;
    int32_t w = 0;
    std::string error;
    QVERIFY(sphere->Shown("s.png", &pixels, &w, &error));
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(pixels.get()), w * w * 4), saved);
    // On again for the other side: the search is for the same square and is waited for.
    QVERIFY(MarksOn());
  }
  // Resting on the mark in front names it.
  double x = 0, y = 0;
  QVERIFY(ScreenPositionOf(view->Camera(), view->Orientation(), {-1.0, 0.0}, &x, &y));
  QCOMPARE(Roots()->DescribeOnSphere(x, y), QStringLiteral("zero of order 1 at -1 + 0i"));
  QTest::mouseMove(view, QPoint(int(x), int(y)));
  QTRY_COMPARE(Form->Status->Readout->text(), QStringLiteral("zero of order 1 at -1 + 0i"));
  sphere->SphereAction->trigger();
}

int main(int argc, char** argv) {
  return RunWindowTest<RootsTest>(argc, argv);
}

#include "roots_test.moc"
