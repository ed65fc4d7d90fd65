// Exploring the plane in the window: zoom, pan, the zoom keys, the value under the cursor,
// and opening saved pictures.
#include <sys/stat.h>

#include <QAction>
#include <QBuffer>
#include <QClipboard>
#include <QImageWriter>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QToolButton>
#include <QWheelEvent>
#include <QtTest>
#include <algorithm>
#include <cmath>

#include "app/explorer.h"
#include "app/pictureimage.h"
#include "app/readout.h"
#include "app/rendercoordinator.h"
#include "app/renderjob.h"
#include "app/renderprogress.h"
#include "app/statusfields.h"
#include "app/tform1.h"
#include "app/timage.h"
#include "app/tpanel.h"
#include "modalanswers.h"
#include "picture/picturetext.h"
#include "renderwait.h"
#include "runcli.h"
#include "stagegate.h"
#include "tests/pngbuilder.h"
#include "windowfixture.h"

// QTest columns and QFETCH store values in a QVariant, so Complex has to be a registered metatype
// before readoutTextsShortenFNeverZ_data can use it.
Q_DECLARE_METATYPE(Complex)

namespace {

// Anchored at both ends: a message with anything after "ms", such as the double-double note of a
// deep zoom, does not match. So a match also says that the picture was drawn in plain double.
const QRegularExpression RenderTime("^Render time: \\d+ ms$");

// The picture of formula over region at width, made by a model of its own.
QImage RegionReference(const QString& formula, const PlaneRegion& region, int width) {
  // A fresh model shares no state with the window's, so a leftover region or formula there shows
  // up as a difference between the pictures instead of being repeated in the reference.
  Chromaplane model;
  model.SetFormula(formula.toStdU16String());
  model.SetRegion(region);
  // One factor is widened before the multiplication, so that the product is computed in size_t and
  // not in int.
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * width);
  model.RenderPixels(pixels.data(), width, width);
  return PixelsToPicture(pixels.data(), width, width);
}

// Sends the event synchronously: the handlers have run when this returns, but nothing that waits
// for the event loop has. The argument buttons is the state after the event, so a press or a drag
// passes LeftButton, while a release or a plain move passes NoButton.
void Mouse(QWidget* w, QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
  QMouseEvent event(type, at, w->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
  QApplication::sendEvent(w, &event);
}

// The delta is in Qt's eighths of a degree, 120 for one notch of a common mouse wheel; 360 is
// three notches in a single event. The pixel delta stays empty, so the angle alone decides the
// zoom.
void Wheel(QWidget* w, QPointF at, int delta) {
  QWheelEvent event(at, w->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(w, &event);
}

// Where point lies in the grid of a width × width picture of region, in (fractional) columns.
// Deep in a zoom the region's edges are known only in double-double: the distance from the
// edge is taken there.
double ColumnOf(const PlaneRegion& region, Complex point, int width) {
  // Columns count from the right edge because the real part falls from left to right. In the
  // default square a point with real part 3 gives 0, and one with -3 gives 6 * 511 / 6 = 511.
  const doubledouble::Dd right = doubledouble::Add(region.CenterRe(), region.HalfWidth);
  // The subtraction comes before the conversion to double. Near 0.95 neighbouring doubles are
  // about 1e-16 apart, so an edge rounded first would lose all the columns of a region 1e-28 wide.
  return doubledouble::ToDouble(doubledouble::Add(right, -point.re)) * (width - 1) /
         (2 * region.HalfWidth);
}
// The same for rows: row 0 has the largest imaginary part, and the row grows as the imaginary part
// falls.
double RowOf(const PlaneRegion& region, Complex point, int width) {
  const doubledouble::Dd top = doubledouble::Add(region.CenterIm(), region.HalfWidth);
  return doubledouble::ToDouble(doubledouble::Add(top, -point.im)) * (width - 1) /
         (2 * region.HalfWidth);
}

// The readout's z at column c and row r: in double-double where the picture is drawn in it.
std::string ShownPoint(const PlaneRegion& view, double c, double r, int width) {
  DdComplex z;
  GridPointDd(view, c, r, width, &z.re, &z.im);
  // A picture drawn in plain double samples the rounded grid point, so the expected text has to
  // start from that one too; the last digits could differ otherwise.
  if (!DrawnInDoubleDouble(view, width, Precision::Auto))
    z = DdFromComplex(GridPoint(view, c, r, width));
  return ComplexText(z, CoordinateDigits(view, width));
}

}  // namespace

// Qt Test calls init and cleanup around each test function and each data row, so every case starts
// with a new window that shows the default formula and region. Most tests then call
// ShowFlatPicture, send events straight to Image1 and look at the model's region at once, and only
// afterwards wait for the picture with WaitForView or RendersDone.
class ExploreTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();

  void nothingChangesUntilTheUserExplores();
  void zoomedPictureEqualsTheCliPictureOfTheSameRegion();
  void wheelKeepsThePointUnderTheCursor();
  void deepZoomIsDrawnInDoubleDoubleAndSaysSo();
  void anyNumberOfNotchesKeepsThePixelUnderTheCursor_data();
  void anyNumberOfNotchesKeepsThePixelUnderTheCursor();
  void touchpadPixelDeltasZoomToo();
  void dragMovesTheRegionByWholePixels_data();
  void dragMovesTheRegionByWholePixels();
  void smallMovementIsStillAClick();
  void readoutFollowsTheMouseThroughADrag();
  void explorerStartsFromTheViewItIsTold();
  void fastWheelRendersOnlyTheLatestRegion();
  void zoomKeysWorkFromAnyControlAndCtrl0Resets();
  void zoomStopsAtTheLimits();
  void readoutShowsZAndFAtThePixel_data();
  void readoutShowsZAndFAtThePixel();
  void formulaChangeKeepsTheRegion();
  void openingASavedPictureRestoresFormulaAndRegion();
  void savedPictureOpensWithItsFormulaAndRegion();
  void droppingASavedPictureOpensIt();
  void textsAfterThePixelsOfAWidePictureOpen();
  void badFilesChangeNothing_data();
  void badFilesChangeNothing();
  void readoutFollowsEveryPictureUnderARestingMouse();
  void zoomingInAndOutComesBackExactly_data();
  void zoomingInAndOutComesBackExactly();
  void statusDescribesAPictureSavedAtAnotherWidth();
  void statusFieldsStayWithinTheBarAtDeepZoom();
  void readoutTextsShortenFNeverZ_data();
  void readoutTextsShortenFNeverZ();
  void regionTextsShortenToCentreAndHalfWidth();
  void readoutTellsPixelsApartAtAnyZoom();
  void fieldsAreWholeAtOrdinaryMoments();
  void fieldsMakeRoomForALongerMessageAtOnce();
  void ctrlCOverThePictureCopiesTheWholeValue();
  void undefinedValueSaysSo();
  void previewIsNeverBlank_data();
  void previewIsNeverBlank();
  void slowFormulaShowsACoarsePictureFirst();

 private:
  void ShowFlatPicture();
  void WaitForView();
  // One directory for the whole run: files written by one test or data row are still there for the
  // next, so a test that reuses a name removes the old file first.
  QTemporaryDir Dir;
  MainWindowFixture Window;
  // Refers to the fixture's own pointer, so it follows when the window is closed and opened again
  // within a test. It must stay declared after Window, which has to exist when the reference is
  // bound.
  std::unique_ptr<TForm1>& Form = Window.Form;
};

void ExploreTest::init() {
  QVERIFY(Window.Open());
  // The first picture is rendered in the background, and tests that compare pictures or click at
  // once need it to be there.
  QTRY_VERIFY(Form->PixelsWidth == 512);
}

void ExploreTest::cleanup() {
  Window.Close();
}

// A click on the panel stops the turning solids and brings up the flat picture, which takes the
// wheel and the drags. A failing check here returns from this helper only; the calling test goes
// on.
void ExploreTest::ShowFlatPicture() {
  QTest::mouseClick(Form->Panel1, Qt::LeftButton, {}, QPoint(100, 100));
  QVERIFY(!Form->Animating);
  QVERIFY(Form->Image1->isVisible());
}

// Until the picture of the region that the panel shows has come.
void ExploreTest::WaitForView() {
  // Neither condition is enough alone. The job may be idle while the panel still has an older
  // picture, and the region may already match while a finer picture of it is on its way.
  QTRY_VERIFY_WITH_TIMEOUT(
      !Form->Render->Jobs->Busy() && Form->PictureRegion == Form->Model->Region(), 20000);
  QCOMPARE(Form->Image1->PictureTransform(), QTransform());
}

void ExploreTest::nothingChangesUntilTheUserExplores() {
  QVERIFY(Form->Model->Region().IsDefault());
  // An empty region field stands for the default square; the field gets its text only once the
  // region differs.
  QCOMPARE(Form->Status->Region->text(), QString());
  QCOMPARE(Form->Status->Readout->text(), QString());
  QVERIFY(RenderTime.match(Form->StatusBar1->currentMessage()).hasMatch());
  QCOMPARE(Form->Image1->Picture(), RegionReference("(1+i)*log(sin(z^3-1)/z)", PlaneRegion(), 512));
}

void ExploreTest::zoomedPictureEqualsTheCliPictureOfTheSameRegion() {
  ShowFlatPicture();
  Form->eForm->setText("sin(1/z)");
  QTest::keyClick(Form->eForm, Qt::Key_Return);
  QVERIFY(RendersDone(*Form));
  // Six notches bring the half-width to 3 / 1.25^6, about 0.786. The fractional cursor position
  // and the repeated scaling give a centre with many digits, which makes the text passed to the
  // tool a real test of the number formats.
  for (int notch = 0; notch < 6; ++notch) Wheel(Form->Image1, QPointF(301.5, 190.25), 120);
  WaitForView();
  const PlaneRegion region = Form->Model->Region();
  QVERIFY(region.HalfWidth < 1);
  QVERIFY(RenderTime.match(Form->StatusBar1->currentMessage()).hasMatch());
  const QString out = Dir.filePath("zoomed.png");
  // The region reaches the tool only as text, so the pictures can agree to the pixel only if
  // writing and parsing give back the same doubles. No size is passed, so the comparison also
  // relies on the tool drawing 512 × 512 by itself.
  QCOMPARE(
      RunCli({"render", "--center", QString::fromStdString(WritePoint(region.Center)), "--extent",
              QString::fromStdString(ExactNumber(region.HalfWidth)), "--output", out, "sin(1/z)"},
             Dir.path()),
      0);
  QImage cli(out);
  QVERIFY(!cli.isNull());
  // QImage compares unequal when the pixel formats differ, so both sides are brought to one format
  // first.
  QCOMPARE(Form->Image1->Picture().convertToFormat(QImage::Format_RGB32),
           cli.convertToFormat(QImage::Format_RGB32));
  QCOMPARE(Form->Image1->Picture(), RegionReference("sin(1/z)", region, 512));
}

void ExploreTest::wheelKeepsThePointUnderTheCursor() {
  ShowFlatPicture();
  const QPointF cursor(137.0, 301.0);
  // On the corner of pixel (137, 301): its sample is the point that the readout shows.
  const Complex point = GridPoint(Form->Model->Region(), 137, 301, 512);
  // Mixes single notches, several notches in one event and changes of direction. Summed up, the
  // zoom stands at 1, 2, 5, 4, 6, 1, 2 and 12 notches in, so the last half-width is 3 / 1.25^12,
  // about 0.206.
  const int notches[] = {120, 120, 360, -120, 240, -600, 120, 1200};
  double halfWidth = 3;
  for (int delta : notches) {
    Wheel(Form->Image1, cursor, delta);
    const PlaneRegion region = Form->Model->Region();
    // Each 120 units divide the half-width by 1.25: a delta of 360 multiplies it by 0.8^3 = 0.512,
    // and -600 by 1.25^5, about 3.05.
    halfWidth *= std::pow(1.25, -delta / 120.0);
    // The check is relative, since the width changes by more than a factor of ten, and leaves room
    // for the rounding that builds up in both products.
    QVERIFY(std::fabs(region.HalfWidth / halfWidth - 1) < 1e-12);
    QVERIFY2(std::fabs(ColumnOf(region, point, 512) - 137) <= 0.5,
             qPrintable(QString::number(ColumnOf(region, point, 512))));
    QVERIFY(std::fabs(RowOf(region, point, 512) - 301) <= 0.5);
  }
  WaitForView();
  QCOMPARE(Form->Image1->Picture(),
           RegionReference("(1+i)*log(sin(z^3-1)/z)", Form->Model->Region(), 512));
}

// Past 1e-13 the wheel goes on seamlessly: the picture is drawn in double-double, the render
// time says so, and the tool draws the same picture from the centre the file would keep.
void ExploreTest::deepZoomIsDrawnInDoubleDoubleAndSaysSo() {
  ShowFlatPicture();
  Form->eForm->setText("sin(z)-1");
  QTest::keyClick(Form->eForm, Qt::Key_Return);
  QVERIFY(RendersDone(*Form));
  // At the double next to π/2 the sine is 1, and within 1e-11 of it sin(z)-1 is at most about
  // 1e-22. Plain double rounds such a sine to 1 and would give 0 everywhere, so this picture
  // depends on the double-double path.
  QVERIFY(Form->Exploring->ExploreTo({{1.5707963267948966, 0}, 1e-11}));
  for (int notch = 0; notch < 60; ++notch) Wheel(Form->Image1, QPointF(300.5, 200.5), 120);
  WaitForView();
  const PlaneRegion region = Form->Model->Region();
  QVERIFY(DrawnInDoubleDouble(region, 512, Precision::Auto));
  // A low part other than zero shows that the centre has moved to a place that a single double
  // cannot name. With a zero low part the comparison with the tool would not test whether the
  // extra digits are passed on.
  QVERIFY(region.CenterLow.re != 0.0 || region.CenterLow.im != 0.0);
  const QString message = Form->StatusBar1->currentMessage();
  QVERIFY2(
      QRegularExpression("^Render time: [0-9]+ ms \\(double-double\\)$").match(message).hasMatch(),
      qPrintable(message));
  const QString out = Dir.filePath("deep.png");
  // WriteCenter takes the whole region, so the low part of the centre goes into the text.
  // WritePoint on Center alone, as in the shallower test above, would shift the tool's picture:
  // the half-width here is only about 1.5e-17.
  QCOMPARE(
      RunCli({"render", "--center", QString::fromStdString(WriteCenter(region)), "--extent",
              QString::fromStdString(ExactNumber(region.HalfWidth)), "--output", out, "sin(z)-1"},
             Dir.path()),
      0);
  QImage cli(out);
  QVERIFY(!cli.isNull());
  QCOMPARE(Form->Image1->Picture().convertToFormat(QImage::Format_RGB32),
           cli.convertToFormat(QImage::Format_RGB32));
}

void ExploreTest::anyNumberOfNotchesKeepsThePixelUnderTheCursor_data() {
  QTest::addColumn<QPointF>("cursor");
  QTest::addColumn<QList<int>>("series");  // notches, one at a time: in (+) or out (-)
  QTest::addColumn<bool>("back");          // the series ends where it began
  QTest::addColumn<QString>("limit");      // the limit that the series runs into, if any
  QTest::newRow("20 in, 20 out, on a pixel's corner")
      << QPointF(137.0, 301.0) << QList<int>{20, -20} << true << QString();
  // The half-width is held at 1e6, which is reached at about the 57th notch out. The 70 notches in
  // then count from there and end near 0.16 instead of 3, so this series does not come back to its
  // start.
  QTest::newRow("70 out past the limit, 70 in")
      << QPointF(137.0, 301.0) << QList<int>{-70, 70} << false << QString(Explorer::ZoomOutLimit);
  // Through the switch to double-double near 1e-13 and on to the limit near 1e-28.
  QTest::newRow("in to the limit near 0.95+0.18i, then out")
      << QPointF(174.9, 240.9) << QList<int>{300, -300} << false << QString(Explorer::ZoomInLimit);
  // The last pixel of the panel: 511.99 rounds down to column and row 511, where the sample lies
  // exactly on the region's edge.
  QTest::newRow("in and out at the far corner")
      << QPointF(511.99, 511.99) << QList<int>{60, -60} << true << QString();
}

// The point that the readout shows for the pixel under the cursor stays in that pixel (within
// half a pixel of its sample) after every notch, and the readout keeps showing it.
void ExploreTest::anyNumberOfNotchesKeepsThePixelUnderTheCursor() {
  QFETCH(QPointF, cursor);
  QFETCH(QList<int>, series);
  QFETCH(bool, back);
  QFETCH(QString, limit);
  ShowFlatPicture();
  bool limited = false;
  const double c = std::floor(cursor.x());
  const double r = std::floor(cursor.y());
  // Taken once from the default region and kept for the whole series, so a drift that is tiny in
  // each notch would add up and be seen.
  const Complex point = GridPoint(PlaneRegion(), c, r, 512);
  Mouse(Form->Image1, QEvent::MouseMove, cursor, Qt::NoButton);
  const QString before = Form->Status->Readout->toolTip();
  int notches = 0;
  for (int run : series) {
    for (int i = 0; i < std::abs(run); ++i) {
      Wheel(Form->Image1, cursor, run > 0 ? 120 : -120);
      ++notches;
      // Remembered notch by notch, because the message may have been replaced when the series
      // ends. In the rows without a limit the comparison is with an empty string, so there the
      // status bar must hold some message throughout.
      limited = limited || Form->StatusBar1->currentMessage() == limit;
      const PlaneRegion region = Form->Model->Region();
      const double column = ColumnOf(region, point, 512);
      const double row = RowOf(region, point, 512);
      QVERIFY2(std::fabs(column - c) <= 0.5 && std::fabs(row - r) <= 0.5,
               qPrintable(QString("notch %1: column %2, row %3, half-width %4")
                              .arg(notches)
                              .arg(column, 0, 'g', 17)
                              .arg(row, 0, 'g', 17)
                              .arg(region.HalfWidth)));
    }
  }
  // Works both ways: a series meant to reach a limit has to report it, and the others must not.
  QCOMPARE(limited, !limit.isEmpty());
  if (back) {
    // Exact equality, not a tolerance: after the same number of notches in and out the region is
    // the default one to the last bit.
    QCOMPARE(Form->Model->Region(), PlaneRegion());
    QCOMPARE(Form->Status->Readout->toolTip(), before);
  }
  WaitForView();
}

void ExploreTest::touchpadPixelDeltasZoomToo() {
  ShowFlatPicture();
  // A touchpad event with a pixel delta only. 60 pixels are expected to act as half a notch, so
  // the half-width becomes 3 / sqrt(1.25), about 2.683.
  QWheelEvent event(QPointF(256, 256), Form->Image1->mapToGlobal(QPointF(256, 256)), QPoint(0, 60),
                    QPoint(), Qt::NoButton, Qt::NoModifier, Qt::ScrollUpdate, false);
  QApplication::sendEvent(Form->Image1, &event);
  QVERIFY(std::fabs(Form->Model->Region().HalfWidth - 3 / std::sqrt(1.25)) < 1e-12);
}

void ExploreTest::dragMovesTheRegionByWholePixels_data() {
  QTest::addColumn<QPoint>("move");
  QTest::addColumn<double>("re");
  QTest::addColumn<double>("im");
  // A pixel is 6/511 wide; moving the picture right or down shows larger parts.
  QTest::newRow("right 30, up 10") << QPoint(30, -10) << 180.0 / 511 << -60.0 / 511;
  // 100 pixels of 6/511 each make 600/511, about 1.174. The picture moves left, and the real part
  // falls to the right, so the centre moves to smaller real parts.
  QTest::newRow("left 100") << QPoint(-100, 0) << -600.0 / 511 << 0.0;
  // The smallest drag: four pixels along one axis already move the region, while
  // smallMovementIsStillAClick moves three along both and stays a click.
  QTest::newRow("down 4, just past a click") << QPoint(0, 4) << 0.0 << 24.0 / 511;
}

void ExploreTest::dragMovesTheRegionByWholePixels() {
  QFETCH(QPoint, move);
  QFETCH(double, re);
  QFETCH(double, im);
  ShowFlatPicture();
  const QPointF from(200, 220);
  Mouse(Form->Image1, QEvent::MouseButtonPress, from, Qt::LeftButton);
  // A stop halfway shows that the shift is measured from the press: adding up the distances from
  // the press at each move would give one and a half times the move in the checks below.
  Mouse(Form->Image1, QEvent::MouseMove, from + QPointF(move) / 2, Qt::LeftButton);
  Mouse(Form->Image1, QEvent::MouseMove, from + QPointF(move), Qt::LeftButton);
  // The old picture follows the mouse at once.
  const QTransform shown = Form->Image1->PictureTransform();
  QCOMPARE(shown.m11(), 1.0);
  QVERIFY(std::fabs(shown.dx() - move.x()) < 1e-9 && std::fabs(shown.dy() - move.y()) < 1e-9);
  Mouse(Form->Image1, QEvent::MouseButtonRelease, from + QPointF(move), Qt::NoButton);
  QVERIFY(!Form->Animating);  // a drag is no click
  const PlaneRegion region = Form->Model->Region();
  QVERIFY(std::fabs(region.Center.re - re) < 1e-15);
  QVERIFY(std::fabs(region.Center.im - im) < 1e-15);
  // Panning must leave the half-width bit for bit as it was, so this is compared without a
  // tolerance, unlike the centre.
  QCOMPARE(region.HalfWidth, 3.0);
  WaitForView();
  QCOMPARE(Form->Image1->Picture(), RegionReference("(1+i)*log(sin(z^3-1)/z)", region, 512));
  QCOMPARE(Form->Status->Region->text(), QString::fromStdString(RegionText(region, 512)));
}

void ExploreTest::smallMovementIsStillAClick() {
  ShowFlatPicture();
  const QPointF from(50, 60);
  Mouse(Form->Image1, QEvent::MouseButtonPress, from, Qt::LeftButton);
  // Three pixels along each axis are a distance of about 4.2, more than the four pixels that count
  // as a drag in the test above. So the limit has to be taken for each axis by itself, not for the
  // length of the move.
  Mouse(Form->Image1, QEvent::MouseMove, from + QPointF(3, -3), Qt::LeftButton);
  Mouse(Form->Image1, QEvent::MouseButtonRelease, from + QPointF(3, -3), Qt::NoButton);
  QVERIFY(Form->Animating);
  QVERIFY(!Form->Image1->isVisible());
  QVERIFY(Form->Model->Region().IsDefault());
  // A click only switches back to the turning solids; the region is untouched, so no new picture
  // may be requested.
  QVERIFY(!Form->Render->Jobs->Busy());
}

// During a drag and right after the release, before the mouse moves again, the readout shows
// the point under the mouse in the region that the drag asked for.
void ExploreTest::readoutFollowsTheMouseThroughADrag() {
  ShowFlatPicture();
  Form->eForm->setText("z");
  QTest::keyClick(Form->eForm, Qt::Key_Return);
  QVERIFY(RendersDone(*Form));
  // With the formula z the value equals the point, so z serves as both arguments. The region is
  // read at each call and therefore is the one that the drag has asked for so far, not that of the
  // picture on the panel.
  auto expected = [&](QPointF at) {
    const PlaneRegion view = Form->Model->Region();
    const Complex z = GridPoint(view, std::floor(at.x()), std::floor(at.y()), 512);
    return QString::fromStdString(ReadoutText(z, z, CoordinateDigits(view, 512)));
  };
  const QPointF from(40.5, 200.5);
  const QPointF to(100.5, 300.5);
  Mouse(Form->Image1, QEvent::MouseMove, from, Qt::NoButton);
  // The tooltip is compared because it holds the full text; the label may show a shorter one when
  // the bar has little room.
  QCOMPARE(Form->Status->Readout->toolTip(), expected(from));
  Mouse(Form->Image1, QEvent::MouseButtonPress, from, Qt::LeftButton);
  Mouse(Form->Image1, QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
  QCOMPARE(Form->Status->Readout->toolTip(), expected((from + to) / 2));
  Mouse(Form->Image1, QEvent::MouseMove, to, Qt::LeftButton);
  QCOMPARE(Form->Status->Readout->toolTip(), expected(to));
  Mouse(Form->Image1, QEvent::MouseButtonRelease, to, Qt::NoButton);
  QVERIFY(!Form->Model->Region().IsDefault());
  QCOMPARE(Form->Status->Readout->toolTip(), expected(to));
  // A fixed text besides the computed ones, so that an error shared by GridPoint and the readout
  // is noticed. The drag carries the point of pixel (40, 200) along to pixel (100, 300): 3 - 40 *
  // 6/511 = 2.53 and 3 - 200 * 6/511 = 0.6517.
  QVERIFY(Form->Status->Readout->toolTip().startsWith("z = 2.53+0.6517i   "));
  WaitForView();
  QCOMPARE(Form->Status->Readout->toolTip(), expected(to));
  // A release that a move did not announce (a fast flick) is where the mouse rests too.
  const QPointF flick(300.5, 80.5);
  Mouse(Form->Image1, QEvent::MouseButtonPress, to, Qt::LeftButton);
  // Ten pixels are enough to make this a drag and not a click; the release then comes far from the
  // last move.
  Mouse(Form->Image1, QEvent::MouseMove, to + QPointF(10, 0), Qt::LeftButton);
  Mouse(Form->Image1, QEvent::MouseButtonRelease, flick, Qt::NoButton);
  QCOMPARE(Form->Status->Readout->toolTip(), expected(flick));
  WaitForView();
}

// Exploring needs no window to ask: it zooms, pans and resets from the region it was told.
void ExploreTest::explorerStartsFromTheViewItIsTold() {
  QWidget window;
  TImage image(&window);
  // Has to match the 512 given to the Explorer, since cursor positions are turned into points of
  // the region by that size.
  image.resize(512, 512);
  Explorer explorer(&image, &window, 512);
  std::vector<PlaneRegion> chosen;
  // RegionChosen is emitted during the mouse and wheel events, so the list is up to date as soon
  // as each event has been sent. Nothing here passes the regions back through ShowView, so the
  // explorer keeps the view it was last told.
  connect(&explorer, &Explorer::RegionChosen, &explorer,
          [&](const PlaneRegion& region) { chosen.push_back(region); });
  const PlaneRegion view{{0.5, -0.25}, 0.75};
  explorer.ShowView(view);
  Wheel(&image, QPointF(100.5, 200.5), 120);
  QCOMPARE(chosen.size(), size_t{1});
  // The cursor at (100.5, 200.5) counts as pixel (100, 200), and one notch in scales by 1 / 1.25 =
  // 0.8.
  QCOMPARE(chosen.back(), ZoomedAbout(view, 100, 200, 512, 1 / 1.25));
  // The window has not shown the zoomed region yet: a drag starts from the region it shows.
  Mouse(&image, QEvent::MouseButtonPress, QPointF(10, 10), Qt::LeftButton);
  Mouse(&image, QEvent::MouseMove, QPointF(40, 10), Qt::LeftButton);
  Mouse(&image, QEvent::MouseMove, QPointF(50, 17), Qt::LeftButton);
  Mouse(&image, QEvent::MouseButtonRelease, QPointF(50, 17), Qt::NoButton);
  // One region from the wheel and two from the drag: two moves and a release at the place of the
  // second one add two regions, not three.
  QCOMPARE(chosen.size(), size_t{3});
  // The shift is the whole way from the press at (10, 10) to (50, 17), applied once to view.
  QCOMPARE(chosen.back(), Shifted(view, 40, 7, 512));
  explorer.ZoomResetAction->trigger();
  QCOMPARE(chosen.size(), size_t{4});
  QCOMPARE(chosen.back(), PlaneRegion());
  // Told the square -3..3, Ctrl+0 has nothing to do.
  explorer.ShowView(PlaneRegion());
  explorer.ZoomResetAction->trigger();
  // The count is unchanged: a reset that would choose the region already shown sends no signal,
  // and so causes no needless render.
  QCOMPARE(chosen.size(), size_t{4});
}

void ExploreTest::fastWheelRendersOnlyTheLatestRegion() {
  ShowFlatPicture();
  QSignalSpy rendered(Form->Render, &RenderCoordinator::Rendered);
  // The events are sent in one go without returning to the event loop, so no finished picture can
  // be taken over between the notches.
  for (int notch = 0; notch < 25; ++notch) Wheel(Form->Image1, QPointF(400, 80), 120);
  // Meanwhile the old picture is shown scaled about the cursor.
  const QTransform shown = Form->Image1->PictureTransform();
  // 1.25^25 is about 264.7: the scale of the preview has to include all 25 notches, also those
  // whose regions are never rendered.
  QVERIFY(std::fabs(shown.m11() - std::pow(1.25, 25)) < 1e-6);
  WaitForView();
  // The first request started at once; the other 24 coalesced into one.
  QVERIFY2(rendered.count() <= 2, qPrintable(QString::number(rendered.count())));
  QCOMPARE(Form->Image1->Picture(),
           RegionReference("(1+i)*log(sin(z^3-1)/z)", Form->Model->Region(), 512));
}

void ExploreTest::zoomKeysWorkFromAnyControlAndCtrl0Resets() {
  // The shortcut map answers only in the active window, which a shared display cannot
  // promise; so check the bindings and fire the actions as the map would.
  QCOMPARE(Form->Exploring->ZoomInAction->shortcuts(),
           (QList<QKeySequence>{QKeySequence("Ctrl++"), QKeySequence("Ctrl+=")}));
  // The two bindings above for zooming in cover keyboards on which plus needs Shift and is typed
  // on the key of the equals sign.
  QCOMPARE(Form->Exploring->ZoomOutAction->shortcut(), QKeySequence("Ctrl+-"));
  QCOMPARE(Form->Exploring->ZoomResetAction->shortcut(), QKeySequence("Ctrl+0"));
  for (QAction* action : {Form->Exploring->ZoomInAction, Form->Exploring->ZoomOutAction,
                          Form->Exploring->ZoomResetAction}) {
    // An action answers its shortcut only when it has been added to a widget, and with this
    // context it does so whichever control of the window has the focus. Both are needed for the
    // keys to work while the formula box is being edited.
    QCOMPARE(action->shortcutContext(), Qt::WindowShortcut);
    QVERIFY(Form->actions().contains(action));
  }
  // While the solids turn too: the texture follows the region.
  Form->Exploring->ZoomInAction->trigger();
  Form->Exploring->ZoomInAction->trigger();
  // About the centre: it stays where it was, to the last few bits.
  PlaneRegion region = Form->Model->Region();
  QVERIFY(std::fabs(region.Center.re) < 1e-15 && std::fabs(region.Center.im) < 1e-15);
  // Two notches in: 3 / 1.25 / 1.25 = 1.92; one back out makes it 2.4.
  QVERIFY(std::fabs(region.HalfWidth - 3 / 1.25 / 1.25) < 1e-15);
  Form->Exploring->ZoomOutAction->trigger();
  region = Form->Model->Region();
  QVERIFY(std::fabs(region.Center.re) < 1e-15 && std::fabs(region.Center.im) < 1e-15);
  QVERIFY(std::fabs(region.HalfWidth - 3 / 1.25) < 1e-15);
  WaitForView();
  // Zooming by key must not stop the solids, although a new picture has been rendered for them.
  QVERIFY(Form->Animating);
  Form->Exploring->ZoomResetAction->trigger();
  QVERIFY(Form->Model->Region().IsDefault());
  QCOMPARE(Form->Status->Region->text(), QString());
  WaitForView();
  QCOMPARE(Form->Image1->Picture(), RegionReference("(1+i)*log(sin(z^3-1)/z)", PlaneRegion(), 512));
}

void ExploreTest::zoomStopsAtTheLimits() {
  ShowFlatPicture();
  // Close to the smallest half-width, near 1e-28. Ten notches in would ask for about 2.1e-29, and
  // the region is expected to stay exactly as it was.
  const PlaneRegion narrow{{0.5, 0.25}, 2e-28};
  QVERIFY(Form->Exploring->ExploreTo(narrow));
  Wheel(Form->Image1, QPointF(256, 256), 120 * 10);
  QCOMPARE(Form->Model->Region(), narrow);
  QCOMPARE(Form->StatusBar1->currentMessage(), QString(Explorer::ZoomInLimit));
  // Pins the wording itself; the line above would hold for any text of the constant.
  QCOMPARE(Form->StatusBar1->currentMessage(), QString("Cannot zoom in further"));

  // The first step out would give 9e5 * 1.25 = 1.125e6 and is cut to 1e6. Only the second finds
  // nothing left to change, and that is when the message is expected.
  QVERIFY(Form->Exploring->ExploreTo({{0, 0}, 9e5}));
  Form->Exploring->ZoomOutAction->trigger();
  QCOMPARE(Form->Model->Region().HalfWidth, 1e6);
  Form->Exploring->ZoomOutAction->trigger();
  QCOMPARE(Form->Model->Region().HalfWidth, 1e6);
  QCOMPARE(Form->StatusBar1->currentMessage(), QString("Cannot zoom out further"));
  // Panning stops where the centre reaches its limit.
  QVERIFY(Form->Exploring->ExploreTo({{2e6, -5e6}, 1}));
  // Each coordinate of the centre is cut to its own limit, so 2e6 becomes 1e6 and -5e6 becomes
  // -1e6. The request still counts as carried out: ExploreTo returns true.
  QCOMPARE(Form->Model->Region(), (PlaneRegion{{1e6, -1e6}, 1}));
  WaitForView();
}

void ExploreTest::readoutShowsZAndFAtThePixel_data() {
  QTest::addColumn<QString>("formula");
  QTest::addColumn<QPointF>("at");
  QTest::addColumn<QString>("expected");
  // The fractions fall away, so this is pixel (0, 0), the corner 3+3i, and its square is 9 - 9 +
  // 18i.
  QTest::newRow("z*z, top left") << "z*z" << QPointF(0.5, 0.2)
                                 << "z = 3+3i   f = 0+18i   |f| = 18   arg = 90°";
  // Column 511 is the left end of the real axis range, -3, so the largest real part is on the left
  // of the picture. (-3+3i)^2 is -18i, hence the angle of -90°.
  QTest::newRow("z*z, top right") << "z*z" << QPointF(511.9, 0)
                                  << "z = -3+3i   f = 0-18i   |f| = 18   arg = -90°";
  // Pixel (100, 300): 3 - 100 * 6/511 = 1.826 and 3 - 300 * 6/511 = -0.5225.
  QTest::newRow("z at 100, 300") << "z" << QPointF(100.7, 300.1)
                                 << "z = 1.826-0.5225i   f = 1.826-0.5225i   |f| = 1.899   "
                                    "arg = -16°";
  // 1/(-3-3i) is (-3+3i)/18, with the modulus 1/(3 * sqrt(2)), about 0.2357.
  QTest::newRow("1/z at a pole-free corner")
      << "1/z" << QPointF(511, 511)
      << "z = -3-3i   f = -0.1667+0.1667i   |f| = 0.2357   arg = 135°";
}

void ExploreTest::readoutShowsZAndFAtThePixel() {
  QFETCH(QString, formula);
  QFETCH(QPointF, at);
  QFETCH(QString, expected);
  ShowFlatPicture();
  Form->eForm->setText(formula);
  QTest::keyClick(Form->eForm, Qt::Key_Return);
  QVERIFY(RendersDone(*Form));
  Mouse(Form->Image1, QEvent::MouseMove, at, Qt::NoButton);
  QCOMPARE(Form->Status->Readout->text(), expected);
  // Working out the value under the mouse must leave no error behind in the compiler that the
  // window renders with.
  QVERIFY(!Form->Model->Compiler.Error);
  // The readout shares the bar with the render time, which stays whole to its left.
  QVERIFY(Form->StatusBar1->currentMessage().startsWith("Render time: "));
  const QFontMetrics metrics(Form->StatusBar1->font());
  // The message needs 6 pixels before its text and 2 after it, up to the left edge of the readout.
  // The check is repeated for a while because the layout may settle only in the event loop.
  QTRY_VERIFY(6 + metrics.horizontalAdvance(Form->StatusBar1->currentMessage()) <=
              Form->Status->Readout->x() - 2);
  QVERIFY(Form->Status->Readout->geometry().right() < Form->StatusBar1->width());
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(Form->Image1, &leave);
  QCOMPARE(Form->Status->Readout->text(), QString());
}

void ExploreTest::formulaChangeKeepsTheRegion() {
  ShowFlatPicture();
  // Two notches in one event, and no wait afterwards: the render of this region with the old
  // formula may still be under way when the new formula is entered.
  Wheel(Form->Image1, QPointF(10, 500), 240);
  const PlaneRegion region = Form->Model->Region();
  Form->eForm->setText("z^3");
  QTest::keyClick(Form->eForm, Qt::Key_Return);
  QVERIFY(RendersDone(*Form));
  QCOMPARE(Form->Model->Region(), region);
  QCOMPARE(Form->PictureRegion, region);
  QCOMPARE(Form->Image1->Picture(), RegionReference("z^3", region, 512));
  // Nothing asked for before the formula changed may replace its picture.
  QVERIFY(RendersDone(*Form));
  QCOMPARE(Form->Image1->Picture(), RegionReference("z^3", region, 512));
}

void ExploreTest::openingASavedPictureRestoresFormulaAndRegion() {
  const PlaneRegion region{{-0.0123, 0.0456}, 0.01};
  const QString file = Dir.filePath("saved.png");
  // Small and black, so the picture on the panel can only have come from rendering the formula and
  // region in the file's texts, not from its pixels.
  QImage saved(8, 8, QImage::Format_RGB888);
  saved.fill(Qt::black);
  // The minus here is the character U+2212 in UTF-8, so the formula must survive as Unicode
  // through the file, the formula box and the compiler.
  for (const auto& [key, value] : DescribePicture("sin(1/z) \xE2\x88\x92 0", region))
    saved.setText(QString::fromStdString(key), QString::fromStdString(value));
  QVERIFY(saved.save(file, "png"));
  ShowFlatPicture();
  // No answers are prepared, so any dialog that opens counts as unexpected and fails the check
  // below.
  ModalAnswers modal({});
  QVERIFY(Form->OpenPicture(file));
  QVERIFY(RendersDone(*Form));
  QCOMPARE(modal.Unexpected, 0);
  QCOMPARE(Form->eForm->text(), QString::fromUtf8("sin(1/z) \xE2\x88\x92 0"));
  QCOMPARE(Form->Model->Region(), region);
  QCOMPARE(Form->PictureRegion, region);
  QCOMPARE(Form->Image1->Picture(),
           RegionReference(QString::fromUtf8("sin(1/z) \xE2\x88\x92 0"), region, 512));
  QCOMPARE(Form->Status->Region->text(), QString("centre -0.0123+0.0456i, half-width 0.01"));
}

void ExploreTest::textsAfterThePixelsOfAWidePictureOpen() {
  using namespace pngbuilder;
  const PlaneRegion region{{0.25, -0.5}, 0.125};
  const QString file = Dir.filePath("wide.png");
  QFile out(file);
  QVERIFY(out.open(QIODevice::WriteOnly));
  // Put together chunk by chunk, because the place of the texts matters: they follow the pixel
  // data, where a reader that stops at the first pixels would miss them.
  std::string bytes = Start(8192, 8192) + Rows(8192, 1);
  for (const auto& [key, value] : DescribePicture("z^2", region)) bytes += Text(key, value);
  out.write(QByteArray::fromStdString(bytes + End()));
  out.close();
  ModalAnswers none({});
  QVERIFY(Form->OpenPicture(file));
  QVERIFY(RendersDone(*Form));
  QCOMPARE(none.Unexpected, 0);
  QCOMPARE(Form->eForm->text(), QString("z^2"));
  QCOMPARE(Form->Model->Region(), region);
}

void ExploreTest::savedPictureOpensWithItsFormulaAndRegion() {
  // The save uses the bare name Chromaplane.png, so the working directory decides where the file
  // goes.
  QVERIFY(QDir::setCurrent(Dir.path()));
  QFile::remove("Chromaplane.png");
  ShowFlatPicture();
  Form->eForm->setText("sin(1/z)");
  QTest::keyClick(Form->eForm, Qt::Key_Return);
  QVERIFY(RendersDone(*Form));
  // Nine notches about a point off the centre, then a drag by (17, -9), give a region whose
  // numbers have no short decimal form. It comes back equal only if the file keeps each of them
  // exactly.
  for (int notch = 0; notch < 9; ++notch) Wheel(Form->Image1, QPointF(220.5, 260.5), 120);
  Mouse(Form->Image1, QEvent::MouseButtonPress, QPointF(100, 100), Qt::LeftButton);
  Mouse(Form->Image1, QEvent::MouseMove, QPointF(117, 91), Qt::LeftButton);
  Mouse(Form->Image1, QEvent::MouseButtonRelease, QPointF(117, 91), Qt::NoButton);
  WaitForView();
  const PlaneRegion region = Form->Model->Region();
  {
    ModalAnswers modal({ModalAnswers::Input("300")});
    QTest::mouseClick(Form->sbSave, Qt::LeftButton);
    QVERIFY(RendersDone(*Form));
    QTRY_COMPARE(Form->StatusBar1->currentMessage(),
                 QString("Image saved to file \"Chromaplane.png\""));
    QCOMPARE(modal.Unexpected, 0);
  }
  const QImage saved = Form->Image1->Picture();
  // Saving at 300 renders the region anew at that width and puts this picture on the panel, so it
  // serves below as the reference for the pixels in the file.
  QCOMPARE(saved, RegionReference("sin(1/z)", region, 300));

  // A new window, as after a restart, opens the file.
  cleanup();
  // Called by hand, so a failed check inside returns here and not from the test. Form then refers
  // to the new window, with the default formula and region.
  init();
  ModalAnswers none({});
  QVERIFY(Form->OpenPicture(QDir(Dir.path()).filePath("Chromaplane.png")));
  QVERIFY(RendersDone(*Form));
  QCOMPARE(none.Unexpected, 0);
  QCOMPARE(Form->eForm->text(), QString("sin(1/z)"));
  QCOMPARE(Form->Model->Region(), region);
  // The file is 300 pixels wide, but opening it renders its region at 512, the width of a new
  // window.
  QCOMPARE(Form->Image1->Picture(), RegionReference("sin(1/z)", region, 512));
  QCOMPARE(
      QImage(QDir(Dir.path()).filePath("Chromaplane.png")).convertToFormat(QImage::Format_RGB32),
      saved.convertToFormat(QImage::Format_RGB32));
}

void ExploreTest::droppingASavedPictureOpensIt() {
  const PlaneRegion region{{0.03, 0}, 0.08};
  const QString file = Dir.filePath("dropped.png");
  QImage saved(4, 4, QImage::Format_RGB888);
  saved.fill(Qt::black);
  for (const auto& [key, value] : DescribePicture("sin(1/z)", region))
    saved.setText(QString::fromStdString(key), QString::fromStdString(value));
  QVERIFY(saved.save(file, "png"));
  // The events keep only a pointer to the data, so it has to live until both have been delivered.
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(file)});
  const QPointF at(256, 400);
  QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(Form.get(), &enter);
  QVERIFY(enter.isAccepted());
  QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(Form.get(), &drop);
  QVERIFY(RendersDone(*Form));
  QCOMPARE(Form->eForm->text(), QString("sin(1/z)"));
  QCOMPARE(Form->PictureRegion, region);
  QCOMPARE(Form->Image1->Picture(), RegionReference("sin(1/z)", region, 512));
  // Other things dragged over the window are not taken.
  QMimeData text;
  text.setText("z^2");
  QDragEnterEvent other(at.toPoint(), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
  // Starts as not accepted, so that only the window's own handler could change it.
  other.setAccepted(false);
  QApplication::sendEvent(Form.get(), &other);
  QVERIFY(!other.isAccepted());
}

void ExploreTest::badFilesChangeNothing_data() {
  QTest::addColumn<QByteArray>("bytes");  // empty: no such file
  QTest::addColumn<QString>("why");
  QImage image(4, 4, QImage::Format_RGB888);
  image.fill(Qt::red);
  QByteArray plain;
  QBuffer buffer(&plain);
  buffer.open(QIODevice::WriteOnly);
  QVERIFY(image.save(&buffer, "png"));
  // An IEND chunk takes the last 12 bytes: length, type and checksum without data. Dropping 20
  // therefore also removes the checksum of the chunk before it and 4 bytes of its data, so the
  // file breaks off inside IDAT.
  QByteArray truncated = plain.left(plain.size() - 20);
  QTest::newRow("missing") << QByteArray() << "No such file or directory.";
  QTest::newRow("not a PNG") << QByteArray("GIF89a and so on") << "it is not a PNG file.";
  QTest::newRow("cut short") << truncated << "it is damaged: it ends inside the IDAT chunk.";
  QTest::newRow("a PNG of another program") << plain << "it holds no Chromaplane formula.";
  // Made a pipe, not written: opening it must neither wait for a writer nor read it.
  QTest::newRow("a pipe") << QByteArray("<fifo>") << "it is a pipe, not a file.";
  // Builds an otherwise complete PNG with all three texts, so a row fails for its one bad value
  // and not for a missing or broken chunk.
  auto picture = [](const std::string& formula, const std::string& center,
                    const std::string& extent) {
    using namespace pngbuilder;
    return QByteArray::fromStdString(Start(4, 4) + Rows(4, 4) + Text(FormulaKeyword, formula) +
                                     Text(CenterKeyword, center) + Text(ExtentKeyword, extent) +
                                     End());
  };
  // The leading space is the only thing wrong: a parser that skips whitespace would accept this
  // centre.
  QTest::newRow("whitespace in the centre")
      << picture("z", " 1,0", "3")
      << "its region cannot be shown: center must be two finite numbers RE,IM, not ' 1,0'.";
  // 1e-400 lies below the smallest positive double and would be read as 0, a region without any
  // width.
  QTest::newRow("an extent below the smallest number")
      << picture("z", "0,0", "1e-400")
      << "its region cannot be shown: extent '1e-400' is too small to tell apart from 0.";
  // One character more than the 32767 allowed.
  QTest::newRow("a formula longer than the formula box")
      << picture(std::string(32768, 'z'), "0,0", "3")
      << "its formula is longer than the 32767 characters that the formula box holds.";
}

void ExploreTest::badFilesChangeNothing() {
  QFETCH(QByteArray, bytes);
  QFETCH(QString, why);
  const QString file = Dir.filePath("bad.png");
  // The rows share one file name in one directory; without this the row for a missing file could
  // find the file of another row.
  QFile::remove(file);
  if (bytes == "<fifo>") {
    // Opening a pipe for reading blocks until there is a writer, and there is none here, so a
    // plain open would hang the test instead of failing it.
    QVERIFY(mkfifo(QFile::encodeName(file).constData(), 0600) == 0);
  } else if (!bytes.isEmpty()) {
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(bytes);
  }
  const QImage before = Form->Image1->Picture();
  const std::u16string source = Form->Model->Compiler.Source;
  ModalAnswers modal({ModalAnswers::Ok()});
  // The file is refused as a whole. The checks below cover the formula box, the compiler, the
  // region and the picture, so a part taken over before the error was found would be noticed.
  QVERIFY(!Form->OpenPicture(file));
  QCOMPARE(modal.Answered, 1);
  QCOMPARE(modal.Texts, QStringList{QString("Cannot open \"%1\": %2").arg(file, why)});
  QCOMPARE(Form->eForm->text(), QString("(1+i)*log(sin(z^3-1)/z)"));
  QVERIFY(Form->Model->Compiler.Source == source);
  QVERIFY(Form->Model->Region().IsDefault());
  QCOMPARE(Form->Image1->Picture(), before);
}

void ExploreTest::readoutFollowsEveryPictureUnderARestingMouse() {
  ShowFlatPicture();
  const QPointF at(300.5, 120.5);
  Mouse(Form->Image1, QEvent::MouseMove, at, Qt::NoButton);
  const QString before = Form->Status->Readout->toolTip();
  QVERIFY(before.startsWith("z = "));
  auto expected = [&] {
    const PlaneRegion view = Form->Model->Region();
    const Complex z = GridPoint(view, 300, 120, 512);
    // Evaluates on a copy, so the test does not touch the state of the compiler that the window
    // uses.
    zCompiler probe = Form->Model->Compiler;
    return QString::fromStdString(ReadoutText(z, probe.Evaluate(z), CoordinateDigits(view, 512)));
  };
  // The mouse rests; the picture under it changes with each notch, key and drag.
  Wheel(Form->Image1, QPointF(20.5, 30.5), 120);
  // The wheel event came at (20.5, 30.5), but the readout stays with pixel (300, 120), where the
  // last mouse move was. It already describes the new region, before its picture has come.
  QCOMPARE(Form->Status->Readout->toolTip(), expected());
  QVERIFY(Form->Status->Readout->toolTip() != before);
  WaitForView();
  QCOMPARE(Form->Status->Readout->toolTip(), expected());
  const QString afterNotch = Form->Status->Readout->toolTip();
  Form->Exploring->ZoomOutAction->trigger();
  // The key zooms about the centre and the notch zoomed about the cursor, so this step out does
  // not lead back to the default region, and the readout has to change once more.
  QCOMPARE(Form->Status->Readout->toolTip(), expected());
  QVERIFY(Form->Status->Readout->toolTip() != afterNotch);
  Form->Exploring->ZoomInAction->trigger();
  WaitForView();
  QCOMPARE(Form->Status->Readout->toolTip(), expected());
  // A new formula under the same mouse.
  Form->eForm->setText("z*z");
  QTest::keyClick(Form->eForm, Qt::Key_Return);
  QVERIFY(RendersDone(*Form));
  QCOMPARE(Form->Status->Readout->toolTip(), expected());
}

void ExploreTest::zoomingInAndOutComesBackExactly_data() {
  QTest::addColumn<bool>("keys");
  QTest::addColumn<int>("notches");
  QTest::newRow("Ctrl++ then Ctrl+-") << true << 1;
  QTest::newRow("eight keys in, eight out") << true << 8;
  QTest::newRow("eight notches in and out at the resting mouse") << false << 8;
  QTest::newRow("forty notches in and out") << false << 40;
}

// The factor 1 / 1.25 = 0.8 has no exact double, so plain repeated scaling can leave an error in
// the last bits. The test demands the exact default region, because the empty region field and
// IsDefault depend on equality.
void ExploreTest::zoomingInAndOutComesBackExactly() {
  QFETCH(bool, keys);
  QFETCH(int, notches);
  ShowFlatPicture();
  const QPointF at(101.25, 377.75);
  for (int direction : {1, -1}) {
    for (int i = 0; i < notches; ++i) {
      if (keys)
        (direction > 0 ? Form->Exploring->ZoomInAction : Form->Exploring->ZoomOutAction)->trigger();
      else
        Wheel(Form->Image1, at, 120 * direction);
    }
    // Without this a zoom that did nothing at all would pass as having come back.
    if (direction > 0) QVERIFY(Form->Model->Region().HalfWidth < 3);
  }
  QCOMPARE(Form->Model->Region(), PlaneRegion());
  QVERIFY(Form->Model->Region().IsDefault());
  WaitForView();
  // The smallest leftover in the region would put a text here.
  QCOMPARE(Form->Status->Region->text(), QString());
  QCOMPARE(Form->Image1->Picture(), RegionReference("(1+i)*log(sin(z^3-1)/z)", PlaneRegion(), 512));
}

// The flat panel shows the top-left 512 × 512 of a 640 picture: the region field and the
// readout describe that part, and zooming starts from it.
void ExploreTest::statusDescribesAPictureSavedAtAnotherWidth() {
  QVERIFY(QDir::setCurrent(Dir.path()));
  ShowFlatPicture();
  {
    ModalAnswers modal({ModalAnswers::Input("640")});
    QTest::mouseClick(Form->sbSave, Qt::LeftButton);
    QVERIFY(RendersDone(*Form));
    QCOMPARE(modal.Unexpected, 0);
  }
  QCOMPARE(Form->PixelsWidth, 640);
  // 512 of 640 pixels span 511 of 639 steps, so the half-width is 3 * 511/639, about 2.399, and
  // the centre moves to about 0.6009+0.6009i.
  const PlaneRegion shown = TopLeftPart(PlaneRegion(), 640, 512);
  // ViewRegion is the part on the panel, while the model still keeps the whole region of the 640
  // picture.
  QCOMPARE(Form->ViewRegion(), shown);
  QCOMPARE(Form->Status->Region->toolTip(), QString::fromStdString(RegionText(shown, 512)));
  Mouse(Form->Image1, QEvent::MouseMove, QPointF(256.5, 256.5), Qt::NoButton);
  // Pixel (256, 256) of the panel is pixel (256, 256) of the 640 picture.
  const Complex z = GridPoint(PlaneRegion(), 256, 256, 640);
  zCompiler probe = Form->Model->Compiler;
  QCOMPARE(Form->Status->Readout->toolTip(),
           QString::fromStdString(ReadoutText(z, probe.Evaluate(z), CoordinateDigits(shown, 512))));
  // A notch about that pixel keeps its point there.
  Wheel(Form->Image1, QPointF(256.5, 256.5), 120);
  const PlaneRegion zoomed = Form->Model->Region();
  // A far tighter bound than half a pixel: if the zoom started from the whole region instead of
  // the visible part, the point would miss its pixel by many columns.
  QVERIFY(std::fabs(ColumnOf(zoomed, z, 512) - 256) < 1e-9);
  QVERIFY(std::fabs(RowOf(zoomed, z, 512) - 256) < 1e-9);
}

void ExploreTest::statusFieldsStayWithinTheBarAtDeepZoom() {
  ShowFlatPicture();
  // A centre with 15 digits and a half-width far below double precision give the longest texts
  // that the fields have to cope with.
  QVERIFY(Form->Exploring->ExploreTo({{0.123456789012345, -0.98765432109876}, 3e-27}));
  WaitForView();
  Mouse(Form->Image1, QEvent::MouseMove, QPointF(10.5, 500.5), Qt::NoButton);
  Form->StatusBar1->showMessage("Render time: 1234 ms");
  auto check = [&] {
    for (QLabel* field : {Form->Status->Readout, Form->Status->Region, Form->Status->Error}) {
      // A hidden field has no current place in the layout, so its geometry says nothing.
      if (!field->isVisible()) continue;
      QVERIFY(field->geometry().right() < Form->StatusBar1->width());
    }
    const PlaneRegion view = Form->Model->Region();
    // In double-double z alone may be wider than the bar: the tooltip keeps it whole.
    const bool deep = DrawnInDoubleDouble(view, 512, Precision::Auto);
    const QString shown = deep ? Form->Status->Readout->toolTip() : Form->Status->Readout->text();
    // 0x2026 is the ellipsis that marks a text cut to fit.
    QVERIFY2(!shown.endsWith(QChar(0x2026)), qPrintable(shown));
    // f gives way; z keeps every digit that the zoom needs.
    const QString z = QString::fromStdString("z = " + ShownPoint(view, 10, 500, 512));
    QVERIFY2(shown.startsWith(z), qPrintable(shown + " | " + z));
    QVERIFY(shown.contains("f = "));
    QTRY_VERIFY2(
        Form->Status->Readout->fontMetrics().horizontalAdvance(Form->Status->Readout->text()) <=
            Form->Status->Readout->contentsRect().width(),
        qPrintable(QString("%1 > %2, bar %3, at %4, message %5")
                       .arg(Form->Status->Readout->fontMetrics().horizontalAdvance(
                           Form->Status->Readout->text()))
                       .arg(Form->Status->Readout->contentsRect().width())
                       .arg(Form->StatusBar1->width())
                       .arg(Form->Status->Readout->x())
                       .arg(Form->StatusBar1->currentMessage())));
    // The whole text, every digit of z, is the tooltip.
    QVERIFY(Form->Status->Readout->toolTip().startsWith("z = 0.1234567890"));
  };
  // The field appears only when the layout has run, and check skips hidden fields, so without this
  // wait it could pass without having looked at the readout's place.
  QTRY_VERIFY(Form->Status->Readout->isVisible());
  check();
  // The limit message leaves the readout readable too.
  Wheel(Form->Image1, QPointF(10.5, 500.5), 120 * 40);
  // Forty notches divide the half-width by about 7500, from 3e-27 to far below the limit, so the
  // message is certain to come.
  QCOMPARE(Form->StatusBar1->currentMessage(), QString(Explorer::ZoomInLimit));
  check();
}

void ExploreTest::readoutTextsShortenFNeverZ_data() {
  QTest::addColumn<Complex>("z");
  QTest::addColumn<Complex>("f");
  QTest::addColumn<int>("digits");
  QTest::addColumn<QStringList>("texts");
  QTest::addColumn<QString>("copied");
  const QString z = "z = 0.25-1.5i";
  // f goes from 4 digits to 3 and 2 before any part of it is dropped: 1.235, 1.23, 1.2, with the
  // modulus 1.332, 1.33, 1.3. The copied text is not shortened and shows 1.23456 with 17 digits.
  QTest::newRow("f fewer digits, then without |f|, then without arg, then z alone")
      << Complex{0.25, -1.5} << Complex{1.23456, 0.5} << 4
      << QStringList{z + "   f = 1.235+0.5i   |f| = 1.332   arg = 22°",
                     z + "   f = 1.23+0.5i   |f| = 1.33   arg = 22°",
                     z + "   f = 1.2+0.5i   |f| = 1.3   arg = 22°",
                     z + "   f = 1.2+0.5i   arg = 22°",
                     z + "   f = 1.2+0.5i",
                     z}
      << "0.25-1.5i, 1.2345600000000001+0.5i";
  const QString deep = "z = 0.95105651629515353+0.17610426286126454i";
  // -2+0i reads the same with 4, 3 or 2 digits, so the repeated texts are left out and four remain
  // instead of six.
  QTest::newRow("every digit of z at the zoom limit")
      << Complex{0.95105651629515353, 0.17610426286126454} << Complex{-2, 0} << 17
      << QStringList{deep + "   f = -2+0i   |f| = 2   arg = 180°",
                     deep + "   f = -2+0i   arg = 180°", deep + "   f = -2+0i", deep}
      << "0.95105651629515353+0.17610426286126454i, -2+0i";
  QTest::newRow("undefined f") << Complex{0.25, -1.5} << Complex{std::nan(""), 0.0} << 4
                               << QStringList{z + "   f undefined", z} << "0.25-1.5i, undefined";
  // One part that is not a number is enough to make f undefined, whatever the other part is and
  // whichever sign the NaN has.
  QTest::newRow("f with an undefined imaginary part")
      << Complex{0.25, -1.5} << Complex{1, -std::nan("")} << 4
      << QStringList{z + "   f undefined", z} << "0.25-1.5i, undefined";
  QTest::newRow("an infinite f has a modulus and a phase")
      << Complex{0.25, -1.5} << Complex{-INFINITY, 0} << 4
      << QStringList{z + "   f = -inf+0i   |f| = inf   arg = 180°",
                     z + "   f = -inf+0i   arg = 180°", z + "   f = -inf+0i", z}
      << "0.25-1.5i, -inf+0i";
}

void ExploreTest::readoutTextsShortenFNeverZ() {
  QFETCH(Complex, z);
  QFETCH(Complex, f);
  QFETCH(int, digits);
  QFETCH(QStringList, texts);
  QFETCH(QString, copied);
  QStringList made;
  for (const std::string& text : ReadoutVariants(z, f, digits))
    made << QString::fromStdString(text);
  // The order matters as much as the texts: they run from the longest to the shortest, and
  // ReadoutText is the first of them.
  QCOMPARE(made, texts);
  QCOMPARE(QString::fromStdString(ReadoutText(z, f, digits)), texts.front());
  QCOMPARE(QString::fromStdString(ReadoutCopyText(z, f)), copied);
}

void ExploreTest::regionTextsShortenToCentreAndHalfWidth() {
  auto texts = [](const PlaneRegion& region) {
    QStringList list;
    for (const std::string& text : RegionVariants(region, 512))
      list << QString::fromStdString(text);
    return list;
  };
  // The centre has only four digits, so rounding it to fewer digits gives nothing new and just two
  // texts remain.
  QCOMPARE(texts({{0.6009, -0.25}, 2.399}),
           (QStringList{"centre 0.6009-0.25i, half-width 2.399", "0.6009-0.25i ± 2.399"}));
  // The half-width stays whole while the centre is cut to 8 and then to 4 digits:
  // 0.123456789012345 becomes 0.12345679 and then 0.1235.
  QCOMPARE(texts({{0.123456789012345, -0.98765432109876}, 3e-12}),
           (QStringList{"centre 0.123456789012345-0.98765432109876i, half-width 3e-12",
                        "0.123456789012345-0.98765432109876i ± 3e-12",
                        "0.12345679-0.98765432i ± 3e-12", "0.1235-0.9877i ± 3e-12"}));
}

// However deep the zoom and whatever the bar says beside it, the readout shows z with the
// digits that tell its pixel from the neighbours, and never cut.
void ExploreTest::readoutTellsPixelsApartAtAnyZoom() {
  ShowFlatPicture();
  auto shownZ = [&](QPointF at) {
    Mouse(Form->Image1, QEvent::MouseMove, at, Qt::NoButton);
    const PlaneRegion view = Form->Model->Region();
    const QString expected = "z = " + QString::fromStdString(ShownPoint(view, std::floor(at.x()),
                                                                        std::floor(at.y()), 512));
    // In double-double z may be wider than the bar; its tooltip then tells the pixels apart.
    const bool deep = DrawnInDoubleDouble(view, 512, Precision::Auto);
    const QString shown = deep ? Form->Status->Readout->toolTip() : Form->Status->Readout->text();
    // The check macros leave with a plain return, which does not compile in a lambda that returns
    // a QString, so they sit in one of their own that returns nothing. A failure ends only that
    // inner lambda; the loop below asks currentTestFailed for this reason.
    [&] {
      QVERIFY2(shown == expected || shown.startsWith(expected + "   "),
               qPrintable(shown + " | " + expected));
      QTRY_VERIFY(
          Form->Status->Readout->fontMetrics().horizontalAdvance(Form->Status->Readout->text()) <=
          Form->Status->Readout->contentsRect().width());
    }();
    // Three spaces separate z from the rest, so this is the part with z alone.
    return shown.section("   ", 0, 0);
  };
  // Near 0.9511+0.1761i, where 50 notches once left 4 digits for points 200 pixels apart.
  for (int notch = 0; notch < 50; ++notch) Wheel(Form->Image1, QPointF(174.5, 240.5), 120);
  // A picture that comes in between would put its render time in the bar.
  WaitForView();
  for (const char* message : {"Render time: 99 ms", "Rendering\u2026", "Render time: 12345 ms"}) {
    Form->StatusBar1->showMessage(QString::fromUtf8(message));
    // Fifty notches leave a half-width of about 4.3e-5, so 200 pixels are about 3.4e-5 apart: the
    // two points differ only from the fifth decimal on.
    QVERIFY(shownZ(QPointF(74.5, 240.5)) != shownZ(QPointF(274.5, 240.5)));
    if (QTest::currentTestFailed()) return;
  }
  // At the limit, in double-double, neighbouring pixels differ in the last of about 32 digits.
  for (int notch = 0; notch < 400 && Form->StatusBar1->currentMessage() != Explorer::ZoomInLimit;
       ++notch)
    Wheel(Form->Image1, QPointF(174.5, 240.5), 120);
  // Makes sure that the loop ended at the limit and not at its bound of 400. From the default
  // region the limit is about 294 notches away, and 50 of them were made above.
  QCOMPARE(Form->StatusBar1->currentMessage(), QString(Explorer::ZoomInLimit));
  WaitForView();
  // The render that was awaited has put its time in the bar; the limit message is set again so
  // that the readout is checked beside it.
  Form->StatusBar1->showMessage(Explorer::ZoomInLimit);
  const int digits = CoordinateDigits(Form->Model->Region(), 512);
  QVERIFY2(digits >= 30 && digits <= 34, qPrintable(QString::number(digits)));
  const QString left = shownZ(QPointF(174.5, 240.5));
  QVERIFY(left != shownZ(QPointF(175.5, 240.5)));
  QVERIFY(left != shownZ(QPointF(174.5, 241.5)));
}

// Beside a render time or a save's message, the value under the mouse and the region show
// whole at the default zoom; only the value's own shorter texts stand in for the long ones.
void ExploreTest::fieldsAreWholeAtOrdinaryMoments() {
  QVERIFY(QDir::setCurrent(Dir.path()));
  ShowFlatPicture();
  // Accepts a field only if its text is not cut, is one of the variants offered for the value,
  // fits the label and ends within the bar.
  auto whole = [](QLabel* field, const std::vector<std::string>& variants) {
    const QString shown = field->text();
    QVERIFY2(!shown.contains(QChar(0x2026)), qPrintable(shown));
    QVERIFY2(std::find(variants.begin(), variants.end(), shown.toStdString()) != variants.end(),
             qPrintable(shown));
    QTRY_VERIFY2(field->fontMetrics().horizontalAdvance(shown) <= field->contentsRect().width(),
                 qPrintable(shown));
    QVERIFY(field->geometry().right() < field->parentWidget()->width());
  };
  for (const char* formula : {"(1+i)*log(sin(z^3-1)/z)", "1/(z-1)", "exp(z)*1000"}) {
    Form->eForm->setText(formula);
    QTest::keyClick(Form->eForm, Qt::Key_Return);
    QVERIFY(RendersDone(*Form));
    Form->StatusBar1->showMessage("Render time: 99 ms");
    // Five rows from 3 to 511 and six columns from 5 to 510, so the samples reach close to the
    // edges, where z and many values of f are longest.
    for (int y = 3; y < 512; y += 127) {
      for (int x = 5; x < 512; x += 101) {
        Mouse(Form->Image1, QEvent::MouseMove, QPointF(x, y), Qt::NoButton);
        const Complex z = GridPoint(PlaneRegion(), x, y, 512);
        zCompiler probe = Form->Model->Compiler;
        const std::vector<std::string> variants = ReadoutVariants(z, probe.Evaluate(z), 4);
        whole(Form->Status->Readout, variants);
        if (QTest::currentTestFailed()) return;
        // The first formula's values all fit whole.
        if (formula[0] == '(')
          QCOMPARE(Form->Status->Readout->text().toStdString(), variants.front());
      }
    }
  }
  // Takes the mouse off the picture and so empties the readout, which would otherwise compete with
  // the region field for room.
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(Form->Image1, &leave);
  // A few notches in, then a save at 640: the region field beside the save's message.
  for (int notch = 0; notch < 4; ++notch) Wheel(Form->Image1, QPointF(301.5, 190.5), 120);
  WaitForView();
  {
    ModalAnswers modal({ModalAnswers::Input("640")});
    QTest::mouseClick(Form->sbSave, Qt::LeftButton);
    QVERIFY(RendersDone(*Form));
    QCOMPARE(modal.Unexpected, 0);
  }
  QTRY_COMPARE(Form->StatusBar1->currentMessage(),
               QString("Image saved to file \"Chromaplane.png\""));
  const PlaneRegion shown = TopLeftPart(Form->Model->Region(), 640, 512);
  QCOMPARE(Form->ViewRegion(), shown);
  QVERIFY(Form->Status->Region->isVisible());
  whole(Form->Status->Region, RegionVariants(shown, 512));
  // The full text is required here; the check above would also have accepted the shorter variants.
  QCOMPARE(Form->Status->Region->text().toStdString(), RegionText(shown, 512));
}

// The bar draws its message up to the first field: a longer message moves the field before
// anything is painted, not at some later pass of the event loop.
void ExploreTest::fieldsMakeRoomForALongerMessageAtOnce() {
  ShowFlatPicture();
  Mouse(Form->Image1, QEvent::MouseMove, QPointF(100.5, 300.5), Qt::NoButton);
  const QFontMetrics metrics(Form->StatusBar1->font());
  // Short and long messages take turns, so the field has to give way again after it has had room
  // to move back.
  for (const char* message : {"Render time: 1 ms", "Image saved to file \"Chromaplane.png\"",
                              "Render time: 2 ms", "Cannot zoom in further"}) {
    Form->StatusBar1->showMessage(message);
    // Checked once, without waiting: a retry would run the event loop and hide a field that moves
    // too late.
    QVERIFY2(6 + metrics.horizontalAdvance(message) <= Form->Status->Readout->x() - 2, message);
    QVERIFY(metrics.horizontalAdvance(Form->Status->Readout->text()) <=
            Form->Status->Readout->width());
  }
}

// Ctrl+C with the mouse over the picture copies z and f(z) to 17 digits, wherever the focus is;
// elsewhere Ctrl+C stays the focused control's.
void ExploreTest::ctrlCOverThePictureCopiesTheWholeValue() {
  ShowFlatPicture();
  QClipboard* clipboard = QGuiApplication::clipboard();
  // A known text, so that the expected one can only have come from the key press.
  clipboard->setText("before");
  const QPointF at(100.7, 300.1);
  Mouse(Form->Image1, QEvent::MouseMove, at, Qt::NoButton);
  const Complex z = GridPoint(PlaneRegion(), 100, 300, 512);
  zCompiler probe = Form->Model->Compiler;
  const QString expected = QString::fromStdString(ReadoutCopyText(z, probe.Evaluate(z)));
  // Checks the expected text itself against fixed digits, as it is made by the same function that
  // the window may use.
  QCOMPARE(expected.section(", ", 0, 0), QString("1.8258317025440314-0.52250489236790587i"));
  QVERIFY(Form->eForm->hasFocus() || Form->eForm->window() == Form.get());
  QTest::keyClick(Form->eForm, Qt::Key_C, Qt::ControlModifier);
  // The clipboard can be served by another process, so the new text may take a moment to be
  // readable.
  QTRY_COMPARE(clipboard->text(), expected);
  QTest::keyClick(Form->lbFormulas, Qt::Key_C, Qt::ControlModifier);
  QCOMPARE(clipboard->text(), expected);
  // The numbers read back as the very doubles.
  const QStringList parts = expected.split(", ");
  QCOMPARE(parts.size(), 2);
  // Seventeen significant digits are enough to tell any two doubles apart.
  QCOMPARE(parts[0], QString::fromStdString(ComplexText(z, 17)));
  // Away from the picture the formula box copies its own selection.
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(Form->Image1, &leave);
  Form->eForm->setText("z*z");
  Form->eForm->selectAll();
  QTest::keyClick(Form->eForm, Qt::Key_C, Qt::ControlModifier);
  QTRY_COMPARE(clipboard->text(), QString("z*z"));
}

void ExploreTest::undefinedValueSaysSo() {
  ShowFlatPicture();
  Form->eForm->setText("0/0");
  QTest::keyClick(Form->eForm, Qt::Key_Return);
  QVERIFY(RendersDone(*Form));
  Mouse(Form->Image1, QEvent::MouseMove, QPointF(100.7, 300.1), Qt::NoButton);
  // An undefined value has neither modulus nor phase, so both are missing, while z is shown as
  // usual.
  QCOMPARE(Form->Status->Readout->text(), QString("z = 1.826-0.5225i   f undefined"));
}

void ExploreTest::previewIsNeverBlank_data() {
  QTest::addColumn<int>("notches");
  // The panel is sampled every 4 pixels. Twenty notches out shrink 512 pixels to 512 / 1.25^20,
  // about 5.9, so the small picture cannot slip between the samples.
  QTest::addColumn<int>("least");  // pixels of the 128 × 128 sample that show the picture
  // 20 notches out leave the picture about 6 pixels wide; 24 in enlarge it over 200 times.
  QTest::newRow("twenty notches out at once") << -20 << 1;
  // Enlarged about a pixel inside it, the old picture covers the whole panel, so none of the 16384
  // samples may show the background.
  QTest::newRow("twenty-four notches in at once") << 24 << 128 * 128;
}

// However far a fast spin goes before the new picture comes, the panel shows the last picture
// scaled (or the part of it that is still in view), never a plain field.
void ExploreTest::previewIsNeverBlank() {
  QFETCH(int, notches);
  QFETCH(int, least);
  ShowFlatPicture();
  // Holds the render back, so that the grabbed panel shows the scaled old picture and not a new
  // one that came quickly.
  StageGate gate(*Form->Render->Jobs);
  Wheel(Form->Image1, QPointF(200.5, 300.5), 120 * notches);
  const QImage shown = Form->Image1->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const QRgb field = Form->palette().window().color().rgb();
  int picture = 0;
  for (int y = 0; y < shown.height(); y += 4)
    for (int x = 0; x < shown.width(); x += 4) picture += shown.pixel(x, y) != field;
  QVERIFY2(picture >= least, qPrintable(QString::number(picture)));
  // WaitForView would run into its timeout while the worker is held.
  gate.Open();
  WaitForView();
}

void ExploreTest::slowFormulaShowsACoarsePictureFirst() {
  ShowFlatPicture();
  Form->Render->Jobs->CoarseAfterMs = -1;  // any formula counts as slow
  std::vector<bool> coarse;
  // Collects the pictures in the order in which they finish; connected before the wheel event, so
  // that the first is not missed.
  connect(Form->Render->Jobs, &RenderJob::Finished, Form.get(),
          [&](const std::shared_ptr<RenderedPicture>& p) { coarse.push_back(p->Coarse); });
  StageGate gate(*Form->Render->Jobs);
  Wheel(Form->Image1, QPointF(256, 256), 120);
  // While the worker is held, the status bar says that a render runs.
  QTRY_COMPARE(Form->StatusBar1->currentMessage(), QString::fromUtf8("Rendering…"));
  gate.Open();
  WaitForView();
  // Exactly two pictures, the coarse one first: a coarse picture that came last would stay on the
  // panel.
  QCOMPARE(coarse, (std::vector<bool>{true, false}));
  QVERIFY(RenderTime.match(Form->StatusBar1->currentMessage()).hasMatch());
  // The full reference shows that nothing of the coarse picture is left at the end.
  QCOMPARE(Form->Image1->Picture(),
           RegionReference("(1+i)*log(sin(z^3-1)/z)", Form->Model->Region(), 512));
}

int main(int argc, char** argv) {
  return RunWindowTest<ExploreTest>(argc, argv);
}

#include "explore_test.moc"
