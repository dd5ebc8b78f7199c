#pragma once
// Locomotion helpers of people and anomalies: the walking layer blended by speed,
// and flight.
#include "engine/core/math.h"

namespace hv {
class Animator;
class NavAgent;
class Rigidbody;
class Transform;
}  // namespace hv

namespace Halvane {

struct WalkingAnimationUtility {
  // The agent's speed while it is enabled and on the surface, else the body's;
  // with neither the layer eases out.
  static void Animate(hv::Animator* animator, hv::NavAgent* navMesh, hv::Rigidbody* rigidBody,
                      int layerSource, float valueToStop, float speedMultiplier, float lerpSpeed);
  // Speed = |velocity| clamped to [0, 10] / 10. Above valueToStop the layer weight
  // is speed x speedMultiplier, else it eases towards 0 by lerpSpeed.
  static void AnimateWalk(hv::Animator* animator, int layerSource, hv::Rigidbody* rigidBody,
                          float valueToStop, float speedMultiplier, float lerpSpeed);
  static void AnimateWalk(hv::Animator* animator, int layerSource, hv::NavAgent* navMesh, float valueToStop,
                          float speedMultiplier, float lerpSpeed);
  static void EaseOut(hv::Animator* animator, int layerSource, float lerpSpeed);
};

struct InteractiveMethods {
  // The target's agent heads 15 units straight away from agressorPoint (standing
  // on the point itself: its own position). A living target also takes that point
  // as its point of interest and wants to walk, so its own walking decision keeps
  // the flight going until it next thinks.
  static void FearByObject(const hv::Vec3& agressorPoint, hv::Transform& targetTransform);
};

}  // namespace Halvane
