#ifndef CHROMAPLANE_APP_EXPLORER_H
#define CHROMAPLANE_APP_EXPLORER_H

#include <QObject>
#include <QPointF>
#include <QTransform>
#include <cstdint>

#include "model/planeregion.h"

class QAction;
class QWidget;
class TImage;

// Exploring the plane: the wheel over the picture and Ctrl++ / Ctrl+- zoom by ZoomStep per
// notch, a drag pans, Ctrl+0 goes back to the square -3..3. It decides which region the user
// asks for and says so (RegionChosen); showing it is the window's business, and the window
// tells it the region that the panel shows (ShowView) whenever that changes.
//
// Zooming is kept as a whole number of wheel units (120 a notch) about one anchor, from the
// region where that series of zooms began, so that zooming in and out again by the same
// notches at the same place comes back to exactly that region.
class Explorer : public QObject {
  Q_OBJECT

 public:
  static constexpr double ZoomStep = 1.25;
  // Short, so that the value under the mouse keeps its room beside them.
  static constexpr const char* ZoomInLimit = "Cannot zoom in further";
  static constexpr const char* ZoomOutLimit = "Cannot zoom out further";

  // Follows the wheel, drags and mouse of image, whose pixels form a width × width grid, and
  // puts the zoom keys on window. The panel shows the square -3..3 until ShowView says else.
  Explorer(TImage* image, QWidget* window, int32_t width);

  QAction* ZoomInAction;     // Ctrl++ (and Ctrl+=, the same key without Shift)
  QAction* ZoomOutAction;    // Ctrl+-
  QAction* ZoomResetAction;  // Ctrl+0

  // Zooms by ZoomStep per notch (120 units; positive zooms in) about the pixel under at (panel
  // pixels): its sample point stays in it. Stops with Refused at the limits.
  void ZoomAt(QPointF at, int delta);
  // Asks for region: centres beyond PlaneRegion::MaxCenter are brought back to it and
  // half-widths beyond MaxHalfWidth to that. A region too narrow for the grid's pixels is
  // refused with ZoomInLimit; returns false then.
  bool ExploreTo(PlaneRegion region);
  // The region that the panel shows now, in the grid of its width × width pixels: zooms and
  // drags start from it.
  void ShowView(const PlaneRegion& view) { View = view; }

  // Where the mouse rests over the picture, in panel pixels; (-1, -1) when it is elsewhere.
  QPointF MouseAt() const { return MouseAt_; }

  // The transform that shows a picture of pictureRegion at pictureWidth over the panel's
  // width × width grid of view: pixel centres of both grids meet where their points do.
  static QTransform ViewTransform(const PlaneRegion& pictureRegion, int32_t pictureWidth,
                                  const PlaneRegion& view, int32_t width);

 signals:
  // The user asks to see region (checked: it can be drawn at the grid's width).
  void RegionChosen(PlaneRegion region);
  // A zoom or pan could not be done; message says why.
  void Refused(QString message);
  // The mouse moved over the picture or left it (MouseAt says where).
  void MouseMoved();

 private:
  bool Choose(PlaneRegion region);
  // ZoomAt about the grid point anchor (columns and rows; fractions allowed).
  void ZoomAbout(QPointF anchor, int delta);

  int32_t Width;
  PlaneRegion View;
  QPointF MouseAt_{-1, -1};
  PlaneRegion DragOrigin;
  // The series of zooms in progress: from ZoomBase about the grid point ZoomAnchor by ZoomUnits
  // wheel units; it goes on only while the view is still ZoomView.
  PlaneRegion ZoomBase;
  QPointF ZoomAnchor{-1, -1};
  int ZoomUnits = 0;
  PlaneRegion ZoomView;
  bool Zooming = false;
};

#endif
