#ifndef CHROMAPLANE_APP_RIEMANNVIEW_H
#define CHROMAPLANE_APP_RIEMANNVIEW_H

#include <QObject>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/chromaplane.h"
#include "model/colouring.h"
#include "model/riemannsphere.h"
#include "picture/picturetext.h"
#include "picture/pngwriter.h"

class QAction;
class QWidget;
class SphereJob;
class StatusFields;
class TSphereView;

// The Riemann sphere view of the main window: the sphere on the panel (TSphereView), its map
// of the current function (computed by a SphereJob whenever the formula changes while the
// view is on), the region's outline, the value under the mouse, saving what it shows, and the
// two commands of the panel's menu. Showing and hiding it among the panel's other views is the
// window's business (it owns the animation).
class RiemannView : public QObject {
  Q_OBJECT

 public:
  // The view becomes a hidden child of panel; the commands' keys work anywhere in window.
  RiemannView(QWidget* panel, QWidget* window);

  TSphereView* View;
  QAction* SphereAction;              // "&Riemann sphere", checkable, Ctrl+R
  QAction* DefaultOrientationAction;  // "&Default orientation", Ctrl+Shift+R, while on
  SphereJob* Job;

  // Points along the edges of region's square, on the sphere, as one closed loop.
  static std::vector<SphereVector> RegionOutline(const PlaneRegion& region);

  // Shows or hides the view (the window calls it when SphereAction toggles).
  void SetShown(bool shown);
  // Asks for the map of the model's current function unless the view has it or waits for it.
  void Update(const Chromaplane& model);
  // Outlines region on the sphere.
  void ShowRegion(const PlaneRegion& region);
  // z and f(z) of program at the point under the resting mouse into status; the field is
  // cleared where the mouse is off the sphere.
  void ShowReadout(const zCompiler& program, StatusFields* status) const;
  // What the view shows (the panel's pixels), top row first, for writing to fileName: false
  // with *error ("Cannot write "NAME": ...") when the view has no picture.
  bool Shown(const std::string& fileName, std::shared_ptr<const uint32_t[]>* pixels, int32_t* width,
             std::string* error);
  // Says in picture how the view draws the sphere and which point is in front.
  void DescribeView(PictureDescription* picture) const;
  // The latitude (re) and longitude (im) in degrees of the point in front in orientation.
  static Complex FrontOf(const SphereOrientation& orientation);
  // That point rounded to the fewest digits that give back the same point in front, so that
  // its shortest text (WritePoint) is short: (30, 90) for the default view, not
  // (29.999999999999993, 90).
  static Complex SavedFront(const SphereOrientation& orientation);

 signals:
  // A new map is on the sphere; it took ms milliseconds.
  void MapShown(qint64 ms);

 private:
  std::u16string MapSource;    // the formula whose map the view has or waits for
  ColourOptions MapColours;    // and the colouring it has or waits for
  ParameterSet MapParameters;  // and the parameters' values, which change with no new text
  bool HaveSource = false;
};

#endif
