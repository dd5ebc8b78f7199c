#include "engine/platform/large_pages.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#if defined(__linux__) && defined(__GLIBC__)
#include <sys/auxv.h>
#include <unistd.h>
#define HV_LARGE_PAGES 1
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#undef HV_LARGE_PAGES  // the sanitizers bring their own allocator
#endif

namespace hv {

// A crowd keeps tens of megabytes of small objects (people, their parts, their
// bodies and agents) that every step walks through in no useful order. On 4 KiB
// pages nearly every one of those reads also misses the processor's address
// cache; on 2 MiB pages the whole heap fits in it. glibc's allocator asks the
// kernel for such pages when told so through GLIBC_TUNABLES, which it reads only
// at start-up: hence the second start, which keeps the process and its arguments.

const char* largePagesSetting(const char* tunables, const char* pagesMode, bool secure) {
  if (secure) return "";                             // the loader ignores tunables then: no loop
  if (tunables) return "";                           // the user's own allocator settings win
  if (!pagesMode || std::strstr(pagesMode, "[never]")) return "";  // switched off on this machine
  return "glibc.malloc.hugetlb=1";                   // madvise or always: the allocator asks
}

void relaunchWithLargePages(char** argv) {
#ifdef HV_LARGE_PAGES
  std::string mode;
  {
    std::ifstream in("/sys/kernel/mm/transparent_hugepage/enabled");
    std::getline(in, mode);
  }
  const char* setting =
      largePagesSetting(std::getenv("GLIBC_TUNABLES"), mode.empty() ? nullptr : mode.c_str(),
                        getauxval(AT_SECURE) != 0);
  if (!*setting) return;
  if (setenv("GLIBC_TUNABLES", setting, 1) != 0) return;
  execv("/proc/self/exe", argv);
  unsetenv("GLIBC_TUNABLES");  // could not start over: run on as we are
#else
  (void)argv;
#endif
}

}  // namespace hv
