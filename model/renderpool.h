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
// render costs no thread start-up. One job at a time.
class RenderPool {
 public:
  static RenderPool& Instance();

  // Runs work(0) .. work(workers - 1), each on a pool thread, and returns once every one of
  // them has returned: no pool thread works for the job afterwards. Meanwhile the calling
  // thread calls tick() about every tickInterval. work must not throw.
  void Run(int32_t workers, const std::function<void(int32_t)>& work,
           const std::function<void()>& tick, std::chrono::milliseconds tickInterval);

  ~RenderPool();

 private:
  RenderPool() = default;
  void Loop(int32_t index);

  std::mutex runMutex_;  // one job at a time
  std::mutex mutex_;
  std::condition_variable start_;
  std::condition_variable done_;
  std::vector<std::thread> threads_;
  const std::function<void(int32_t)>* work_ = nullptr;
  int32_t workers_ = 0;
  int32_t running_ = 0;
  uint64_t generation_ = 0;
  bool quit_ = false;
};

#endif
