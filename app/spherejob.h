#ifndef CHROMAPLANE_APP_SPHEREJOB_H
#define CHROMAPLANE_APP_SPHEREJOB_H

#include <QObject>
#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

#include "model/chromaplane.h"

// Computes the sphere's map (SphereMapWidth × SphereMapHeight) of a function off the window's
// thread, on every core, so that the window keeps answering while a slow formula is drawn.
// Only the newest request counts: a new one stops the one running, whose map never arrives.
class SphereJob : public QObject {
  Q_OBJECT

 public:
  explicit SphereJob(QObject* parent = nullptr);
  // Stops the running request and waits for it.
  ~SphereJob() override;

  // Starts the map of the model's current function (a copy is taken now).
  void Request(const Chromaplane& model);
  // Stops the running request; nothing of it arrives afterwards.
  void Stop();
  bool Busy() const { return Running; }

 signals:
  // The map of the newest request, top row north, and how long it took in milliseconds.
  void Finished(std::shared_ptr<const uint32_t[]> map, int width, int height, qint64 ms);

 private:
  std::thread Worker;
  std::atomic<bool> Cancel{false};
  uint64_t Serial = 0;
  bool Running = false;
};

#endif
