#pragma once

namespace hv {

// Starts the program over once, at the top of main, with the C library's
// allocator asked to back the heap with large pages, where that is possible and
// the caller left the allocator's settings alone. Returns only when it did not
// start over (not this C library, settings already given, large pages switched
// off, or the start failed); the program then runs on as it is.
void relaunchWithLargePages(char** argv);

// The value the allocator setting takes: empty when large pages should not be
// asked for. `tunables` is the environment's current setting (null when unset),
// `pagesMode` the kernel's large-page mode line ("always [madvise] never"),
// `secure` whether the process runs with raised rights.
const char* largePagesSetting(const char* tunables, const char* pagesMode, bool secure);

}  // namespace hv
