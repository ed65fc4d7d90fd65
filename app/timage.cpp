#include "app/timage.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <cstdlib>

TImage::TImage(QWidget* parent) : QWidget(parent) {
  setMouseTracking(true);
}

void TImage::SetPicture(const QImage& picture) {
  Picture_ = picture;
  Transform_.reset();
  update();
}

void TImage::SetPictureTransform(const QTransform& transform) {
  Transform_ = transform;
  update();
}

void TImage::SetOverlay(const QImage& overlay) {
  Overlay_ = overlay;
  update();
}

void TImage::paintEvent(QPaintEvent*) {
  if (Picture_.isNull()) return;
  QPainter painter(this);
  if (Transform_.isIdentity()) {
    painter.drawImage(QPoint(0, 0), Picture_);
    if (!Overlay_.isNull()) painter.drawImage(QPoint(0, 0), Overlay_);
    return;
  }
  PaintMoved(painter);
  if (!Overlay_.isNull()) {
    painter.resetTransform();
    painter.drawImage(QPoint(0, 0), Overlay_);
  }
}

void TImage::PaintMoved(QPainter& painter) {
  // A stand-in until the new picture comes: the solids behind must not show through, and what
  // the picture leaves uncovered takes the window's own colour.
  painter.fillRect(rect(), window()->palette().window());
  // Only the part of the picture that lands in the widget is drawn, so that a picture
  // enlarged many times over costs no more than one at its own size.
  bool invertible = false;
  const QTransform toPicture = Transform_.inverted(&invertible);
  if (!invertible) return;
  const QRectF source =
      toPicture.mapRect(QRectF(rect())).intersected(QRectF(Picture_.rect())).toAlignedRect();
  if (source.isEmpty()) return;
  painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
  painter.setTransform(Transform_);
  painter.drawImage(source, Picture_, source);
}

void TImage::mousePressEvent(QMouseEvent* event) {
  Pressed = event->button() == Qt::LeftButton;
  Dragging = false;
  PressedAt = event->position().toPoint();
  event->accept();
}

void TImage::mouseMoveEvent(QMouseEvent* event) {
  event->accept();
  const QPoint at = event->position().toPoint();
  // A drag carries the picture along under the mouse, and what lies under the mouse is news
  // as much as when it rests.
  if (Pressed || event->buttons() == Qt::NoButton) emit Hovered(event->position());
  if (!Pressed) return;
  const QPoint total = at - PressedAt;
  if (!Dragging && std::abs(total.x()) <= ClickTolerance && std::abs(total.y()) <= ClickTolerance)
    return;
  if (!Dragging) {
    Dragging = true;
    emit DragStarted();
  }
  emit Dragged(total);
}

// A click is a press and a release of the left button inside the control, as on a button,
// without a drag between them.
void TImage::mouseReleaseEvent(QMouseEvent* event) {
  const bool inside = rect().contains(event->position().toPoint());
  const bool click = Pressed && !Dragging && event->button() == Qt::LeftButton && inside;
  const bool dragged = Pressed && Dragging;
  Pressed = false;
  Dragging = false;
  event->accept();
  if (click) emit Click();
  // The mouse rests where the drag ended, over the picture of the new place.
  if (dragged && inside && event->buttons() == Qt::NoButton) emit Hovered(event->position());
}

void TImage::wheelEvent(QWheelEvent* event) {
  event->accept();
  // A mouse wheel reports angles; a touchpad may report only pixels, taken here as the same
  // units, so a long swipe zooms like a few notches.
  const int delta =
      event->angleDelta().y() != 0 ? event->angleDelta().y() : event->pixelDelta().y();
  if (delta != 0) emit Wheeled(event->position(), delta);
}

void TImage::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  emit Left();
}
