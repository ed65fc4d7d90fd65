/*
 * Runs WriteAnimation as work given to the base class: the request moves into shared storage, the
 * work fills a result, and Post hands that back as the Written signal.
 */
#include "app/animationjob.h"

#include <memory>
#include <utility>

AnimationJob::AnimationJob(QObject* parent) : WorkerJob(parent) {}

AnimationJob::~AnimationJob() {
  // The work holds this, so it is stopped while the object is still whole.
  Stop();
}

void AnimationJob::Request(AnimationRequest request) {
  auto shared = std::make_shared<AnimationRequest>(std::move(request));
  Give(shared->Ticket, AnimationLength(shared->Sweep), false, [this, shared](uint64_t serial) {
    RunBeforeStage(false);
    AnimationControl control;
    control.Cancel = CancelFlag();
    control.Progress = [this](int32_t done, int32_t frames) { Progress(done, frames); };
    std::string error;
    const PictureResult result = WriteAnimation(shared->Model, shared->Look, shared->Picture,
                                                shared->Sweep, shared->Output, control, &error);
    const QString why = QString::fromLocal8Bit(error.c_str());
    const uint64_t ticket = shared->Ticket;
    // Captures copies, since error is local to the work.
    Post(serial, [this, result, why, ticket] { emit Written(result, why, ticket); });
  });
}
