#ifndef CHROMAPLANE_APP_SPHEREJOB_H
#define CHROMAPLANE_APP_SPHEREJOB_H

#include <QObject>
#include <cstdint>
#include <memory>

#include "app/workerjob.h"
#include "model/chromaplane.h"

// Computes the sphere's map (SphereMapWidth × SphereMapHeight) of a function off the window's
// thread, on every core, so that the window keeps answering while a slow formula is drawn.
// Only the newest request counts: a new one stops the one running, whose map never arrives.
// After a map that took longer than CoarseAfterMs, the next formula's map comes first at
// 1/CoarseStep of the size each way, so that a slow formula shows at once.
class SphereJob : public WorkerJob {
  Q_OBJECT

 public:
  explicit SphereJob(QObject* parent = nullptr);
  // Stops the running request and waits for it.
  ~SphereJob() override;

  // Starts the map of the model's current function (a copy is taken now).
  void Request(const Chromaplane& model);

 signals:
  // A map of the newest request, top row north, and how long it took in milliseconds; coarse
  // for the quick one that comes first.
  void Finished(std::shared_ptr<const uint32_t[]> map, int width, int height, qint64 ms,
                bool coarse);
};

#endif
