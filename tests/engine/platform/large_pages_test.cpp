#include "engine/platform/large_pages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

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

TEST(LargePages, SmallAllocationsLandWhereTheKernelWasAskedForLargePages) {
  if (!hv::useLargePagesForHeap()) GTEST_SKIP() << "no large pages on this system or build";
  // Far more than the heap had left: the first may still come from below the
  // marked region (up to the next 2 MiB boundary), the later ones from inside it.
  void* blocks[2000];
  for (void*& b : blocks) b = std::malloc(4000);
  for (void* b : {blocks[1000], blocks[1999]})
    EXPECT_NE(mappingFlags(b).find(" hg"), std::string::npos) << mappingFlags(b);
  for (void* b : blocks) std::free(b);
}

}  // namespace
