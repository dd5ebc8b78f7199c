/*
 * Checks after each frame's updates whether the saved object has a navigation agent and switches
 * the stick only on a change; with nothing saved it is hidden.
 */
#include "game/camera/enable_joystick_by_saved_obj.h"

#include "engine/core/scene_object.h"
#include "engine/nav/nav_agent.h"
#include "game/camera/cam_move_v2.h"

namespace Halvane {

void EnableJoystickBySavedObj::lateUpdate() {
  hv::SceneObject* stick = joystick.get();
  if (!stick) return;
  hv::SceneObject* saved = CamMove_v2::Saved();
  const bool walks = saved && saved->getComponent<hv::NavAgent>();
  if (stick->activeSelf() != walks) stick->setActive(walks);
}

HV_REGISTER_COMPONENT(EnableJoystickBySavedObj);

}  // namespace Halvane
