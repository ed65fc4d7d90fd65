#ifndef CHROMAPLANE_APP_REGIONRENDERER_H
#define CHROMAPLANE_APP_REGIONRENDERER_H

#include <QImage>
#include <QObject>
#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

#include "model/chromaplane.h"

// One finished picture of a region.
struct RegionPicture {
  std::unique_ptr<uint32_t[]> Pixels;  // Width × Width packed pixels
  QImage Picture;                      // the same pixels as a 24-bit picture
  int32_t Width = 0;
  PlaneRegion Region;
  int64_t Milliseconds = 0;  // from the start of the render to the finished picture
  uint64_t Ticket = 0;       // what the caller passed with the request
};

// Renders pictures for a window that must keep answering while they are made: each request
// renders a copy of the model on another thread (on every core), one render at a time.
// Requests coalesce: a request made while a render runs waits, and replaces any request that
// was already waiting, so however fast requests come only the newest waits and no backlog
// builds up. Every render that completes is reported, on the thread that owns this object.
class RegionRenderer : public QObject {
  Q_OBJECT

 public:
  explicit RegionRenderer(QObject* parent = nullptr);
  // Stops as Stop does.
  ~RegionRenderer() override;

  // Asks for the picture of model (copied now, with its formula and region) at width × width;
  // ticket comes back in the result.
  void Request(const Chromaplane& model, int32_t width, uint64_t ticket);

  // Drops the waiting request and stops the running render; when it returns no render runs
  // and nothing asked for so far will be reported.
  void Stop();

  // What each render does, on the calling thread: model's picture at width × width on every
  // core with engine (the window's is Auto), timed. Null when cancel was set before the end
  // or memory ran out.
  static std::shared_ptr<RegionPicture> MakePicture(Chromaplane& model, int32_t width,
                                                    const std::atomic<bool>* cancel,
                                                    RenderEngine engine = RenderEngine::Auto);

  // True while a render runs or waits.
  bool Busy() const { return Running || Waiting != nullptr; }

 signals:
  // A render completed. The receiver may take the pixels and the picture.
  void Finished(std::shared_ptr<RegionPicture> picture);

 private:
  struct Job {
    Chromaplane Model;
    int32_t Width;
    uint64_t Ticket;
  };
  void StartWaiting();
  void Done(uint64_t serial, std::shared_ptr<RegionPicture> picture);

  std::unique_ptr<Job> Waiting;
  std::thread Worker;
  std::atomic<bool> Cancel{false};
  bool Running = false;
  uint64_t Serial = 0;  // of the render that runs; a report of any other is stale
};

#endif
