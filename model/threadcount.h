#ifndef CHROMAPLANE_MODEL_THREADCOUNT_H
#define CHROMAPLANE_MODEL_THREADCOUNT_H

#include <algorithm>
#include <cstdint>
#include <thread>

// Most threads that one job (a render, a PNG encoding) runs on: far beyond the cores of the
// machines this program is drawn on, and a bound on the per-thread buffers a job allocates.
constexpr int32_t MaxJobThreads = 64;

// The threads a job runs on when it is not told: one per core, at most MaxJobThreads, and one
// when the number of cores cannot be had. The renderer and the PNG writer both ask here.
inline int32_t DefaultThreadCount() {
  const unsigned cores = std::thread::hardware_concurrency();
  return cores == 0 ? 1 : static_cast<int32_t>(std::min<unsigned>(cores, MaxJobThreads));
}

#endif
