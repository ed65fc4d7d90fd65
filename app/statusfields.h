#ifndef CHROMAPLANE_APP_STATUSFIELDS_H
#define CHROMAPLANE_APP_STATUSFIELDS_H

#include <QObject>
#include <QString>
#include <cstdint>
#include <string>
#include <vector>

#include "formula/complex.h"
#include "formula/ddcomplex.h"
#include "model/planeregion.h"

class QLabel;
class QStatusBar;

// The fields right of the status bar's message: the region while it is not the square -3..3,
// z and f(z) at the pixel under the resting mouse, and why the last formula did not compile.
// The message on the left (the render time, a save's outcome) always shows whole; the fields
// share what is left, the value under the mouse first. A field shows the most detailed of its
// texts that fits, cut short with an ellipsis as a last resort; its tooltip holds the whole
// text. The bar has room for only one of the region and the value under the mouse: the value
// wins. While the value of a flat picture's pixel is shown, Ctrl+C anywhere in the window copies
// z and f(z) in full (ReadoutCopyText) to the clipboard.
class StatusFields : public QObject {
  Q_OBJECT

 public:
  explicit StatusFields(QStatusBar* bar);

  QLabel* Error;    // the compiler's message
  QLabel* Region;   // "centre …, half-width …"
  QLabel* Readout;  // "z = …   f = …   |f| = …   arg = …°"

  // message empty: the formula compiled.
  void ShowCompileResult(const QString& message);
  // The region of a width × width grid; the field is empty for the square -3..3.
  void ShowRegion(const PlaneRegion& region, int32_t width);
  // z and f(z) at a pixel of a width × width grid of region.
  void ShowReadout(Complex z, Complex f, const PlaneRegion& region, int32_t width);
  // The same with z in double-double, for a picture drawn in it: z with the digits that tell
  // its pixels apart.
  void ShowReadout(DdComplex z, Complex f, const PlaneRegion& region, int32_t width);
  // Texts for the value under the mouse made elsewhere, most detailed first (the sphere's).
  void ShowReadoutTexts(const std::vector<std::string>& texts);
  void ClearReadout();

  // Lays the fields out again; after every change of the bar's message.
  void Fit();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void SetCopyText(const QString& text);

  QStatusBar* Bar;
  // The texts of each field, most detailed first; the field shows the first that fits.
  QStringList RegionTexts;
  QStringList ReadoutTexts;
  QString ErrorText;
  QString CopyText;  // what Ctrl+C copies; empty while no value is shown
};

#endif
