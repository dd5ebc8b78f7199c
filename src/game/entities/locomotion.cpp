/*
 * Turns movement speed into the weight of an animation layer, and sends frightened creatures
 * running. The walking calls pick a velocity source, agent or rigid body, and share one blend,
 * which fades the layer out when the speed is too low. Flight steers the agent and also rewrites
 * the creature's record, so that both agree on where it is going.
 */
#include "game/entities/locomotion.h"

#include <algorithm>

#include "engine/anim/animator.h"
#include "engine/core/scene_object.h"
#include "engine/nav/nav_agent.h"
#include "engine/physics/rigidbody.h"
#include "game/entities/alive_form.h"

namespace Halvane {

namespace {
// Speed is scaled so that 10 units per second or more counts as 1. At a speed of 5 with a
// multiplier of 1 the weight is 0.5, provided valueToStop is below 0.5; otherwise the layer eases
// out. The weight is set directly on the way up and is smoothed only on the way down.
void blend(hv::Animator* animator, int layer, const hv::Vec3& velocity, float valueToStop,
           float speedMultiplier, float lerpSpeed) {
  const float speed = std::clamp(glm::length(velocity), 0.f, 10.f) / 10.f;
  if (valueToStop < speed)
    animator->setLayerWeight(layer, speed * speedMultiplier);
  else
    WalkingAnimationUtility::EaseOut(animator, layer, lerpSpeed);
}
}  // namespace

void WalkingAnimationUtility::Animate(hv::Animator* animator, hv::NavAgent* navMesh, hv::Rigidbody* rigidBody,
                                      int layerSource, float valueToStop, float speedMultiplier,
                                      float lerpSpeed) {
  if (!animator) return;
  // An agent that is off or away from the navigation surface is passed over, and the body's
  // velocity is used instead.
  if (navMesh && navMesh->enabled() && navMesh->isOnNavMesh())
    AnimateWalk(animator, layerSource, navMesh, valueToStop, speedMultiplier, lerpSpeed);
  else if (rigidBody)
    AnimateWalk(animator, layerSource, rigidBody, valueToStop, speedMultiplier, lerpSpeed);
  else
    EaseOut(animator, layerSource, lerpSpeed);
}

void WalkingAnimationUtility::AnimateWalk(hv::Animator* animator, int layerSource, hv::Rigidbody* rigidBody,
                                          float valueToStop, float speedMultiplier, float lerpSpeed) {
  if (!animator) return;
  if (!rigidBody) return EaseOut(animator, layerSource, lerpSpeed);
  blend(animator, layerSource, rigidBody->velocity(), valueToStop, speedMultiplier, lerpSpeed);
}

void WalkingAnimationUtility::AnimateWalk(hv::Animator* animator, int layerSource, hv::NavAgent* navMesh,
                                          float valueToStop, float speedMultiplier, float lerpSpeed) {
  if (!animator) return;
  if (!navMesh) return EaseOut(animator, layerSource, lerpSpeed);
  blend(animator, layerSource, navMesh->velocity(), valueToStop, speedMultiplier, lerpSpeed);
}

// Each call removes a fraction of the remaining weight: with lerpSpeed 0.25, 0.8 becomes 0.6 and
// then 0.45. The fade therefore depends on how often it is called, and a lerpSpeed of 1 clears the
// layer at once.
void WalkingAnimationUtility::EaseOut(hv::Animator* animator, int layerSource, float lerpSpeed) {
  if (!animator) return;
  const float w = animator->getLayerWeight(layerSource);
  animator->setLayerWeight(layerSource, w + (0.f - w) * std::clamp(lerpSpeed, 0.f, 1.f));
}

void InteractiveMethods::FearByObject(const hv::Vec3& agressorPoint, hv::Transform& targetTransform) {
  hv::NavAgent* agent = targetTransform.sceneObject().getComponent<hv::NavAgent>();
  if (!agent || !agent->enabled() || !agent->isOnNavMesh()) return;
  const hv::Vec3 away = targetTransform.position() - agressorPoint;
  const float len = glm::length(away);
  // Standing exactly on the aggressor gives no direction, and dividing by zero would spoil the
  // destination; a zero direction makes it the creature's own position.
  const hv::Vec3 dir = len > 0 ? away / len : hv::Vec3(0, 0, 0);
  // For example, a target at (3, 0, 4) fleeing the origin has direction (0.6, 0, 0.8) and heads
  // for (12, 0, 16).
  const hv::Vec3 flight = targetTransform.position() + dir * 15.f;
  agent->setDestination(flight);
  // A living thing's own walking decision heads for its point of interest while
  // it wants to walk, or stands still: make the flight point that, with the wish
  // to walk at its height, or the next physics step would undo the flight. The
  // next think picks a new point as usual.
  if (IAliveForm* alive = targetTransform.sceneObject().getComponent<IAliveForm>())
    if (AliveForm* form = AliveFormFieldGetter(alive).form) {
      form->PointOfInterests = flight;
      form->walking = 100;
    }
}

}  // namespace Halvane
