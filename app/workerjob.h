#ifndef CHROMAPLANE_APP_WORKERJOB_H
#define CHROMAPLANE_APP_WORKERJOB_H

#include <QObject>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

#include "model/chromaplane.h"

// The life cycle that every view's work shares (the flat picture, the sphere's map, a save):
// one worker thread that runs one piece of work at a time off the window's thread, a serial
// number that tells a stale report from a current one, a cancel flag, results queued to the
// job's own thread, progress for a progress display, and the coarse-first policy.
//
// A piece of work given while another runs waits, and replaces any piece already waiting, so
// that however fast requests come only the newest waits. Whatever the worker posts arrives on
// the thread that owns the job, in the order posted, then Done; nothing arrives of a piece
// that Cancel dropped before it started or that Stop stopped.
class WorkerJob : public QObject {
  Q_OBJECT

 public:
  // Coarse first: after a whole piece of work that took longer than CoarseAfterMs, a view
  // shows a quick stand-in of every CoarseStep-th pixel in each direction (1/16 of the work
  // for 4) before the whole picture.
  static constexpr int32_t CoarseStep = 4;
  int CoarseAfterMs = 50;
  bool CoarseFirst() const { return LastMs > CoarseAfterMs; }

  explicit WorkerJob(QObject* parent = nullptr);
  // Stops the running piece and waits for the worker. A derived job whose work uses its own
  // members calls Stop in its own destructor.
  ~WorkerJob() override;

  // Drops the waiting piece and asks the running one to stop; its Done still comes.
  void Cancel();
  // Cancel, then waits until the worker has stopped; nothing of the stopped work arrives.
  void Stop();

  // True from giving work until the Done of the last piece.
  bool Busy() const { return Running || Waiting != nullptr; }
  // The piece that runs is one that a newer request may cancel (see Supersede).
  bool RunningIsQuick() const { return Running && RunningQuick; }

  // How far the running piece is, for a progress display: rows of the current stage.
  int32_t RowsDone() const { return RowsDone_.load(); }
  int32_t Rows() const { return Rows_.load(); }
  bool Writing() const { return Writing_.load(); }

  // Runs on the worker before each render (false) and before each writing (true), when set.
  // For tests that need a stage to last until they let it go.
  std::function<void(bool writing)> BeforeStage;

 signals:
  // The piece of work given with ticket is over; the next one, if any, starts now.
  void Done(uint64_t ticket);

 protected:
  // What the worker runs: serial names the piece for Post.
  using Work = std::function<void(uint64_t serial)>;

  // Runs work now, or after the running piece. rows: the progress display's first stage. quick:
  // a piece that a newer quick piece cancels while the work is slow (exploring's pictures).
  void Give(uint64_t ticket, int32_t rows, bool quick, Work work);
  // From the worker: call is queued to the job's thread unless the piece serial was stopped.
  void Post(uint64_t serial, std::function<void()> call);

  // The control for a render or a save of the running piece: its cancel flag and progress.
  RenderControl Control();
  const std::atomic<bool>* CancelFlag() const { return &Cancel_; }
  void Progress(int32_t done, int32_t rows) {
    RowsDone_ = done;
    Rows_ = rows;
  }
  // The writing stage starts (after BeforeStage(true)).
  void StartWriting();
  // A whole piece of work took ms: the next one is coarse first when that was slow. On the
  // job's thread.
  void Took(int64_t ms) { LastMs = ms; }
  void RunBeforeStage(bool writing) {
    if (BeforeStage) BeforeStage(writing);
  }

 private:
  struct Piece {
    uint64_t Ticket;
    int32_t Rows;
    bool Quick;
    Work Run;
  };
  void StartWaiting();
  void Ended(uint64_t serial, uint64_t ticket);

  std::unique_ptr<Piece> Waiting;
  std::thread Worker;
  std::atomic<bool> Cancel_{false};
  std::atomic<int32_t> RowsDone_{0};
  std::atomic<int32_t> Rows_{0};
  std::atomic<bool> Writing_{false};
  bool Running = false;
  bool RunningQuick = false;
  uint64_t Serial = 0;  // of the running piece; a report of any other is stale
  int64_t LastMs = 0;   // of the last whole piece
};

#endif
