/*
 * Looks up the main camera once at start and logs a warning when there is none.
 */
#include "game/camera/raycast_mouse.h"

#include "engine/base/log.h"
#include "engine/render/camera.h"

namespace Halvane {

void Raycast_mouse::start() {
  _mainCamera = hv::Camera::main();
  if (!_mainCamera) hv::Log::warning("_mainCamera is NULL");
}

HV_REGISTER_COMPONENT(Raycast_mouse);

}  // namespace Halvane
