// The navigation update for many walkers on a 500 x 500 map with walls. Only the
// navigation service's step is timed (path searches, path following, keeping
// apart); the physics world does not step.
//
// BM_NavUpdate: agents walk to random destinations and get a new one every 4 to 6
// seconds.
// BM_NavCrowd: the crowds of a map's spawn markers: agents start packed round 21
// markers (about 95 a marker at 2,000, overlapping one another); now and then one
// walks to a point near its marker and stands there, so most stand still at any
// time, as the people of the Lab do. The counter "walking" is the mean number with
// a path (or a search waiting) per step.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/core/random.h"
#include "engine/core/scene_object.h"
#include "engine/core/world.h"
#include "engine/nav/nav_agent.h"
#include "engine/nav/nav_world.h"
#include "engine/physics/collider.h"

namespace {

using hv::Vec3;

void buildMap(hv::World& w) {
  auto box = [&](const Vec3& c, const Vec3& s) {
    hv::SceneObject* o = w.createObject("Geometry");
    o->transform().setPosition(c);
    o->addComponent<hv::MeshCollider>()->size = s;
  };
  box({0, -0.5f, 0}, {500, 1, 500});
  // Walls every 50 units both ways, each with two 12-unit gaps.
  for (int i = -4; i <= 4; ++i) {
    const float at = static_cast<float>(i) * 50;
    for (float from : {-250.f, -100.f, 100.f}) {
      const float len = from == -100.f ? 188.f : 138.f;
      const float mid = from == -100.f ? 0.f : (from < 0 ? -181.f : 181.f);
      box({at, 5, mid}, {2, 10, len});
      box({mid, 5, at + 25}, {len, 10, 2});
    }
  }
}

// The benchmark map with its navigation surface built; null (and the benchmark
// marked failed) when it does not build.
hv::NavWorld* navOnMap(hv::World& world, benchmark::State& state) {
  buildMap(world);
  hv::NavWorld& nav = world.service<hv::NavWorld>();
  if (!nav.buildNow()) {
    state.SkipWithError("the map did not build");
    return nullptr;
  }
  return &nav;
}

Vec3 randomPoint(hv::Pcg32& rng) {
  auto r = [&] { return static_cast<float>(rng.below(480)) - 240.f; };
  return {r(), 0, r()};
}

void BM_NavUpdate(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  hv::World world;
  hv::NavWorld* built = navOnMap(world, state);
  if (!built) return;
  hv::NavWorld& nav = *built;
  hv::Pcg32 rng(1234);
  struct Walker {
    hv::NavAgent* agent;
    int retargetIn;
  };
  std::vector<Walker> walkers;
  for (int i = 0; i < n; ++i) {
    hv::SceneObject* o = world.createObject("Walker");
    o->transform().setPosition(randomPoint(rng));
    walkers.push_back({o->addComponent<hv::NavAgent>(), static_cast<int>(rng.below(250))});
  }
  nav.physicsStep(0.02f);  // land everyone
  // Warm up until the first wave of path searches has drained.
  for (int i = 0; i < 300; ++i) {
    for (Walker& w : walkers)
      if (--w.retargetIn <= 0) {
        w.agent->setDestination(randomPoint(rng));
        w.retargetIn = 200 + static_cast<int>(rng.below(100));
      }
    nav.physicsStep(0.02f);
  }
  const uint64_t searchesBefore = nav.pathSearches();
  for (auto _ : state) {
    state.PauseTiming();
    for (Walker& w : walkers)
      if (--w.retargetIn <= 0) {
        w.agent->setDestination(randomPoint(rng));
        w.retargetIn = 200 + static_cast<int>(rng.below(100));
      }
    state.ResumeTiming();
    nav.physicsStep(0.02f);
  }
  int walking = 0;
  for (Walker& w : walkers) walking += w.agent->hasPath() ? 1 : 0;
  state.counters["walking"] = walking;
  state.counters["searches/step"] =
      static_cast<double>(nav.pathSearches() - searchesBefore) / static_cast<double>(state.iterations());
  state.counters["queued"] = static_cast<double>(nav.queuedSearches());
}

void BM_NavCrowd(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  hv::World world;
  hv::NavWorld* built = navOnMap(world, state);
  if (!built) return;
  hv::NavWorld& nav = *built;
  hv::Pcg32 rng(4321);
  auto within = [&](float r) { return (static_cast<float>(rng.below(2001)) / 1000.f - 1.f) * r; };
  // 21 markers in the rooms between the walls (cells 50 wide, walls on x = 50 k and
  // z = 50 k + 25).
  std::vector<Vec3> markers;
  for (int i = 0; i < 21; ++i)
    markers.push_back(
        {-175.f + 50.f * static_cast<float>(i % 7), 0, -150.f + 100.f * static_cast<float>(i / 7)});
  struct Walker {
    hv::NavAgent* agent;
    Vec3 home;
    int thinkIn;
  };
  std::vector<Walker> walkers;
  for (int i = 0; i < n; ++i) {
    const Vec3 home = markers[static_cast<size_t>(i) % markers.size()];
    hv::SceneObject* o = world.createObject("Walker");
    o->transform().setPosition(home + Vec3(within(2), 0, within(2)));
    walkers.push_back({o->addComponent<hv::NavAgent>(), home, static_cast<int>(rng.below(400))});
  }
  // Every 3 to 8 s each one thinks: one time in two it walks somewhere near its
  // marker, otherwise it stays where it is (about 30 % walk at any time, as in the
  // Lab).
  auto think = [&] {
    for (Walker& w : walkers)
      if (--w.thinkIn <= 0) {
        if (rng.below(2) == 0) w.agent->setDestination(w.home + Vec3(within(20), 0, within(20)));
        w.thinkIn = 150 + static_cast<int>(rng.below(250));
      }
  };
  nav.physicsStep(0.02f);  // land everyone
  for (int i = 0; i < 300; ++i) {
    think();
    nav.physicsStep(0.02f);
  }
  double walking = 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (Walker& w : walkers) walking += w.agent->hasPath() ? 1 : 0;
    think();
    state.ResumeTiming();
    nav.physicsStep(0.02f);
  }
  state.counters["walking"] = walking / static_cast<double>(state.iterations());
  state.counters["queued"] = static_cast<double>(nav.queuedSearches());
}

BENCHMARK(BM_NavUpdate)
    ->Arg(100)
    ->Arg(500)
    ->Arg(1000)
    ->Arg(2000)
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(1.0);
BENCHMARK(BM_NavCrowd)->Arg(1000)->Arg(2000)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

}  // namespace
