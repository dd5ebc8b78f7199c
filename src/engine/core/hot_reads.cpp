/*
 * Keeps an object's byte stretches sorted and merged, so that prefetching asks for no cache line
 * twice.
 */
#include "engine/core/hot_reads.h"

#include <algorithm>

namespace hv {

void ByteRanges::add(ByteRange r) {
  if (r.to <= r.from) return;
  auto at = std::lower_bound(ranges_.begin(), ranges_.end(), r,
                             [](const ByteRange& a, const ByteRange& b) { return a.from < b.from; });
  ranges_.insert(at, r);
  std::vector<ByteRange> joined;
  for (const ByteRange& next : ranges_) {
    // With [0, 8) held, [71, 80) joins it as 71 < 8 + 64, while [72, 80) stays apart.
    if (!joined.empty() && next.from < joined.back().to + kLine)
      joined.back().to = std::max(joined.back().to, next.to);
    else
      joined.push_back(next);
  }
  ranges_ = std::move(joined);
}

void ByteRanges::add(const ByteRanges& other) {
  for (const ByteRange& r : other.ranges_) add(r);
}

}  // namespace hv
