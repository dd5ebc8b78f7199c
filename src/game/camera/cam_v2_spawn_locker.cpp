/*
 * Raises the live camera's window flag while the panel is enabled and lowers it on disable; with
 * no live camera, just the log line is written.
 */
#include "game/camera/cam_v2_spawn_locker.h"

#include "engine/base/log.h"
#include "engine/core/scene_object.h"
#include "game/camera/cam_move_v2.h"

namespace Halvane {

void CamV2SpawnLocker::onEnable() {
  hv::Log::info("SpawnBlocked");
  if (CamMove_v2* cam = CamMove_v2::staticCam.get()) {
    cam->isWindowOpened = true;
    // A Default guard leaves this flag alone.
    if (lockerMode == LockerMode::Manual_movement) cam->isManualMovement = true;
  }
}

void CamV2SpawnLocker::onDisable() {
  hv::Log::info("SpawnUnblocked");
  if (CamMove_v2* cam = CamMove_v2::staticCam.get()) {
    cam->isWindowOpened = false;
    if (lockerMode == LockerMode::Manual_movement) cam->isManualMovement = false;
  }
}

HV_REGISTER_COMPONENT(CamV2SpawnLocker);

}  // namespace Halvane
