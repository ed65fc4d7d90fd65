#include "model/renderpool.h"

#include "formula/matherror.h"

RenderPool& RenderPool::Instance() {
  static RenderPool pool;
  return pool;
}

RenderPool::~RenderPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = true;
  }
  start_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void RenderPool::Run(int32_t workers, const std::function<void(int32_t)>& work,
                     const std::function<void()>& tick, std::chrono::milliseconds tickInterval) {
  std::lock_guard<std::mutex> run(runMutex_);
  std::unique_lock<std::mutex> lock(mutex_);
  while (static_cast<int32_t>(threads_.size()) < workers) {
    const auto index = static_cast<int32_t>(threads_.size());
    threads_.emplace_back([this, index] { Loop(index); });
  }
  work_ = &work;
  workers_ = workers;
  running_ = workers;
  ++generation_;
  start_.notify_all();
  while (running_ > 0) {
    if (tick) {
      done_.wait_for(lock, tickInterval, [this] { return running_ == 0; });
      if (running_ == 0) break;
      lock.unlock();
      tick();
      lock.lock();
    } else {
      done_.wait(lock, [this] { return running_ == 0; });
    }
  }
  work_ = nullptr;
}

void RenderPool::Loop(int32_t index) {
  // The arithmetic relies on IEEE default results; each thread has its own environment.
  MaskFloatingPointExceptions();
  uint64_t seen = 0;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    start_.wait(lock, [&] { return quit_ || generation_ != seen; });
    if (quit_) return;
    seen = generation_;
    if (index >= workers_) continue;
    const std::function<void(int32_t)>* work = work_;
    lock.unlock();
    (*work)(index);
    lock.lock();
    if (--running_ == 0) done_.notify_all();
  }
}
