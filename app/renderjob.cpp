#include "app/renderjob.h"

#include <algorithm>
#include <new>
#include <utility>

#include "app/pictureimage.h"
#include "overlay/rootmarkers.h"

namespace {

// A copy of the width × width pixels of region with the zeros and poles of the request's model
// (found, when the render searched them) marked, in *marked: Done, or Cancelled when control's
// cancel stopped the search, or Failed with *error when memory ran out (nothing is written then).
PictureResult MarkRootsOnCopy(const RenderRequest& request, const uint32_t* pixels,
                              const PlaneRegion& region, const RenderControl& control,
                              const ZerosAndPoles* found, std::unique_ptr<uint32_t[]>* marked,
                              std::string* error) {
  const size_t n = size_t(request.Width) * size_t(request.Width);
  marked->reset(new (std::nothrow) uint32_t[n]);
  if (*marked) {
    std::copy(pixels, pixels + n, marked->get());
    // Found in the picture's own values when the render searched them, else searched now.
    const bool drawn =
        found != nullptr ? DrawRootMarkers(marked->get(), request.Width,
                                           PlaceRootMarkers(*found, region, request.Width))
                         : MarkRoots(request.Model, region, request.Width, control, marked->get());
    if (drawn) return PictureResult::Done;
    if (control.Cancel != nullptr && control.Cancel->load()) return PictureResult::Cancelled;
  }
  *error = "Cannot write \"" + request.SaveTo + "\": not enough memory to mark the zeros and poles";
  return PictureResult::Failed;
}

}  // namespace

RenderJob::RenderJob(QObject* parent) : WorkerJob(parent) {}

RenderJob::~RenderJob() {
  Stop();
}

void RenderJob::Request(RenderRequest request) {
  // A stand-in that would be as wide as the picture saves nothing.
  request.CoarseStep =
      request.Quick && CoarseFirst() && request.Width / CoarseStep >= 2 ? CoarseStep : 1;
  auto shared = std::make_shared<RenderRequest>(std::move(request));
  Give(shared->Ticket, shared->Width, shared->Quick,
       [this, shared](uint64_t serial) { Work(*shared, serial); });
}

PictureResult RenderJob::MakePicture(RenderRequest& request, bool coarse,
                                     const RenderControl& control, RenderedPicture* picture,
                                     std::string* error, ZeroPoleSearch* search) {
  const int32_t step = coarse ? request.CoarseStep : 1;
  const int32_t width = (request.Width + step - 1) / step;
  std::unique_ptr<uint32_t[]> pixels;
  const PictureResult result =
      search != nullptr
          ? RenderSquareForSearch(request.Model, width, *search, control, {}, &pixels, error)
          : RenderSquare(request.Model, width, control, {}, &pixels, error);
  if (result != PictureResult::Done) return result;
  QImage image = PixelsToPicture(pixels.get(), width, width);
  if (coarse && !image.isNull())
    image =
        image.scaled(request.Width, request.Width, Qt::IgnoreAspectRatio, Qt::FastTransformation);
  if (image.isNull()) {
    *error = "not enough memory for the " + std::to_string(request.Width) + " x " +
             std::to_string(request.Width) + " picture";
    return PictureResult::Failed;
  }
  if (!coarse) picture->Pixels = std::move(pixels);
  picture->Picture = std::move(image);
  picture->Width = request.Width;
  picture->Region = request.Model.Region();
  picture->Coarse = coarse;
  picture->CurrentPoint = request.Model.CurrentPoint;
  picture->CurrentValue = request.Model.CurrentValue;
  picture->PixelCount = request.Model.PixelCount;
  picture->EvaluationError = request.Model.Compiler.Error;
  return PictureResult::Done;
}

void RenderJob::Work(RenderRequest& request, uint64_t serial) {
  const uint64_t ticket = request.Ticket;
  if (request.Ready) {
    Write(request, request.Ready.get(), request.Model.Region(), serial, nullptr);
    return;
  }
  RunBeforeStage(false);
  const auto started = std::chrono::steady_clock::now();
  RenderControl control = Control();
  control.Engine = request.Engine;
  for (const bool coarse : {true, false}) {
    if (coarse && request.CoarseStep <= 1) continue;
    auto picture = std::make_shared<RenderedPicture>();
    std::string error;
    // The whole picture's values feed the search, which then evaluates no grid of its own.
    const std::unique_ptr<ZeroPoleSearch> search =
        !coarse && request.FindRoots ? SearchOfPicture(request.Model, request.Width) : nullptr;
    const PictureResult result =
        MakePicture(request, coarse, control, picture.get(), &error, search.get());
    if (result != PictureResult::Done) {
      const QString why = QString::fromStdString(error);
      Post(serial, [this, result, why, ticket] { emit Failed(result, why, ticket); });
      return;
    }
    picture->Started = started;
    picture->Ticket = ticket;
    picture->RootsComing = search != nullptr;
    const int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now() - started)
                           .count();
    Post(serial, [this, picture, coarse, ms] {
      if (!coarse) Took(ms);
      emit Finished(picture);
    });
    // The picture is shown first; its marks come when the search has read it.
    std::shared_ptr<ZerosAndPoles> found;
    if (search) {
      found = std::make_shared<ZerosAndPoles>();
      if (search->Finish(found.get(), control) != RenderOutcome::Complete) found.reset();
      std::shared_ptr<const ZerosAndPoles> roots = found;
      Post(serial, [this, roots, ticket] { emit RootsFound(roots, ticket); });
    }
    if (!coarse && !request.SaveTo.empty())
      Write(request, picture->Pixels.get(), picture->Region, serial, found.get());
  }
}

void RenderJob::Write(const RenderRequest& request, const uint32_t* pixels,
                      const PlaneRegion& region, uint64_t serial, const ZerosAndPoles* found) {
  StartWriting();
  RunBeforeStage(true);
  SaveControl save;
  save.Cancel = CancelFlag();
  save.Progress = [this](int32_t done, int32_t rows) { Progress(done, rows); };
  std::string saveError;
  // The overlays go on a copy: the picture on screen stays the plain one.
  PictureDescription picture = request.Description;
  picture.Region = region;
  PictureResult saved = PictureResult::Done;
  if (picture.Look.Roots && picture.Projection.empty()) {
    // The zeros and poles of the saved picture itself, found at its width as the command-line
    // tool's `render --roots` finds them, under the other overlays as there.
    std::unique_ptr<uint32_t[]> marked;
    RenderControl control = Control();
    control.Engine = request.Engine;
    saved = MarkRootsOnCopy(request, pixels, region, control, found, &marked, &saveError);
    if (saved == PictureResult::Done)
      saved = SavePicture(request.SaveTo, std::move(marked), request.Width, request.Width, picture,
                          save, &saveError);
  } else {
    saved = SavePicture(request.SaveTo, pixels, request.Width, request.Width, picture, save,
                        &saveError);
  }
  const QString why = QString::fromLocal8Bit(saveError.c_str());
  const uint64_t ticket = request.Ticket;
  Post(serial, [this, saved, why, ticket] { emit Saved(saved, why, ticket); });
}
