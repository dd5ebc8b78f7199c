#pragma once
// The navigation agent coming back on after a creature was carried.
#include <cstdint>

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/core/reflect.h"

namespace hv {
class NavAgent;
}

namespace Halvane {

// Turns the agent back on once the creature stands on something after being
// carried, and not before the put-down timer has run down.
class NavAgentGroundCheck : public hv::Component {
  HV_CLASS(NavAgentGroundCheck, hv::Component)
 public:
  hv::Ref<hv::NavAgent> _navMeshAgent;
  int16_t _afterPuttedTimer = 0;
  float CheckLenghtRay = 2;

  void start() override;
  void fixedUpdate() override;
  // Picked up: the agent is off for at least 9 physics steps.
  void DisableNavmesh();
  static void reflect(hv::ClassBuilder<NavAgentGroundCheck>& c) {
    c.field("CheckLenghtRay", &NavAgentGroundCheck::CheckLenghtRay);
  }
};

}  // namespace Halvane
