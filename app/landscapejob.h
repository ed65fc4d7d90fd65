#ifndef CHROMAPLANE_APP_LANDSCAPEJOB_H
#define CHROMAPLANE_APP_LANDSCAPEJOB_H

#include <QObject>
#include <cstdint>
#include <memory>

#include "app/workerjob.h"
#include "model/chromaplane.h"
#include "model/landscape.h"
#include "view3d/tlandscapeview.h"

// Computes the landscape of a function off the window's thread, on every core: the height grid
// of the model's region, its mesh, and the flat picture of the same region that the surface
// carries. Only the newest request counts: a new one stops the one running, whose surface never
// arrives. After a surface that took longer than CoarseAfterMs, the next one comes first with
// a grid and a picture of 1/CoarseStep of the size each way, so that a slow formula shows at
// once; turning the surface never asks for anything here.
class LandscapeJob : public WorkerJob {
  Q_OBJECT

 public:
  explicit LandscapeJob(QObject* parent = nullptr);
  // Stops the running request and waits for it.
  ~LandscapeJob() override;

  // Starts the surface of the model's current function over its region (a copy is taken now):
  // a gridSize × gridSize grid of heights in scaling, and a textureWidth × textureWidth
  // picture.
  void Request(const Chromaplane& model, HeightScaling scaling, int32_t gridSize,
               int32_t textureWidth);

 signals:
  // A surface of the newest request and how long it took in milliseconds; coarse for the
  // quick one that comes first.
  void Finished(std::shared_ptr<const LandscapeSurface> surface, qint64 ms, bool coarse);
};

#endif
