/*
 * Plays the shooter's animation, waits, then leaves the aim point and a request on the gun, whose
 * own physics step fires it.
 */
#include "game/people/shooting_by_dclass.h"

#include "engine/anim/animator.h"
#include "engine/core/scene_object.h"
#include "game/people/shotgun.h"

namespace Halvane {

// Whole seconds are halved as integers: 5.7 gives 5, then 2 ms; anything under 2 gives 0, so no
// wait. The negated test also catches NaN.
int ShootingByDclass::waitMsFor(float stateLengthSeconds) {
  if (!(stateLengthSeconds > 0)) return 0;
  return static_cast<int>(stateLengthSeconds) / 2;
}

hv::Task ShootingByDclass::FireByWeapon(hv::Ref<hv::Animator> animatorInst, std::string PlayName,
                                        hv::Ref<hv::SceneObject> weaponInstance, hv::Vec3 shootTo) {
  hv::SceneObject* gunObject = weaponInstance.get();
  Shotgun* gun = gunObject ? gunObject->getComponent<Shotgun>() : nullptr;
  if (!gun || gun->ShotgunInst.ReloadTimer > 0) co_return;
  int delayMs = 0;
  if (hv::Animator* a = animatorInst.get()) {
    a->play(PlayName, 0, 0);
    delayMs = waitMsFor(a->getCurrentStateInfo(0).length);
  }
  if (delayMs > 0) {
    co_await hv::waitMs(delayMs);
    // The gun may have been dropped or destroyed meanwhile.
    gunObject = weaponInstance.get();
    gun = gunObject ? gunObject->getComponent<Shotgun>() : nullptr;
    if (!gun) co_return;
  }
  // Set before the request, because the gun reads ShootTo only when its step fires.
  gun->ShotgunInst.ShootTo = shootTo;
  gun->requestShot();
}

}  // namespace Halvane
