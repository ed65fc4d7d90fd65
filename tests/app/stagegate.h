#ifndef CHROMAPLANE_TESTS_APP_STAGEGATE_H
#define CHROMAPLANE_TESTS_APP_STAGEGATE_H

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "app/workerjob.h"

// Holds a job's worker before its renders (and, when asked, before its writing)
// until opened, so that a test sees a render running however fast the machine is.
class StageGate {
 public:
  explicit StageGate(WorkerJob& job, bool holdWriting = false) : Job(job), WriteOpen(!holdWriting) {
    Job.BeforeStage = [this](bool writing) {
      std::unique_lock<std::mutex> lock(Mutex);
      bool& open = writing ? WriteOpen : RenderOpen;
      Waiting_ = !open;
      Changed.wait(lock, [&] { return open; });
      Waiting_ = false;
    };
  }
  ~StageGate() {
    Open();
    Job.Stop();  // the worker must be done with this gate before it goes
    Job.BeforeStage = nullptr;
  }
  StageGate(const StageGate&) = delete;
  StageGate& operator=(const StageGate&) = delete;

  // Lets the held render go on; a held writing stays held.
  void OpenRender() { Set(RenderOpen); }
  // Lets everything go on.
  void Open() {
    Set(RenderOpen);
    Set(WriteOpen);
  }
  // The worker is held now.
  bool Waiting() {
    std::lock_guard<std::mutex> lock(Mutex);
    return Waiting_;
  }

 private:
  void Set(bool& open) {
    std::lock_guard<std::mutex> lock(Mutex);
    open = true;
    Changed.notify_all();
  }

  WorkerJob& Job;
  std::mutex Mutex;
  std::condition_variable Changed;
  bool RenderOpen = false;
  bool WriteOpen;
  bool Waiting_ = false;
};

#endif
