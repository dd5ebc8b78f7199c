/*
 * Keeps a carried creature's agent off until a ray along its own down axis meets something and the
 * countdown has nearly run out, then rests until the agent is next disabled.
 */
#include "game/entities/nav_agent_ground_check.h"

#include "engine/core/scene_object.h"
#include "engine/nav/nav_agent.h"
#include "engine/physics/physics.h"

namespace Halvane {

HV_REGISTER_COMPONENT(NavAgentGroundCheck);

void NavAgentGroundCheck::start() { _navMeshAgent = getComponent<hv::NavAgent>(); }

void NavAgentGroundCheck::fixedUpdate() {
  if (_afterPuttedTimer > 0) --_afterPuttedTimer;
  hv::NavAgent* agent = _navMeshAgent.get();
  if (!agent) return;
  if (agent->enabled()) {
    // Nothing to check until the agent is switched off, which wakes the check.
    if (_afterPuttedTimer == 0) {
      agent->wakeOnDisable(*this, Hook::FixedUpdate);
      rest(Hook::FixedUpdate);
    }
    return;
  }
  if (agent->isOnNavMesh()) return;
  const hv::Transform& t = transform();
  // DisableNavmesh sets 10 and each step decrements first, so the ninth step reads 1 and can pass.
  if (hv::Physics::raycast(t.position(), -t.up(), CheckLenghtRay) && _afterPuttedTimer <= 1)
    agent->setEnabled(true);
}

void NavAgentGroundCheck::DisableNavmesh() {
  if (hv::NavAgent* agent = _navMeshAgent.get()) agent->setEnabled(false);
  _afterPuttedTimer = 10;
}

}  // namespace Halvane
