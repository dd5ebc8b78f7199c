/*
 * Runs a door from its animator in physics steps. One component lowers an integer parameter, while
 * the other reads the current state of layer 0, slides the leaf and passes the result to
 * navigation. They share no fields and meet only through the animator.
 */
#include "game/people/weapons_doors.h"

#include <algorithm>

#include "engine/anim/animator.h"
#include "engine/core/scene_object.h"
#include "engine/core/time.h"
#include "engine/nav/nav_components.h"

namespace Halvane {

namespace {
// Searches again on each call while the reference is empty, so an animator missing at creation can
// still be picked up later.
hv::Animator* findAnimator(hv::Ref<hv::Animator>& cached, const hv::SceneObject& obj) {
  if (!cached) cached = obj.getComponentInChildren<hv::Animator>(true);
  return cached.get();
}
}  // namespace

void AnimatorTimer::onCreate() { findAnimator(animator_, sceneObject()); }

void AnimatorTimer::fixedUpdate() {
  hv::Animator* anim = findAnimator(animator_, sceneObject());
  if (!anim || StateName.empty()) return;
  // A value of 1 becomes 0 and stays there; 2000 drops straight to 999.
  anim->setInteger(StateName, std::clamp(anim->getInteger(StateName) - 1, 0, 999));
}

void DoorLeaf::onCreate() {
  findAnimator(animator_, sceneObject());
  navDoor_ = sceneObject().getComponent<hv::NavDoor>();
  if (hv::SceneObject* leaf = Leaf.get()) closedLocal_ = leaf->transform().localPosition();
}

void DoorLeaf::fixedUpdate() {
  hv::Animator* anim = findAnimator(animator_, sceneObject());
  const bool wantOpen = anim && anim->getCurrentStateInfo(0).isName(OpenState);
  const float travel = glm::length(OpenOffset);
  // Share of the full slide covered per step: 16 units per second over 8 units gives 2 per second,
  // so half a second to open. A zero offset switches in one step instead of dividing by zero.
  const float stepShare = travel > 0 ? OpenSpeed * hv::Time::fixedDeltaTime() / travel : 1.f;
  openness_ = std::clamp(openness_ + (wantOpen ? stepShare : -stepShare), 0.f, 1.f);
  if (hv::SceneObject* leaf = Leaf.get())
    leaf->transform().setLocalPosition(closedLocal_ + OpenOffset * openness_);
  // Walkers pass only through a doorway that is fully open and staying open.
  open_ = wantOpen && openness_ >= 1.f;
  if (hv::NavDoor* door = navDoor_.get()) door->isOpen = open_;
}

HV_REGISTER_COMPONENT(AnimatorTimer);
HV_REGISTER_COMPONENT(DoorLeaf);

}  // namespace Halvane
