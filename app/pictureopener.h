#ifndef CHROMAPLANE_APP_PICTUREOPENER_H
#define CHROMAPLANE_APP_PICTUREOPENER_H

#include <QObject>
#include <QString>
#include <cstdint>

#include "formula/parameters.h"
#include "model/colouring.h"
#include "model/planeregion.h"

class QWidget;

// Opens pictures that this program saved: a file named on the command line (Open) or dropped
// on the window. A picture gives back its formula and its region (Opened); a file that cannot
// be read, is not a whole PNG or does not hold a formula and a region is refused with a
// message box naming the file and why, and nothing is opened.
class PictureOpener : public QObject {
  Q_OBJECT

 public:
  // Takes the files dropped on window; regions are checked for a width × width grid.
  PictureOpener(QWidget* window, int32_t width);

  // Returns false after the message box when fileName cannot be opened.
  bool Open(const QString& fileName);

 signals:
  void Opened(QString formula, PlaneRegion region);
  // Just before Opened: how the picture was coloured and what was drawn over it (classic and
  // none for a picture that does not say).
  void LookFound(PictureLook look);
  // Just before Opened, for a picture of the Riemann sphere: the latitude (re) and longitude
  // (im) in degrees of the point it showed in front, when it says.
  void SphereViewFound(bool hasFront, Complex front);
  // Just before Opened: the parameters the picture was rendered with, none for a picture that
  // has none (or a list that cannot be read), so that its formula compiles as it did then.
  void ParametersFound(ParameterSet parameters);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool Refuse(const QString& fileName, const QString& why);

  QWidget* Window;
  int32_t Width;
};

#endif
