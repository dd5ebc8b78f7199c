#include "engine/platform/large_pages.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The flags of the mapping holding `p`, as /proc/self/smaps lists them.
std::string mappingFlags(const void* p) {
  const auto at = reinterpret_cast<uintptr_t>(p);
  std::ifstream in("/proc/self/smaps");
  std::string line;
  bool inside = false;
  while (std::getline(in, line)) {
    uintptr_t from = 0, to = 0;
    char dash = 0;
    std::istringstream head(line);
    if (head >> std::hex >> from >> dash >> to && dash == '-') {
      inside = at >= from && at < to;
      continue;
    }
    if (inside && line.rfind("VmFlags:", 0) == 0) return line;
  }
  return "";
}

TEST(LargePages, SizeIsAPowerOfTwoAboveTheBasePageOrNone) {
  const size_t large = hv::largePageSize();
  if (large == 0) GTEST_SKIP() << "no large pages on this system";
  EXPECT_EQ(large & (large - 1), 0u) << large;
  EXPECT_GT(large, static_cast<size_t>(sysconf(_SC_PAGESIZE)));
}

TEST(LargePages, SmallAllocationsLandWhereTheKernelWasAskedForLargePages) {
  const bool hinted = hv::useLargePagesForHeap();
  // qemu-user keeps a heap break of its own that does not grow (so the hint is
  // not given), takes madvise as a no-op and makes up the page flags it lists.
  if (std::getenv("HALVANE_TEST_EMULATED"))
    GTEST_SKIP() << "user-mode emulation shows no kernel page flags (hint given: " << hinted << ")";
  if (!hinted) GTEST_SKIP() << "no large pages on this system or build";
  // Far more than the heap had left: the first may still come from below the
  // marked region (up to the next large page boundary), the later ones from
  // inside it.
  const size_t large = hv::largePageSize();
  std::vector<void*> blocks(4 * large / 4000);
  for (void*& b : blocks) b = std::malloc(4000);
  for (void* b : {blocks[blocks.size() / 2], blocks.back()})
    EXPECT_NE(mappingFlags(b).find(" hg"), std::string::npos) << mappingFlags(b);
  for (void* b : blocks) std::free(b);
}

}  // namespace
