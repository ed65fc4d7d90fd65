#include "app/riemannview.h"

#include <QAction>
#include <QImage>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <memory>

#include "app/readout.h"
#include "app/spherejob.h"
#include "app/statusfields.h"
#include "model/colouring.h"
#include "model/spheremap.h"
#include "picture/picturetext.h"
#include "view3d/tsphereview.h"

namespace {

// Points per edge of the outline: neighbours lie well under a pixel apart on the sphere for
// every region the window allows.
constexpr int OutlinePointsPerEdge = 256;

}  // namespace

RiemannView::RiemannView(QWidget* panel, QWidget* window)
    : QObject(window),
      View(new TSphereView(panel)),
      SphereAction(new QAction(QStringLiteral("&Riemann sphere"), window)),
      DefaultOrientationAction(new QAction(QStringLiteral("&Default orientation"), window)),
      Job(new SphereJob(this)) {
  View->hide();
  SphereAction->setCheckable(true);
  SphereAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
  DefaultOrientationAction->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R));
  DefaultOrientationAction->setEnabled(false);
  for (QAction* action : {SphereAction, DefaultOrientationAction}) {
    action->setShortcutContext(Qt::WindowShortcut);
    window->addAction(action);
  }
  connect(DefaultOrientationAction, &QAction::triggered, View, &TSphereView::ResetView);
  connect(
      Job, &SphereJob::Finished, this,
      [this](std::shared_ptr<const uint32_t[]> map, int width, int height, qint64 ms, bool coarse) {
        View->SetMap(std::move(map), width, height);
        if (!coarse) emit MapShown(ms);
      });
}

std::vector<SphereVector> RiemannView::RegionOutline(const PlaneRegion& region) {
  const Complex corners[] = {{region.Right(), region.Top()},
                             {region.Left(), region.Top()},
                             {region.Left(), region.Bottom()},
                             {region.Right(), region.Bottom()}};
  std::vector<SphereVector> loop;
  loop.reserve(4 * OutlinePointsPerEdge);
  for (int edge = 0; edge < 4; ++edge) {
    const Complex a = corners[edge], b = corners[(edge + 1) % 4];
    for (int i = 0; i < OutlinePointsPerEdge; ++i) {
      const double t = static_cast<double>(i) / OutlinePointsPerEdge;
      loop.push_back(SpherePoint({a.re + (b.re - a.re) * t, a.im + (b.im - a.im) * t}));
    }
  }
  return loop;
}

void RiemannView::SetShown(bool shown) {
  View->setVisible(shown);
  DefaultOrientationAction->setEnabled(shown);
  if (SphereAction->isChecked() != shown) SphereAction->setChecked(shown);
  // The formula may change while the view is off; its map is made when the view comes back.
  if (!shown) {
    // A map stopped half-way is made again when the view comes back.
    if (Job->Busy()) HaveSource = false;
    Job->Stop();
  }
}

void RiemannView::Update(const Chromaplane& model) {
  const ColourOptions colours = model.RenderColours();
  if (HaveSource && model.Compiler.Source == MapSource && colours.Kind == MapColours.Kind &&
      colours.PhaseLines == MapColours.PhaseLines && colours.GridStep == MapColours.GridStep &&
      model.Parameters() == MapParameters)
    return;
  MapSource = model.Compiler.Source;
  MapParameters = model.Parameters();
  MapColours = colours;
  HaveSource = true;
  Job->Request(model);
}

void RiemannView::ShowRegion(const PlaneRegion& region) {
  View->SetOutline(RegionOutline(region));
}

void RiemannView::ShowReadout(const zCompiler& program, StatusFields* status) const {
  const QPointF at = View->MouseAt();
  SphereVector point;
  if (!View->isVisible() || at.x() < 0 || !View->PointAt(at, &point)) {
    status->ClearReadout();
    return;
  }
  const Complex z = PlanePoint(point);
  // A copy evaluates, so that the model's error flag stays the compiler's.
  zCompiler probe = program;
  const Complex f = probe.Evaluate(z);
  if (View->PixelHoldsInfinity(at) || IsInfinity(z)) {
    // f at the point under the cursor, within a pixel of ∞: what the pixel shows.
    status->ShowReadoutTexts(InfinityReadoutVariants(f));
    return;
  }
  // As many digits as tell the points of neighbouring pixels apart.
  SphereVector next;
  const double step = View->PointAt(at + QPointF(1, 0), &next)
                          ? std::hypot(PlanePoint(next).re - z.re, PlanePoint(next).im - z.im)
                          : 0.0;
  status->ShowReadoutTexts(ReadoutVariants(z, f, PointDigits(z, step)));
}

bool RiemannView::Shown(const std::string& fileName, std::shared_ptr<const uint32_t[]>* pixels,
                        int32_t* width, std::string* error) {
  const QImage shown = View->grabFramebuffer().convertToFormat(QImage::Format_RGBX8888);
  *width = shown.width();
  if (*width < 1 || shown.height() != *width) {
    *error = "Cannot write \"" + fileName + "\": the view has no picture";
    return false;
  }
  std::shared_ptr<uint32_t[]> copy(new uint32_t[size_t(*width) * size_t(*width)]);
  // RGBX bytes in memory are red, green, blue, 255: packed pixels as they are.
  for (int32_t r = 0; r < *width; ++r)
    std::copy_n(reinterpret_cast<const uint32_t*>(shown.constScanLine(r)), *width,
                copy.get() + size_t(r) * size_t(*width));
  *pixels = std::move(copy);
  return true;
}

void RiemannView::DescribeView(PictureDescription* picture) const {
  picture->Projection = "perspective";
  picture->ViewFront = SavedFront(View->Orientation());
}

Complex RiemannView::FrontOf(const SphereOrientation& orientation) {
  const Complex front = PlanePoint(SphereFromEye(orientation, {0, 0, 1}));
  return {Latitude(front) * 180 / Pi.re, Longitude(front) * 180 / Pi.re};
}

Complex RiemannView::SavedFront(const SphereOrientation& orientation) {
  // The angles come out of a turn with rounding errors (the default view's latitude is
  // 29.999999999999993).
  const Complex front = FrontOf(orientation);
  for (int digits = 1; digits < 17; ++digits) {
    Complex rounded;
    if (!ReadNumber(RoundedNumber(front.re, digits), &rounded.re) ||
        !ReadNumber(RoundedNumber(front.im, digits), &rounded.im))
      continue;
    const Complex again = FrontOf(ViewFrom(rounded.re, rounded.im));
    if (again.re == front.re && again.im == front.im) return rounded;
  }
  return front;
}
