#pragma once
// Which layers collide with which: one mask per layer, bit j of masks[i] set when
// layers i and j collide. Every pair collides unless the layer config says
// otherwise ({"ignoreCollisions": [["Ragdoll", "Creatures"], ...]} in
// assets/config/layers.json). The table is symmetric.
#include <array>
#include <cstdint>
#include <string_view>

namespace hv::physics_detail {

using LayerCollisionMasks = std::array<uint32_t, 32>;

// Reads the table from a layer config's text; bad entries are logged (naming
// `source`) and skipped, and a config without the key leaves every pair colliding.
LayerCollisionMasks parseLayerCollisions(std::string_view text, std::string_view source);

// The current table, read from the layer config on first use.
const LayerCollisionMasks& layerCollisions();
// False while every pair collides: the simulation then skips the test.
bool layerCollisionsFiltered();
// Counts changes to the table, so the physics worlds can drop contacts it no
// longer allows.
uint64_t layerCollisionsRevision();

}  // namespace hv::physics_detail
