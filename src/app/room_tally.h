#pragma once
// The people of a run by room of the map: how many living people each room holds
// at the last sample, and on average over the samples (taken when the walk tally
// takes its own).
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/ref.h"
#include "engine/core/report.h"

namespace hv {
class World;
}
namespace Halvane {
class RoomVolume;
}

namespace halvane_app {

class RoomTally {
 public:
  // The rooms of the world's loaded maps, in creation order.
  explicit RoomTally(hv::World& world);
  bool empty() const { return rooms_.empty(); }
  // Each living person counts in the first room that holds it, or as outside.
  void sample();
  // Per room its people at the last sample, then those outside every room, then
  // per room ("NAME.mean") the mean over the samples.
  hv::ReportFields fields() const;

 private:
  std::vector<hv::Ref<Halvane::RoomVolume>> rooms_;
  std::vector<std::string> names_;
  std::vector<int64_t> last_;  // per room, then outside
  std::vector<int64_t> sums_;  // per room, over the samples
  int64_t samples_ = 0;
};

}  // namespace halvane_app
