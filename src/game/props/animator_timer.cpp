/*
 * Lowers a named animator integer once per physics step, looking the animator up again while none
 * is cached.
 */
#include "game/props/animator_timer.h"

#include <algorithm>

#include "engine/anim/animator.h"
#include "engine/core/scene_object.h"
#include "game/props/find_animator.h"

namespace Halvane {

void AnimatorTimer::onCreate() { findAnimator(animator_, sceneObject()); }

void AnimatorTimer::fixedUpdate() {
  hv::Animator* anim = findAnimator(animator_, sceneObject());
  if (!anim || StateName.empty()) return;
  // Clamping after the subtraction holds a finished count at 0.
  anim->setInteger(StateName, std::clamp(anim->getInteger(StateName) - 1, 0, 999));
}

HV_REGISTER_COMPONENT(AnimatorTimer);

}  // namespace Halvane
