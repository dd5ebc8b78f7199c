#include "engine/platform/large_pages.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(LargePages, AskedForOnlyWhenTheKernelAllowsAndNobodyElseDecided) {
  struct Case {
    const char* tunables;
    const char* mode;
    bool secure;
    std::string want;
  } cases[] = {
      {nullptr, "always [madvise] never", false, "glibc.malloc.hugetlb=1"},
      {nullptr, "[always] madvise never", false, "glibc.malloc.hugetlb=1"},
      {nullptr, "always madvise [never]", false, ""},          // switched off
      {nullptr, nullptr, false, ""},                           // no such setting on this kernel
      {"glibc.malloc.hugetlb=0", "always [madvise] never", false, ""},  // the user's choice
      {"", "always [madvise] never", false, ""},               // set, even if empty
      {"glibc.malloc.check=3", "always [madvise] never", false, ""},
      {nullptr, "always [madvise] never", true, ""},           // raised rights: tunables dropped
  };
  for (const Case& c : cases)
    EXPECT_EQ(hv::largePagesSetting(c.tunables, c.mode, c.secure), c.want)
        << (c.tunables ? c.tunables : "(unset)") << " / " << (c.mode ? c.mode : "(none)") << " / "
        << c.secure;
}

}  // namespace
