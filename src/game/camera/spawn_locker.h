#pragma once
// Window guards and the physics switch of loose items.
#include <cstdint>

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/core/reflect.h"

namespace hv {
class BoxCollider;
class Rigidbody;
}  // namespace hv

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

// A loose item falls and collides; hanging under a parent (a hand, a holster) it
// has no physics. Physics comes back only when the item is enabled again unparented.
class RigidBodySwitcher : public hv::Component {
  HV_CLASS(RigidBodySwitcher, hv::Component)
 public:
  hv::Ref<hv::Rigidbody> _rbSource;
  hv::Ref<hv::BoxCollider> _bcSource;
  bool isParented = false;

  void onEnable() override;
  void lateUpdate() override;
  static void reflect(hv::ClassBuilder<RigidBodySwitcher>& c) {
    c.field("isParented", &RigidBodySwitcher::isParented);
  }

 private:
  void dropPhysics();
};

}  // namespace Halvane

HV_ENUM_NAMES(Halvane::LockerMode, {"Default", Halvane::LockerMode::Default},
              {"Manual_movement", Halvane::LockerMode::Manual_movement});
