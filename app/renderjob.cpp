#include "app/renderjob.h"

#include <algorithm>
#include <new>
#include <utility>

#include "app/pictureimage.h"
#include "formula/matherror.h"
#include "overlay/overlay.h"

RenderJob::RenderJob(QObject* parent) : QObject(parent) {}

RenderJob::~RenderJob() {
  Stop();
}

void RenderJob::Request(RenderRequest request) {
  Waiting = std::make_unique<RenderRequest>(std::move(request));
  if (!Running) StartWaiting();
}

void RenderJob::Cancel() {
  Waiting.reset();
  if (Running) CancelFlag = true;
}

void RenderJob::Stop() {
  Waiting.reset();
  CancelFlag = true;
  if (Worker.joinable()) Worker.join();
  Running = false;
  ++Serial;
}

void RenderJob::StartWaiting() {
  if (!Waiting) return;
  if (Worker.joinable()) Worker.join();
  std::shared_ptr<RenderRequest> request(std::move(Waiting));
  CancelFlag = false;
  RowsDone_ = 0;
  Rows_ = request->Width;
  Writing_ = false;
  Running = true;
  const uint64_t serial = ++Serial;
  Worker = std::thread([this, request, serial] { Work(request, serial); });
}

PictureResult RenderJob::MakePicture(RenderRequest& request, bool coarse,
                                     const RenderControl& control, RenderedPicture* picture,
                                     std::string* error) {
  const int32_t step = coarse ? request.CoarseStep : 1;
  const int32_t width = (request.Width + step - 1) / step;
  std::unique_ptr<uint32_t[]> pixels;
  const PictureResult result = RenderSquare(request.Model, width, control, {}, &pixels, error);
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

void RenderJob::Work(std::shared_ptr<RenderRequest> request, uint64_t serial) {
  // Each thread has its own floating-point environment; the renderer relies on IEEE default
  // results.
  MaskFloatingPointExceptions();
  if (BeforeStage) BeforeStage(false);
  const uint64_t ticket = request->Ticket;
  const auto started = std::chrono::steady_clock::now();
  RenderControl control;
  control.Cancel = &CancelFlag;
  control.Engine = request->Engine;
  control.Progress = [this](int32_t done, int32_t rows) {
    RowsDone_ = done;
    Rows_ = rows;
  };

  // A stand-in that would be as wide as the picture saves nothing.
  const bool coarseFirst = request->CoarseStep > 1 && request->Width / request->CoarseStep >= 2;
  for (const bool coarse : {true, false}) {
    if (coarse && !coarseFirst) continue;
    auto picture = std::make_shared<RenderedPicture>();
    std::string error;
    const PictureResult result = MakePicture(*request, coarse, control, picture.get(), &error);
    if (result != PictureResult::Done) {
      const QString why = QString::fromStdString(error);
      Post(serial, [this, result, why, ticket] { emit Failed(result, why, ticket); });
      Post(serial, [this, serial, ticket] { Ended(serial, ticket); });
      return;
    }
    picture->Started = started;
    picture->Ticket = ticket;
    Post(serial, [this, picture] { emit Finished(picture); });
    if (!coarse && !request->SaveTo.empty()) {
      RowsDone_ = 0;
      Writing_ = true;
      if (BeforeStage) BeforeStage(true);
      SaveControl save;
      save.Cancel = &CancelFlag;
      save.Progress = [this](int32_t done, int32_t rows) {
        RowsDone_ = done;
        Rows_ = rows;
      };
      std::string saveError;
      // The overlays go on a copy: the picture on screen stays the plain one.
      std::unique_ptr<uint32_t[]> overlaid;
      const uint32_t* written = picture->Pixels.get();
      bool overlayFits = true;
      if (HasOverlay(request->Look)) {
        const size_t n = size_t(picture->Width) * size_t(picture->Width);
        overlaid.reset(new (std::nothrow) uint32_t[n]);
        if (overlaid) std::copy(written, written + n, overlaid.get());
        overlayFits =
            overlaid && DrawOverlay(overlaid.get(), picture->Width, picture->Region, request->Look);
        written = overlaid.get();
      }
      PictureResult saved = PictureResult::Failed;
      if (overlayFits)
        saved = SavePng(request->SaveTo, written, picture->Width, request->Text, save, &saveError);
      else
        saveError =
            "Cannot write \"" + request->SaveTo + "\": not enough memory to draw the overlays";
      const QString why = QString::fromLocal8Bit(saveError.c_str());
      Post(serial, [this, saved, why, ticket] { emit Saved(saved, why, ticket); });
    }
  }
  Post(serial, [this, serial, ticket] { Ended(serial, ticket); });
}

void RenderJob::Post(uint64_t serial, std::function<void()> call) {
  // Queued to this object's thread, and dropped by Qt if this object is gone by then.
  QMetaObject::invokeMethod(
      this,
      [this, serial, call = std::move(call)] {
        if (serial == Serial) call();
      },
      Qt::QueuedConnection);
}

void RenderJob::Ended(uint64_t serial, uint64_t ticket) {
  if (serial != Serial || !Running) return;
  Worker.join();
  Running = false;
  emit Done(ticket);
  if (!Running) StartWaiting();
}
