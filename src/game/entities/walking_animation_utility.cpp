/*
 * Turns movement speed into the weight of one animator layer. Animate picks the agent or the body
 * as the source, the AnimateWalk overloads pass its velocity to one shared blend, and that either
 * sets the weight or hands over to EaseOut. No state is kept here: the fade continues from the
 * weight the animator holds, so callers must keep calling for it to finish.
 */
#include "game/entities/walking_animation_utility.h"

#include <algorithm>

#include "engine/anim/animator.h"
#include "engine/core/scene_object.h"
#include "engine/nav/nav_agent.h"
#include "engine/physics/rigidbody.h"

namespace Halvane {

namespace {
void blend(hv::Animator* animator, int layer, const hv::Vec3& velocity, float valueToStop,
           float speedMultiplier, float lerpSpeed) {
  // Speed 3 gives 0.3 and 25 gives 1, so valueToStop is compared on a 0 to 1 scale, and at 1 or
  // more the layer only fades.
  const float speed = std::clamp(glm::length(velocity), 0.f, 10.f) / 10.f;
  // The weight jumps straight to its walking value; only the fall is gradual. The product is not
  // clamped here: 0.5 with multiplier 3 asks for 1.5.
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
  // An agent that qualifies wins even when standing still; the body's velocity is then ignored.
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

void WalkingAnimationUtility::EaseOut(hv::Animator* animator, int layerSource, float lerpSpeed) {
  if (!animator) return;
  const float w = animator->getLayerWeight(layerSource);
  // Weight 0.8 with lerpSpeed 0.25 goes to 0.6, then 0.45. The step is per call, not per second,
  // so the fade follows the call rate; 1 or more reaches 0 at once.
  animator->setLayerWeight(layerSource, w + (0.f - w) * std::clamp(lerpSpeed, 0.f, 1.f));
}

}  // namespace Halvane
