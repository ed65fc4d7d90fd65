/*
 * Runs one render at a time on a worker thread and reports back through the owner's event loop.
 * Request parks a job, StartWaiting moves it to the worker, and the queued Done joins that worker,
 * emits the picture and starts whatever was parked meanwhile. Waiting, Running and Serial are
 * touched only on the owner's thread; the worker shares just the atomic Cancel.
 */
#include "app/regionrenderer.h"

#include <chrono>
#include <new>

#include "formula/matherror.h"
#include "app/pictureimage.h"

RegionRenderer::RegionRenderer(QObject* parent) : QObject(parent) {}

RegionRenderer::~RegionRenderer() {
  Stop();
}

void RegionRenderer::Request(const Chromaplane& model, int32_t width, uint64_t ticket) {
  Waiting = std::make_unique<Job>(Job{model, width, ticket});
  if (!Running) StartWaiting();
}

void RegionRenderer::Stop() {
  Waiting.reset();
  // Must precede the join, which would otherwise wait for the whole render.
  Cancel = true;
  if (Worker.joinable()) Worker.join();
  Running = false;
  // Makes a Done that is already queued stale: if render 1 is stopped, Serial becomes 2 and the
  // next start 3, so report 1 matches neither.
  ++Serial;
}

void RegionRenderer::StartWaiting() {
  if (!Waiting) return;
  if (Worker.joinable()) Worker.join();
  std::shared_ptr<Job> job(std::move(Waiting));
  Cancel = false;
  Running = true;
  const uint64_t serial = ++Serial;
  Worker = std::thread([this, job, serial] {
    // Each thread has its own floating-point environment; the renderer relies on IEEE
    // default results.
    MaskFloatingPointExceptions();
    std::shared_ptr<RegionPicture> picture = MakePicture(job->Model, job->Width, &Cancel);
    if (picture) picture->Ticket = job->Ticket;
    // Queued to this object's thread; dropped by Qt if this object is gone by then.
    QMetaObject::invokeMethod(
        this, [this, serial, picture] { Done(serial, picture); }, Qt::QueuedConnection);
  });
}

std::shared_ptr<RegionPicture> RegionRenderer::MakePicture(Chromaplane& model, int32_t width,
                                                           const std::atomic<bool>* cancel,
                                                           RenderEngine engine) {
  auto picture = std::make_shared<RegionPicture>();
  const auto t0 = std::chrono::steady_clock::now();
  // Widened before multiplying: 65536 × 65536 is 4294967296, too big for 32 bits.
  picture->Pixels.reset(new (std::nothrow) uint32_t[size_t(width) * size_t(width)]);
  if (!picture->Pixels) return nullptr;
  RenderControl control;
  control.Cancel = cancel;
  control.Engine = engine;
  if (!model.RenderPixels(picture->Pixels.get(), width, width, control)) return nullptr;
  picture->Picture = PixelsToPicture(picture->Pixels.get(), width, width);
  if (picture->Picture.isNull()) return nullptr;
  picture->Width = width;
  picture->Region = model.Region();
  picture->Milliseconds =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0)
          .count();
  return picture;
}

void RegionRenderer::Done(uint64_t serial, std::shared_ptr<RegionPicture> picture) {
  if (serial != Serial || !Running) return;
  Worker.join();
  Running = false;
  // A render that could not finish (no memory) is dropped; the next request tries again.
  if (picture) emit Finished(picture);
  // If a Finished receiver already called Request, that job has started, Waiting is empty and this
  // does nothing.
  StartWaiting();
}
