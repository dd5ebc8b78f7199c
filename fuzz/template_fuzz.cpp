// A template file, loaded as the catalogue loads one and then spawned twice, as
// placing it does: the copy runs the components' hooks on what was read.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/core/math.h"
#include "engine/core/scene_object.h"
#include "engine/core/templates.h"
#include "engine/core/world.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  hvfuzz::setUp();
  hv::World world;
  world.templates().registerSource("Fuzz/Template", std::string(hvfuzz::asText(data, size)));
  if (hv::SceneObject* root = world.templates().load("Fuzz/Template")) {
    world.instantiate(*root, hv::Vec3(0, 1, 0), hv::math::identity());
    world.instantiate(*root, hv::Vec3(3, 1, 0), hv::math::identity());
  }
  return 0;
}
