/*
 * Schedules a delayed call at creation that detaches the referenced part from its parent.
 */
#include "game/entities/untie_child.h"

#include "engine/core/scene_object.h"

namespace Halvane {

HV_REGISTER_COMPONENT(UntieChild);

// The method is found by this string, which must match the name registered in reflect().
void UntieChild::onCreate() { invoke("UntieMeyhod", TimerToUntie); }

void UntieChild::UntieMeyhod() {
  hv::SceneObject* part = UntieChildObject.get();
  if (!part) return;
  part->transform().setParent(nullptr, true);
  part->transform().setLocalScale({1, 1, 1});
}

}  // namespace Halvane
