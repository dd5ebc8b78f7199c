// Living entities: the per-step heartbeat with the registry turn (one sight test
// per step) for a crowd, and the statue's per-frame perception among 1,000
// people (nearest visible person within 400, every visible person within 90).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/layers.h"
#include "engine/core/random.h"
#include "engine/core/scene_object.h"
#include "engine/core/world.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics.h"
#include "game/entities/alive_form.h"
#include "game/entities/consistent_obj_container.h"
#include "game/entities/danger_checker.h"
#include "game/entities/interesting_objects.h"
#include "game/entities/near_obj_utilities.h"

namespace {

// Builds a static crowd once per benchmark run, then times direct calls into the entity code
// against it; no world frame runs, so nobody moves between iterations. Crowd owns the world, the
// people and one form per person, and fills the global DclassContainer that both the heartbeat
// loop and the registry turn work through. The empty component here only gives the perception
// queries a class name to search for.
class EntitiesBenchSubject : public hv::Component {
  HV_CLASS(EntitiesBenchSubject, hv::Component)
};
HV_REGISTER_COMPONENT(EntitiesBenchSubject);

// People as 8-tall capsules over a 500 x 500 floor with a few walls; a danger
// marker every 50 people.
struct Crowd {
  std::unique_ptr<hv::World> world = std::make_unique<hv::World>();
  std::vector<hv::SceneObject*> people;
  // Parallel to people: forms[i] belongs to people[i]. Declared after world, so the forms are
  // destroyed before the objects they point at.
  std::vector<std::unique_ptr<Halvane::Man>> forms;

  explicit Crowd(int n) {
    // A fixed seed repeats the same layout every run. Walls are drawn before people, so they stand
    // in the same places whatever n is.
    hv::Random::seed(1);
    Halvane::InterestingObjects::Reset();
    // The container is global and would otherwise carry entries over from an earlier crowd.
    Halvane::DclassContainer() = {};
    hv::SceneObject* floor = world->createObject("floor");
    // Centre at -1 with a thickness of 2 puts the top surface at y = 0, where the people stand.
    floor->transform().setPosition({0, -1, 0});
    floor->setLayer(hv::Layers::nameToLayer("Floor"));
    floor->addComponent<hv::MeshCollider>()->size = {500, 2, 500};
    for (int i = 0; i < 40; ++i) {
      hv::SceneObject* wall = world->createObject("wall");
      wall->transform().setPosition({hv::Random::range(-240.f, 240.f), 9, hv::Random::range(-240.f, 240.f)});
      wall->setLayer(hv::Layers::nameToLayer("Walls"));
      wall->addComponent<hv::BoxCollider>()->size = i % 2 ? hv::Vec3(40, 18, 1) : hv::Vec3(1, 18, 40);
    }
    for (int i = 0; i < n; ++i) {
      hv::SceneObject* o = world->createObject("person");
      o->transform().setPosition({hv::Random::range(-240.f, 240.f), 0, hv::Random::range(-240.f, 240.f)});
      o->transform().setEulerAngles({0, hv::Random::range(0.f, 360.f), 0});
      o->setLayer(hv::Layers::nameToLayer("Creatures"));
      auto* c = o->addComponent<hv::CapsuleCollider>();
      c->radius = 1;
      c->height = 8;
      // Half the height, so the capsule spans y 0 to 8 with the object's origin at its feet.
      c->center = {0, 4, 0};
      o->addComponent<EntitiesBenchSubject>();
      if (i % 50 == 0) o->addComponent<Halvane::DangerChecker>();
      auto form = std::make_unique<Halvane::Man>();
      form->IncludedObjects.parentGameObject = o;
      forms.push_back(std::move(form));
      people.push_back(o);
      Halvane::DclassContainer().AddToList(o);
    }
    // Poses were set directly and no frame follows, so physics must take them over here, before
    // the first query.
    hv::Physics::syncTransforms();
  }
  // Runs before the members are destroyed, so the global container lets go of the people while
  // they still exist.
  ~Crowd() { Halvane::DclassContainer() = {}; }
};

void BM_HeartbeatAndRegistryTurn(benchmark::State& state) {
  Crowd crowd(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    for (size_t i = 0; i < crowd.people.size(); ++i) {
      hv::SceneObject* o = crowd.people[i];
      Halvane::DclassContainer().Circulate(o);
      Halvane::Man& form = *crowd.forms[i];
      form.CirclingHeart();
      form.EyesFOV(o->transform().position(), o->transform().forward());
    }
  }
  state.SetLabel("per physics step");
}
BENCHMARK(BM_HeartbeatAndRegistryTurn)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond);

void BM_StatuePerception(benchmark::State& state) {
  Crowd crowd(1000);
  hv::SceneObject* statue = crowd.world->createObject("statue");
  // Near the centre: the farthest corner a person can occupy is about 344 away (243 on each axis),
  // so the 400 range covers the whole crowd.
  statue->transform().setPosition({3, 0, 3});
  size_t watchers = 0;
  for (auto _ : state) {
    Halvane::NearObjUtilities nearest;
    benchmark::DoNotOptimize(nearest.NearestTarget(statue->transform(), 8, 400, "EntitiesBenchSubject"));
    Halvane::NearObjUtilities around;
    auto seen = around.RaycastedArrayByComponent(statue->transform(), 90, "EntitiesBenchSubject", 8);
    // Overwritten each pass, so the counter reports the last one; nothing moves, so it stands for
    // them all.
    watchers = seen.size();
    benchmark::DoNotOptimize(seen.data());
  }
  state.counters["watchers"] = static_cast<double>(watchers);
  state.SetLabel("per frame, 1000 people");
}
BENCHMARK(BM_StatuePerception)->Unit(benchmark::kMicrosecond);

}  // namespace
