#include "model/renderpool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "tests/threadlimit.h"

namespace {

// Runs a job of workers that counts how often each index ran; start is called from inside
// worker 0 while the job runs.
std::vector<int> RunCounting(int32_t workers, bool withTick, int32_t startInside) {
  std::vector<std::atomic<int>> counts(static_cast<size_t>(workers));
  const std::function<void(int32_t)> work = [&](int32_t index) {
    if (index == 0 && startInside > 0) RenderPool::Instance().Start(startInside);
    ++counts[static_cast<size_t>(index)];
  };
  std::function<void()> tick;
  if (withTick) tick = [] {};
  RenderPool::Instance().Run(workers, work, tick, std::chrono::milliseconds(0));
  std::vector<int> result;
  for (auto& c : counts) result.push_back(c.load());
  return result;
}

}  // namespace

// Threads made ahead of a render, or while one runs, serve later jobs only: every worker of
// every job runs exactly once.
TEST(RenderPool, ThreadsStartedAheadRunEachWorkerOnce) {
  const struct {
    int32_t startBefore;
    int32_t workers;
    bool tick;
    int32_t startInside;
  } cases[] = {{0, 2, false, 0}, {4, 2, false, 0}, {2, 4, true, 0},
               {1, 3, false, 6}, {0, 3, true, 8},  {8, 1, false, 0}};
  for (const auto& c : cases) {
    if (c.startBefore > 0) RenderPool::Instance().Start(c.startBefore);
    const std::vector<int> counts = RunCounting(c.workers, c.tick, c.startInside);
    EXPECT_EQ(counts, std::vector<int>(static_cast<size_t>(c.workers), 1))
        << "started " << c.startBefore << ", workers " << c.workers << ", tick " << c.tick
        << ", started inside " << c.startInside;
    // The next job after threads were made inside one still runs each worker once.
    EXPECT_EQ(RunCounting(c.workers, c.tick, 0), std::vector<int>(size_t(c.workers), 1));
  }
}

// Under a limit on processes the pool goes on with the threads it has, down to none: every
// worker still runs exactly once, the missing ones on the calling thread.
TEST(RenderPool, WorkersRunOnTheCallingThreadWhenThreadsCannotStart) {
  if (!CanForbidNewThreads()) GTEST_SKIP() << "no limit on processes can be set here";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const struct {
    int32_t startBefore;  // pool threads made before the limit
    bool tick;
  } cases[] = {{0, false}, {0, true}, {1, false}, {2, true}};
  for (const auto& c : cases) {
    EXPECT_EXIT(
        {
          if (c.startBefore > 0) RenderPool::Instance().Start(c.startBefore);
          if (!ForbidNewThreads()) _exit(2);
          const std::thread::id caller = std::this_thread::get_id();
          std::atomic<int> onCaller{0};
          std::vector<std::atomic<int>> counts(6);
          const std::function<void(int32_t)> work = [&](int32_t index) {
            if (std::this_thread::get_id() == caller) ++onCaller;
            ++counts[size_t(index)];
          };
          std::function<void()> tick;
          if (c.tick) tick = [] {};
          RenderPool::Instance().Run(6, work, tick, std::chrono::milliseconds(1));
          bool once = true;
          for (auto& n : counts) once = once && n == 1;
          _exit(once && onCaller == 6 - c.startBefore ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "")
        << c.startBefore << (c.tick ? " with ticks" : "");
  }
}
