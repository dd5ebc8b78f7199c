// Costs of the engine core that every frame of a crowded map pays: spawning and
// destroying objects, dispatching the per-frame and per-step hooks, and resolving
// handles. Each benchmark makes its own World; docs/performance.md reads the figures.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/core/scene_object.h"
#include "engine/core/scheduler.h"
#include "engine/core/templates.h"
#include "engine/core/time.h"
#include "engine/core/world.h"

namespace {

using hv::ClassBuilder;
using hv::Component;
using hv::Quat;
using hv::Ref;
using hv::SceneObject;
using hv::Vec3;
using hv::World;

constexpr int kSpawnCount = 10'000;
constexpr int kComponentCount = 10'000;
constexpr int64_t kFrameNs = 16'666'667;  // one 60 Hz frame
// A tenth of a second per run for the fast benchmarks keeps the whole suite short;
// they are steady enough for it.
constexpr double kMinSeconds = 0.1;

// A field-only component: what most props carry. No hooks, nothing to remap.
class BenchProp : public Component {
  HV_CLASS(BenchProp, Component)
 public:
  float health = 100;
  int32_t value = 1;
  static void reflect(ClassBuilder<BenchProp>& c) {
    c.field("health", &BenchProp::health).field("value", &BenchProp::value);
  }
};

// Holds a reference into its own tree, so every copy has it remapped.
class BenchLink : public Component {
  HV_CLASS(BenchLink, Component)
 public:
  Ref<SceneObject> target;
  float range = 10;
  static void reflect(ClassBuilder<BenchLink>& c) {
    c.field("target", &BenchLink::target).field("range", &BenchLink::range);
  }
};

// Trivial per-frame and per-step work; the counters show the hooks really ran.
class BenchTicker : public Component {
  HV_CLASS(BenchTicker, Component)
 public:
  int64_t ticks = 0;
  void update() override { ++ticks; }
};

class BenchStepper : public Component {
  HV_CLASS(BenchStepper, Component)
 public:
  int64_t steps = 0;
  void fixedUpdate() override { ++steps; }
};

HV_REGISTER_COMPONENT(BenchProp);
HV_REGISTER_COMPONENT(BenchLink);

// One object, one field-only component.
const char* kPropTemplate = R"({
  "format": 1,
  "object": {"name": "BenchCrate", "components": [{"type": "BenchProp", "health": 50}]}
})";

// A root with two children; the root aims at one child, that child back at the root.
const char* kTreeTemplate = R"({
  "format": 1,
  "object": {
    "name": "BenchWalker",
    "components": [{"type": "BenchProp"}, {"type": "BenchLink", "target": "Gun"}],
    "children": [
      {"name": "Body", "position": [0, 1, 0], "components": [{"type": "BenchProp"}]},
      {"name": "Gun", "position": [0.5, 1.5, 0], "components": [{"type": "BenchLink", "target": ""}]}
    ]
  }
})";

// The same tree as a live object built in code (a creature that copies itself).
SceneObject* buildLiveTree(World& world) {
  SceneObject* root = world.createObject("BenchWalker");
  root->addComponent<BenchProp>();
  auto* aim = root->addComponent<BenchLink>();
  SceneObject* body = world.createObject("Body");
  body->transform().setParent(&root->transform(), false);
  body->transform().setLocalPosition({0, 1, 0});
  body->addComponent<BenchProp>();
  SceneObject* gun = world.createObject("Gun");
  gun->transform().setParent(&root->transform(), false);
  gun->transform().setLocalPosition({0.5f, 1.5f, 0});
  gun->addComponent<BenchLink>()->target = Ref<SceneObject>(root);
  aim->target = Ref<SceneObject>(gun);
  return root;
}

enum class Source { PropTemplate, TreeTemplate, LiveTree };

SceneObject* prepareSource(World& world, Source source) {
  switch (source) {
    case Source::PropTemplate:
      world.templates().registerSource("Bench/Crate", kPropTemplate);
      return world.templates().load("Bench/Crate");
    case Source::TreeTemplate:
      world.templates().registerSource("Bench/Walker", kTreeTemplate);
      return world.templates().load("Bench/Walker");
    case Source::LiveTree: return buildLiveTree(world);
  }
  return nullptr;
}

size_t treeSize(const SceneObject& o) {
  size_t n = 1;
  for (const hv::Transform* c : o.transform().children()) n += treeSize(c->sceneObject());
  return n;
}

// The copy's references must point into the copy, or the remap was not measured.
bool remappedIntoCopy(const SceneObject& node, const SceneObject& root) {
  for (const hv::Transform* t : node.transform().children())
    if (!remappedIntoCopy(t->sceneObject(), root)) return false;
  auto* link = node.getComponent<BenchLink>();
  if (!link || !link->target.id().valid()) return true;
  const SceneObject* to = link->target.get();
  while (to && to != &root) to = to->parentObject();
  return to == &root;
}

Vec3 gridPoint(int i) {
  return {static_cast<float>(i % 100) * 2.0f, 0.0f, static_cast<float>(i / 100) * 2.0f};
}

void spawnAll(World& world, const SceneObject& source, std::vector<SceneObject*>& out) {
  out.clear();
  for (int i = 0; i < kSpawnCount; ++i)
    out.push_back(world.instantiate(source, gridPoint(i), Quat(1, 0, 0, 0)));
  world.flushStarts();  // the spawned components' start hooks: the rest of coming alive
}

void destroyAll(World& world, std::vector<SceneObject*>& spawned) {
  for (SceneObject* o : spawned) world.destroy(o);
  world.flushDestroyed();
  spawned.clear();
}

bool prepareSpawn(benchmark::State& state, World& world, Source source, SceneObject*& original) {
  original = prepareSource(world, source);
  if (!original) {
    state.SkipWithError("the source object could not be made");
    return false;
  }
  SceneObject* probe = world.instantiate(*original, Vec3(0, 0, 0), Quat(1, 0, 0, 0));
  bool ok = probe && remappedIntoCopy(*probe, *probe);
  world.destroy(probe);
  world.flushDestroyed();
  if (!ok) {
    state.SkipWithError("references of the copy do not point into the copy");
    return false;
  }
  // One untimed round first, so the heap and the handle table have grown to size and
  // no figure depends on which benchmark happened to run before it.
  std::vector<SceneObject*> warm;
  warm.reserve(kSpawnCount);
  spawnAll(world, *original, warm);
  destroyAll(world, warm);
  state.counters["objects_per_spawn"] = static_cast<double>(treeSize(*original));
  return true;
}

// Timed: 10,000 instantiate calls plus their start hooks. Untimed: the destroy.
void BM_Spawn(benchmark::State& state, Source source) {
  World world;
  SceneObject* original = nullptr;
  if (!prepareSpawn(state, world, source, original)) return;
  std::vector<SceneObject*> spawned;
  spawned.reserve(kSpawnCount);
  for (auto _ : state) {
    spawnAll(world, *original, spawned);
    state.PauseTiming();
    destroyAll(world, spawned);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kSpawnCount);
}

// Timed: destroying the 10,000 roots and flushing them (hooks, unlinking, freeing).
void BM_DestroyFlush(benchmark::State& state, Source source) {
  World world;
  SceneObject* original = nullptr;
  if (!prepareSpawn(state, world, source, original)) return;
  std::vector<SceneObject*> spawned;
  spawned.reserve(kSpawnCount);
  for (auto _ : state) {
    state.PauseTiming();
    spawnAll(world, *original, spawned);
    state.ResumeTiming();
    destroyAll(world, spawned);
  }
  state.SetItemsProcessed(state.iterations() * kSpawnCount);
}

// The whole round trip without pausing the clock: a check on the two halves.
void BM_SpawnDestroyCycle(benchmark::State& state, Source source) {
  World world;
  SceneObject* original = nullptr;
  if (!prepareSpawn(state, world, source, original)) return;
  std::vector<SceneObject*> spawned;
  spawned.reserve(kSpawnCount);
  for (auto _ : state) {
    spawnAll(world, *original, spawned);
    destroyAll(world, spawned);
  }
  state.SetItemsProcessed(state.iterations() * kSpawnCount);
}

// As BM_DestroyFlush, with one delayed call pending on every spawned prop (a
// creature that scheduled its next move): each destroyed component cancels its own.
void BM_DestroyFlushPendingInvokes(benchmark::State& state) {
  int64_t fired = 0;  // outlives the World that holds the calls
  World world;
  SceneObject* original = nullptr;
  if (!prepareSpawn(state, world, Source::PropTemplate, original)) return;
  std::vector<SceneObject*> spawned;
  spawned.reserve(kSpawnCount);
  for (auto _ : state) {
    state.PauseTiming();
    spawnAll(world, *original, spawned);
    for (SceneObject* o : spawned) o->getComponent<BenchProp>()->invokeAfter(1e8f, [&fired] { ++fired; });
    state.ResumeTiming();
    destroyAll(world, spawned);
  }
  state.SetItemsProcessed(state.iterations() * kSpawnCount);
  state.counters["invokes_left"] = static_cast<double>(world.scheduler().waitingInvokes() + fired);
}

BENCHMARK_CAPTURE(BM_Spawn, prop_template, Source::PropTemplate)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(30);
BENCHMARK_CAPTURE(BM_Spawn, tree_template, Source::TreeTemplate)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(15);
BENCHMARK_CAPTURE(BM_Spawn, live_tree, Source::LiveTree)->Unit(benchmark::kMillisecond)->Iterations(15);
BENCHMARK_CAPTURE(BM_DestroyFlush, prop_template, Source::PropTemplate)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(30);
BENCHMARK_CAPTURE(BM_DestroyFlush, tree_template, Source::TreeTemplate)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(15);
BENCHMARK_CAPTURE(BM_SpawnDestroyCycle, tree_template, Source::TreeTemplate)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(15);
BENCHMARK(BM_DestroyFlushPendingInvokes)->Unit(benchmark::kMillisecond)->Iterations(2);

// One 60 Hz frame over N objects with one update() component each. At 16.67 ms a
// frame holds a physics step five times in six; with no fixedUpdate components
// those steps cost only their fixed overhead.
void BM_FrameUpdate(benchmark::State& state) {
  World world;
  const auto n = static_cast<int>(state.range(0));
  std::vector<BenchTicker*> tickers;
  tickers.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) tickers.push_back(world.createObject("Ticker")->addComponent<BenchTicker>());
  world.frame(kFrameNs);  // start hooks run here, outside the measurement
  int64_t before = 0;
  for (auto* t : tickers) before += t->ticks;
  for (auto _ : state) world.frame(kFrameNs);
  int64_t calls = -before;
  for (auto* t : tickers) calls += t->ticks;
  state.SetItemsProcessed(calls);
  state.counters["calls_per_frame"] =
      benchmark::Counter(static_cast<double>(calls), benchmark::Counter::kAvgIterations);
}

// Exactly one physics step per iteration: a 20 ms frame over N fixedUpdate
// components. The frame's own update phase runs too, over empty lists.
void BM_PhysicsStep(benchmark::State& state) {
  World world;
  const auto n = static_cast<int>(state.range(0));
  std::vector<BenchStepper*> steppers;
  steppers.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) steppers.push_back(world.createObject("Stepper")->addComponent<BenchStepper>());
  world.frame(hv::TimeState::kFixedStepNs);
  const uint64_t stepsBefore = world.time().physicsSteps;
  int64_t before = 0;
  for (auto* s : steppers) before += s->steps;
  for (auto _ : state) world.frame(hv::TimeState::kFixedStepNs);
  int64_t calls = -before;
  for (auto* s : steppers) calls += s->steps;
  state.SetItemsProcessed(calls);
  state.counters["steps_per_frame"] = benchmark::Counter(
      static_cast<double>(world.time().physicsSteps - stepsBefore), benchmark::Counter::kAvgIterations);
}

// An otherwise empty frame while N delayed calls wait (due years of game time later,
// beyond what any number of iterations reaches).
void BM_FramePendingInvokes(benchmark::State& state) {
  int64_t fired = 0;
  World world;
  const auto n = static_cast<int>(state.range(0));
  for (int i = 0; i < n; ++i)
    world.createObject("Waiter")->addComponent<BenchProp>()->invokeAfter(1e8f, [&fired] { ++fired; });
  world.frame(kFrameNs);
  for (auto _ : state) world.frame(kFrameNs);
  state.counters["waiting"] = static_cast<double>(world.scheduler().waitingInvokes());
  if (fired) state.SkipWithError("a delayed call ran early");
}

// The floor under the two above: the same trivial virtual call on N heap objects,
// with no engine in between. Not inlined, as a hook called through the base never is.
struct PlainTicker {
  virtual ~PlainTicker() = default;
  [[gnu::noinline]] virtual void tick() { ++ticks; }
  int64_t ticks = 0;
};

void BM_BaselineVirtualCall(benchmark::State& state) {
  std::vector<std::unique_ptr<PlainTicker>> tickers;
  for (int64_t i = 0; i < state.range(0); ++i) tickers.push_back(std::make_unique<PlainTicker>());
  for (auto _ : state) {
    for (auto& t : tickers) t->tick();
    benchmark::ClobberMemory();
  }
  int64_t calls = 0;
  for (auto& t : tickers) calls += t->ticks;
  state.SetItemsProcessed(calls);
}

// 1,000 components with their objects and handle slots fit the L2 cache; 10,000 do not.
BENCHMARK(BM_FrameUpdate)
    ->Arg(0)
    ->Arg(1000)
    ->Arg(kComponentCount)
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(kMinSeconds);
BENCHMARK(BM_PhysicsStep)
    ->Arg(0)
    ->Arg(1000)
    ->Arg(kComponentCount)
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(kMinSeconds);
BENCHMARK(BM_BaselineVirtualCall)
    ->Arg(1000)
    ->Arg(kComponentCount)
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(kMinSeconds);
BENCHMARK(BM_FramePendingInvokes)->Arg(kComponentCount)->Unit(benchmark::kMicrosecond)->MinTime(kMinSeconds);

// Ref::get on one handle, in a tight loop: the best case, everything in cache.
void BM_RefGetLive(benchmark::State& state) {
  World world;
  SceneObject* target = world.createObject("Target");
  Ref<SceneObject> ref(target);
  for (auto _ : state) benchmark::DoNotOptimize(ref.get());
  if (ref.get() != target) state.SkipWithError("a live handle read empty");
}

// The handle of an object that was destroyed and freed: the generation misses.
void BM_RefGetDestroyed(benchmark::State& state) {
  World world;
  SceneObject* target = world.createObject("Target");
  Ref<SceneObject> ref(target);
  world.destroy(target);
  world.flushDestroyed();
  for (auto _ : state) benchmark::DoNotOptimize(ref.get());
  if (ref.get() != nullptr) state.SkipWithError("a destroyed handle did not read empty");
}

// 10,000 handles to different objects, every other one destroyed: a crowd's
// target list walked once per frame, with the slot table out of the L1 cache.
void BM_RefGetSweep(benchmark::State& state) {
  World world;
  std::vector<Ref<SceneObject>> refs;
  refs.reserve(kSpawnCount);
  for (int i = 0; i < kSpawnCount; ++i) {
    SceneObject* o = world.createObject("Target");
    refs.emplace_back(o);
    if (i % 2) world.destroy(o);
  }
  world.flushDestroyed();
  int64_t live = 0;
  for (auto _ : state) {
    for (const auto& r : refs) live += r.get() != nullptr;
    benchmark::DoNotOptimize(live);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(refs.size()));
  state.counters["live_fraction"] =
      static_cast<double>(live) / static_cast<double>(state.iterations() * refs.size());
}

BENCHMARK(BM_RefGetLive)->MinTime(kMinSeconds);
BENCHMARK(BM_RefGetDestroyed)->MinTime(kMinSeconds);
BENCHMARK(BM_RefGetSweep)->Unit(benchmark::kMicrosecond)->MinTime(kMinSeconds);

}  // namespace

BENCHMARK_MAIN();
