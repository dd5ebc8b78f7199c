#pragma once
// The walking layer of people and anomalies, blended by speed. (Flight is the
// living record's own: AliveForm::FleeFrom.)
#include "engine/core/math.h"

namespace hv {
class Animator;
class NavAgent;
class Rigidbody;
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

}  // namespace Halvane
