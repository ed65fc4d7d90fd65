#include "app/timage.h"

#include <QMouseEvent>
#include <QPainter>

TImage::TImage(QWidget* parent) : QWidget(parent) {}

void TImage::SetPicture(const QImage& picture) {
  Picture_ = picture;
  update();
}

void TImage::paintEvent(QPaintEvent*) {
  if (Picture_.isNull()) return;
  QPainter painter(this);
  painter.drawImage(QPoint(0, 0), Picture_);
}

void TImage::mousePressEvent(QMouseEvent* event) {
  Pressed = event->button() == Qt::LeftButton;
  event->accept();
}

// A click is a press and a release of the left button inside the control, as on a button.
void TImage::mouseReleaseEvent(QMouseEvent* event) {
  const bool click = Pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
  Pressed = false;
  event->accept();
  if (click) emit Click();
}
