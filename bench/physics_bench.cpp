// Physics queries and stepping in a crowd: 1,000 or 2,000 creatures (capsules 8 tall) on a
// 500 x 500 floor with walls, as the game's maps hold them.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/core/random.h"
#include "engine/core/scene_object.h"
#include "engine/core/world.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigidbody.h"

namespace {

// The dynamic bodies: capsules dropped from above (they land on their sides and
// roll when bumped), or what a map holds, crates and fallen bodies lying at rest.
enum class Loose { DroppedCapsules, Props };

struct Crowd {
  std::unique_ptr<hv::World> world = std::make_unique<hv::World>();
  std::vector<hv::Rigidbody*> walkers;
  std::vector<hv::Rigidbody*> loose;  // the dynamic bodies
  std::vector<hv::Vec3> heading;
  std::vector<hv::Bounds> walls;

  float spread = 240;  // walkers and props start within this of the centre, in x and z

  Crowd(int kinematic, int dynamic, Loose kind = Loose::DroppedCapsules, float within = 240)
      : spread(within) {
    hv::Random::seed(1);
    hv::SceneObject* floor = world->createObject("floor");
    floor->transform().setPosition({0, -1, 0});
    floor->addComponent<hv::MeshCollider>()->size = {500, 2, 500};
    for (int i = 0; i < 40; ++i) {
      hv::SceneObject* wall = world->createObject("wall");
      hv::Vec3 at{hv::Random::range(-240.f, 240.f), 9, hv::Random::range(-240.f, 240.f)};
      hv::Vec3 size = i % 2 ? hv::Vec3(40, 18, 1) : hv::Vec3(1, 18, 40);
      wall->transform().setPosition(at);
      wall->addComponent<hv::BoxCollider>()->size = size;
      walls.push_back({at - size * 0.5f, at + size * 0.5f});
    }
    const int dropped = kind == Loose::DroppedCapsules ? dynamic : 0;
    for (int i = 0; i < kinematic + dropped; ++i) {
      hv::SceneObject* o = world->createObject("creature");
      o->transform().setPosition({hv::Random::range(-spread, spread), i < kinematic ? 4.f : 12.f,
                                  hv::Random::range(-spread, spread)});
      auto* rb = o->addComponent<hv::Rigidbody>();
      rb->isKinematic = i < kinematic;
      auto* cap = o->addComponent<hv::CapsuleCollider>();
      cap->radius = 1;
      cap->height = 8;
      if (i < kinematic) {
        walkers.push_back(rb);
        float a = hv::Random::range(0.f, 6.2831853f);
        heading.push_back(hv::Vec3(std::cos(a), 0, std::sin(a)) * 0.1f);  // 5 units/s
      } else {
        loose.push_back(rb);
      }
    }
    if (kind == Loose::Props) {
      // As the map templates have them: crates (4 units, 8 kg) and fallen bodies
      // (2.6 x 1.6 x 8.4, 70 kg, damped), on the floor, clear of the walls.
      for (int i = 0; i < dynamic; ++i) {
        bool crate = i % 2 == 0;
        hv::Vec3 at;
        do {
          at = {hv::Random::range(-spread, spread), 0, hv::Random::range(-spread, spread)};
        } while (nearWall(at, 6));
        hv::SceneObject* o = world->createObject(crate ? "crate" : "fallen");
        o->transform().setPosition(at);
        o->transform().setEulerAngles({0, hv::Random::range(0.f, 360.f), 0});
        auto* rb = o->addComponent<hv::Rigidbody>();
        auto* box = o->addComponent<hv::BoxCollider>();
        if (crate) {
          rb->mass = 8;
          rb->angularDrag = 0.5f;
          box->size = {4, 4, 4};
          box->center = {0, 2, 0};
        } else {
          rb->mass = 70;
          rb->drag = 0.5f;
          rb->angularDrag = 2;
          box->size = {2.6f, 1.6f, 8.4f};
          box->center = {0, 0.8f, -4};
        }
        loose.push_back(rb);
      }
    }
    world->frame(20'000'000);
  }
  bool nearWall(const hv::Vec3& p, float clearance) const {
    for (const hv::Bounds& w : walls)
      if (p.x > w.min.x - clearance && p.x < w.max.x + clearance && p.z > w.min.z - clearance &&
          p.z < w.max.z + clearance)
        return true;
    return false;
  }
  // Every walker moves every step. With `steer`, walkers turn aside (a quarter turn,
  // in place) when their next step would take them into a prop, as
  // agents on the navigation surface keep clear of what lies on it; every
  // twentieth walker still walks straight through whatever is in its way.
  // With `stride`, only every stride-th walker walks; the others stand.
  void walk(bool steer = false, size_t stride = 1) {
    if (steer && propColliders.empty()) {
      for (hv::Rigidbody* rb : loose)
        if (auto* c = rb->sceneObject().getComponent<hv::Collider>()) propColliders.push_back(c);
    }
    propBoxes.clear();
    if (steer)
      for (hv::Collider* c : propColliders) propBoxes.push_back(c->bounds());
    for (size_t i = 0; i < walkers.size(); i += stride) {
      hv::Transform& t = walkers[i]->transform();
      hv::Vec3 p = t.position() + heading[i];
      if (std::fabs(p.x) > spread + 5 || std::fabs(p.z) > spread + 5) heading[i] = -heading[i];
      // One that a prop was pushed onto walks on, out of it.
      if (steer && i % 20 != 0 && blocked(p, 1.5f) && !blocked(t.position(), 1.5f)) {
        heading[i] = {-heading[i].z, 0, heading[i].x};
        continue;
      }
      t.setPosition(p);
    }
  }
  bool blocked(const hv::Vec3& p, float r) const {
    for (const hv::Bounds& b : propBoxes)
      if (p.x > b.min.x - r && p.x < b.max.x + r && p.z > b.min.z - r && p.z < b.max.z + r) return true;
    return false;
  }
  std::vector<hv::Collider*> propColliders;
  std::vector<hv::Bounds> propBoxes;
};

// range(0): radius; range(1): creatures.
void BM_PhysicsOverlapSphere(benchmark::State& state) {
  Crowd c(static_cast<int>(state.range(1)), 0);
  float radius = static_cast<float>(state.range(0));
  std::vector<hv::Collider*> out;
  size_t found = 0;
  int i = 0;
  const uint32_t mask = hv::Physics::kAllLayers;
  for (auto _ : state) {
    hv::Vec3 at{static_cast<float>((i * 37) % 400 - 200), 4, static_cast<float>((i * 91) % 400 - 200)};
    ++i;
    c.world->service<hv::PhysicsWorld>().overlapSphere(at, radius, mask, hv::QueryTriggers::UseGlobal, out);
    found += out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["found"] =
      static_cast<double>(found) / static_cast<double>(std::max<int64_t>(1, state.iterations()));
}
BENCHMARK(BM_PhysicsOverlapSphere)
    ->Args({25, 2000})
    ->Args({90, 2000})
    ->Args({400, 2000})
    ->Args({90, 0})     // the map alone: floor and walls
    ->Args({90, 1000})  // the budget case: about 90 found, at most 2 us
    ->Unit(benchmark::kMicrosecond);

void BM_PhysicsRaycast60(benchmark::State& state) {
  Crowd c(2000, 0);
  int i = 0;
  size_t hits = 0;
  for (auto _ : state) {
    hv::Vec3 from{static_cast<float>((i * 37) % 400 - 200), 5, static_cast<float>((i * 91) % 400 - 200)};
    float a = static_cast<float>(i) * 0.7f;
    ++i;
    hv::RaycastHit hit;
    hits += hv::Physics::raycast(from, {std::cos(a), -0.02f, std::sin(a)}, hit, 60) ? 1 : 0;
    benchmark::DoNotOptimize(hit);
  }
  state.counters["hit"] =
      static_cast<double>(hits) / static_cast<double>(std::max<int64_t>(1, state.iterations()));
}
BENCHMARK(BM_PhysicsRaycast60)->Unit(benchmark::kMicrosecond);

void BM_PhysicsRaycastUnlimited(benchmark::State& state) {
  Crowd c(2000, 0);
  int i = 0;
  for (auto _ : state) {
    hv::Vec3 from{static_cast<float>((i * 37) % 400 - 200), 5, static_cast<float>((i * 91) % 400 - 200)};
    float a = static_cast<float>(i) * 0.7f;
    ++i;
    hv::RaycastHit hit;
    benchmark::DoNotOptimize(c.world->service<hv::PhysicsWorld>().raycast(
        from, {std::cos(a), 0, std::sin(a)}, &hit, INFINITY, hv::Physics::kDefaultRaycastLayers,
        hv::QueryTriggers::UseGlobal));
  }
}
BENCHMARK(BM_PhysicsRaycastUnlimited)->Unit(benchmark::kMicrosecond);

// One physics step of the loop: walkers move, the world steps, contacts are read.
// Four seconds of walking come first, so the timing sees walkers bumping into
// bodies that had come to rest, not the drop of the capsules.
void stepCrowd(benchmark::State& state, Loose kind, bool steer = false) {
  Crowd c(2000, 200, kind);
  auto& pw = c.world->service<hv::PhysicsWorld>();
  for (int i = 0; i < 200; ++i) {
    c.walk(steer);
    c.world->frame(20'000'000);
  }
  size_t awake = 0;
  for (auto _ : state) {
    state.PauseTiming();
    c.walk(steer);
    state.ResumeTiming();
    pw.physicsStep(0.02f);
    pw.afterPhysicsStep();
    state.PauseTiming();
    for (hv::Rigidbody* rb : c.loose) awake += rb->isSleeping() ? 0 : 1;
    state.ResumeTiming();
  }
  state.counters["awake"] =
      static_cast<double>(awake) / static_cast<double>(std::max<int64_t>(1, state.iterations()));
}
// The map's bodies: crates and fallen bodies lying about, which walkers push
// aside and which settle again. Here every walker ploughs through every prop in
// its way: the worst case, far busier than a map.
void BM_PhysicsStep2000Kinematic200Dynamic(benchmark::State& state) { stepCrowd(state, Loose::Props); }
BENCHMARK(BM_PhysicsStep2000Kinematic200Dynamic)->Unit(benchmark::kMicrosecond);
// The same map as the game has it: walkers keep clear of props, except the one in
// twenty that walks into them and keeps a few of them moving.
void BM_PhysicsStep2000Kinematic200DynamicSteering(benchmark::State& state) {
  stepCrowd(state, Loose::Props, true);
}
BENCHMARK(BM_PhysicsStep2000Kinematic200DynamicSteering)->Unit(benchmark::kMicrosecond);
// Capsules on their sides: every bump sets them rolling, some off the floor.
void BM_PhysicsStep2000Kinematic200Capsules(benchmark::State& state) {
  stepCrowd(state, Loose::DroppedCapsules);
}
BENCHMARK(BM_PhysicsStep2000Kinematic200Capsules)->Unit(benchmark::kMicrosecond);

// A physics step as the game's crowds use it: 2,000 people packed 120 x 120
// among 40 props, a third of them walking (steering clear of the props), the
// world steps, and then 40 of them look about: an overlap of radius 6 (every
// fourth one 25) and a ray from the top of the capsule to each of the first
// three found, as the sight and chatter checks do. The first query after the
// step brings the query grid up to date, so its cost is in the figure.
void BM_PhysicsCrowdStepWithQueries(benchmark::State& state) {
  Crowd c(2000, 40, Loose::Props, 60);
  auto& pw = c.world->service<hv::PhysicsWorld>();
  for (int i = 0; i < 200; ++i) {
    c.walk(true, 3);
    c.world->frame(20'000'000);
  }
  std::vector<hv::Collider*> around;
  size_t step = 0, rays = 0, hits = 0;
  for (auto _ : state) {
    state.PauseTiming();
    c.walk(true, 3);
    state.ResumeTiming();
    pw.physicsStep(0.02f);
    pw.afterPhysicsStep();
    for (size_t k = 0; k < 40; ++k) {
      const hv::Vec3 at = c.walkers[(step * 41 + k * 53) % c.walkers.size()]->transform().position();
      pw.overlapSphere(at, k % 4 == 0 ? 25.0f : 6.0f, hv::Physics::kAllLayers, hv::QueryTriggers::UseGlobal,
                       around);
      const hv::Vec3 eye = at + hv::Vec3(0, 4, 0);
      for (size_t j = 0; j < around.size() && j < 3; ++j) {
        hv::RaycastHit hit;
        ++rays;
        hits += pw.raycast(eye, around[j]->transform().position() + hv::Vec3(0, 0.2f, 0) - eye, &hit,
                           INFINITY, hv::Physics::kAllLayers, hv::QueryTriggers::Ignore);
      }
    }
    ++step;
  }
  const double n = static_cast<double>(std::max<int64_t>(1, state.iterations()));
  state.counters["rays"] = static_cast<double>(rays) / n;
  state.counters["hits"] = static_cast<double>(hits) / n;
}
BENCHMARK(BM_PhysicsCrowdStepWithQueries)->Iterations(400)->Unit(benchmark::kMicrosecond);

}  // namespace
