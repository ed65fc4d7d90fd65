#ifndef CHROMAPLANE_APP_RENDERPROGRESS_H
#define CHROMAPLANE_APP_RENDERPROGRESS_H

#include <QElapsedTimer>
#include <QString>
#include <atomic>
#include <cstdint>
#include <memory>

class QProgressDialog;
class QWidget;

// Feedback for one render on the window's thread. Short renders show nothing; one that is
// still running after ShowAfterMs gets a modal progress dialog with a Cancel button. While
// the render runs, the window keeps repainting; before the dialog appears user input waits
// in the queue, afterwards the dialog's modality keeps it from the other windows.
class RenderProgress {
 public:
  static constexpr int ShowAfterMs = 500;

  RenderProgress(QWidget* owner, int32_t width);
  ~RenderProgress();
  RenderProgress(const RenderProgress&) = delete;
  RenderProgress& operator=(const RenderProgress&) = delete;

  // Set by Cancel (or Esc in the dialog); the render reads it.
  std::atomic<bool> Cancelled{false};

  // Called by the render on the window's thread with the rows finished so far.
  void Update(int32_t rowsDone, int32_t rows);

  // The next stage of the same job (writing the file after rendering it): the dialog, shown
  // or still to come, now says text and counts its rows from zero.
  void NextStage(const QString& text);

 private:
  QWidget* Owner;
  QString Label;
  QElapsedTimer Clock;
  std::unique_ptr<QProgressDialog> Dialog;
};

#endif
