#pragma once
// Internal to props/: the animator a door's parts follow, looked up once.
#include "engine/anim/animator.h"
#include "engine/core/ref.h"
#include "engine/core/scene_object.h"

namespace Halvane {

inline hv::Animator* findAnimator(hv::Ref<hv::Animator>& cached, const hv::SceneObject& obj) {
  if (!cached) cached = obj.getComponentInChildren<hv::Animator>(true);
  return cached.get();
}

}  // namespace Halvane
