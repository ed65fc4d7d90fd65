// The tool's operator new: large blocks on huge pages.
//
// The tool makes one picture per process, so its pixel buffer (1 MiB at 512 x 512) and the
// PNG writer's bands are always fresh memory, and the first write to each 4 KiB page faults:
// 256 faults at 512 x 512, 4096 at 2048 x 2048. Measured on a virtual machine, where a fault
// is dear, they cost the render up to a third of its time; the window, which renders again
// and again, gets its buffers back from malloc already present. A block of 1 MiB or more is
// therefore aligned to 2 MiB, rounded up to whole 2 MiB and marked for transparent huge pages:
// one fault per 2 MiB. The faults stay inside the timed render, only fewer; where the kernel
// gives no huge pages the block is an ordinary one. Smaller blocks are malloc's as before.
//
// operator delete stays the library's: free() takes aligned_alloc's blocks as it takes
// malloc's. The other forms of new (arrays, nothrow) call this one.

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace {

constexpr std::size_t HugePage = std::size_t(2) << 20;  // x86-64's transparent huge page
constexpr std::size_t LargeBlock = std::size_t(1) << 20;

// Null when the rounded block cannot be had; the caller then asks malloc for the size itself.
void* AllocateLarge(std::size_t size) {
  if (size > SIZE_MAX - HugePage) return nullptr;
  const std::size_t rounded = (size + HugePage - 1) / HugePage * HugePage;
  void* block = std::aligned_alloc(HugePage, rounded);
  // Only a hint: refused (no THP in this kernel), the block still serves on 4 KiB pages.
  if (block != nullptr) madvise(block, rounded, MADV_HUGEPAGE);
  return block;
}

}  // namespace

void* operator new(std::size_t size) {
  for (;;) {
    void* block = size >= LargeBlock ? AllocateLarge(size) : nullptr;
    if (block == nullptr) block = std::malloc(size == 0 ? 1 : size);
    if (block != nullptr) return block;
    const std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
  }
}
