/*
 * Tests a point against an axis-aligned box centred on the object's position.
 */
#include "game/entities/room_volume.h"

#include <cmath>

#include "engine/core/scene_object.h"

namespace Halvane {

HV_REGISTER_COMPONENT(RoomVolume);

bool RoomVolume::contains(const hv::Vec3& point) const {
  const hv::Vec3 d = point - transform().position();
  // Size 4 on an axis reaches 2 either way; a negative size contains nothing.
  return std::abs(d.x) <= size.x * 0.5f && std::abs(d.y) <= size.y * 0.5f && std::abs(d.z) <= size.z * 0.5f;
}

}  // namespace Halvane
