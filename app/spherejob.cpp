#include "app/spherejob.h"

#include <chrono>
#include <new>

#include "model/spheremap.h"

SphereJob::SphereJob(QObject* parent) : QObject(parent) {}

SphereJob::~SphereJob() {
  Stop();
}

void SphereJob::Stop() {
  Cancel = true;
  if (Worker.joinable()) Worker.join();
  Cancel = false;
  Running = false;
  ++Serial;
}

void SphereJob::Request(const Chromaplane& model) {
  Stop();
  const uint64_t serial = Serial;
  auto copy = std::make_shared<Chromaplane>(model);
  Running = true;
  Worker = std::thread([this, serial, copy] {
    const auto started = std::chrono::steady_clock::now();
    std::shared_ptr<uint32_t[]> map(new (std::nothrow)
                                        uint32_t[size_t(SphereMapWidth) * SphereMapHeight]);
    RenderControl control;
    control.Cancel = &Cancel;
    const bool complete = map != nullptr && RenderSphereMap(*copy, map.get(), SphereMapWidth,
                                                            SphereMapHeight, control);
    const qint64 ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now() - started)
                          .count();
    // Delivered on the window's thread, unless a newer request or Stop came first. Without
    // memory for the map the sphere keeps the map it has.
    QMetaObject::invokeMethod(
        this,
        [this, serial, complete, ms, map = std::shared_ptr<const uint32_t[]>(map)] {
          if (serial != Serial) return;
          Running = false;
          if (complete) emit Finished(map, SphereMapWidth, SphereMapHeight, ms);
        },
        Qt::QueuedConnection);
  });
}
