/*
 * Slides a door leaf between its closed and open positions, following layer 0 of the animator.
 * onCreate must run while the leaf stands closed, because that position is the base of each later
 * move. Without an animator the door closes.
 */
#include "game/props/door_leaf.h"

#include <algorithm>

#include "engine/anim/animator.h"
#include "engine/core/scene_object.h"
#include "engine/core/time.h"
#include "engine/nav/nav_components.h"
#include "game/props/find_animator.h"

namespace Halvane {

void DoorLeaf::onCreate() {
  findAnimator(animator_, sceneObject());
  navDoor_ = sceneObject().getComponent<hv::NavDoor>();
  if (hv::SceneObject* leaf = Leaf.get()) closedLocal_ = leaf->transform().localPosition();
}

void DoorLeaf::fixedUpdate() {
  hv::Animator* anim = findAnimator(animator_, sceneObject());
  const bool wantOpen = anim && anim->getCurrentStateInfo(0).isName(OpenState);
  const float travel = glm::length(OpenOffset);
  const float stepShare = travel > 0 ? OpenSpeed * hv::Time::fixedDeltaTime() / travel : 1.f;
  // Reversing midway continues from the current share: at 0.6 with a step of 0.04, closing gives
  // 0.56.
  openness_ = std::clamp(openness_ + (wantOpen ? stepShare : -stepShare), 0.f, 1.f);
  if (hv::SceneObject* leaf = Leaf.get())
    leaf->transform().setLocalPosition(closedLocal_ + OpenOffset * openness_);
  // Walkers pass only through a doorway that is fully open and staying open.
  open_ = wantOpen && openness_ >= 1.f;
  if (hv::NavDoor* door = navDoor_.get()) door->isOpen = open_;
}

HV_REGISTER_COMPONENT(DoorLeaf);

}  // namespace Halvane
