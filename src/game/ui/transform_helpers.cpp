#include "game/ui/transform_helpers.h"

#include "engine/core/scene_object.h"
#include "engine/core/world.h"

namespace Halvane {

HV_REGISTER_COMPONENT(UntieChild);
HV_REGISTER_COMPONENT(MoveToPoint);
HV_REGISTER_COMPONENT(DestroyTimer);

void UntieChild::onCreate() { invoke("UntieMeyhod", TimerToUntie); }

void UntieChild::UntieMeyhod() {
  hv::SceneObject* part = UntieChildObject.get();
  if (!part) return;
  part->transform().setParent(nullptr, true);
  part->transform().setLocalScale({1, 1, 1});
}

void MoveToPoint::lateUpdate() {
  hv::Transform& t = transform();
  const hv::Vec3 p = t.position();
  t.setPosition(p + Speed * (ToTransform - p));
}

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
