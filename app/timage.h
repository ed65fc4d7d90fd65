#ifndef CHROMAPLANE_APP_TIMAGE_H
#define CHROMAPLANE_APP_TIMAGE_H

#include <QImage>
#include <QPoint>
#include <QPointF>
#include <QTransform>
#include <QWidget>

// An image control: paints its picture unscaled from its top-left corner (a larger picture
// shows only the part that fits; the rest of the widget stays transparent) and reports a
// click of the left mouse button. For exploring the picture it also reports the wheel, drags
// with the left button, and where the mouse rests; and it can show its picture moved and
// scaled while a picture of the new place is made.
class TImage : public QWidget {
  Q_OBJECT

 public:
  // A press and release of the left button that moves no more than this many pixels in either
  // direction is a click; more, and it is a drag.
  static constexpr int ClickTolerance = 3;

  explicit TImage(QWidget* parent = nullptr);

  // Replaces the picture, shows it unmoved and repaints.
  void SetPicture(const QImage& picture);
  const QImage& Picture() const { return Picture_; }

  // Shows the picture through transform (picture pixels to widget pixels) until the next
  // SetPicture; the parts of the widget it leaves uncovered are filled. An identity transform
  // paints exactly as SetPicture does.
  void SetPictureTransform(const QTransform& transform);
  const QTransform& PictureTransform() const { return Transform_; }

  // Drawn unscaled over the picture, moved or not, until replaced; a null image draws nothing.
  void SetOverlay(const QImage& overlay);
  const QImage& Overlay() const { return Overlay_; }

 signals:
  void Click();
  // A drag began (the left button moved beyond ClickTolerance).
  void DragStarted();
  // The mouse has moved by total widget pixels since the press that began the drag.
  void Dragged(QPoint total);
  // The wheel turned by notches (120ths of them, as Qt counts: positive away from the user)
  // with the mouse at at.
  void Wheeled(QPointF at, int delta);
  // The mouse is at at: resting or moving with no button pressed, dragging, or where a drag
  // ended.
  void Hovered(QPointF at);
  // The mouse left the control.
  void Left();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void PaintMoved(class QPainter& painter);

 private:
  QImage Picture_;
  QTransform Transform_;
  QImage Overlay_;
  bool Pressed = false;
  bool Dragging = false;
  QPoint PressedAt;
};

#endif
