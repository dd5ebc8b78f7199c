// A scene file, loaded the way the game opens a map: into a fresh world with every
// game component registered, so each component's fields are read from the bytes
// and template instances come from the real assets.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/core/scene.h"
#include "engine/core/world.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  hvfuzz::setUp();
  hv::World world;
  world.scenes().registerSource("Fuzz", std::string(hvfuzz::asText(data, size)));
  world.scenes().loadScene("Fuzz");
  return 0;
}
