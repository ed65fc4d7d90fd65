/*
 * Shortens the text afresh at each paint to the width then available, so a resize needs no stored
 * state.
 */
#include "app/elidedlabel.h"

#include <QPainter>

QSize ElidedLabel::minimumSizeHint() const {
  // Zero width lets a layout squeeze the label.
  return {0, QLabel::minimumSizeHint().height()};
}

void ElidedLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect room = contentsRect();
  const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, room.width());
  painter.setPen(palette().color(foregroundRole()));
  painter.drawText(room, static_cast<int>(alignment()) | Qt::TextSingleLine, shown);
}
