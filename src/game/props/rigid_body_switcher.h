#pragma once
// The physics switch of loose items.
#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/core/reflect.h"

namespace hv {
class BoxCollider;
class Rigidbody;
}  // namespace hv

namespace Halvane {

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
