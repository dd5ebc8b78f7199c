#pragma once
// Window guards: panels that keep touches off the world while they are open.
#include <cstdint>

#include "engine/core/component.h"
#include "engine/core/reflect.h"

namespace Halvane {

enum class LockerMode : int32_t { Default = 0, Manual_movement = 1 };

// On a panel that blocks the world: while the panel is enabled the touch camera
// ignores world touches; in Manual_movement the camera also follows the saved
// creature. All guards share the camera's one flag, so closing any guarded
// window clears it.
class CamV2SpawnLocker : public hv::Component {
  HV_CLASS(CamV2SpawnLocker, hv::Component)
 public:
  LockerMode lockerMode = LockerMode::Default;

  void onEnable() override;
  void onDisable() override;
  static void reflect(hv::ClassBuilder<CamV2SpawnLocker>& c) {
    c.field("lockerMode", &CamV2SpawnLocker::lockerMode);
  }
};

}  // namespace Halvane

HV_ENUM_NAMES(Halvane::LockerMode, {"Default", Halvane::LockerMode::Default},
              {"Manual_movement", Halvane::LockerMode::Manual_movement});
