#pragma once
// Between a person and its things: the shot (animation, then a request on the
// held gun) and the props shown in the hand by animation events.
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/coroutine.h"
#include "engine/core/math.h"
#include "engine/core/ref.h"
#include "engine/core/reflect.h"

namespace hv {
class Animator;
class SceneObject;
}  // namespace hv

namespace Halvane {

struct ShootingByDclass {
  // Plays the shot on layer 0, waits half the state's whole seconds in
  // milliseconds, then asks the gun to fire at shootTo. Does nothing while the
  // gun reloads (the round is already spent by the caller).
  static hv::Task FireByWeapon(hv::Ref<hv::Animator> animatorInst, std::string PlayName,
                               hv::Ref<hv::SceneObject> weaponInstance, hv::Vec3 shootTo);
  // The wait of FireByWeapon for a state of that length.
  static int waitMsFor(float stateLengthSeconds);
};

// On a person's model: food and newspaper props shown in the hand.
class dclassItemAnimations : public hv::Component {
  HV_CLASS(dclassItemAnimations, hv::Component)
 public:
  std::vector<hv::Ref<hv::SceneObject>> propsInHand;
  hv::Ref<hv::SceneObject> GasetaInHand;

  // 1 shows, any other value hides.
  void TakeGaseta(int truefalser);
  // Shows or hides one prop picked at random; an empty pick does nothing.
  void TakeEat(int truefalser);

  static void reflect(hv::ClassBuilder<dclassItemAnimations>& c) {
    c.field("propsInHand", &dclassItemAnimations::propsInHand)
        .field("GasetaInHand", &dclassItemAnimations::GasetaInHand)
        .method("TakeGaseta", &dclassItemAnimations::TakeGaseta)
        .method("TakeEat", &dclassItemAnimations::TakeEat);
  }
};

}  // namespace Halvane
