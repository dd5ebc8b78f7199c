/*
 * Hands a living record its scene object, animator and agent at creation, then drives its
 * heartbeat and, while the object is alive, its sight on each physics step.
 */
#include "game/entities/test_living_form.h"

#include "engine/anim/animator.h"
#include "engine/core/scene_object.h"
#include "engine/nav/nav_agent.h"

namespace Halvane {

HV_REGISTER_COMPONENT(TestLivingForm);

void TestLivingForm::onCreate() {
  form.IncludedObjects.parentGameObject = &sceneObject();
  form.components.Set(getComponent<hv::Animator>(), getComponent<hv::NavAgent>());
}

void TestLivingForm::fixedUpdate() {
  form.CirclingHeart();
  if (sceneObject().alive()) form.EyesFOV(transform().position(), transform().forward());
}

}  // namespace Halvane
