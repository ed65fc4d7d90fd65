// The Riemann sphere view of the main window: entering and leaving it, turning it by hand, the
// value under the mouse, the region's outline, the panel's menu and saving what it shows.

#include <QAction>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressDialog>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>
#include <cmath>

#include "app/chromaplaneapplication.h"
#include "app/explorer.h"
#include "app/lookmenu.h"
#include "app/readout.h"
#include "app/rendercoordinator.h"
#include "app/renderprogress.h"
#include "app/riemannview.h"
#include "app/spherejob.h"
#include "app/statusfields.h"
#include "app/tform1.h"
#include "app/timage.h"
#include "app/tpanel.h"
#include "isolatedsettings.h"
#include "model/pixelcolor.h"
#include "model/spheremap.h"
#include "renderwait.h"
#include "stagegate.h"
#include "tests/leakcheck.h"
#include "tests/pngreader.h"
#include "view3d/topengl.h"
#include "view3d/tsphereview.h"
#include "windowfixture.h"

class SphereTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void init();
  void cleanup();

  void enteringAndLeavingKeepsTheAnimationWhereItWas_data();
  void enteringAndLeavingKeepsTheAnimationWhereItWas();
  void theSphereShowsTheColouringOfEachPoint();
  void aDragTurnsThePointUnderThePressToTheMouse();
  void wheelDoubleClickAndDefaultOrientation();
  void readoutShowsZAndFUnderTheMouseAndInfinityAtTheNorthPole();
  void turningRedrawsWithoutANewMapAndANewFormulaMakesOne();
  void theRegionIsOutlined();
  void panelMenuHoldsTheSphereEntriesThenTheWindowsOwn();
  void saveWritesTheVisibleView();
  void aSavedSphereReopensOnTheSphereTurnedAndWithItsLook();
  void leavingTakesTheSpheresTimeAndOrientationCommandAlong();
  void saveWritesOffTheWindowsThreadWithProgressAndCancel();
  void aNewParameterValueMakesANewMap();

 private:
  void EnterFormula(const QString& text);
  void EnterSphere();
  TSphereView* View() const { return Form->Render->Sphere->View; }
  QTemporaryDir WorkDir;
  MainWindowFixture Window;
  std::unique_ptr<TForm1>& Form = Window.Form;
};

void SphereTest::initTestCase() {
  QVERIFY(WorkDir.isValid());
  QVERIFY(QDir::setCurrent(WorkDir.path()));
}

void SphereTest::init() {
  QFile::remove("Chromaplane.png");
  // Beside the top-left corner where the other window tests put theirs.
  QVERIFY(Window.Open(QPoint(740, 300)));
  QVERIFY(Form->Render->Sphere != nullptr);
}

void SphereTest::cleanup() {
  Window.Close();
}

void SphereTest::EnterFormula(const QString& text) {
  QVERIFY(Window.EnterFormula(text));
}

// Into the sphere view, and until its map is on the sphere and drawn.
void SphereTest::EnterSphere() {
  Form->Render->Sphere->SphereAction->trigger();
  QVERIFY(Form->Render->SphereOn);
  QTRY_VERIFY_WITH_TIMEOUT(!Form->Render->Sphere->Job->Busy() && View()->HasMap(), 60000);
  QTRY_VERIFY(View()->MapUploads() > 0);
}

void SphereTest::enteringAndLeavingKeepsTheAnimationWhereItWas_data() {
  QTest::addColumn<bool>("fromPicture");
  QTest::newRow("from the solids") << false;
  QTest::newRow("from the flat picture") << true;
}

void SphereTest::enteringAndLeavingKeepsTheAnimationWhereItWas() {
  QFETCH(bool, fromPicture);
  QTRY_VERIFY(Form->OpenGL->FramesDrawn() > 2);
  if (fromPicture) Form->Image1Click();
  const bool animating = Form->Animating;
  const int idleCount = IdleCount;
  const float angle = Angle;
  const auto angles = Form->OpenGL->FrameAngles();

  // Ctrl+R, as the shortcut map would fire it.
  QCOMPARE(Form->Render->Sphere->SphereAction->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_R));
  QVERIFY(Form->actions().contains(Form->Render->Sphere->SphereAction));
  EnterSphere();
  QVERIFY(View()->isVisible());
  QVERIFY(!Form->OpenGL->isVisible());
  QVERIFY(!Form->Image1->isVisible());
  QVERIFY(Form->Render->Sphere->DefaultOrientationAction->isEnabled());
  // Turning, a new formula and time pass: the animation does not move meanwhile.
  QTest::mousePress(View(), Qt::LeftButton, {}, QPoint(250, 250));
  QTest::mouseMove(View(), QPoint(300, 280));
  QTest::mouseRelease(View(), Qt::LeftButton, {}, QPoint(300, 280));
  EnterFormula("1/z");
  // The idle handler is off, and the sphere's new map drawn after the formula shows that the
  // event loop ran meanwhile.
  QVERIFY(!Form->Render->Animates());
  const int uploads = View()->MapUploads();
  QTRY_VERIFY_WITH_TIMEOUT(View()->MapUploads() > uploads, 60000);
  QCOMPARE(IdleCount, idleCount);
  QCOMPARE(Angle, angle);

  // Ctrl+I (and a second Ctrl+R) go back to what the panel showed.
  QTest::keyClick(Form->eForm, Qt::Key_I, Qt::ControlModifier);
  QVERIFY(!Form->Render->SphereOn);
  QVERIFY(!Form->Render->Sphere->SphereAction->isChecked());
  QVERIFY(!View()->isVisible());
  QCOMPARE(Form->Animating, animating);
  QCOMPARE(Form->Image1->isVisible(), !animating);
  QCOMPARE(Form->OpenGL->FrameAngles(), angles);
  QCOMPARE(Angle, angle);
  if (animating) {
    // The animation goes on from the very angle where it stopped.
    const int frames = Form->OpenGL->FramesDrawn();
    QTRY_VERIFY(Form->OpenGL->FramesDrawn() > frames + 1);
    QCOMPARE(Form->OpenGL->FrameAngles()[0] > angles[2], true);
    QVERIFY(IdleCount != idleCount);
  } else {
    // The idle handler is off; a turn of the event loop, where it would have run, changes
    // nothing.
    QVERIFY(!Form->Render->Animates());
    bool looped = false;
    QTimer::singleShot(0, Form.get(), [&] { looped = true; });
    QTRY_VERIFY(looped);
    QCOMPARE(IdleCount, idleCount);
  }
  Form->Render->Sphere->SphereAction->trigger();
  QVERIFY(Form->Render->SphereOn);
  Form->Render->Sphere->SphereAction->trigger();
  QVERIFY(!Form->Render->SphereOn);
  QCOMPARE(Form->Animating, animating);
}

// Pixels of the panel against the colouring of f at the point that the view says lies under
// them: the map is on the sphere the right way round, whichever way it is turned.
void SphereTest::theSphereShowsTheColouringOfEachPoint() {
  EnterFormula("z");
  EnterSphere();
  for (const SphereOrientation& o : {DefaultOrientation(), ViewFrom(-90, 90), ViewFrom(-10, 200)}) {
    View()->SetOrientation(o);
    const QImage shown = View()->grabFramebuffer().convertToFormat(QImage::Format_RGB888);
    int compared = 0;
    for (int y = 100; y <= 412; y += 26) {
      for (int x = 100; x <= 412; x += 26) {
        SphereVector p;
        if (!View()->PointAt(QPointF(x + 0.5, y + 0.5), &p)) continue;
        const Complex z = PlanePoint(p);
        // Away from the region's outline, which the picture also carries.
        const double edge = std::max(std::fabs(z.re), std::fabs(z.im));
        if (std::fabs(edge - 3) < 0.4) continue;
        const uint32_t want = PixelColor(z);
        const QColor got = shown.pixelColor(x, y);
        const int dr = std::abs(got.red() - int(want & 0xFF));
        const int dg = std::abs(got.green() - int((want >> 8) & 0xFF));
        const int db = std::abs(got.blue() - int((want >> 16) & 0xFF));
        QVERIFY2(dr <= 12 && dg <= 12 && db <= 12,
                 qPrintable(QString("at %1,%2 z=%3%4i: got %5 want %6")
                                .arg(x)
                                .arg(y)
                                .arg(z.re)
                                .arg(z.im, 0, 'g', 4, QLatin1Char('+'))
                                .arg(got.name())
                                .arg(want, 6, 16)));
        ++compared;
      }
    }
    QVERIFY(compared > 50);
  }
}

void SphereTest::aDragTurnsThePointUnderThePressToTheMouse() {
  EnterSphere();
  const QPoint from(256, 256), to(316, 226);
  SphereVector before, after;
  // Mouse events come at whole positions: the points are taken there.
  QVERIFY(View()->PointAt(QPointF(from), &before));
  const SphereOrientation start = View()->Orientation();
  QTest::mousePress(View(), Qt::LeftButton, {}, from);
  QTest::mouseMove(View(), QPoint(290, 240));
  QTest::mouseMove(View(), to);
  QTest::mouseRelease(View(), Qt::LeftButton, {}, to);
  QVERIFY(Form->Render->SphereOn);  // a drag is no click that leaves the view
  QVERIFY(View()->PointAt(QPointF(to), &after));
  QVERIFY2(AngleBetween(before, after) < 1e-9,
           qPrintable(QString::number(AngleBetween(before, after))));
  // The sphere turned by the angle between the two directions the eye saw.
  SphereVector a, b;
  View()->Camera().DirectionAt(from.x(), from.y(), &a);
  View()->Camera().DirectionAt(to.x(), to.y(), &b);
  const double turned =
      AngleBetween(EyeFromSphere(start, before), EyeFromSphere(View()->Orientation(), before));
  QVERIFY(std::fabs(turned - AngleBetween(a, b)) < 1e-9);
  QVERIFY(turned > 0.05);
}

void SphereTest::wheelDoubleClickAndDefaultOrientation() {
  EnterSphere();
  const double distance = View()->Camera().Distance;
  QWheelEvent wheel(QPointF(256, 256), View()->mapToGlobal(QPointF(256, 256)), QPoint(),
                    QPoint(0, -240), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(View(), &wheel);
  QVERIFY(View()->Camera().Distance > distance);

  // The point under a double click comes to the front, nearest the eye.
  const QPoint at(330, 200);
  SphereVector p;
  QVERIFY(View()->PointAt(QPointF(at), &p));
  QTest::mouseDClick(View(), Qt::LeftButton, {}, at);
  QVERIFY(Form->Render->SphereOn);
  const SphereVector front = EyeFromSphere(View()->Orientation(), p);
  QVERIFY(std::fabs(front.z - 1) < 1e-12);

  QCOMPARE(Form->Render->Sphere->DefaultOrientationAction->shortcut(),
           QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R));
  Form->Render->Sphere->DefaultOrientationAction->trigger();
  QCOMPARE(View()->Camera().Distance, SphereCamera::DefaultDistance);
  const SphereOrientation o = View()->Orientation(), d = DefaultOrientation();
  QVERIFY(AngleBetween(o.Back, d.Back) < 1e-15 && AngleBetween(o.Up, d.Up) < 1e-15);
}

void SphereTest::readoutShowsZAndFUnderTheMouseAndInfinityAtTheNorthPole() {
  EnterFormula("z*2");
  EnterSphere();
  QLabel* readout = Form->Status->Readout;
  // The middle of the panel shows the point in front of the default view: latitude 30° on the
  // positive imaginary axis, |z| = tan(60°), with the digits that tell neighbouring pixels'
  // points apart (about 0.0075 there).
  QTest::mouseMove(View(), QPoint(256, 256));
  QTRY_VERIFY(readout->isVisible());
  QCOMPARE(readout->toolTip(),
           QString::fromUtf8("z = 0+1.732i   f = 0+3.464i   |f| = 3.464   arg = 90°"));
  // The readout follows a turn under a resting mouse: now latitude -60°, |z| = tan(15°).
  View()->SetOrientation(ViewFrom(-60, 90));
  QTRY_VERIFY2(readout->toolTip().startsWith("z = 0+0.2679i   f = 0+0.5359i"),
               qPrintable(readout->toolTip()));

  View()->SetOrientation(DefaultOrientation());
  double x, y;
  QVERIFY(View()->Camera().ScreenPosition(EyeFromSphere(View()->Orientation(), {0, 0, 1}), &x, &y));
  QTest::mouseMove(View(), QPoint(int(std::floor(x)), int(std::floor(y))));
  QTRY_VERIFY2(readout->toolTip().startsWith(QString::fromUtf8("z = \u221e   f = ")),
               qPrintable(readout->toolTip()));
  // Off the sphere there is nothing to read.
  QTest::mouseMove(View(), QPoint(3, 3));
  QTRY_VERIFY(!readout->isVisible());
}

void SphereTest::turningRedrawsWithoutANewMapAndANewFormulaMakesOne() {
  EnterSphere();
  const int uploads = View()->MapUploads();
  const int frames = View()->FramesDrawn();
  for (int i = 0; i < 5; ++i) {
    View()->SetOrientation(ViewFrom(10 * i, 20 * i));
    QTRY_VERIFY(View()->FramesDrawn() > frames + i);
  }
  QCOMPARE(View()->MapUploads(), uploads);
  // The same formula again makes no map; a new one does.
  EnterFormula(Form->eForm->text());
  // A new map would have been asked for at once, with the flat picture's render.
  QVERIFY(!Form->Render->Sphere->Job->Busy());
  QCOMPARE(View()->MapUploads(), uploads);
  QSignalSpy shown(Form->Render->Sphere, &RiemannView::MapShown);
  EnterFormula("z^3-1");
  QTRY_COMPARE_WITH_TIMEOUT(shown.count(), 1, 60000);
  QTRY_VERIFY(View()->MapUploads() > uploads);
  QVERIFY(Form->StatusBar1->currentMessage().startsWith("Sphere render time: "));

  // After a slow map, the next formula shows a quarter-size map first, then the whole one.
  Form->Render->Sphere->Job->CoarseAfterMs = -1;
  QSignalSpy maps(Form->Render->Sphere->Job, &SphereJob::Finished);
  EnterFormula("z^3+1");
  QTRY_COMPARE_WITH_TIMEOUT(maps.count(), 2, 60000);
  QCOMPARE(maps[0][1].toInt(), SphereMapWidth / 4);
  QCOMPARE(maps[0][4].toBool(), true);
  QCOMPARE(maps[1][1].toInt(), SphereMapWidth);
  QCOMPARE(maps[1][2].toInt(), SphereMapHeight);
  QCOMPARE(maps[1][4].toBool(), false);
}

// A parameter's value changes the function without changing its text: the map is made again.
void SphereTest::aNewParameterValueMakesANewMap() {
  EnterSphere();
  QCOMPARE(Form->Model->DeclareParameter("a", {0.0, 0.0}), std::string());
  QSignalSpy shown(Form->Render->Sphere, &RiemannView::MapShown);
  EnterFormula("z^3-a");
  QTRY_COMPARE_WITH_TIMEOUT(shown.count(), 1, 60000);
  const int uploads = View()->MapUploads();
  Form->Render->Sphere->Update(*Form->Model);
  QVERIFY(!Form->Render->Sphere->Job->Busy());
  QVERIFY(Form->Model->SetParameterValue(0, {1.0, 0.0}));
  Form->Render->Sphere->Update(*Form->Model);
  QTRY_COMPARE_WITH_TIMEOUT(shown.count(), 2, 60000);
  QTRY_VERIFY(View()->MapUploads() > uploads);
}

void SphereTest::theRegionIsOutlined() {
  PlaneRegion region;
  region.Center = {0.5, -1};
  region.HalfWidth = 0.25;
  const std::vector<SphereVector> loop = RiemannView::RegionOutline(region);
  QVERIFY(loop.size() >= 1000);
  for (const SphereVector& p : loop) {
    const Complex z = PlanePoint(p);
    const double edge = std::max(std::fabs(z.re - 0.5), std::fabs(z.im + 1));
    QVERIFY(std::fabs(edge - 0.25) < 1e-12);
  }
  // Zooming while the sphere shows moves the outline: the pixels on the old one change.
  EnterSphere();
  View()->SetOrientation(ViewFrom(90, 90));
  const QImage before = View()->grabFramebuffer();
  Form->Exploring->ZoomInAction->trigger();
  QVERIFY(RendersDone(*Form));
  const QImage after = View()->grabFramebuffer();
  QVERIFY(before != after);
}

void SphereTest::panelMenuHoldsTheSphereEntriesThenTheWindowsOwn() {
  QMenu* opened = nullptr;
  QStringList texts;
  QTimer chooser;
  connect(&chooser, &QTimer::timeout, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (menu == nullptr) return;
    chooser.stop();
    opened = menu;
    for (QAction* a : menu->actions()) texts << (a->isSeparator() ? "-" : a->text());
    Form->Render->Sphere->SphereAction->trigger();
    menu->close();
  });
  chooser.start(10);
  QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(40, 40),
                          Form->OpenGL->mapToGlobal(QPoint(40, 40)));
  QApplication::sendEvent(Form->OpenGL, &event);
  QVERIFY(opened != nullptr);
  // After the look's entries, the sphere's, then the window's own.
  QVERIFY(texts.size() > 4);
  QCOMPARE(texts.mid(texts.size() - 5), QStringList({"-", "&Riemann sphere", "&Default orientation",
                                                     "-", QString::fromUtf8("&About\u2026")}));
  QVERIFY(Form->Render->SphereOn);
  // Outside the panel the window's own menu stays as it was.
  QCOMPARE(Form->SystemMenu->actions().size(), 2);
}

void SphereTest::saveWritesTheVisibleView() {
  EnterFormula("1/z");
  EnterSphere();
  View()->SetOrientation(ViewFrom(45, 10));
  const QImage shown = View()->grabFramebuffer().convertToFormat(QImage::Format_RGB888);
  // No width is asked: the save button writes the panel as it is.
  QTest::mouseClick(Form->sbSave, Qt::LeftButton);
  QVERIFY(RendersDone(*Form));
  QCOMPARE(Form->StatusBar1->currentMessage(), QString("Image saved to file \"Chromaplane.png\""));
  const PngImage file = ReadPng("Chromaplane.png");
  QCOMPARE(QString::fromStdString(file.Error), QString());
  QCOMPARE(file.Width, shown.width());
  QCOMPARE(file.Height, shown.height());
  for (int y = 0; y < file.Height; ++y)
    for (int x = 0; x < file.Width; ++x) {
      const QColor c = shown.pixelColor(x, y);
      if (file.Pixel(x, y) != PackedRgb(c.red(), c.green(), c.blue()))
        QFAIL(qPrintable(QString("pixel %1,%2 differs").arg(x).arg(y)));
    }
  QCOMPARE(file.TextOf("ChromaplaneFormula"), std::string("1/z"));
  QCOMPARE(file.TextOf(SphereProjectionKeyword), std::string("perspective"));
  Complex view;
  QVERIFY(ReadPoint(file.TextOf(SphereViewKeyword), &view));
  QVERIFY(std::fabs(view.re - 45) < 1e-9 && std::fabs(view.im - 10) < 1e-9);
}

// The sphere's save writes on the render job's worker as the flat picture's does: the window
// keeps answering, the busy guard holds other renders off, the progress dialog follows the
// writing, and its Cancel keeps an earlier file.
void SphereTest::saveWritesOffTheWindowsThreadWithProgressAndCancel() {
  {
    QFile earlier("Chromaplane.png");
    QVERIFY(earlier.open(QIODevice::WriteOnly));
    earlier.write("earlier");
  }
  EnterSphere();
  StageGate gate(*Form->Render->Jobs, true);
  Form->Render->Progress->ShowAfterMs = 0;
  QTest::mouseClick(Form->sbSave, Qt::LeftButton);
  // Held while writing: the click has returned, and nothing else renders meanwhile.
  QTRY_VERIFY(Form->Render->Jobs->Writing() && gate.Waiting());
  QVERIFY(RenderCoordinator::RenderBusy);
  QVERIFY(!Form->RenderPicture(TForm1::ScreenWidth));
  const int frames = View()->FramesDrawn();
  View()->SetOrientation(ViewFrom(20, 40));
  QTRY_VERIFY(View()->FramesDrawn() > frames);
  QTRY_VERIFY(Form->Render->Progress->Dialog() != nullptr &&
              Form->Render->Progress->Dialog()->isVisible());
  QTRY_COMPARE(Form->Render->Progress->Dialog()->labelText(),
               QString::fromUtf8("Writing Chromaplane.png\u2026"));
  auto* cancel = Form->Render->Progress->Dialog()->findChild<QPushButton*>();
  QVERIFY(cancel);
  QTest::mouseClick(cancel, Qt::LeftButton);
  gate.Open();
  QVERIFY(RendersDone(*Form));
  QCOMPARE(Form->StatusBar1->currentMessage(), QString("Save cancelled"));
  QFile file("Chromaplane.png");
  QVERIFY(file.open(QIODevice::ReadOnly));
  QCOMPARE(file.readAll(), QByteArray("earlier"));
  QVERIFY(Form->Render->Progress->Dialog() == nullptr);
  QVERIFY(Form->Render->SphereOn);
}

// What belongs to the sphere goes with it: its render time leaves the status bar (the flat
// picture's comes back), and "Default orientation" works only while the sphere shows.
void SphereTest::leavingTakesTheSpheresTimeAndOrientationCommandAlong() {
  QAction* reset = Form->Render->Sphere->DefaultOrientationAction;
  QVERIFY(!reset->isEnabled());
  const QString flat = Form->StatusBar1->currentMessage();
  QVERIFY(flat.startsWith("Render time: "));
  QSignalSpy shown(Form->Render->Sphere, &RiemannView::MapShown);
  EnterSphere();
  QTRY_COMPARE_WITH_TIMEOUT(shown.count(), 1, 60000);
  QVERIFY(Form->StatusBar1->currentMessage().startsWith("Sphere render time: "));
  QVERIFY(reset->isEnabled());
  for (int i = 0; i < 2; ++i) {
    // Out by the panel's click, then by the menu's entry.
    if (i == 0)
      Form->Image1Click();
    else
      Form->Render->Sphere->SphereAction->trigger();
    QVERIFY(!Form->Render->SphereOn);
    QCOMPARE(Form->StatusBar1->currentMessage(), flat);
    QVERIFY(!reset->isEnabled());
    Form->Render->Sphere->SphereAction->trigger();
    QVERIFY(Form->Render->SphereOn);
    QVERIFY(reset->isEnabled());
  }
}

// A picture of the sphere says how it was coloured and where it was turned, in the fewest
// digits that give the same view, and opens as it was saved: on the sphere, turned so, coloured
// so, whatever the window showed and whatever the user picked before.
void SphereTest::aSavedSphereReopensOnTheSphereTurnedAndWithItsLook() {
  PictureLook look;
  look.Colours.Kind = Colouring::PhasePortrait;
  look.Colours.PhaseLines = 8;
  Form->Looks->Choose(look);
  EnterFormula("1/z");
  EnterSphere();
  QTest::mouseClick(Form->sbSave, Qt::LeftButton);
  QVERIFY(RendersDone(*Form));
  PngImage file = ReadPng("Chromaplane.png");
  QVERIFY2(file.TextOf(SphereViewKeyword) == "30,90", file.TextOf(SphereViewKeyword).c_str());
  QCOMPARE(file.TextOf("ChromaplaneColouring"), std::string("phase-portrait"));
  QCOMPARE(file.TextOf("ChromaplanePhaseLines"), std::string("8"));

  const SphereOrientation turned = ViewFrom(-37.5, 212.25);
  View()->SetOrientation(turned);
  QTest::mouseClick(Form->sbSave, Qt::LeftButton);
  QVERIFY(RendersDone(*Form));
  file = ReadPng("Chromaplane.png");
  const Complex front = RiemannView::FrontOf(turned);
  Complex written;
  QVERIFY(ReadPoint(file.TextOf(SphereViewKeyword), &written));
  QVERIFY(std::fabs(written.re - front.re) < 1e-12 && std::fabs(written.im - front.im) < 1e-12);

  // Elsewhere, with another look and formula, the picture brings everything back.
  Form->Image1Click();
  QVERIFY(!Form->Render->SphereOn);
  Form->Looks->Choose(PictureLook{});
  EnterFormula("z");
  QVERIFY(Form->OpenPicture("Chromaplane.png"));
  QVERIFY(RendersDone(*Form));
  QVERIFY(Form->Render->SphereOn);
  QVERIFY(View()->isVisible());
  QCOMPARE(Form->eForm->text(), QString("1/z"));
  QVERIFY(Form->Looks->Look == look);
  const Complex shown = RiemannView::FrontOf(View()->Orientation());
  QVERIFY2(std::fabs(shown.re - front.re) < 1e-9 && std::fabs(shown.im - front.im) < 1e-9,
           qPrintable(QString("%1,%2").arg(shown.re).arg(shown.im)));
  QTRY_VERIFY_WITH_TIMEOUT(!Form->Render->Sphere->Job->Busy() && View()->HasMap(), 60000);
}

int main(int argc, char** argv) {
  return RunWindowTest<SphereTest>(argc, argv);
}

#include "sphere_test.moc"
