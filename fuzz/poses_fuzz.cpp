// A figure pose file, parsed as a controller's first use parses the set it names.
#include <cstddef>
#include <cstdint>

#include "engine/anim/pose_set.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  hvfuzz::setUp();
  auto set = hv::FigurePoseSet::parse(hvfuzz::asText(data, size), "Fuzz/Figure.poses.json", "Fuzz/Figure");
  if (set) {
    (void)set->restPose();
    (void)set->guess("Idle", "Walk");
    (void)set->poseNames();
  }
  return 0;
}
