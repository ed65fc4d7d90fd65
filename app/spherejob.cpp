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
  const bool coarseFirst = LastMs > CoarseAfterMs;
  Running = true;
  Worker = std::thread([this, serial, copy, coarseFirst] {
    const auto started = std::chrono::steady_clock::now();
    const auto make = [&](int32_t width, int32_t height, bool coarse) {
      std::shared_ptr<uint32_t[]> map(new (std::nothrow) uint32_t[size_t(width) * height]);
      RenderControl control;
      control.Cancel = &Cancel;
      const bool complete =
          map != nullptr && RenderSphereMap(*copy, map.get(), width, height, control);
      const qint64 ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - started)
                            .count();
      // Delivered on the window's thread, unless a newer request or Stop came first. Without
      // memory for the map the sphere keeps the map it has.
      QMetaObject::invokeMethod(
          this,
          [this, serial, complete, ms, width, height, coarse,
           map = std::shared_ptr<const uint32_t[]>(map)] {
            if (serial != Serial) return;
            if (!coarse) {
              Running = false;
              if (complete) LastMs = ms;
            }
            if (complete) emit Finished(map, width, height, ms, coarse);
          },
          Qt::QueuedConnection);
    };
    if (coarseFirst) make(SphereMapWidth / CoarseStep, SphereMapHeight / CoarseStep, true);
    if (!Cancel) make(SphereMapWidth, SphereMapHeight, false);
  });
}
