/*
 * Polls a worker's row counts on a timer and shows them in a cancellable dialog, made only once
 * the work has lasted ShowAfterMs. Begin or BeginWork sets the labels and restarts clock and
 * timer; End stops polling and drops the dialog.
 */
#include "app/renderprogress.h"

#include <QProgressDialog>

#include "app/workerjob.h"
#include "model/chromaplane.h"

RenderProgress::RenderProgress(QWidget* owner, WorkerJob* job)
    : QObject(owner), Owner(owner), Job(job) {
  Poll.setInterval(Chromaplane::ProgressInterval);
  connect(&Poll, &QTimer::timeout, this, &RenderProgress::Tick);
}

RenderProgress::~RenderProgress() = default;

void RenderProgress::Begin(int32_t width, const QString& fileName) {
  // Drops a dialog left by earlier work, so its cancelled state cannot carry over.
  End();
  RenderLabel = QStringLiteral("Rendering %1 × %1 pixels…").arg(width);
  WriteLabel = fileName.isEmpty() ? QString() : QStringLiteral("Writing %1…").arg(fileName);
  Clock.start();
  Poll.start();
}

void RenderProgress::BeginWork(const QString& label) {
  End();
  RenderLabel = label;
  WriteLabel = label;
  Clock.start();
  Poll.start();
}

void RenderProgress::End() {
  Poll.stop();
  Dialog_.reset();
}

void RenderProgress::Tick() {
  const QString& label = Job->Writing() ? WriteLabel : RenderLabel;
  if (!Dialog_ && Clock.elapsed() >= ShowAfterMs) {
    Dialog_ =
        std::make_unique<QProgressDialog>(label, QStringLiteral("Cancel"), 0, Job->Rows(), Owner);
    Dialog_->setWindowTitle(QStringLiteral("Chromaplane"));
    Dialog_->setWindowModality(Qt::NonModal);
    // Reaching the maximum must not reset or hide the dialog, as writing may follow the last
    // rendered row.
    Dialog_->setAutoClose(false);
    Dialog_->setAutoReset(false);
    Dialog_->setMinimumDuration(0);
    connect(Dialog_.get(), &QProgressDialog::canceled, this, [this] {
      Job->Cancel();
      Dialog_->setLabelText(QStringLiteral("Cancelling…"));
    });
    Dialog_->show();
  }
  // After a cancel, Dialog_ stays set until End, so later ticks neither overwrite its label nor
  // make a second dialog.
  if (!Dialog_ || Dialog_->wasCanceled()) return;
  if (Dialog_->labelText() != label) Dialog_->setLabelText(label);
  Dialog_->setMaximum(Job->Rows());
  Dialog_->setValue(Job->RowsDone());
}
