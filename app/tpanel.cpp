/*
 * Turns a left press and a release inside the panel into one Click signal.
 */
#include "app/tpanel.h"

#include <QMouseEvent>

TPanel::TPanel(QWidget* parent) : QWidget(parent) {}

void TPanel::mousePressEvent(QMouseEvent* event) {
  Pressed = event->button() == Qt::LeftButton;
  event->accept();
}

void TPanel::mouseReleaseEvent(QMouseEvent* event) {
  const bool click =
      Pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
  // Any release ends the press, even one outside.
  Pressed = false;
  event->accept();
  if (click) emit Click();
}
