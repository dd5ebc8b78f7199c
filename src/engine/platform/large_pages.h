#pragma once

namespace hv {

// Asks for the heap to be backed by 2 MiB pages where the C library and the
// kernel allow it. Called once, first thing in main, before the heap is in use.
// Returns whether the hint was given (false on other systems, in sanitizer
// builds, or when the kernel has large pages switched off).
bool useLargePagesForHeap();

}  // namespace hv
