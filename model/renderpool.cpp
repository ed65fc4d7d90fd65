#include "model/renderpool.h"

#include <algorithm>
#include <exception>
#include <new>
#include <system_error>

#include "formula/matherror.h"
#include "model/threadcount.h"

// One call of Run: its work and how many of its workers are still running.
struct RenderPool::Job {
  Job(int32_t count, const std::function<void(int32_t)>& function)
      : workers(count), pooled(count), work(function), running(count) {}

  // Runs worker index; afterwards this thread does not touch the job again, since the
  // caller may return from Run and destroy it as soon as the lock is released.
  void Work(int32_t index) {
    work(index);
    std::lock_guard<std::mutex> lock(mutex);
    if (--running == 0) done.notify_all();
  }

  const int32_t workers;
  int32_t pooled;  // the workers that the pool's threads run; the calling thread runs the rest
  const std::function<void(int32_t)>& work;
  std::mutex mutex;
  std::condition_variable done;
  int32_t running;
};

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
  if (workers < 1) return;
  Job job(workers, work);
  bool claimed = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!busy_) busy_ = claimed = true;
  }
  if (claimed) {
    RunOnPool(job, tick, tickInterval);
  } else {
    RunOnOwnThreads(job, tick, tickInterval);
  }
}

void RenderPool::RunOnPool(Job& job, const std::function<void()>& tick,
                           std::chrono::milliseconds tickInterval) {
  // Without ticks to give, the calling thread would only wait: it runs the last worker
  // itself, and starts at once while the pool's threads wake up (or, in a fresh process,
  // are still being made).
  if (!tick) job.pooled = job.workers - 1;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    try {
      while (static_cast<int32_t>(threads_.size()) < job.pooled) {
        const auto index = static_cast<int32_t>(threads_.size());
        threads_.emplace_back([this, index, seen = generation_] { Loop(index, seen); });
      }
    } catch (const std::system_error&) {
      // A process or address-space limit: the threads there are take the first workers and
      // the calling thread runs the rest, down to all of them, so the picture is the same.
      // Ticks then wait until the calling thread's share is done.
      job.pooled = static_cast<int32_t>(threads_.size());
    } catch (const std::bad_alloc&) {
      job.pooled = static_cast<int32_t>(threads_.size());
    }
    job_ = &job;
    ++generation_;
  }
  start_.notify_all();
  for (int32_t index = job.pooled; index < job.workers; ++index) job.Work(index);
  std::exception_ptr failure;
  try {
    WaitTicking(job, tick, tickInterval);
  } catch (...) {
    failure = std::current_exception();
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    job_ = nullptr;
    busy_ = false;
  }
  if (failure) std::rethrow_exception(failure);
}

void RenderPool::RunOnOwnThreads(Job& job, const std::function<void()>& tick,
                                 std::chrono::milliseconds tickInterval) {
  std::vector<std::thread> threads;
  threads.reserve(static_cast<size_t>(job.workers));
  int32_t started = 0;
  try {
    for (; started < job.workers; ++started) {
      threads.emplace_back([&job, started] {
        MaskFloatingPointExceptions();
        job.Work(started);
      });
    }
  } catch (const std::system_error&) {
  } catch (const std::bad_alloc&) {
  }
  // Workers that got no thread of their own run on the calling thread: every worker index
  // shares the same job, so the picture is the same, however few threads could be had.
  std::exception_ptr failure;
  try {
    for (int32_t index = started; index < job.workers; ++index) job.Work(index);
    WaitTicking(job, tick, tickInterval);
  } catch (...) {
    failure = std::current_exception();
  }
  for (std::thread& t : threads) t.join();
  if (failure) std::rethrow_exception(failure);
}

void RenderPool::WaitTicking(Job& job, const std::function<void()>& tick,
                             std::chrono::milliseconds tickInterval) {
  std::unique_lock<std::mutex> lock(job.mutex);
  auto finished = [&job] { return job.running == 0; };
  try {
    while (tick && !finished()) {
      if (job.done.wait_for(lock, tickInterval, finished)) break;
      lock.unlock();
      tick();
      lock.lock();
    }
  } catch (...) {
    // The workers still use the job: it must outlive them before the exception leaves Run.
    if (!lock.owns_lock()) lock.lock();
    job.done.wait(lock, finished);
    throw;
  }
  job.done.wait(lock, finished);
}

void RenderPool::Start(int32_t threads) {
  std::lock_guard<std::mutex> lock(mutex_);
  try {
    while (static_cast<int32_t>(threads_.size()) < std::min(threads, MaxJobThreads)) {
      const auto index = static_cast<int32_t>(threads_.size());
      threads_.emplace_back([this, index, seen = generation_] { Loop(index, seen); });
    }
  } catch (const std::system_error&) {
    // The threads that could be had serve; a render starts the rest or runs without them.
  }
}

// seen is the job generation when the thread was made: only later jobs are its own.
void RenderPool::Loop(int32_t index, uint64_t seen) {
  // The arithmetic relies on IEEE default results; each thread has its own environment.
  MaskFloatingPointExceptions();
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    start_.wait(lock, [&] { return quit_ || generation_ != seen; });
    if (quit_) return;
    seen = generation_;
    Job* job = job_;
    if (job == nullptr || index >= job->pooled) continue;
    lock.unlock();
    job->Work(index);
    lock.lock();
  }
}
