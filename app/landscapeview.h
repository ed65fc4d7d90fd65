#ifndef CHROMAPLANE_APP_LANDSCAPEVIEW_H
#define CHROMAPLANE_APP_LANDSCAPEVIEW_H

#include <QObject>
#include <cstdint>
#include <memory>
#include <string>

#include "model/chromaplane.h"
#include "model/colouring.h"
#include "model/landscape.h"
#include "picture/picturetext.h"

class LandscapeJob;
class QAction;
class QWidget;
class StatusFields;
class TLandscapeView;
struct LandscapeSurface;

// The modulus landscape of the main window: the surface on the panel (TLandscapeView), made by
// a LandscapeJob from the model's function, region and colours whenever one of them changes
// while the view is on, the value under the mouse, saving what it shows, and its command in the
// panel's menu. Showing and hiding it among the panel's other views is the window's business
// (it owns the animation).
class LandscapeView : public QObject {
  Q_OBJECT

 public:
  // The view becomes a hidden child of panel; the command's key works anywhere in window. The
  // surface carries a flat picture textureWidth wide, as the flat view shows it.
  LandscapeView(QWidget* panel, QWidget* window, int32_t textureWidth);

  TLandscapeView* View;
  QAction* LandscapeAction;  // "&Landscape", checkable, Ctrl+L
  LandscapeJob* Job;
  // How |f| becomes a height; a picture opened from a saved landscape brings its own.
  HeightScaling Scaling = DefaultHeightScaling;
  int32_t GridSize = DefaultLandscapeGrid;

  // Shows or hides the view (the window calls it when LandscapeAction toggles).
  void SetShown(bool shown);
  // Asks for the surface of the model's function, region and colours unless the view has it or
  // waits for it.
  void Update(const Chromaplane& model);
  // z and f(z) of program at the point of the surface under the resting mouse into status; the
  // field is cleared where the mouse is off the surface.
  void ShowReadout(const zCompiler& program, StatusFields* status) const;
  // What the view shows (the panel's pixels), top row first, for writing to fileName: false
  // with *error ("Cannot write "NAME": ...") when the view has no picture.
  bool Shown(const std::string& fileName, std::shared_ptr<const uint32_t[]>* pixels, int32_t* width,
             std::string* error);
  // Says in picture how the landscape is seen and scaled.
  void DescribeView(PictureDescription* picture) const;
  // Turns the eye to a saved view and takes its scaling for the next surface.
  void OpenView(double elevation, double azimuth, HeightScaling scaling);

 signals:
  // A whole surface (not a coarse stand-in) is on the view; it took ms milliseconds.
  void SurfaceShown(qint64 ms);

 private:
  int32_t TextureWidth;
  // What the view's surface shows or waits for.
  std::u16string Source;
  ColourOptions Colours;
  PlaneRegion Region;
  HeightScaling SourceScaling = DefaultHeightScaling;
  bool HaveSource = false;
};

#endif
