#ifndef CHROMAPLANE_MODEL_RENDERPOOL_H
#define CHROMAPLANE_MODEL_RENDERPOOL_H

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// The process's render threads: started on first use, kept for the rest of the run, so a
// render costs no thread start-up. They serve one job at a time; a job that arrives while
// they are busy (a render started from another render's tick, or from another thread) runs
// on threads of its own instead of waiting, so renders nest and run side by side without
// deadlock.
class RenderPool {
 public:
  static RenderPool& Instance();

  // Runs work(0) .. work(workers - 1), each on a thread of its own (without a tick, the last
  // one on the calling thread), and returns once every one of them has returned: no thread
  // works for the job afterwards. Meanwhile the calling
  // thread calls tick() about every tickInterval, holding no lock of the pool, so tick may
  // itself run a job. work must not throw. An exception from tick stops the ticks; Run waits
  // for the workers to finish and then passes it on. When threads cannot be started (a
  // process or address-space limit), the workers that got none run on the calling thread, one
  // after the other, down to all of them; ticks then wait until those are done.
  void Run(int32_t workers, const std::function<void(int32_t)>& work,
           const std::function<void()>& tick, std::chrono::milliseconds tickInterval);

  // Makes threads (up to MaxJobThreads) ready before the first render needs them, so that a
  // program that renders once can start them while it does other work. A thread that cannot
  // be made is left to the render.
  void Start(int32_t threads);

  ~RenderPool();

 private:
  struct Job;

  RenderPool() = default;
  void Loop(int32_t index, uint64_t seen);
  void RunOnPool(Job& job, const std::function<void()>& tick,
                 std::chrono::milliseconds tickInterval);
  static void RunOnOwnThreads(Job& job, const std::function<void()>& tick,
                              std::chrono::milliseconds tickInterval);
  static void WaitTicking(Job& job, const std::function<void()>& tick,
                          std::chrono::milliseconds tickInterval);

  std::mutex mutex_;  // guards everything below; never held while work or tick runs
  std::condition_variable start_;
  std::vector<std::thread> threads_;
  Job* job_ = nullptr;
  bool busy_ = false;
  uint64_t generation_ = 0;
  bool quit_ = false;
};

#endif
