#include "game/people/shotgun.h"

#include "engine/anim/animator.h"
#include "engine/anim/figure_poser.h"
#include "engine/core/random.h"
#include "engine/core/report.h"
#include "engine/core/scene_object.h"
#include "engine/core/world.h"
#include "engine/render/effects.h"
#include "game/people/bullet_ai.h"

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

HV_REGISTER_COMPONENT(Shotgun);

}  // namespace Halvane
