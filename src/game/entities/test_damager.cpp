/*
 * Counts physics steps and, on each interval-th one, damages the living records whose colliders
 * overlap a sphere around the object.
 */
#include "game/entities/test_damager.h"

#include <algorithm>
#include <vector>

#include "engine/core/scene_object.h"
#include "engine/physics/physics.h"
#include "game/entities/alive_form.h"

namespace Halvane {

HV_REGISTER_COMPONENT(TestDamager);

void TestDamager::fixedUpdate() {
  // An interval of 0 or less turns the damager off and leaves the counter still.
  if (interval <= 0 || ++counter_ % interval != 0) return;
  std::vector<hv::SceneObject*> hit;
  for (hv::Collider* c : hv::Physics::overlapSphere(transform().position(), radius)) {
    hv::SceneObject* o = &c->sceneObject();
    // An object with several colliders in the sphere takes the damage once per pulse, not once per
    // collider.
    if (std::find(hit.begin(), hit.end(), o) != hit.end()) continue;
    hit.push_back(o);
    if (IAliveForm* alive = o->getComponent<IAliveForm>())
      if (IAliveConfigs* cfg = alive->GetField()) cfg->SetDamage(damage, withBlood);
  }
}

}  // namespace Halvane
