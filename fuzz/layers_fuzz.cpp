// The layer config (assets/config/layers.json): its layer names and its table
// of layer pairs that do not collide, both read from the same text.
#include <cstddef>
#include <cstdint>

#include "engine/core/layers.h"
#include "engine/physics/internal/layer_collisions.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  hvfuzz::setUp();
  auto text = hvfuzz::asText(data, size);
  hv::layers_detail::parseLayerTable(text, "config/layers.json");
  hv::physics_detail::parseLayerCollisions(text, "config/layers.json");
  return 0;
}
