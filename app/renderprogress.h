#ifndef CHROMAPLANE_APP_RENDERPROGRESS_H
#define CHROMAPLANE_APP_RENDERPROGRESS_H

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <memory>

class QProgressDialog;
class QWidget;
class WorkerJob;

// Feedback for a long request of a job: short ones show nothing; one still running
// after ShowAfterMs gets a progress dialog with a Cancel button, which follows the render and
// then the writing of the file. The dialog is not modal: the window goes on answering.
class RenderProgress : public QObject {
  Q_OBJECT

 public:
  RenderProgress(QWidget* owner, WorkerJob* job);
  ~RenderProgress() override;

  int ShowAfterMs = 500;

  // A request rendering width × width pixels (and then writing fileName, when not empty) has
  // started.
  void Begin(int32_t width, const QString& fileName = QString());
  // Other work of the job (an animation): the dialog says label and counts the job's rows.
  void BeginWork(const QString& label);
  // It is over: the dialog, if any, goes.
  void End();

  // The dialog while it is shown, else null.
  QProgressDialog* Dialog() const { return Dialog_.get(); }

 private:
  void Tick();

  QWidget* Owner;
  WorkerJob* Job;
  QString RenderLabel;
  QString WriteLabel;
  QElapsedTimer Clock;
  QTimer Poll;
  std::unique_ptr<QProgressDialog> Dialog_;
};

#endif
