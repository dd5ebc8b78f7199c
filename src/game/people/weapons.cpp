#include "game/people/weapons.h"

#include "engine/anim/animator.h"
#include "engine/anim/figure_poser.h"
#include "engine/audio/audio_source.h"
#include "engine/core/random.h"
#include "engine/core/report.h"
#include "engine/core/scene_object.h"
#include "engine/core/templates.h"
#include "engine/core/world.h"
#include "engine/physics/physics.h"
#include "engine/render/effects.h"
#include "game/entities/alive_form.h"
#include "game/props/move_to_point.h"

namespace Halvane {

namespace {
constexpr int32_t kReloadPerStep = 3;
constexpr int kMuzzleFlash = 25;
constexpr float kBulletLifetime = 2.f;  // seconds; long enough for the hole to be seen

// A uniform integer angle in [-4, 4) degrees for each axis, drawn x, y, z.
hv::Vec3 spread() {
  const float x = static_cast<float>(hv::Random::range(-4, 4));
  const float y = static_cast<float>(hv::Random::range(-4, 4));
  const float z = static_cast<float>(hv::Random::range(-4, 4));
  return {x, y, z};
}
}  // namespace

void ShotgunAbstract::Shoot(const hv::TemplateRef& bullet, hv::Transform& startPositionObject) {
  fire(bullet, startPositionObject, startPositionObject.rotation());
}

void ShotgunAbstract::Shoot(const hv::TemplateRef& bullet, hv::Transform& startPositionObject,
                            const hv::Vec3& shootTo) {
  const hv::Vec3 dir = shootTo - startPositionObject.position();
  // Aiming at the muzzle itself has no direction: keep the muzzle's own.
  const hv::Quat aim =
      glm::dot(dir, dir) > 1e-12f ? hv::math::lookRotation(dir) : startPositionObject.rotation();
  fire(bullet, startPositionObject, aim);
}

void ShotgunAbstract::fire(const hv::TemplateRef& bullet, hv::Transform& muzzle, const hv::Quat& aim) {
  for (int32_t i = 0; i < BulletsPerFire; ++i) {
    hv::SceneObject* copy = hv::instantiate(bullet, muzzle.position(), aim);
    if (!copy) return;  // no bullet template: nothing to fire
    copy->transform().rotate(spread());
    if (auto* ai = copy->getComponent<Bullet_AI>()) {
      ai->damage = Damage;
      ai->isRealeasation();
    }
    hv::destroy(copy, kBulletLifetime);
  }
}

hv::Transform& Shotgun::muzzle() const {
  if (hv::ParticleSystem* p = Particles.get()) return p->transform();
  return transform();
}

void Shotgun::reflect(hv::ClassBuilder<Shotgun>& c) {
  c.field("ShotgunInst", &Shotgun::ShotgunInst)
      .field("Particles", &Shotgun::Particles)
      // The step counts the reload down and looks for a shot asked for.
      .hotReads(Hook::FixedUpdate, hv::inside(&Shotgun::ShotgunInst, &weapon::ReloadTimer, &weapon::Shooted));
}

int32_t Shotgun::CheckShoot() {
  if (!ShotgunInst.Shooted) return 0;
  ShotgunInst.Shooted = false;
  hv::Transform& from = muzzle();
  // Figures are posed only where a camera sees them: the hand holding the gun is
  // brought to the holder's current pose first, so a shot leaves from the same
  // place whether anyone watches or not.
  hv::FigurePoser::poseFigureOf(from);
  // Exact comparison on purpose: only the marker value itself means "no aim point".
  if (ShotgunInst.ShootTo == kNoAimPoint)
    ShotgunInst.Shoot(ShotgunInst.BulletInstance, from);
  else
    ShotgunInst.Shoot(ShotgunInst.BulletInstance, from, ShotgunInst.ShootTo);
  if (hv::ParticleSystem* p = Particles.get()) p->emit(kMuzzleFlash);
  // The gun's own "Fire" state carries the sound events (ShootPlay / ShootSound).
  if (auto* anim = getComponent<hv::Animator>()) anim->play("Fire", 0, 0.f);
  hv::World& world = sceneObject().world();
  if (hv::Reporter* r = world.reporter())
    r->event(world.time().physicsSteps, "shot",
             {{"name", sceneObject().templateName()},
              {"id", static_cast<int64_t>(sceneObject().instanceId())},
              {"bullets", static_cast<int64_t>(ShotgunInst.BulletsPerFire)}});
  return ShotgunInst.ShootSpeed;
}

void Shotgun::fixedUpdate() {
  if (ShotgunInst.ReloadTimer > 0) {
    ShotgunInst.ReloadTimer -= kReloadPerStep;
    return;
  }
  ShotgunInst.ReloadTimer = CheckShoot();
  // Nothing to count and nothing asked for: each step would find the same and
  // leave the counter at 0, until requestShot() wakes it.
  if (ShotgunInst.ReloadTimer == 0 && !ShotgunInst.Shooted) rest(Hook::FixedUpdate);
}

int32_t CheckWeapon::FindPatrons(WhatWeaponType weaponType) {
  switch (weaponType) {
    case WhatWeaponType::pistol: return hv::Random::range(8, 16);
    case WhatWeaponType::shotgun: return hv::Random::range(4, 8);
    case WhatWeaponType::automatic_rifle: return hv::Random::range(32, 64);
  }
  return hv::Random::range(1, 2);
}

void Bullet_AI::Releasation() {
  hv::Transform& self = transform();
  hv::Ref<hv::SceneObject> tracer;
  if (self.childCount() > kTracerChild) {
    tracer = &self.child(kTracerChild).sceneObject();
    tracer->transform().setParent(nullptr, true);
  }
  hv::RaycastHit hit;
  if (!hv::Physics::raycast(self.position(), self.forward(), hit)) return;
  hv::SceneObject* victim = hit.body ? hit.body : hit.object;
  if (!victim) return;
  self.setPosition(hit.point);
  if (hv::SceneObject* t = tracer.get())
    if (auto* move = t->getComponent<MoveToPoint>()) move->ToTransform = hit.point;
  self.setParent(&victim->transform(), true);
  CurrentVictim = victim;
  if (self.parent() != &victim->transform()) return;
  if (auto* alive = victim->getComponent<IAliveForm>())
    if (IAliveConfigs* form = alive->GetField()) form->SetDamage(damage, true);
}

namespace {
void playClip(hv::Component& owner, const std::vector<hv::SoundRef>& clips, int step) {
  if (step < 0 || static_cast<size_t>(step) >= clips.size()) return;
  if (auto* source = owner.getComponent<hv::AudioSource>())
    source->playOneShot(clips[static_cast<size_t>(step)]);
}
}  // namespace

void pistol_and_rifle_sounds::ShootPlay(int step) { playClip(*this, soundSource, step); }
void shotgSounds::ShootSound(int step) { playClip(*this, shotgClips, step); }

HV_REGISTER_COMPONENT(Shotgun);
HV_REGISTER_COMPONENT(CheckWeapon);
HV_REGISTER_COMPONENT(ImportantTools);

KindIndex<ImportantTools>& ImportantTools::Index(hv::World& world) {
  return world.slot<KindIndex<ImportantTools>>();
}

void ImportantTools::onCreate() { Index(sceneObject().world()).add(*this); }
void ImportantTools::onDestroy() { Index(sceneObject().world()).remove(*this); }
HV_REGISTER_COMPONENT(Bullet_AI);
HV_REGISTER_COMPONENT(pistol_and_rifle_sounds);
HV_REGISTER_COMPONENT(shotgSounds);

}  // namespace Halvane
