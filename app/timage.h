#ifndef CHROMAPLANE_APP_TIMAGE_H
#define CHROMAPLANE_APP_TIMAGE_H

#include <QImage>
#include <QWidget>

// An image control: paints its picture unscaled from its top-left corner (a larger picture
// shows only the part that fits; the rest of the widget stays transparent) and reports a
// click of the left mouse button.
class TImage : public QWidget {
  Q_OBJECT

 public:
  explicit TImage(QWidget* parent = nullptr);

  // Replaces the picture and repaints.
  void SetPicture(const QImage& picture);
  const QImage& Picture() const { return Picture_; }

 signals:
  void Click();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QImage Picture_;
  bool Pressed = false;
};

#endif
