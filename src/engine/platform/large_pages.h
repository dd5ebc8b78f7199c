#pragma once

#include <cstddef>

namespace hv {

// The size of the pages the kernel backs a region marked for large pages with:
// 2 MiB on x86-64 and on ARM64 with 4 KiB base pages, 32 MiB on ARM64 with
// 16 KiB pages, 512 MiB with 64 KiB pages. 0 where there are none (other
// systems, a kernel without them, or with them switched off).
size_t largePageSize();

// Asks for the heap to be backed by large pages where the C library and the
// kernel allow it. Called once, first thing in main, before the heap is in use.
// Returns whether the hint was given (false on other systems, in sanitizer
// builds, when the kernel has large pages switched off, or when its large pages
// are too large to be worth it for the heap).
bool useLargePagesForHeap();

}  // namespace hv
