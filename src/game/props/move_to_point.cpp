/*
 * Closes the share Speed of the remaining gap each frame: at 0.5, 8 units become 4, then 2.
 */
#include "game/props/move_to_point.h"

#include "engine/core/scene_object.h"

namespace Halvane {

HV_REGISTER_COMPONENT(MoveToPoint);

void MoveToPoint::lateUpdate() {
  hv::Transform& t = transform();
  const hv::Vec3 p = t.position();
  t.setPosition(p + Speed * (ToTransform - p));
}

}  // namespace Halvane
