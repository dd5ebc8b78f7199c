#pragma once
// Guns, bullets and pick-ups. A gun fires on request: the shooter sets ShootTo and
// asks for a shot (requestShot raises Shooted), and the gun's own physics step
// fires once its reload counter allows. Bullets resolve their flight with one ray
// at once.
#include <cstdint>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/ref.h"
#include "engine/core/reflect.h"
#include "game/entities/kind_index.h"

namespace hv {
class AudioSource;
class ParticleSystem;
class SceneObject;
class Transform;
class World;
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

enum class WhatWeaponType : int32_t { pistol = 0, shotgun = 1, automatic_rifle = 2 };

class CheckWeapon : public hv::Component {
  HV_CLASS(CheckWeapon, hv::Component)
 public:
  WhatWeaponType WhatWeaponIs = WhatWeaponType::pistol;

  // Ammunition refill for a kind of gun.
  static int32_t FindPatrons(WhatWeaponType weaponType);

  static void reflect(hv::ClassBuilder<CheckWeapon>& c) {
    c.field("WhatWeaponIs", &CheckWeapon::WhatWeaponIs);
  }
};

enum class ImportantToolsList : int32_t { AmmoBox = 0, Medkit = 1 };

// Marks pick-ups.
class ImportantTools : public hv::Component {
  HV_CLASS(ImportantTools, hv::Component)
 public:
  ImportantToolsList ToolType = ImportantToolsList::AmmoBox;
  // Every object of a World carrying a pick-up mark.
  static KindIndex<ImportantTools>& Index(hv::World& world);
  void onCreate() override;
  void onDestroy() override;
  static void reflect(hv::ClassBuilder<ImportantTools>& c) { c.field("ToolType", &ImportantTools::ToolType); }
};

using RealeaseDelegate = void (*)(class Bullet_AI&);

// On the bullet template: child 0 is the bullet's body, child 1 its tracer.
class Bullet_AI : public hv::Component {
  HV_CLASS(Bullet_AI, hv::Component)
 public:
  static constexpr size_t kTracerChild = 1;

  hv::Ref<hv::SceneObject> CurrentVictim;
  int32_t damage = 0;

  // The bullet's flight: detach the tracer, cast one ray along the bullet's forward,
  // stick to what it hits, and hurt it when it is alive.
  void Releasation();
  // Raises the release callback bound on creation.
  void isRealeasation() {
    if (release_) release_(*this);
  }

  static void reflect(hv::ClassBuilder<Bullet_AI>& c) {
    c.field("CurrentVictim", &Bullet_AI::CurrentVictim)
        .field("damage", &Bullet_AI::damage)
        .method("Releasation", &Bullet_AI::Releasation);
  }

 private:
  static void releaseSelf(Bullet_AI& b) { b.Releasation(); }
  RealeaseDelegate release_ = &Bullet_AI::releaseSelf;  // bound from the start
};

// Gun sounds, played by the gun's animation events: clip number `step` on the
// gun's audio source.
class pistol_and_rifle_sounds : public hv::Component {
  HV_CLASS(pistol_and_rifle_sounds, hv::Component)
 public:
  std::vector<hv::SoundRef> soundSource;
  void ShootPlay(int step);
  static void reflect(hv::ClassBuilder<pistol_and_rifle_sounds>& c) {
    c.field("soundSource", &pistol_and_rifle_sounds::soundSource)
        .method("ShootPlay", &pistol_and_rifle_sounds::ShootPlay);
  }
};

class shotgSounds : public hv::Component {
  HV_CLASS(shotgSounds, hv::Component)
 public:
  std::vector<hv::SoundRef> shotgClips;
  void ShootSound(int step);
  static void reflect(hv::ClassBuilder<shotgSounds>& c) {
    c.field("shotgClips", &shotgSounds::shotgClips).method("ShootSound", &shotgSounds::ShootSound);
  }
};

}  // namespace Halvane

HV_ENUM_NAMES(Halvane::WhatWeaponType, {"pistol", Halvane::WhatWeaponType::pistol},
              {"shotgun", Halvane::WhatWeaponType::shotgun},
              {"automatic_rifle", Halvane::WhatWeaponType::automatic_rifle})
HV_ENUM_NAMES(Halvane::ImportantToolsList, {"AmmoBox", Halvane::ImportantToolsList::AmmoBox},
              {"Medkit", Halvane::ImportantToolsList::Medkit})
