#ifndef CHROMAPLANE_APP_ELIDEDLABEL_H
#define CHROMAPLANE_APP_ELIDEDLABEL_H

#include <QLabel>

// A one-line label that may be made narrower than its text: what does not fit is drawn as an
// ellipsis, while text() keeps the whole text. For status-bar fields that share the bar with
// a message that must stay whole.
class ElidedLabel : public QLabel {
  Q_OBJECT

 public:
  using QLabel::QLabel;

  // Any width down to nothing; the layout's maximum width decides.
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

#endif
