#ifndef CHROMAPLANE_APP_ROOTSOVERLAY_H
#define CHROMAPLANE_APP_ROOTSOVERLAY_H

// "Zeros and poles" in the panel's menu (Ctrl+Shift+O, off by default): the zeros and poles
// of the flat picture found off the window's thread after each render (model/zerospoles.h),
// from the values the render coloured when it could search them, else by a search of its own,
// marked over it (overlay/rootmarkers.h) and named in the readout while the mouse rests on
// one. The marks go while the picture moves (exploring) and come back for the new region.

#include <QObject>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <vector>

#include "app/workerjob.h"
#include "model/chromaplane.h"
#include "model/zerospoles.h"
#include "overlay/rootmarkers.h"

class Explorer;
class LookMenu;
class QAction;
class QMenu;
class RenderCoordinator;
class StatusFields;
class TImage;
class TSphereView;

// Finds the zeros and poles of a copy of a model, one request at a time.
class RootsJob : public WorkerJob {
  Q_OBJECT

 public:
  explicit RootsJob(QObject* parent = nullptr);
  ~RootsJob() override;
  void Request(uint64_t ticket, const Chromaplane& model, const PlaneRegion& region, int32_t width);

 signals:
  void Found(uint64_t ticket, ZerosAndPoles found);
};

class RootsOverlay : public QObject {
  Q_OBJECT

 public:
  // Adds the entry to menu right after the looks' legend entry and its key to window; follows
  // the renders of render, whose picture image shows, and the mouse that exploring reports.
  // The entry is a part of the looks' Look (PictureLook::Roots), so that saves draw and name
  // the marks and an opened picture brings its own.
  RootsOverlay(QMenu* menu, LookMenu* looks, QWidget* window, RenderCoordinator* render,
               TImage* image, Explorer* exploring, StatusFields* status,
               std::unique_ptr<Chromaplane>& model, int32_t screenWidth);

  QAction* Action;  // "Zeros and poles", checkable
  // The marks shown, in pixels of the screen's picture; empty while off or being found.
  const std::vector<RootMarker>& Markers() const { return Markers_; }
  // The readout's text for the mark at (x, y) of the screen's picture, or "" for none.
  QString Describe(double x, double y) const;
  // On the Riemann sphere (while the panel shows it): the marks of the same zeros and poles, in
  // the sphere view's widget coordinates as its eye sees them now, only those on the side
  // facing the eye; and the readout's text for the one at (x, y) of the view, or "".
  std::vector<RootMarker> SphereMarkers() const;
  QString DescribeOnSphere(double x, double y) const;

 signals:
  // New marks are shown (after each search that the newest picture asked for).
  void MarkersShown();

 private:
  void Update();
  void Clear();
  void Show(uint64_t ticket, const ZerosAndPoles& found);
  void Hover();
  void HoverOnSphere();
  QString FeatureText(const ZeroOrPole& feature) const;
  // The features marked on the sphere, with their marks appended to *marks.
  std::vector<const ZeroOrPole*> SphereFeatures(std::vector<RootMarker>* marks) const;

  RenderCoordinator* Render;
  TImage* Image;
  Explorer* Exploring;
  StatusFields* Status;
  std::unique_ptr<Chromaplane>& Model;
  int32_t ScreenWidth;
  RootsJob* Job;
  QWidget* Layer;  // over the picture, transparent to the mouse
  QImage LayerImage;
  TSphereView* Sphere = nullptr;   // null without the sphere view
  QWidget* SphereLayer = nullptr;  // over the sphere view, transparent to the mouse
  std::vector<RootMarker> Markers_;
  ZerosAndPoles Found;
  PlaneRegion Region;
  uint64_t Tickets = 0;
  bool Waiting = false;  // for the zeros and poles that the render of the picture searches
};

#endif
