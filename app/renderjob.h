#ifndef CHROMAPLANE_APP_RENDERJOB_H
#define CHROMAPLANE_APP_RENDERJOB_H

#include <QImage>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/workerjob.h"
#include "model/chromaplane.h"
#include "model/zerospoles.h"
#include "picture/picturefile.h"
#include "picture/pngwriter.h"

// What the window asks to have rendered: a copy of the model (its formula and region), taken
// when asked, so that the window may change its own model meanwhile.
struct RenderRequest {
  Chromaplane Model;
  int32_t Width = 512;
  // Exploring's picture: a quick stand-in first when pictures are slow (WorkerJob's coarse
  // first), and a newer quick request cancels it then.
  bool Quick = false;
  // Set by the job: above 1, the stand-in takes every CoarseStep-th pixel in each direction
  // and is shown enlarged to Width while the whole picture is made.
  int32_t CoarseStep = 1;
  // Not empty: once rendered, the picture is written to this file as Description says, with
  // the overlays of its look drawn over the written picture (not over the one shown).
  std::string SaveTo;
  // Not null: the picture is already made (Width × Width, a view's as shown), and is only
  // written to SaveTo; nothing is rendered or shown.
  std::shared_ptr<const uint32_t[]> Ready;
  PictureDescription Description;
  RenderEngine Engine = RenderEngine::Auto;
  uint64_t Ticket = 0;  // comes back with every picture of this request
  // The zeros and poles of the whole picture are searched in the values it is coloured from
  // (where the search can read them, model/zerospoles.h) and come after it as RootsFound; a
  // save with the marks on draws those.
  bool FindRoots = false;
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
  bool RootsComing = false;  // its zeros and poles follow as RootsFound
  std::chrono::steady_clock::time_point Started;
  uint64_t Ticket = 0;
};

// Every render of the flat picture, and the writing of every save, on the worker of a
// WorkerJob: the worker renders a request and hands each picture to the window's thread
// (Finished), writes it when the request says so (Saved), and then says it is done (Done).
class RenderJob : public WorkerJob {
  Q_OBJECT

 public:
  explicit RenderJob(QObject* parent = nullptr);
  ~RenderJob() override;

  // Starts request now, or after the running one.
  void Request(RenderRequest request);

  // What the worker does for one request up to the picture, on the calling thread: renders
  // width × width (or the coarse grid enlarged to it) with control and makes the 24-bit
  // picture. Returns Done with *picture set, or what RenderSquare returned, with *error.
  // With search, the whole picture is rendered through its grid (RenderSquareForSearch).
  static PictureResult MakePicture(RenderRequest& request, bool coarse,
                                   const RenderControl& control, RenderedPicture* picture,
                                   std::string* error, ZeroPoleSearch* search = nullptr);

 signals:
  // A picture is complete (a stand-in first for a coarse-first request).
  void Finished(std::shared_ptr<RenderedPicture> picture);
  // The picture could not be made (result Failed, error why) or was cancelled.
  void Failed(PictureResult result, QString error, uint64_t ticket);
  // The picture of a request with SaveTo was written, or not (error: "Cannot write ...").
  void Saved(PictureResult result, QString error, uint64_t ticket);
  // The zeros and poles of the picture of a request with FindRoots that said RootsComing;
  // null when the search could not end (memory).
  void RootsFound(std::shared_ptr<const ZerosAndPoles> found, uint64_t ticket);

 private:
  void Work(RenderRequest& request, uint64_t serial);
  void Write(const RenderRequest& request, const uint32_t* pixels, const PlaneRegion& region,
             uint64_t serial, const ZerosAndPoles* found);
};

#endif
