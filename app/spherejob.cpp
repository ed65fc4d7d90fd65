/*
 * Renders a private copy of the model into shared pixel buffers and posts each completed map,
 * tagged with its request's serial, to be emitted as Finished. A request makes one full pass, or a
 * coarse pass and then a full one.
 */
#include "app/spherejob.h"

#include <chrono>
#include <new>

#include "model/spheremap.h"

SphereJob::SphereJob(QObject* parent) : WorkerJob(parent) {}

SphereJob::~SphereJob() {
  // The work captures this, so it must end while the SphereJob part still exists.
  Stop();
}

void SphereJob::Request(const Chromaplane& model) {
  Stop();
  auto copy = std::make_shared<Chromaplane>(model);
  const bool coarseFirst = CoarseFirst();
  Give(0, SphereMapHeight, false, [this, copy, coarseFirst](uint64_t serial) {
    // Both passes count from here: a coarse pass of 50 ms and a full one of 750 ms report 800 ms
    // for the full map.
    const auto started = std::chrono::steady_clock::now();
    const RenderControl control = Control();
    const auto make = [&](int32_t width, int32_t height, bool coarse) {
      std::shared_ptr<uint32_t[]> map(new (std::nothrow) uint32_t[size_t(width) * height]);
      const bool complete =
          map != nullptr && RenderSphereMap(*copy, map.get(), width, height, control);
      const qint64 ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - started)
                            .count();
      // Without memory for the map the sphere keeps the map it has.
      if (!complete) return;
      Post(serial, [this, ms, width, height, coarse, map = std::shared_ptr<const uint32_t[]>(map)] {
        if (!coarse) Took(ms);
        emit Finished(map, width, height, ms, coarse);
      });
    };
    if (coarseFirst) make(SphereMapWidth / CoarseStep, SphereMapHeight / CoarseStep, true);
    // A cancelled coarse pass only leaves make, so the flag is tested again before the full buffer
    // is allocated.
    if (!CancelFlag()->load()) make(SphereMapWidth, SphereMapHeight, false);
  });
}
