#include "game/props/destroy_timer.h"

#include "engine/core/scene_object.h"
#include "engine/core/world.h"

namespace Halvane {

HV_REGISTER_COMPONENT(DestroyTimer);

void DestroyTimer::fixedUpdate() {
  TimerToDie -= 0.05f;
  if (TimerToDie <= 0) KillThis();
}

void DestroyTimer::KillThis() {
  // A second call in the same step (the object is freed at the end of the phase)
  // must not spawn a second copy.
  if (killed_) return;
  killed_ = true;
  if (SpawnAfterDie.isSet())
    if (hv::SceneObject* tpl = SpawnAfterDie.get())
      hv::instantiate(*tpl, transform().position(), hv::math::identity());
  hv::destroy(&sceneObject());
}

}  // namespace Halvane
