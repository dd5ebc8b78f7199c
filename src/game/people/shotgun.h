#pragma once
// Guns. A gun fires on request: the shooter sets ShootTo and asks for a shot
// (requestShot raises Shooted), and the gun's own physics step fires once its
// reload counter allows.
#include <cstdint>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/ref.h"
#include "engine/core/reflect.h"

namespace hv {
class ParticleSystem;
class Transform;
}  // namespace hv

namespace Halvane {

// "No aim point": the gun fires straight along its muzzle.
inline constexpr hv::Vec3 kNoAimPoint{0.666f, 0.666f, 0.666f};

// The gun's numbers, set on its template.
struct weapon {
  int32_t ShootSpeed = 0;  // reload counter after a shot; also the shooter's animation lock
  int32_t Damage = 0;      // given to each bullet
  int32_t BulletsPerFire = 1;
  int32_t ReloadTimer = 0;  // falls by 3 per physics step; ready at 0 or below
  bool Shooted = false;     // a shot has been requested
  hv::TemplateRef BulletInstance;
  hv::Vec3 ShootTo = kNoAimPoint;

  template <typename R>
  static void reflectFields(hv::RecordBuilder<R>& r) {
    r.field("ShootSpeed", &weapon::ShootSpeed)
        .field("Damage", &weapon::Damage)
        .field("BulletsPerFire", &weapon::BulletsPerFire)
        .field("ReloadTimer", &weapon::ReloadTimer)
        .field("Shooted", &weapon::Shooted)
        .field("BulletInstance", &weapon::BulletInstance)
        .field("ShootTo", &weapon::ShootTo);
  }
  static void reflect(hv::RecordBuilder<weapon>& r) { reflectFields(r); }
};

class ShotgunAbstract : public weapon {
 public:
  virtual ~ShotgunAbstract() = default;
  // BulletsPerFire copies of `bullet` from the muzzle: straight along its rotation,
  // or turned to look at `shootTo`; each with its own spread.
  virtual void Shoot(const hv::TemplateRef& bullet, hv::Transform& startPositionObject);
  virtual void Shoot(const hv::TemplateRef& bullet, hv::Transform& startPositionObject,
                     const hv::Vec3& shootTo);
  static void reflect(hv::RecordBuilder<ShotgunAbstract>& r) { reflectFields(r); }

 protected:
  void fire(const hv::TemplateRef& bullet, hv::Transform& muzzle, const hv::Quat& aim);
};

// On every gun (the name covers all three kinds).
class Shotgun : public hv::Component {
  HV_CLASS(Shotgun, hv::Component)
 public:
  ShotgunAbstract ShotgunInst;
  hv::Ref<hv::ParticleSystem> Particles;  // the muzzle emitter; its object is the muzzle

  void fixedUpdate() override;
  // The readiness check: fires a requested shot, returning the new reload counter.
  int32_t CheckShoot();
  // Asks for a shot (Shooted), fired by the gun's next physics step once it has
  // reloaded. A gun with no shot asked for and its reload done rests its step.
  void requestShot() {
    ShotgunInst.Shooted = true;
    wake(Hook::FixedUpdate);
  }
  // The muzzle: the emitter's object, else the gun itself.
  hv::Transform& muzzle() const;

  static void reflect(hv::ClassBuilder<Shotgun>& c);  // in the .cpp, where the emitter is known
};

}  // namespace Halvane
