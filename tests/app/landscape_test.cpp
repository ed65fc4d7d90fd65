// The modulus landscape of the main window: entering and leaving it beside the sphere and the
// solids, what its surface carries and how it is lit, picking the point under the mouse,
// turning it within its limits, following the plane's zoom, saving it and opening it again.

#include "model/landscape.h"

#include <GL/glu.h>

#include <QAction>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QOpenGLContext>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QToolButton>
#include <QWheelEvent>
#include <QtTest>
#include <cmath>

#include "app/explorer.h"
#include "app/landscapejob.h"
#include "app/landscapeview.h"
#include "app/lookmenu.h"
#include "app/readout.h"
#include "app/rendercoordinator.h"
#include "app/riemannview.h"
#include "app/statusfields.h"
#include "app/tform1.h"
#include "app/timage.h"
#include "model/landscapecamera.h"
#include "model/spheremap.h"
#include "picture/picturetext.h"
#include "renderwait.h"
#include "tests/pngreader.h"
#include "view3d/tlandscapeview.h"
#include "view3d/topengl.h"
#include "view3d/tsphereview.h"
#include "windowfixture.h"

namespace {

// |f| = 1 everywhere and the phase runs along both axes: under atan the surface is flat, while
// its picture changes colour from texel to texel in both directions.
const QString FlatFormula = QStringLiteral("exp(i*40*(re(z)+2*im(z)))");

int Channel(uint32_t pixel, int shift) {
  return int((pixel >> shift) & 0xFF);
}

}  // namespace

class LandscapeTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void init();
  void cleanup();

  void ctrlLShowsTheLandscapeInPlaceOfTheSphere();
  void leavingResumesTheAnimationWhereItStopped_data();
  void leavingResumesTheAnimationWhereItStopped();
  void theSurfaceCarriesTheFlatPicturesPixelsAndFollowsTheZoom();
  void eachPixelShowsTheNearestTexelUnderTheLight();
  void pickingFindsWhatGLDrewUnderTheMouse();
  void theReadoutShowsZAndFUnderTheMouse();
  void orbitStaysWithinItsLimitsAndNeverRecomputes();
  void whileTheEyeMovesAThinnerMeshIsDrawn();
  void theOrbitMeshTakesTheNearestHeights();
  void aSlowSurfaceComesCoarseFirst();
  void panelMenuHoldsTheLandscapeBeforeTheSphere();
  void saveWritesTheViewAsShownAndReopensInTheLandscape();

 private:
  void EnterFormula(const QString& text);
  void EnterLandscape();
  void WaitForSurface();
  TLandscapeView* View() const { return Form->Render->Landscape->View; }
  LandscapeView* Landscape() const { return Form->Render->Landscape; }
  QTemporaryDir WorkDir;
  MainWindowFixture Window;
  std::unique_ptr<TForm1>& Form = Window.Form;
};

void LandscapeTest::initTestCase() {
  QVERIFY(WorkDir.isValid());
  QVERIFY(QDir::setCurrent(WorkDir.path()));
}

void LandscapeTest::init() {
  QFile::remove("Chromaplane.png");
  // Below the sphere tests' window, beside the top-left corner where the others put theirs.
  QVERIFY(Window.Open(QPoint(740, 0)));
  QVERIFY(Form->Render->Landscape != nullptr);
}

void LandscapeTest::cleanup() {
  Window.Close();
}

void LandscapeTest::EnterFormula(const QString& text) {
  QVERIFY(Window.EnterFormula(text));
}

// Until the surface asked for last is on the view and drawn.
void LandscapeTest::WaitForSurface() {
  QTRY_VERIFY_WITH_TIMEOUT(!Landscape()->Job->Busy() && View()->HasSurface(), 60000);
  QVERIFY(RendersDone(*Form));
  View()->grabFramebuffer();
  QVERIFY(View()->SurfaceUploads() > 0);
}

// The landscape's command, as the menu or the shortcut map fires it.
void LandscapeTest::EnterLandscape() {
  Landscape()->LandscapeAction->trigger();
  QVERIFY(Form->Render->LandscapeOn);
  WaitForSurface();
}

void LandscapeTest::ctrlLShowsTheLandscapeInPlaceOfTheSphere() {
  QCOMPARE(Landscape()->LandscapeAction->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_L));
  QCOMPARE(Landscape()->LandscapeAction->shortcutContext(), Qt::WindowShortcut);
  QVERIFY(Form->actions().contains(Landscape()->LandscapeAction));
  Form->Render->Sphere->SphereAction->trigger();
  QVERIFY(Form->Render->SphereOn);
  // Shortcuts reach the active window only; the formula box lets Ctrl+L through to them.
  Form->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(Form.get()));
  QTest::keyClick(Form->eForm, Qt::Key_L, Qt::ControlModifier);
  QVERIFY(Form->Render->LandscapeOn);
  WaitForSurface();
  QVERIFY(!Form->Render->SphereOn);
  QVERIFY(!Form->Render->Sphere->SphereAction->isChecked());
  QVERIFY(!Form->Render->Sphere->View->isVisible());
  QVERIFY(Landscape()->LandscapeAction->isChecked());
  QVERIFY(View()->isVisible());
  QVERIFY(!Form->OpenGL->isVisible());
  QVERIFY(!Form->Image1->isVisible());
  QTRY_VERIFY(Form->StatusBar1->currentMessage().startsWith("Landscape render time: "));
  // And back: the sphere takes the panel from the landscape as well.
  Form->Render->Sphere->SphereAction->trigger();
  QVERIFY(Form->Render->SphereOn);
  QVERIFY(!Form->Render->LandscapeOn);
  QVERIFY(!Landscape()->LandscapeAction->isChecked());
  QVERIFY(!View()->isVisible());
  // A second Ctrl+L leaves the landscape.
  EnterLandscape();
  Form->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(Form.get()));
  QTest::keyClick(Form->eForm, Qt::Key_L, Qt::ControlModifier);
  QVERIFY(!Form->Render->LandscapeOn);
  QVERIFY(!View()->isVisible());
  QVERIFY(Form->OpenGL->isVisible());
}

void LandscapeTest::leavingResumesTheAnimationWhereItStopped_data() {
  QTest::addColumn<bool>("fromPicture");
  QTest::addColumn<bool>("throughSphere");
  QTest::newRow("from the solids") << false << false;
  QTest::newRow("from the flat picture") << true << false;
  QTest::newRow("from the solids by way of the sphere") << false << true;
}

void LandscapeTest::leavingResumesTheAnimationWhereItStopped() {
  QFETCH(bool, fromPicture);
  QFETCH(bool, throughSphere);
  QTRY_VERIFY(Form->OpenGL->FramesDrawn() > 2);
  if (fromPicture) Form->Image1Click();
  const bool animating = Form->Animating;
  if (throughSphere) Form->Render->Sphere->SphereAction->trigger();
  const int idleCount = IdleCount;
  const float angle = Angle;
  const auto angles = Form->OpenGL->FrameAngles();

  EnterLandscape();
  // Turning, a new formula and time pass: the animation does not move meanwhile.
  QTest::mousePress(View(), Qt::LeftButton, {}, QPoint(250, 250));
  QTest::mouseMove(View(), QPoint(300, 280));
  QTest::mouseRelease(View(), Qt::LeftButton, {}, QPoint(300, 280));
  EnterFormula("1/z");
  WaitForSurface();
  QVERIFY(!Form->Render->Animates());
  QCOMPARE(IdleCount, idleCount);
  QCOMPARE(Angle, angle);

  // Ctrl+I goes back to what the panel showed before the landscape and the sphere.
  QTest::keyClick(Form->eForm, Qt::Key_I, Qt::ControlModifier);
  QVERIFY(!Form->Render->LandscapeOn);
  QVERIFY(!Form->Render->SphereOn);
  QVERIFY(!Landscape()->LandscapeAction->isChecked());
  QVERIFY(!View()->isVisible());
  QCOMPARE(Form->Animating, animating);
  QCOMPARE(Form->Image1->isVisible(), !animating);
  QCOMPARE(Form->OpenGL->FrameAngles(), angles);
  QCOMPARE(Angle, angle);
  if (animating) {
    // The animation goes on from the very angle where it stopped.
    const int frames = Form->OpenGL->FramesDrawn();
    QTRY_VERIFY(Form->OpenGL->FramesDrawn() > frames + 1);
    QVERIFY(Form->OpenGL->FrameAngles()[0] > angles[2]);
    QVERIFY(IdleCount != idleCount);
  } else {
    QVERIFY(!Form->Render->Animates());
    bool looped = false;
    QTimer::singleShot(0, Form.get(), [&] { looped = true; });
    QTRY_VERIFY(looped);
    QCOMPARE(IdleCount, idleCount);
  }
}

// The texture, read back from GL, is the flat picture of the region bit for bit, and a zoom
// while the landscape shows brings the surface and the picture of the new region.
void LandscapeTest::theSurfaceCarriesTheFlatPicturesPixelsAndFollowsTheZoom() {
  EnterFormula("z^3-1");
  EnterLandscape();
  for (int step = 0; step < 3; ++step) {
    if (step == 1) Form->Exploring->ZoomInAction->trigger();
    if (step == 2) {
      // A pan made in the flat view before the landscape comes back.
      Landscape()->LandscapeAction->trigger();
      QVERIFY(!Form->Render->LandscapeOn);
      PlaneRegion moved = Form->Model->Region();
      moved.Center = {moved.Center.re + 0.5, moved.Center.im - 0.25};
      QVERIFY(Form->Exploring->ExploreTo(moved));
      QVERIFY(RendersDone(*Form));
      Landscape()->LandscapeAction->trigger();
    }
    WaitForSurface();
    QVERIFY(Form->Model->Region() == Form->PictureRegion);
    QVERIFY(View()->Surface()->Grid.Region == Form->Model->Region());
    QCOMPARE(View()->Surface()->TextureWidth, TForm1::ScreenWidth);
    QCOMPARE(Form->PixelsWidth, TForm1::ScreenWidth);
    const std::vector<uint32_t> texture = View()->TexturePixels();
    QCOMPARE(int(texture.size()), TForm1::ScreenWidth * TForm1::ScreenWidth);
    for (size_t k = 0; k < texture.size(); ++k)
      if (texture[k] != (Form->Pixels[k] | 0xFF000000u))
        QFAIL(qPrintable(QString("step %1: texel %2,%3 is %4, the picture's %5")
                             .arg(step)
                             .arg(k % TForm1::ScreenWidth)
                             .arg(k / TForm1::ScreenWidth)
                             .arg(texture[k], 8, 16)
                             .arg(Form->Pixels[k], 8, 16)));
  }
  QVERIFY(!Form->Model->Region().IsDefault());
}

// On a flat surface every pixel is one texel of the picture (the one nearest the point seen,
// never a blend of neighbours) times the light on a level floor.
void LandscapeTest::eachPixelShowsTheNearestTexelUnderTheLight() {
  Landscape()->Scaling = HeightScaling::Atan;
  EnterFormula(FlatFormula);
  EnterLandscape();
  const double lit = LandscapeAmbient + LandscapeDiffuse * std::max(0.0f, LandscapeLightZ);
  const LandscapeSurface& surface = *View()->Surface();
  const int32_t w = surface.TextureWidth;
  // From above, where the picture is shrunk onto fewer pixels; at a slant; from above at the
  // nearest eye, where it is enlarged.
  const struct {
    double Elevation, Azimuth;
    int Notches;
  } views[] = {{90, 0, 0}, {40, -120, 0}, {90, 0, 40}};
  for (const auto& [elevation, azimuth, notches] : views) {
    View()->SetView(elevation, azimuth);
    QWheelEvent wheel(QPointF(256, 256), View()->mapToGlobal(QPointF(256, 256)), QPoint(),
                      QPoint(0, 120 * notches), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                      false);
    if (notches != 0) QApplication::sendEvent(View(), &wheel);
    const QImage shown = View()->grabFramebuffer().convertToFormat(QImage::Format_RGB888);
    int compared = 0, distinct = 0;
    uint32_t last = 0;
    for (int y = 2; y < shown.height(); y += 5) {
      for (int x = 2; x < shown.width(); x += 5) {
        LandscapeHit hit;
        if (!View()->PointAt(QPointF(x + 0.5, y + 0.5), &hit)) continue;
        // The texel whose centre is nearest the point seen; away from texel borders, where
        // rounding may pick either neighbour.
        const double u = (hit.Point.x + 1) / 2 * (w - 1), v = (1 - hit.Point.y) / 2 * (w - 1);
        if (std::fabs(u - std::round(u) - 0.5) < 0.2 || std::fabs(u - std::round(u) + 0.5) < 0.2 ||
            std::fabs(v - std::round(v) - 0.5) < 0.2 || std::fabs(v - std::round(v) + 0.5) < 0.2)
          continue;
        const uint32_t texel = surface.Texture[size_t(std::lround(v)) * w + std::lround(u)];
        const QColor got = shown.pixelColor(x, y);
        const int dr = std::abs(got.red() - int(std::lround(Channel(texel, 0) * lit)));
        const int dg = std::abs(got.green() - int(std::lround(Channel(texel, 8) * lit)));
        const int db = std::abs(got.blue() - int(std::lround(Channel(texel, 16) * lit)));
        QVERIFY2(dr <= 3 && dg <= 3 && db <= 3,
                 qPrintable(QString("view %1,%2 at %3,%4: got %5, texel %6 lit %7")
                                .arg(elevation)
                                .arg(azimuth)
                                .arg(x)
                                .arg(y)
                                .arg(got.name())
                                .arg(texel, 8, 16)
                                .arg(lit)));
        ++compared;
        if (texel != last) ++distinct;
        last = texel;
      }
    }
    QVERIFY2(compared > 500, qPrintable(QString::number(compared)));
    QVERIFY(distinct > 100);
  }
}

// The point that picking finds under a pixel is the point that GL drew there: the depth the
// frame left at the pixel, taken back through the camera's matrices, lies within a grid cell of
// it, on every kind of ground (slopes, the flat top of the tower at the pole, beside holes).
void LandscapeTest::pickingFindsWhatGLDrewUnderTheMouse() {
  EnterFormula("1/(z-1)+z/3");
  EnterLandscape();
  const HeightGrid& grid = View()->Surface()->Grid;
  const double cell = 2.0 / (grid.Size - 1);
  for (const auto& [elevation, azimuth] : {std::pair{35.0, 30.0}, {70.0, 160.0}, {10.0, -75.0}}) {
    View()->SetView(elevation, azimuth);
    const QImage frame = View()->grabFramebuffer();
    const int h = frame.height();
    View()->makeCurrent();
    GLdouble model[16], projection[16];
    View()->Camera().ViewMatrix(model);
    View()->Camera().ProjectionMatrix(projection);
    const GLint viewport[4] = {0, 0, frame.width(), h};
    int picked = 0, missed = 0;
    for (int y = 4; y < h; y += 12) {
      for (int x = 4; x < frame.width(); x += 12) {
        GLfloat depth = 1;
        glReadPixels(x, h - 1 - y, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
        LandscapeHit hit;
        const bool found = View()->PointAt(QPointF(x + 0.5, y + 0.5), &hit);
        if (depth >= 1.0f) {
          // Nothing drawn here: nothing to pick (a ray may graze an edge the raster missed).
          if (found) ++missed;
          continue;
        }
        QVERIFY2(found, qPrintable(QString("nothing picked at %1,%2").arg(x).arg(y)));
        GLdouble px, py, pz;
        QVERIFY(
            gluUnProject(x + 0.5, h - y - 0.5, depth, model, projection, viewport, &px, &py, &pz));
        const bool near =
            std::fabs(px - hit.Point.x) <= cell && std::fabs(py - hit.Point.y) <= cell;
        QVERIFY2(near, qPrintable(QString("view %1,%2 at %3,%4: drawn %5,%6,%7 picked %8,%9,%10")
                                      .arg(elevation)
                                      .arg(azimuth)
                                      .arg(x)
                                      .arg(y)
                                      .arg(px)
                                      .arg(py)
                                      .arg(pz)
                                      .arg(hit.Point.x)
                                      .arg(hit.Point.y)
                                      .arg(hit.Point.z)));
        // The point of the plane under it is the grid's point there.
        const Complex z = grid.PlanePointAt(hit.Point.x, hit.Point.y);
        QCOMPARE(hit.Z.re, z.re);
        QCOMPARE(hit.Z.im, z.im);
        ++picked;
      }
    }
    View()->doneCurrent();
    QVERIFY2(picked > 80, qPrintable(QString::number(picked)));
    QVERIFY(missed <= 2);
  }
}

void LandscapeTest::theReadoutShowsZAndFUnderTheMouse() {
  EnterFormula("z*2");
  EnterLandscape();
  QLabel* readout = Form->Status->Readout;
  const QPoint at(256, 300);
  QTest::mouseMove(View(), at);
  QTRY_VERIFY(readout->isVisible());
  LandscapeHit hit;
  QVERIFY(View()->PointAt(QPointF(at), &hit));
  const std::string want =
      ReadoutVariants(hit.Z, {2 * hit.Z.re, 2 * hit.Z.im},
                      CoordinateDigits(Form->Model->Region(), TForm1::ScreenWidth))
          .front();
  QCOMPARE(readout->toolTip(), QString::fromStdString(want));
  // The readout follows a turn under a resting mouse.
  View()->SetView(80, 100);
  QTRY_VERIFY(readout->toolTip() != QString::fromStdString(want));
  QVERIFY(readout->toolTip().startsWith("z = "));
  // Off the surface there is nothing to read.
  QTest::mouseMove(View(), QPoint(2, 2));
  QTRY_VERIFY(!readout->isVisible());
}

// A drag turns by the camera's degrees per pixel, the elevation stops at its limits, the
// azimuth wraps, the wheel stops at the nearest and farthest eye, a double click brings back the
// start; none of it makes a new surface.
void LandscapeTest::orbitStaysWithinItsLimitsAndNeverRecomputes() {
  EnterLandscape();
  const int uploads = View()->SurfaceUploads();
  const LandscapeCamera& eye = View()->Camera();
  QCOMPARE(eye.Elevation, LandscapeCamera::DefaultElevation);
  QCOMPARE(eye.Azimuth, LandscapeCamera::DefaultAzimuth);

  const auto drag = [this](QPoint from, QPoint to) {
    QTest::mousePress(View(), Qt::LeftButton, {}, from);
    QTest::mouseMove(View(), (from + to) / 2);
    QTest::mouseMove(View(), to);
    QTest::mouseRelease(View(), Qt::LeftButton, {}, to);
  };
  // A short drag turns by the camera's rate; sideways the azimuth, down the elevation.
  drag({256, 256}, {276, 266});
  LandscapeCamera expected;
  expected.Orbit(20, 10);
  QCOMPARE(eye.Azimuth, expected.Azimuth);
  QCOMPARE(eye.Elevation, expected.Elevation);
  QVERIFY(eye.Elevation != LandscapeCamera::DefaultElevation);
  QVERIFY(eye.Azimuth != LandscapeCamera::DefaultAzimuth);
  // Far down and far up: the elevation stops at its limits.
  for (int i = 0; i < 3; ++i) drag({256, 10}, {256, 500});
  QCOMPARE(eye.Elevation, LandscapeCamera::MaxElevation);
  for (int i = 0; i < 3; ++i) drag({256, 500}, {256, 10});
  QCOMPARE(eye.Elevation, LandscapeCamera::MinElevation);
  // Round and round: the azimuth stays within (-180, 180].
  for (int i = 0; i < 4; ++i) {
    drag({10, 256}, {500, 256});
    QVERIFY(eye.Azimuth > -180 && eye.Azimuth <= 180);
  }
  // The wheel: nearer and farther, within the eye's limits.
  const auto wheel = [this](int units) {
    QWheelEvent event(QPointF(256, 256), View()->mapToGlobal(QPointF(256, 256)), QPoint(),
                      QPoint(0, units), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(View(), &event);
  };
  const double distance = eye.Distance;
  wheel(120);
  QVERIFY(eye.Distance < distance);
  for (int i = 0; i < 40; ++i) wheel(120);
  QCOMPARE(eye.Distance, LandscapeCamera::NearestDistance);
  for (int i = 0; i < 60; ++i) wheel(-120);
  QCOMPARE(eye.Distance, LandscapeCamera::FarthestDistance);
  const QImage far = View()->grabFramebuffer();
  QTest::mouseDClick(View(), Qt::LeftButton, {}, QPoint(200, 200));
  QVERIFY(Form->Render->LandscapeOn);
  QCOMPARE(eye.Elevation, LandscapeCamera::DefaultElevation);
  QCOMPARE(eye.Azimuth, LandscapeCamera::DefaultAzimuth);
  QCOMPARE(eye.Distance, LandscapeCamera::DefaultDistance);
  QVERIFY(View()->grabFramebuffer() != far);
  // Turning redrew many frames and made no surface.
  QVERIFY(!Landscape()->Job->Busy());
  QCOMPARE(View()->SurfaceUploads(), uploads);
}

// A drag or a wheel notch draws the orbit mesh until the eye rests; then the whole mesh again,
// and a save's frame never waits for that.
void LandscapeTest::whileTheEyeMovesAThinnerMeshIsDrawn() {
  EnterLandscape();
  QVERIFY(!View()->Surface()->OrbitMesh.Indices.empty());
  QVERIFY(!View()->Moving());
  const QImage rest = View()->grabFramebuffer();
  // However slow the machine, the eye does not come to rest in the middle of the drag.
  View()->RestMs = 600000;
  QTest::mousePress(View(), Qt::LeftButton, {}, QPoint(200, 200));
  QTest::mouseMove(View(), QPoint(210, 200));
  QTest::mouseMove(View(), QPoint(200, 200));
  QVERIFY(View()->Moving());
  // Back where it was, but drawn thinner.
  QCOMPARE(View()->Camera().Azimuth, LandscapeCamera::DefaultAzimuth);
  const QImage moving = View()->grabFramebuffer();
  QVERIFY(moving != rest);
  // A last step of the drag that turns by nothing, then a rest.
  View()->RestMs = 150;
  View()->OrbitBy(0, 0);
  QTest::mouseRelease(View(), Qt::LeftButton, {}, QPoint(200, 200));
  const int frames = View()->FramesDrawn();
  QTRY_VERIFY(!View()->Moving());
  QTRY_VERIFY(View()->FramesDrawn() > frames);
  QVERIFY(View()->grabFramebuffer() == rest);
  // A save in the middle of a move writes the whole mesh.
  View()->RestMs = 600000;
  View()->OrbitBy(0, 0);
  QVERIFY(View()->Moving());
  std::shared_ptr<const uint32_t[]> pixels;
  int32_t width = 0;
  std::string error;
  QVERIFY(Landscape()->Shown("Chromaplane.png", &pixels, &width, &error));
  QVERIFY(!View()->Moving());
  const QImage saved = rest.convertToFormat(QImage::Format_RGBX8888);
  QCOMPARE(width, saved.width());
  QVERIFY(std::equal(pixels.get(), pixels.get() + size_t(width) * width,
                     reinterpret_cast<const uint32_t*>(saved.constBits())));
}

// The orbit mesh is the mesh of every other grid point or so, each at its own height: the
// grid's points at the thin grid's positions, the poles still cut at the cap.
void LandscapeTest::theOrbitMeshTakesTheNearestHeights() {
  Chromaplane model;
  model.SetFormula(u"1/z+z");
  for (const int32_t size : {OrbitGridSize, DefaultLandscapeGrid, 301}) {
    HeightGrid grid;
    QCOMPARE(ComputeHeightGrid(model, size, HeightScaling::Log, RenderControl{}, &grid),
             RenderOutcome::Complete);
    LandscapeMesh thin;
    BuildOrbitMesh(grid, &thin);
    if (size <= OrbitGridSize) {
      QVERIFY(thin.Vertices.empty() && thin.Indices.empty());
      continue;
    }
    const int32_t n = OrbitGridSize;
    QVERIFY(thin.Vertices.size() > size_t(n) * n);  // the cuts at the cap
    QVERIFY(thin.Indices.size() >= size_t(n - 1) * (n - 1) * 6);
    for (int32_t r = 0; r < n; r += 7) {
      for (int32_t c = 0; c < n; c += 5) {
        const LandscapeVertex& v = thin.Vertices[size_t(r) * n + c];
        const int32_t gc = int32_t(std::lround(double(c) * (size - 1) / (n - 1)));
        const int32_t gr = int32_t(std::lround(double(r) * (size - 1) / (n - 1)));
        QCOMPARE(v.X, float(-1.0 + 2.0 * c / (n - 1)));
        QCOMPARE(v.Y, float(1.0 - 2.0 * r / (n - 1)));
        QCOMPARE(v.Z, float(grid.BoxZ(grid.Height(gc, gr))));
      }
    }
    const float top = float(grid.BoxZ(grid.Cap));
    for (const LandscapeVertex& v : thin.Vertices) QVERIFY(std::isnan(v.Z) || v.Z <= top);
  }
}

// After a surface that took long, the next formula shows a quarter-size grid and picture
// first, then the whole ones.
void LandscapeTest::aSlowSurfaceComesCoarseFirst() {
  EnterLandscape();
  Landscape()->Job->CoarseAfterMs = -1;
  EnterFormula("z^2");
  WaitForSurface();
  QSignalSpy surfaces(Landscape()->Job, &LandscapeJob::Finished);
  EnterFormula("z^3+1");
  QTRY_COMPARE_WITH_TIMEOUT(surfaces.count(), 2, 60000);
  const auto coarse = surfaces[0][0].value<std::shared_ptr<const LandscapeSurface>>();
  const auto whole = surfaces[1][0].value<std::shared_ptr<const LandscapeSurface>>();
  QVERIFY(surfaces[0][2].toBool());
  QVERIFY(!surfaces[1][2].toBool());
  QCOMPARE(coarse->Grid.Size, DefaultLandscapeGrid / 4);
  QCOMPARE(coarse->TextureWidth, TForm1::ScreenWidth / 4);
  QCOMPARE(whole->Grid.Size, DefaultLandscapeGrid);
  QCOMPARE(whole->TextureWidth, TForm1::ScreenWidth);
  QTRY_VERIFY(View()->Surface() == whole.get());
}

void LandscapeTest::panelMenuHoldsTheLandscapeBeforeTheSphere() {
  QStringList texts;
  QTimer chooser;
  connect(&chooser, &QTimer::timeout, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (menu == nullptr) return;
    chooser.stop();
    for (QAction* a : menu->actions()) texts << (a->isSeparator() ? "-" : a->text());
    Landscape()->LandscapeAction->trigger();
    menu->close();
  });
  chooser.start(10);
  QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(40, 40),
                          Form->OpenGL->mapToGlobal(QPoint(40, 40)));
  QApplication::sendEvent(Form->OpenGL, &event);
  QVERIFY(texts.size() > 7);
  QCOMPARE(texts.mid(texts.size() - 7),
           QStringList({"-", "&Landscape", "-", "&Riemann sphere", "&Default orientation", "-",
                        QString::fromUtf8("&About\u2026")}));
  QVERIFY(Form->Render->LandscapeOn);
  // The landscape's own view takes the same menu.
  texts.clear();
  chooser.start(10);
  QContextMenuEvent again(QContextMenuEvent::Mouse, QPoint(40, 40),
                          View()->mapToGlobal(QPoint(40, 40)));
  QApplication::sendEvent(View(), &again);
  QVERIFY(texts.contains("&Landscape"));
  QVERIFY(!Form->Render->LandscapeOn);
}

// Save writes the panel as shown, with the formula, the region, the colouring and the view;
// opening the file elsewhere brings the landscape back, seen and scaled so.
void LandscapeTest::saveWritesTheViewAsShownAndReopensInTheLandscape() {
  PictureLook look;
  look.Colours.Kind = Colouring::PhasePortrait;
  look.Colours.PhaseLines = 8;
  Form->Looks->Choose(look);
  Landscape()->Scaling = HeightScaling::Atan;
  EnterFormula("1/z");
  EnterLandscape();
  View()->SetView(50, -70);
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
  QCOMPARE(file.TextOf("ChromaplaneColouring"), std::string("phase-portrait"));
  QCOMPARE(file.TextOf(LandscapeKeyword), WriteLandscapeView(50, -70, HeightScaling::Atan));
  QCOMPARE(file.TextOf(SphereProjectionKeyword), std::string());

  // Elsewhere, with another formula, view and scaling, the picture brings everything back.
  QTest::keyClick(Form->eForm, Qt::Key_I, Qt::ControlModifier);
  QVERIFY(!Form->Render->LandscapeOn);
  Form->Looks->Choose(PictureLook{});
  Landscape()->Scaling = HeightScaling::Log;
  View()->ResetView();
  EnterFormula("z");
  QVERIFY(Form->OpenPicture("Chromaplane.png"));
  QVERIFY(RendersDone(*Form));
  QVERIFY(Form->Render->LandscapeOn);
  QVERIFY(View()->isVisible());
  QCOMPARE(Form->eForm->text(), QString("1/z"));
  QVERIFY(Form->Looks->Look == look);
  QCOMPARE(View()->Camera().Elevation, 50.0);
  QCOMPARE(View()->Camera().Azimuth, -70.0);
  WaitForSurface();
  QCOMPARE(View()->Surface()->Grid.Scaling, HeightScaling::Atan);
  // The same view of the same surface: the same pixels as were saved.
  QVERIFY(View()->grabFramebuffer().convertToFormat(QImage::Format_RGB888) == shown);
}

int main(int argc, char** argv) {
  return RunWindowTest<LandscapeTest>(argc, argv);
}

#include "landscape_test.moc"
