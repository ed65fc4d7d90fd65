#include "app/workerjob.h"

#include <utility>

#include "formula/matherror.h"

WorkerJob::WorkerJob(QObject* parent) : QObject(parent) {}

WorkerJob::~WorkerJob() {
  Stop();
}

void WorkerJob::Give(uint64_t ticket, int32_t rows, bool quick, Work work) {
  // A slow quick piece of a view already left behind is not worth waiting for.
  if (quick && RunningIsQuick() && CoarseFirst()) Cancel_ = true;
  Waiting = std::make_unique<Piece>(Piece{ticket, rows, quick, std::move(work)});
  if (!Running) StartWaiting();
}

void WorkerJob::Cancel() {
  Waiting.reset();
  if (Running) Cancel_ = true;
}

void WorkerJob::Stop() {
  Waiting.reset();
  Cancel_ = true;
  if (Worker.joinable()) Worker.join();
  Running = false;
  ++Serial;
}

void WorkerJob::StartWaiting() {
  if (!Waiting) return;
  if (Worker.joinable()) Worker.join();
  std::shared_ptr<Piece> piece(std::move(Waiting));
  Cancel_ = false;
  RowsDone_ = 0;
  Rows_ = piece->Rows;
  Writing_ = false;
  Running = true;
  RunningQuick = piece->Quick;
  const uint64_t serial = ++Serial;
  Worker = std::thread([this, piece, serial] {
    // Each thread has its own floating-point environment; the renderer relies on IEEE default
    // results.
    MaskFloatingPointExceptions();
    piece->Run(serial);
    Post(serial, [this, serial, ticket = piece->Ticket] { Ended(serial, ticket); });
  });
}

RenderControl WorkerJob::Control() {
  RenderControl control;
  control.Cancel = &Cancel_;
  control.Progress = [this](int32_t done, int32_t rows) { Progress(done, rows); };
  return control;
}

void WorkerJob::StartWriting() {
  RowsDone_ = 0;
  Writing_ = true;
}

void WorkerJob::Post(uint64_t serial, std::function<void()> call) {
  // Queued to this object's thread, and dropped by Qt if this object is gone by then.
  QMetaObject::invokeMethod(
      this,
      [this, serial, call = std::move(call)] {
        if (serial == Serial) call();
      },
      Qt::QueuedConnection);
}

void WorkerJob::Ended(uint64_t serial, uint64_t ticket) {
  if (serial != Serial || !Running) return;
  Worker.join();
  Running = false;
  emit Done(ticket);
  if (!Running) StartWaiting();
}
