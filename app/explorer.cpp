#include "app/explorer.h"

#include <QAction>
#include <QWidget>
#include <algorithm>
#include <cmath>

#include "app/timage.h"

Explorer::Explorer(TImage* image, QWidget* window, int32_t width)
    : QObject(window),
      ZoomInAction(new QAction(QStringLiteral("Zoom in"), window)),
      ZoomOutAction(new QAction(QStringLiteral("Zoom out"), window)),
      ZoomResetAction(new QAction(QStringLiteral("Whole square"), window)),
      Width(width) {
  connect(image, &TImage::Wheeled, this, &Explorer::ZoomAt);
  connect(image, &TImage::DragStarted, this, [this] { DragOrigin = View; });
  connect(image, &TImage::Dragged, this,
          [this](QPoint total) { ExploreTo(Shifted(DragOrigin, total.x(), total.y(), Width)); });
  connect(image, &TImage::Hovered, this, [this](QPointF at) {
    MouseAt_ = at;
    emit MouseMoved();
  });
  connect(image, &TImage::Left, this, [this] {
    MouseAt_ = QPointF(-1, -1);
    emit MouseMoved();
  });

  // The habits of image viewers; Ctrl+= is Ctrl++ without the Shift that "+" needs. The keys
  // zoom about the middle of the grid, which stays where it is.
  const QPointF centre((Width - 1) / 2.0, (Width - 1) / 2.0);
  ZoomInAction->setShortcuts(
      {QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)});
  ZoomOutAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Minus));
  ZoomResetAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_0));
  connect(ZoomInAction, &QAction::triggered, this, [this, centre] { ZoomAbout(centre, 120); });
  connect(ZoomOutAction, &QAction::triggered, this, [this, centre] { ZoomAbout(centre, -120); });
  connect(ZoomResetAction, &QAction::triggered, this, [this] {
    if (!View.IsDefault()) ExploreTo(PlaneRegion());
  });
  for (QAction* action : {ZoomInAction, ZoomOutAction, ZoomResetAction}) {
    action->setShortcutContext(Qt::WindowShortcut);
    window->addAction(action);
  }
}

void Explorer::ZoomAt(QPointF at, int delta) {
  // Pixel c covers panel x from c to c + 1, and its sample, the grid point c, is the point that
  // the readout shows for it: that point stays in the pixel under the mouse.
  ZoomAbout(QPointF(std::floor(at.x()), std::floor(at.y())), delta);
}

void Explorer::ZoomAbout(QPointF anchor, int delta) {
  const PlaneRegion view = View;
  if (!Zooming || view != ZoomView || anchor != ZoomAnchor) {
    ZoomBase = view;
    ZoomAnchor = anchor;
    ZoomUnits = 0;
  }
  const int units = ZoomUnits + delta;
  const double factor = std::pow(ZoomStep, -units / 120.0);
  const double c = anchor.x();
  const double r = anchor.y();
  PlaneRegion zoomed = units == 0 ? ZoomBase : ZoomedAbout(ZoomBase, c, r, Width, factor);
  if (zoomed.HalfWidth > PlaneRegion::MaxHalfWidth) {
    if (!(view.HalfWidth < PlaneRegion::MaxHalfWidth)) {
      emit Refused(QString::fromLatin1(ZoomOutLimit));
      return;
    }
    // The last step out stops at the limit, and a new series of zooms starts there.
    Zooming = false;
    ExploreTo(ZoomedAbout(view, c, r, Width, PlaneRegion::MaxHalfWidth / view.HalfWidth));
    return;
  }
  if (!Choose(zoomed)) return;
  ZoomUnits = units;
  ZoomView = View;
  Zooming = true;
}

bool Explorer::ExploreTo(PlaneRegion region) {
  Zooming = false;
  return Choose(region);
}

bool Explorer::Choose(PlaneRegion region) {
  // A part brought back to the limit is the limit, without a rest.
  if (std::fabs(region.Center.re) > PlaneRegion::MaxCenter) region.CenterLow.re = 0.0;
  if (std::fabs(region.Center.im) > PlaneRegion::MaxCenter) region.CenterLow.im = 0.0;
  region.Center.re = std::clamp(region.Center.re, -PlaneRegion::MaxCenter, PlaneRegion::MaxCenter);
  region.Center.im = std::clamp(region.Center.im, -PlaneRegion::MaxCenter, PlaneRegion::MaxCenter);
  region.HalfWidth = std::min(region.HalfWidth, PlaneRegion::MaxHalfWidth);
  if (CheckRegion(region, Width) != RegionProblem::None) {
    emit Refused(QString::fromLatin1(ZoomInLimit));
    return false;
  }
  emit RegionChosen(region);
  return true;
}

QTransform Explorer::ViewTransform(const PlaneRegion& pictureRegion, int32_t pictureWidth,
                                   const PlaneRegion& view, int32_t width) {
  if (pictureWidth < 2) return QTransform();
  const double toView = (width - 1) / (2 * view.HalfWidth);
  const double scale = toView * (2 * pictureRegion.HalfWidth) / (pictureWidth - 1);
  double right = view.Right() - pictureRegion.Right(), top = view.Top() - pictureRegion.Top();
  // Deep in a zoom the edges' doubles no longer hold the difference of the two regions: it is
  // taken from the centres in double-double.
  if (DrawnInDoubleDouble(view, width, Precision::Auto) ||
      DrawnInDoubleDouble(pictureRegion, pictureWidth, Precision::Auto)) {
    const double halves = view.HalfWidth - pictureRegion.HalfWidth;
    right = doubledouble::ToDouble(doubledouble::Sub(view.CenterRe(), pictureRegion.CenterRe())) +
            halves;
    top = doubledouble::ToDouble(doubledouble::Sub(view.CenterIm(), pictureRegion.CenterIm())) +
          halves;
  }
  const double dx = 0.5 - 0.5 * scale + right * toView;
  const double dy = 0.5 - 0.5 * scale + top * toView;
  return QTransform(scale, 0, 0, scale, dx, dy);
}
