#include "engine/platform/large_pages.h"

#include <cstddef>  // names the C library (__GLIBC__)

#if defined(__linux__) && defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && \
    !defined(__SANITIZE_THREAD__)
#define HV_LARGE_PAGES 1
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#endif

namespace hv {

// A crowd keeps a hundred megabytes of small allocations (agents, bodies,
// animator states, names, lists) that every step reads in no useful order. On
// 4 KiB pages nearly every one of those reads also misses the processor's
// address cache; on 2 MiB pages the whole heap fits in it.
//
// The kernel gives large pages to a region marked for them (MADV_HUGEPAGE),
// but the main heap grows by small steps and each new step is a region of its
// own. So the allocator is told to grow it once by a large margin (address
// space only: pages come on first touch), to serve large blocks from it too,
// and never to give its top back; then that whole region is marked.
bool useLargePagesForHeap() {
#ifdef HV_LARGE_PAGES
  constexpr size_t kLargePage = size_t{2} << 20;
  constexpr size_t kMargin = size_t{512} << 20;
  mallopt(M_MMAP_THRESHOLD, 32 << 20);  // the largest glibc takes; larger ones get their own mapping
  mallopt(M_TRIM_THRESHOLD, static_cast<int>(kMargin));
  mallopt(M_TOP_PAD, static_cast<int>(kMargin));
  const auto start = reinterpret_cast<uintptr_t>(sbrk(0));
  // One allocation larger than what is left at the top makes the heap grow now.
  void* grow = std::malloc(kLargePage);
  if (!grow) return false;
  std::free(grow);
  const auto end = reinterpret_cast<uintptr_t>(sbrk(0));
  const uintptr_t from = (start + kLargePage - 1) & ~(kLargePage - 1);
  const uintptr_t to = end & ~(kLargePage - 1);
  if (to <= from) return false;  // the heap did not grow here (another arena, no brk)
  return madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE) == 0;
#else
  return false;
#endif
}

}  // namespace hv
