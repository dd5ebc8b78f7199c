#include "game/anomalies/obx173.h"

#include "engine/core/report.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/nav/nav_agent.h"
#include "game/entities/danger_checker.h"
#include "game/entities/near_obj_utilities.h"
#include "game/people/dclass.h"

namespace Halvane {

HV_REGISTER_COMPONENT(obx173);

void obx173::bindComponents() {
  if (!_navMeshAgent) _navMeshAgent = sceneObject().getComponent<hv::NavAgent>();
  if (!_moveSound) _moveSound = sceneObject().getComponent<hv::AudioSource>();
  if (!_danger) _danger = sceneObject().getComponent<DangerChecker>();
}

void obx173::onCreate() {
  murderconfigs.IncludedObjects.parentGameObject = &sceneObject();
  bindComponents();
}

void obx173::start() {
  bindComponents();
  // The scrape runs all the time; moving only turns it up.
  if (hv::AudioSource* s = _moveSound.get()) {
    s->loop = true;
    if (!s->isPlaying()) s->play();
  }
  // Put down in front of watchers, it is seen before its first step.
  NearObjUtilities query;
  takeSightings(query.RaycastedArrayByComponent(transform(), kWatchRadius, "Dclass", kEyeHeight));
}

bool obx173::seen() const {
  const DangerChecker* d = _danger.get();
  return d && d->discoveredTimer > kSeenAbove;
}

void obx173::setVolume(float v) {
  if (hv::AudioSource* s = _moveSound.get()) s->volume = v;
}

void obx173::update() {
  NearObjUtilities query;
  _people = query.NearestTarget(transform(), kEyeHeight, kTargetRadius, "Dclass");
  const std::vector<hv::Ref<hv::SceneObject>> watchers =
      query.RaycastedArrayByComponent(transform(), kWatchRadius, "Dclass", kEyeHeight);
  // Where they look before being turned: one turned this frame sees it next frame.
  takeSightings(watchers);
  ifManBravery_lookAtMe(watchers);
  ifManBravery_FearAndRun(watchers);
}

void obx173::fixedUpdate() {
  murderconfigs.CirclingHeart();
  // The heartbeat may have taken the statue away.
  if (!alive()) return;
  hv::NavAgent* agent = _navMeshAgent.get();
  if (agent && agent->enabled() && agent->isOnNavMesh())
    Main173Logic();
  else
    setVolume(0);  // carried, falling or off the surface: not scraping along
}

void obx173::onDisable() { setVolume(0); }

void obx173::Main173Logic() {
  hv::NavAgent* agent = _navMeshAgent.get();
  if (!agent) return;
  const bool isSeen = seen();
  if (!isSeen && agent->enabled()) {
    agent->setDestination(murderconfigs.PointOfInterests);
    murderconfigs.walking = kWalkingWhileFree;
    setVolume(1);
  } else if (isSeen && agent->enabled()) {
    agent->setDestination(transform().position());
    murderconfigs.walking = 0;
    setVolume(0);
    if (hv::Reporter* r = sceneObject().world().reporter())
      r->count(kWatchedReportGroup, sceneObject().templateName());
  }
  if (_people && !isSeen) {
    agent->setDestination(_people->transform().position());
    agent->speed = kChaseSpeed;
    SearchMens();
  } else if (!_people) {
    agent->speed = kWanderSpeed;
  }
}

void obx173::SearchMens() {
  hv::SceneObject* victim = _people.get();
  if (!victim) return;
  const hv::Vec3 at = victim->transform().position();
  if (hv::math::distance(at, transform().position()) >= kKillDistance) return;
  transform().setPosition(at);
  if (Dclass* d = victim->getComponent<Dclass>()) d->DClassConfigs.KillForm(true);
}

bool obx173::looksAt(const Dclass& subject, const hv::Vec3& point) {
  const Man& m = subject.DClassConfigs;
  if (!m.eyesOpen()) return false;
  const hv::Transform& t = subject.transform();
  return hv::math::angle(t.forward(), point - t.position()) < m.attentiviness * 0.5f;
}

void obx173::takeSightings(const std::vector<hv::Ref<hv::SceneObject>>& watchers) {
  DangerChecker* marker = _danger.get();
  // Held longer by someone else (the eye pods): a sighting would shorten it.
  if (!marker || marker->discoveredTimer >= kSighting) return;
  const hv::Vec3 me = transform().position();
  for (const hv::Ref<hv::SceneObject>& w : watchers) {
    hv::SceneObject* o = w.get();
    if (!o) continue;
    const Dclass* d = o->getComponent<Dclass>();
    // A person whose own step does not run does not look either.
    if (d && d->isActiveAndEnabled() && looksAt(*d, me)) {
      marker->discoveredTimer = kSighting;
      return;
    }
  }
}

void obx173::ifManBravery_lookAtMe(const std::vector<hv::Ref<hv::SceneObject>>& watchers) {
  const hv::Vec3 me = transform().position();
  for (const hv::Ref<hv::SceneObject>& w : watchers) {
    hv::SceneObject* o = w.get();
    if (!o) continue;
    hv::Transform& t = o->transform();
    const hv::Vec3 own = t.position();
    const hv::Vec3 point(me.x, own.y, me.z);
    // Standing right on the statue there is no direction to turn to.
    if (hv::math::distance(point, own) > 1e-4f) t.lookAt(point);
  }
}

void obx173::ifManBravery_FearAndRun(const std::vector<hv::Ref<hv::SceneObject>>& watchers) {
  const hv::Vec3 me = transform().position();
  for (const hv::Ref<hv::SceneObject>& w : watchers) {
    hv::SceneObject* o = w.get();
    if (!o) continue;
    Dclass* d = o->getComponent<Dclass>();
    if (!d) continue;
    if (d->bravery > kBraveEnough || hv::math::distance(o->transform().position(), me) > kFearDistance) break;
    d->DClassConfigs.FleeFrom(me);
  }
}

}  // namespace Halvane
