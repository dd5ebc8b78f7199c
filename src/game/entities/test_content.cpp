/*
 * Ties a living record to its scene object, animator and agent at creation, then runs its
 * heartbeat and sight from the physics step. A separate damager finds records through the
 * IAliveForm interface of the objects around it.
 */
#include "game/entities/test_content.h"

#include <algorithm>
#include <vector>

#include "engine/anim/animator.h"
#include "engine/core/scene_object.h"
#include "engine/nav/nav_agent.h"
#include "engine/physics/physics.h"

namespace Halvane {

HV_REGISTER_COMPONENT(TestLivingForm);
HV_REGISTER_COMPONENT(TestDamager);

void TestLivingForm::onCreate() {
  form.IncludedObjects.parentGameObject = &sceneObject();
  form.components.Set(getComponent<hv::Animator>(), getComponent<hv::NavAgent>());
}

void TestLivingForm::fixedUpdate() {
  form.CirclingHeart();
  // Tested after the heartbeat, so an object no longer alive by then does no sight test.
  if (sceneObject().alive()) form.EyesFOV(transform().position(), transform().forward());
}

void TestDamager::fixedUpdate() {
  // Interval 25 acts on steps 25, 50 and so on; testing for 0 first keeps the modulo from dividing
  // by zero.
  if (interval <= 0 || ++counter_ % interval != 0) return;
  std::vector<hv::SceneObject*> hit;
  for (hv::Collider* c : hv::Physics::overlapSphere(transform().position(), radius)) {
    hv::SceneObject* o = &c->sceneObject();
    if (std::find(hit.begin(), hit.end(), o) != hit.end()) continue;
    hit.push_back(o);
    if (IAliveForm* alive = o->getComponent<IAliveForm>())
      if (IAliveConfigs* cfg = alive->GetField()) cfg->SetDamage(damage, withBlood);
  }
}

}  // namespace Halvane
