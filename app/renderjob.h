#ifndef CHROMAPLANE_APP_RENDERJOB_H
#define CHROMAPLANE_APP_RENDERJOB_H

#include <QImage>
#include <QObject>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "model/chromaplane.h"
#include "picture/picturefile.h"
#include "picture/pngwriter.h"

// What the window asks to have rendered: a copy of the model (its formula and region), taken
// when asked, so that the window may change its own model meanwhile.
struct RenderRequest {
  Chromaplane Model;
  int32_t Width = 512;
  // Above 1: a quick stand-in first, every CoarseStep-th pixel in each direction (1/16 of the
  // work for 4), shown enlarged to Width while the whole picture is made.
  int32_t CoarseStep = 1;
  // Not empty: once rendered, the picture is written to this file as Description says, with
  // the overlays of its look drawn over the written picture (not over the one shown).
  std::string SaveTo;
  PictureDescription Description;
  RenderEngine Engine = RenderEngine::Auto;
  uint64_t Ticket = 0;  // comes back with every picture of this request
};

// One picture that a request made.
struct RenderedPicture {
  std::shared_ptr<uint32_t[]> Pixels;  // Width × Width packed pixels; none for a stand-in
  QImage Picture;                      // 24 bits, Width × Width
  int32_t Width = 0;
  PlaneRegion Region;
  bool Coarse = false;  // the stand-in of a coarse-first request
  // The rendering model's working state afterwards: its last point and value, the pixels it
  // wrote, whether an evaluation failed.
  Complex CurrentPoint{0.0, 0.0};
  Complex CurrentValue{0.0, 0.0};
  int32_t PixelCount = 0;
  bool EvaluationError = false;
  std::chrono::steady_clock::time_point Started;
  uint64_t Ticket = 0;
};

// Every render of the window, on one worker thread, one at a time, so that the window keeps
// answering: the worker renders a request and hands each picture to the window's thread
// (Finished), writes it when the request says so (Saved), and then says it is done (Done).
//
// A request made while another runs waits, and replaces any request already waiting, so that
// however fast requests come only the newest waits. Whatever the worker reports arrives on the
// thread that owns this object, in the order above; nothing arrives for a request that
// Cancel dropped, except Done for the running one.
class RenderJob : public QObject {
  Q_OBJECT

 public:
  explicit RenderJob(QObject* parent = nullptr);
  // Stops the running request and waits for the worker.
  ~RenderJob() override;

  // Starts request now, or after the running one.
  void Request(RenderRequest request);
  // Drops the waiting request and asks the running one to stop; its Done still comes.
  void Cancel();
  // Cancel, then waits until the worker has stopped; nothing of the stopped requests arrives.
  void Stop();

  // True from a Request until the Done of the last request.
  bool Busy() const { return Running || Waiting != nullptr; }

  // How far the running request is, for a progress display: rows of the current stage.
  int32_t RowsDone() const { return RowsDone_.load(); }
  int32_t Rows() const { return Rows_.load(); }
  bool Writing() const { return Writing_.load(); }

  // What the worker does for one request up to the picture, on the calling thread: renders
  // width × width (or the coarse grid enlarged to it) with control and makes the 24-bit
  // picture. Returns Done with *picture set, or what RenderSquare returned, with *error.
  static PictureResult MakePicture(RenderRequest& request, bool coarse,
                                   const RenderControl& control, RenderedPicture* picture,
                                   std::string* error);

  // Runs on the worker before each render (false) and before each writing (true), when set.
  // For tests that need a stage to last until they let it go.
  std::function<void(bool writing)> BeforeStage;

 signals:
  // A picture is complete (a stand-in first for a coarse-first request).
  void Finished(std::shared_ptr<RenderedPicture> picture);
  // The picture could not be made (result Failed, error why) or was cancelled.
  void Failed(PictureResult result, QString error, uint64_t ticket);
  // The picture of a request with SaveTo was written, or not (error: "Cannot write ...").
  void Saved(PictureResult result, QString error, uint64_t ticket);
  // The request is over; the next one, if any, starts now.
  void Done(uint64_t ticket);

 private:
  void StartWaiting();
  void Work(std::shared_ptr<RenderRequest> request, uint64_t serial);
  // Queues call on this object's thread unless the request that serial names was stopped.
  void Post(uint64_t serial, std::function<void()> call);
  void Ended(uint64_t serial, uint64_t ticket);

  std::unique_ptr<RenderRequest> Waiting;
  std::thread Worker;
  std::atomic<bool> CancelFlag{false};
  std::atomic<int32_t> RowsDone_{0};
  std::atomic<int32_t> Rows_{0};
  std::atomic<bool> Writing_{false};
  bool Running = false;
  uint64_t Serial = 0;  // of the running request; a report of any other is stale
};

#endif
