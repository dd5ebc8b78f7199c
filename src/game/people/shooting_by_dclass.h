#pragma once
// A person's shot: the animation, then a request on the held gun.
#include <string>

#include "engine/core/coroutine.h"
#include "engine/core/math.h"
#include "engine/core/ref.h"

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

}  // namespace Halvane
