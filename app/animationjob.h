#ifndef CHROMAPLANE_APP_ANIMATIONJOB_H
#define CHROMAPLANE_APP_ANIMATIONJOB_H

#include <QString>
#include <cstdint>
#include <string>

#include "app/workerjob.h"
#include "model/chromaplane.h"
#include "model/colouring.h"
#include "picture/picturefile.h"
#include "video/animation.h"

// What "Save animation…" asks to have written: a copy of the model (formula, region, colours,
// parameters), taken when asked, and the settings of chromaplane-cli animate.
struct AnimationRequest {
  Chromaplane Model;
  PictureLook Look;
  AnimationPicture Picture;
  AnimationSweep Sweep;
  std::string Output;  // a file name, or a folder name ending in "/"
  uint64_t Ticket = 0;
};

// Writes an animation on the worker of a WorkerJob with WriteAnimation, the function that the
// command-line tool's animate calls, so the window's file is the tool's. Progress counts
// frames (Rows, RowsDone); Cancel leaves any earlier file untouched and nothing behind.
class AnimationJob : public WorkerJob {
  Q_OBJECT

 public:
  explicit AnimationJob(QObject* parent = nullptr);
  ~AnimationJob() override;

  // Starts writing request now, or after the one that runs.
  void Request(AnimationRequest request);

 signals:
  // The animation is in place (Done), was cancelled, or failed (error says why).
  void Written(PictureResult result, QString error, uint64_t ticket);
};

#endif
