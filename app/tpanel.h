#ifndef CHROMAPLANE_APP_TPANEL_H
#define CHROMAPLANE_APP_TPANEL_H

#include <QWidget>

// The container of the 3-D view. Mouse presses that its children leave unhandled reach it;
// a press and release of the left button inside it is a click.
class TPanel : public QWidget {
  Q_OBJECT

 public:
  explicit TPanel(QWidget* parent = nullptr);

 signals:
  void Click();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  bool Pressed = false;
};

#endif
