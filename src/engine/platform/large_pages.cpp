#include "engine/platform/large_pages.h"

#include <cstddef>  // names the C library (__GLIBC__)
#include <string_view>

#if defined(__linux__)
#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#endif

#if defined(__linux__) && defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && \
    !defined(__SANITIZE_THREAD__)
#define HV_LARGE_PAGES 1
#include <malloc.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#endif

namespace hv {

#if defined(__linux__)
namespace {
// The first line of a small kernel file, read without the heap (it is called
// before the heap is set up).
std::string_view readLine(const char* path, char (&buf)[256]) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  const ssize_t n = ::read(fd, buf, sizeof buf);
  ::close(fd);
  std::string_view text(buf, n > 0 ? static_cast<size_t>(n) : 0);
  return text.substr(0, text.find('\n'));
}

size_t readLargePageSize() {
  char buf[256];
  const std::string_view modes = readLine("/sys/kernel/mm/transparent_hugepage/enabled", buf);
  if (modes.empty() || modes.find("[never]") != std::string_view::npos) return 0;
  const std::string_view pmd = readLine("/sys/kernel/mm/transparent_hugepage/hpage_pmd_size", buf);
  size_t bytes = 0;
  std::from_chars(pmd.data(), pmd.data() + pmd.size(), bytes);
  if (bytes != 0 && (bytes & (bytes - 1)) == 0) return bytes;
  // Older kernels do not say: a large page is what one page table of 8-byte
  // entries maps.
  const long page = sysconf(_SC_PAGESIZE);
  return page > 0 ? static_cast<size_t>(page) * (static_cast<size_t>(page) / 8) : 0;
}
}  // namespace
#endif

size_t largePageSize() {
#if defined(__linux__)
  static const size_t size = readLargePageSize();
  return size;
#else
  return 0;
#endif
}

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
  constexpr size_t kMargin = size_t{512} << 20;
  const size_t large = largePageSize();
  // With 64 KiB base pages a large page is as big as the whole margin.
  if (large == 0 || large > kMargin / 4) return false;
  mallopt(M_MMAP_THRESHOLD, 32 << 20);  // the largest glibc takes; larger ones get their own mapping
  mallopt(M_TRIM_THRESHOLD, static_cast<int>(kMargin));
  mallopt(M_TOP_PAD, static_cast<int>(kMargin));
  const auto start = reinterpret_cast<uintptr_t>(sbrk(0));
  // One allocation larger than what is left at the top makes the heap grow now
  // (and below the threshold, so it comes from the heap).
  void* grow = std::malloc(size_t{2} << 20);
  if (!grow) return false;
  std::free(grow);
  const auto end = reinterpret_cast<uintptr_t>(sbrk(0));
  const uintptr_t from = (start + large - 1) & ~(large - 1);
  const uintptr_t to = end & ~(large - 1);
  if (to <= from) return false;  // the heap did not grow here (another arena, no brk)
  return madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE) == 0;
#else
  return false;
#endif
}

}  // namespace hv
