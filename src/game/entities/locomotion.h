#pragma once
// Locomotion helpers of people and anomalies: the walking layer blended by speed,
// and the navigation agent coming back on after a creature was carried. Flight is
// the living record's own (AliveForm::FleeFrom).
#include <cstdint>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/ref.h"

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
