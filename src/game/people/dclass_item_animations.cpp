/*
 * Animation events switch the props in a person's hand through these methods, where a flag of
 * exactly 1 shows the prop and an empty reference is skipped.
 */
#include "game/people/dclass_item_animations.h"

#include "engine/core/scene_object.h"
#include "game/entities/mats.h"

namespace Halvane {

void dclassItemAnimations::TakeGaseta(int truefalser) {
  if (hv::SceneObject* g = GasetaInHand.get()) g->setActive(truefalser == 1);
}

void dclassItemAnimations::TakeEat(int truefalser) {
  if (propsInHand.empty()) return;
  const int pick = Mats::GetRandomInteger(0, static_cast<int>(propsInHand.size()));
  if (hv::SceneObject* prop = propsInHand[static_cast<size_t>(pick)].get()) prop->setActive(truefalser == 1);
}

HV_REGISTER_COMPONENT(dclassItemAnimations);

}  // namespace Halvane
