/*
 * Gives objects a random life span, spawns copies of a template, loads further scenes and turns
 * objects, all from values listed in reflect. The life span is drawn and the scenes are loaded
 * once, in onCreate; the rest runs in update, scaled or timed by Time::deltaTime. The
 * registrations at the end enter the classes by name during static initialisation.
 */
#include "engine/core/builtin_components.h"

#include "engine/core/random.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/core/world.h"

namespace hv {

void Lifetime::reflect(ClassBuilder<Lifetime>& c) {
  c.field("minSeconds", &Lifetime::minSeconds).field("maxSeconds", &Lifetime::maxSeconds);
}

// The inner max keeps the range from turning inside out: a minimum of 3 with a maximum of 1 draws
// from 3 to 3.
void Lifetime::onCreate() { remaining = Random::range(minSeconds, std::max(minSeconds, maxSeconds)); }

void Lifetime::update() {
  remaining -= Time::deltaTime();
  if (remaining <= 0) destroy(&sceneObject());
}

void Spawner::reflect(ClassBuilder<Spawner>& c) {
  c.field("prefab", &Spawner::prefab)
      .field("interval", &Spawner::interval)
      .field("maxAlive", &Spawner::maxAlive)
      .field("halfExtents", &Spawner::halfExtents)
      .field("randomYaw", &Spawner::randomYaw);
}

void Spawner::update() {
  timer_ += Time::deltaTime();
  if (timer_ < interval) return;
  // The overshoot is dropped: with an interval of 1 and frames of 0.4 s, copies come at 1.2 and
  // 2.4 s. A full or template-less round also restarts the wait.
  timer_ = 0;
  // Refs to destroyed copies test false; they go before the count, or they would hold places
  // forever.
  std::erase_if(spawned_, [](const Ref<SceneObject>& r) { return !r; });
  if (static_cast<int32_t>(spawned_.size()) >= maxAlive) return;
  SceneObject* tpl = prefab.get();
  if (!tpl) return;
  Vec3 c = transform().position();
  Vec3 p{c.x + Random::range(-halfExtents.x, halfExtents.x),
         c.y + Random::range(-halfExtents.y, halfExtents.y),
         c.z + Random::range(-halfExtents.z, halfExtents.z)};
  Quat q = math::euler(0, Random::range(0.f, randomYaw), 0);
  if (SceneObject* o = instantiate(*tpl, p, q)) spawned_.emplace_back(o);
}

void AdditiveScenes::reflect(ClassBuilder<AdditiveScenes>& c) { c.field("scenes", &AdditiveScenes::scenes); }

void AdditiveScenes::onCreate() {
  for (const std::string& name : scenes) sceneObject().world().scenes().loadScene(name, LoadMode::Additive);
}

void Spinner::reflect(ClassBuilder<Spinner>& c) { c.field("degreesPerSecond", &Spinner::degreesPerSecond); }

void Spinner::update() { transform().rotate(degreesPerSecond * Time::deltaTime(), Space::World); }

HV_REGISTER_COMPONENT(Lifetime);
HV_REGISTER_COMPONENT(Spawner);
HV_REGISTER_COMPONENT(Spinner);
HV_REGISTER_COMPONENT(AdditiveScenes);

}  // namespace hv
