#include "engine/core/world.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <typeinfo>
#include <unordered_map>

#include "engine/base/log.h"
#include "engine/core/report.h"
#include "engine/core/scene.h"
#include "engine/core/scheduler.h"
#include "engine/core/templates.h"
#include "engine/core/timer.h"
#include "engine/platform/settings_store.h"

namespace hv {

namespace {
World* g_current = nullptr;

enum ListId { kUpdate = 0, kLate = 1, kFixed = 2 };

int64_t steadyNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

template <typename Fn>
void guarded(Component& c, const char* hook, Fn&& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    Log::error(std::string(c.className()) + "." + hook + " on " + c.sceneObject().name() +
               " threw: " + e.what());
  } catch (...) {
    Log::error(std::string(c.className()) + "." + hook + " on " + c.sceneObject().name() +
               " threw an unknown exception");
  }
}
}  // namespace

// Hooks of a component class and phases of a system, timed while profiling.
struct World::Profile {
  struct Cell {
    int64_t ns = 0;
    uint64_t calls = 0;
  };
  std::unordered_map<const ComponentClass*, Cell> hooks[3];
  std::unordered_map<const EngineSystem*, std::pair<std::string, Cell>> systems[6];
  Cell other[5];  // by OtherWork
};

namespace {
const char* const kListNames[3] = {"update", "lateUpdate", "fixedUpdate"};
const char* const kPhaseNames[6] = {"beginFrame", "physicsStep", "afterPhysicsStep",
                                    "render",     "endFrame",    "shutdown"};
enum Phase { kBeginFrame, kPhysics, kAfterPhysics, kRender, kEndFrame };
// The loop's own work between the hooks and the systems.
enum OtherWork { kStarts, kScenes, kRoutines, kDestruction, kSettings };
const char* const kOtherNames[5] = {"starts", "scene loading", "routines and timers", "destruction",
                                    "settings"};

std::string systemName(const EngineSystem& s) {
  // typeid names are mangled; the plain class name is enough to read a table.
  std::string n = typeid(s).name();
  size_t i = 0;
  std::string out;
  // Itanium mangling: N <len><name>... E, or <len><name>.
  if (!n.empty() && n[0] == 'N') ++i;
  while (i < n.size() && n[i] >= '0' && n[i] <= '9') {
    size_t len = 0;
    while (i < n.size() && n[i] >= '0' && n[i] <= '9') len = len * 10 + static_cast<size_t>(n[i++] - '0');
    std::string part = n.substr(i, len);
    i += len;
    if (part.rfind("_GLOBAL__N", 0) == 0) continue;  // an anonymous namespace
    if (!out.empty()) out += "::";
    out += part;
  }
  return out.empty() ? n : out;
}
}  // namespace

void World::setProfiling(bool on) {
  if (on && !profiling_) profiling_ = std::make_unique<Profile>();
  if (!on) profiling_.reset();
}

std::vector<World::ProfileEntry> World::profile() const {
  std::vector<ProfileEntry> out;
  if (!profiling_) return out;
  for (int l = 0; l < 3; ++l)
    for (auto& [cls, cell] : profiling_->hooks[l])
      out.push_back({std::string(kListNames[l]) + " " + cls->name, cell.ns, cell.calls});
  for (int p = 0; p < 6; ++p)
    for (auto& [sys, named] : profiling_->systems[p])
      out.push_back({std::string(kPhaseNames[p]) + " " + named.first, named.second.ns, named.second.calls});
  for (int i = 0; i < 5; ++i)
    if (profiling_->other[i].calls)
      out.push_back({kOtherNames[i], profiling_->other[i].ns, profiling_->other[i].calls});
  std::sort(out.begin(), out.end(), [](const ProfileEntry& a, const ProfileEntry& b) {
    return a.ns != b.ns ? a.ns > b.ns : a.name < b.name;
  });
  return out;
}

template <typename Fn>
void World::systemPhase(int phase, Fn&& fn) {
  if (!profiling_) {
    for (EngineSystem* s : systems_) fn(*s);
    return;
  }
  for (EngineSystem* s : systems_) {
    int64_t t0 = steadyNs();
    fn(*s);
    auto [it, fresh] = profiling_->systems[phase].try_emplace(s);
    if (fresh) it->second.first = systemName(*s);
    it->second.second.ns += steadyNs() - t0;
    ++it->second.second.calls;
  }
}

template <typename Fn>
void World::timedOther(int slot, Fn&& fn) {
  if (!profiling_) return fn();
  int64_t t0 = steadyNs();
  fn();
  if (!profiling_) return;  // switched off meanwhile
  profiling_->other[slot].ns += steadyNs() - t0;
  ++profiling_->other[slot].calls;
}

namespace {
std::vector<void (*)()>& worldClears() {
  static auto* clears = new std::vector<void (*)()>();
  return *clears;
}
}  // namespace

bool clearedWithWorld(void (*clear)()) {
  worldClears().push_back(clear);
  return true;
}

World::World() {
  previous_ = g_current;
  g_current = this;
  scheduler_ = std::make_unique<Scheduler>(*this);
  scenes_ = std::make_unique<SceneManager>(*this);
  templates_ = std::make_unique<TemplateLibrary>(*this);
  realStartNs_ = lastRealNs_ = steadyNs();
  useVirtualClock(60);
  SystemTimer::resetVirtualTime();
}

World::~World() {
  tearingDown_ = true;
  scheduler_->clear();
  // Everything left is destroyed with its hooks, scenes and templates alike.
  for (auto& o : objects_)
    if (o && o->alive() && !o->parentObject()) destroy(o.get());
  flushDestroyed();
  for (auto& o : objects_)
    if (o && !o->parentObject()) destroyTreeNow(*o);
  scheduler_->clear();
  objects_.clear();
  systems_.clear();
  destroySlots();
  templates_.reset();
  scenes_.reset();
  scheduler_.reset();
  destroySlots();  // anything the teardown above asked for anew
  for (void (*clear)() : worldClears()) clear();
  if (g_current == this) g_current = previous_;
}

size_t World::newSlotIndex() {
  static std::atomic<size_t> next{0};
  return next++;
}

void World::place(size_t index, void* object, void (*destroy)(void*)) {
  kept_.reserve(kept_.size() + 1);
  if (slots_.size() <= index) slots_.resize(index + 1, nullptr);
  kept_.push_back({index, object, destroy});
  slots_[index] = object;
}

void World::destroySlots() {
  // Last made, first gone; each is no longer found while it goes, the ones made
  // before it still are.
  while (!kept_.empty()) {
    const Kept k = kept_.back();
    kept_.pop_back();
    slots_[k.index] = nullptr;
    k.destroy(k.object);
  }
}

World& World::current() { return *g_current; }
World* World::currentOrNull() { return g_current; }

// --- objects ---------------------------------------------------------------

SceneObject* World::newObject(std::string name, Scene* scene, bool isTemplate, bool awake) {
  std::optional<Object::TemplateNumbering> numbering;
  if (isTemplate) numbering.emplace();
  auto obj = std::unique_ptr<SceneObject>(new SceneObject(*this, std::move(name)));
  numbering.reset();
  SceneObject* raw = obj.get();
  raw->isTemplate_ = isTemplate;
  raw->awake_ = awake && !isTemplate;
  raw->scene_ = isTemplate ? nullptr : (scene ? scene : scenes_->activeScene());
  raw->worldIndex_ = objects_.size();
  objects_.push_back(std::move(obj));
  return raw;
}

SceneObject* World::createObject(std::string name, Scene* scene) {
  return newObject(std::move(name), scene, false, true);
}

void World::moveToScene(SceneObject& obj, Scene* scene) {
  if (obj.isTemplate_) return;
  obj.scene_ = scene;
  for (Transform* c : obj.transform().children()) moveToScene(c->sceneObject(), scene);
}

void World::dontDestroyOnLoad(SceneObject& object) {
  SceneObject* root = &object.transform().root().sceneObject();
  if (root->isTemplate_) return;
  moveToScene(*root, scenes_->survivorScene());
}

SceneObject* World::cloneTree(const SceneObject& src, std::vector<std::pair<ObjectId, ObjectId>>& map,
                              bool asTemplate, bool topLevel) {
  // The clone's top object and its components are what a crowd's every step
  // reads (positions, bodies, agents, the person's own step): they get blocks
  // apart from the parts below.
  std::optional<Object::TopLevelScope> top;
  if (topLevel) top.emplace();
  SceneObject* dst = newObject(src.name_, nullptr, asTemplate, false);
  dst->tag_ = src.tag_;
  dst->layer_ = src.layer_;
  dst->activeSelf_ = src.activeSelf_;
  dst->templateName_ = src.templateName_;
  dst->transform_.localPosition_ = src.transform_.localPosition_;
  dst->transform_.localRotation_ = src.transform_.localRotation_;
  dst->transform_.localScale_ = src.transform_.localScale_;
  map.emplace_back(src.id(), dst->id());
  for (auto& c : src.components_) {
    if (!c->alive()) continue;
    const ComponentClass& cls = *c->class_;
    if (!cls.create) continue;
    std::unique_ptr<Component> copy = cls.create();
    Component* raw = copy.get();
    raw->object_ = dst;
    raw->class_ = &cls;
    raw->hooks_ = cls.hooks;
    raw->enabled_ = c->enabled_;
    Component* from = c.get();
    cls.forEachField([&](const FieldInfo& f) { f.copy(raw, from); });
    dst->components_.push_back(std::move(copy));
    ++dst->componentsVersion_;
    map.emplace_back(c->id(), raw->id());
  }
  top.reset();
  for (Transform* child : src.transform_.children()) {
    if (!child->sceneObject().alive() && !child->sceneObject().isTemplate_) continue;
    SceneObject* cc = cloneTree(child->sceneObject(), map, asTemplate);
    cc->transform_.attachRaw(&dst->transform_);
  }
  return dst;
}

static void remapTree(SceneObject& root, const RemapFn& fn) {
  for (auto& c : root.components()) {
    const ComponentClass& cls = c->componentClass();
    if (!cls.holdsRefs()) continue;
    Component* raw = c.get();
    cls.forEachField([&](const FieldInfo& f) {
      if (f.type->holdsRefs && f.type->remap) f.type->remap(*f.type, f.addr(raw), fn);
    });
  }
  for (Transform* child : root.transform().children()) remapTree(child->sceneObject(), fn);
}

SceneObject* World::instantiate(const SceneObject& original, const Vec3& position, const Quat& rotation,
                                Transform* parent) {
  Pose pose{position, rotation};
  return instantiateImpl(original, parent, false, &pose);
}

SceneObject* World::instantiate(const SceneObject& original, Transform* parent, bool worldPositionStays) {
  return instantiateImpl(original, parent, worldPositionStays, nullptr);
}

SceneObject* World::instantiateImpl(const SceneObject& original, Transform* parent, bool worldPositionStays,
                                    const Pose* pose) {
  if (!original.alive() && !original.isTemplate_) return nullptr;
  std::vector<std::pair<ObjectId, ObjectId>> map;
  SceneObject* root = cloneTree(original, map, false, true);
  if (original.isTemplate_ && !original.parentObject() && original.templateName_.empty())
    root->templateName_ = original.name_;
  std::unordered_map<uint64_t, ObjectId> lookup;
  lookup.reserve(map.size());
  auto key = [](ObjectId id) { return (uint64_t(id.index) << 32) | id.generation; };
  for (auto& [from, to] : map) lookup.emplace(key(from), to);
  remapTree(*root, [&](ObjectId id) {
    auto it = lookup.find(key(id));
    return it == lookup.end() ? id : it->second;
  });
  Scene* scene =
      parent && !parent->sceneObject().isTemplate_ ? parent->sceneObject().scene() : scenes_->activeScene();
  moveToScene(*root, scene);
  if (parent) {
    Vec3 p = original.transform().position();
    Quat q = original.transform().rotation();
    root->transform_.attachRaw(parent);
    if (worldPositionStays) root->transform_.setPositionAndRotation(p, q);
  }
  if (pose) root->transform_.setPositionAndRotation(pose->position, pose->rotation);
  reportSpawn(*root);
  awaken(*root);
  return root;
}

SceneObject* instantiate(const TemplateRef& tpl, const Vec3& position, const Quat& rotation,
                         Transform* parent) {
  SceneObject* src = tpl.get();
  if (!src) return nullptr;
  return src->world().instantiate(*src, position, rotation, parent);
}

void World::reportSpawn(const SceneObject& obj) {
  if (!reporter_) return;
  // Template instances nested inside the copy count too, as they do when destroyed.
  if (!obj.templateName_.empty()) reporter_->spawned(time_.physicsSteps, obj);
  for (Transform* c : obj.transform_.children()) reportSpawn(c->sceneObject());
}

void World::awaken(SceneObject& root) {
  std::vector<SceneObject*> all;
  std::vector<SceneObject*> stack{&root};
  while (!stack.empty()) {
    SceneObject* o = stack.back();
    stack.pop_back();
    o->awake_ = !o->isTemplate_;
    auto& ch = o->transform_.children();
    for (auto it = ch.rbegin(); it != ch.rend(); ++it) stack.push_back(&(*it)->sceneObject());
  }
  if (!root.isTemplate_ && root.activeInHierarchy()) activateTree(root);
}

void World::createAndEnable(Component& c) {
  if (!c.created_) {
    c.created_ = true;
    guarded(c, "onCreate", [&] { c.onCreate(); });
  }
  if (c.enabled_ && c.alive() && c.object_->activeInHierarchy()) enableComponent(c);
}

void World::enableComponent(Component& c) {
  if (c.live_ || !c.alive()) return;
  c.live_ = true;
  if (c.hooks_ & kHookUpdate) listAdd(kUpdate, c);
  if (c.hooks_ & kHookLateUpdate) listAdd(kLate, c);
  if (c.hooks_ & kHookFixedUpdate) listAdd(kFixed, c);
  if (!c.started_ && !c.startQueued_) {
    c.startQueued_ = true;
    pendingStart_.push_back(Ref<Component>(&c));
  }
  guarded(c, "onEnable", [&] { c.onEnable(); });
}

void World::disableComponent(Component& c) {
  if (!c.live_) return;
  c.live_ = false;
  for (int l = 0; l < 3; ++l) listRemove(l, c);
  guarded(c, "onDisable", [&] { c.onDisable(); });
}

void World::activateTree(SceneObject& obj) {
  if (!obj.activeSelf_ || !obj.alive()) return;
  // Whether the object is still active, asked before each component and child
  // (their hooks may switch it or a parent off, or move it): the walk up its
  // parents is taken again only after something that could change the answer.
  uint64_t seen = SceneObject::activationChanges();
  bool active = obj.activeInHierarchy();
  auto stillActive = [&] {
    if (const uint64_t now = SceneObject::activationChanges(); now != seen) {
      seen = now;
      active = obj.activeInHierarchy();
    }
    return active;
  };
  // Index loops: hooks may add components or children as they run.
  for (size_t i = 0; i < obj.components_.size(); ++i) {
    Component& c = *obj.components_[i];
    if (!c.alive() || !obj.alive() || !stillActive()) break;
    // As createAndEnable, with the cached answer in place of its walk.
    if (!c.created_) {
      c.created_ = true;
      guarded(c, "onCreate", [&] { c.onCreate(); });
    }
    if (c.enabled_ && c.alive() && stillActive()) enableComponent(c);
  }
  auto children = obj.transform_.children();
  for (Transform* t : children)
    if (stillActive()) activateTree(t->sceneObject());
}

void World::deactivateTree(SceneObject& obj) {
  for (size_t i = 0; i < obj.components_.size(); ++i) disableComponent(*obj.components_[i]);
  auto children = obj.transform_.children();
  for (Transform* t : children)
    if (t->sceneObject().activeSelf_) deactivateTree(t->sceneObject());
}

void World::listAdd(int list, Component& c) {
  c.listIndex_[list] = static_cast<int32_t>(lists_[list].size());
  lists_[list].push_back(&c);
  resting_[list].push_back(c.announces_ ? kAnnounces : 0);
  ownReads_[list].push_back(c.announces_ ? c.ownReads(static_cast<Component::Hook>(list))
                                         : Component::OwnReads{});
}

void World::setResting(int list, Component& c, bool resting) {
  int32_t i = c.listIndex_[list];
  if (i < 0) return;
  uint8_t& flags = resting_[list][static_cast<size_t>(i)];
  flags = static_cast<uint8_t>((flags & kAnnounces) | (resting ? kResting : 0));
}

void World::wakeAfter(int list, Component& c, uint32_t passes) {
  auto& heap = timedWakes_[list];
  // Called during a pass, the next pass is one later; between passes, the next is
  // one later too, as passes_ counts those begun.
  heap.push_back({passes_[list] + passes, &c, c.id()});
  std::push_heap(heap.begin(), heap.end(),
                 [](const TimedWake& a, const TimedWake& b) { return a.pass > b.pass; });
}

void World::wakeAt(int list, Component& c, int64_t gameNs) {
  auto& heap = clockWakes_[list];
  heap.push_back({static_cast<uint64_t>(gameNs), &c, c.id()});
  std::push_heap(heap.begin(), heap.end(),
                 [](const TimedWake& a, const TimedWake& b) { return a.pass > b.pass; });
}

void World::wakeDue(int list) {
  auto later = [](const TimedWake& a, const TimedWake& b) { return a.pass > b.pass; };
  auto drain = [&](std::vector<TimedWake>& heap, uint64_t now) {
    while (!heap.empty() && heap.front().pass <= now) {
      const TimedWake due = heap.front();
      std::pop_heap(heap.begin(), heap.end(), later);
      heap.pop_back();
      // Gone, or its slot reused, since: nothing to wake.
      if (ObjectTable::get(due.id) == due.component) setResting(list, *due.component, false);
    }
  };
  drain(timedWakes_[list], passes_[list]);
  // Game time never goes back, so it compares as unsigned from 0 on.
  if (!clockWakes_[list].empty())
    drain(clockWakes_[list], static_cast<uint64_t>(std::max<int64_t>(0, time_.gameNs)));
}

uint64_t World::passesReached(int list, const Component& c) const {
  if (!iterating_[list]) return passes_[list];
  const int32_t at = c.listIndex_[list];
  return passes_[list] - (at >= 0 && static_cast<size_t>(at) < cursor_[list] ? 0 : 1);
}

void World::listRemove(int list, Component& c) {
  int32_t i = c.listIndex_[list];
  if (i < 0) return;
  lists_[list][static_cast<size_t>(i)] = nullptr;
  c.listIndex_[list] = -1;
  listDirty_[list] = true;
}

void World::compactLists() {
  for (int l = 0; l < 3; ++l) {
    if (!listDirty_[l] || iterating_[l]) continue;
    auto& v = lists_[l];
    auto& rest = resting_[l];
    auto& reads = ownReads_[l];
    size_t w = 0;
    for (size_t r = 0; r < v.size(); ++r) {
      if (!v[r]) continue;
      v[r]->listIndex_[l] = static_cast<int32_t>(w);
      rest[w] = rest[r];
      reads[w] = reads[r];
      v[w++] = v[r];
    }
    v.resize(w);
    rest.resize(w);
    reads.resize(w);
    listDirty_[l] = false;
  }
}

void World::runList(int list) {
  ++passes_[list];
  if (list == kUpdate)
    updateDeltas_[passes_[list] & (kUpdateDeltas - 1)] = static_cast<float>(time_.deltaNs * 1e-9);
  if (!timedWakes_[list].empty() || !clockWakes_[list].empty()) wakeDue(list);
  ++iterating_[list];
  auto& v = lists_[list];
  const size_t n = v.size();  // components enabled during the pass wait for the next one
  // Profiling times each hook on its own; the loop is otherwise the same, look-
  // aheads included, so that the times it shows are those of a plain run.
  auto* cells = profiling_ ? &profiling_->hooks[list] : nullptr;
  // Crowds keep thousands of components in a list, each in memory of its own: ask
  // for the one twenty-four places ahead while this one runs (fewer came too late:
  // a miss outlasts most short hooks, and the announcing classes below read their
  // first lines well before their turn).
  constexpr size_t kAhead = 24;
  // Resting hooks are skipped on their flag alone, without touching the component.
  const auto& rest = resting_[list];
  const auto hook = static_cast<Component::Hook>(list);
  // For classes that name what their hook reads, three asks ahead of their
  // turn: the rest of their own lines, then (through prefetchReads) the
  // handles' table entries read from those lines, then the objects behind the
  // handles.
  constexpr size_t kSelfAhead = 12, kEntriesAhead = 8, kObjectsAhead = 4;
  static_assert(kAhead >= kSelfAhead + 8, "an announcer's first lines come before it is asked");
  const auto& reads = ownReads_[list];
  auto askOwnLines = [&](size_t at) __attribute__((always_inline)) {
    // From the lists alone: the component's first line, asked for above, is
    // seldom here yet, and reading it would wait for it.
    if (at >= n || rest[at] != kAnnounces || !v[at]) return;
    const Component::OwnReads r = reads[at];
    const char* self = reinterpret_cast<const char*>(v[at]);
    auto range = [self](uint32_t from, uint32_t to) __attribute__((always_inline)) {
      for (uint32_t off = from; off < to; off += 64) __builtin_prefetch(self + off);
      if (to > from) __builtin_prefetch(self + to - 1);
    };
    range(r.from, r.to);
    range(r.alsoFrom, r.alsoTo);
  };
  auto announce = [&](size_t at, int stage) __attribute__((always_inline)) {
    // Told by the flags beside the list: most do not announce.
    if (at >= n || rest[at] != kAnnounces) return;
    const Component* c = v[at];
    if (c && c->started_ && c->alive()) c->prefetchReads(hook, stage);
  };
  for (size_t i = 0; i < n; ++i) {
    cursor_[list] = i;
    if (i + kAhead < n && !(rest[i + kAhead] & kResting) && v[i + kAhead]) {
      // The loop reads the component's first bytes and its start flags; on an
      // allocation 16 bytes aligned they straddle two cache lines more often than not.
      const char* ahead = reinterpret_cast<const char*>(v[i + kAhead]);
      __builtin_prefetch(ahead);
      __builtin_prefetch(ahead + 56);
    }
    askOwnLines(i + kSelfAhead);
    announce(i + kEntriesAhead, 1);
    announce(i + kObjectsAhead, 2);
    if (rest[i] & kResting) continue;
    Component* c = v[i];
    if (!c || !c->started_ || !c->alive()) continue;
    const ComponentClass* cls = cells ? &c->componentClass() : nullptr;  // c may be gone after its hook
    const int64_t t0 = cells ? steadyNs() : 0;
    switch (list) {
      case kUpdate: guarded(*c, "update", [&] { c->update(); }); break;
      case kLate: guarded(*c, "lateUpdate", [&] { c->lateUpdate(); }); break;
      case kFixed: guarded(*c, "fixedUpdate", [&] { c->fixedUpdate(); }); break;
    }
    if (cells) {
      Profile::Cell& cell = (*cells)[cls];
      cell.ns += steadyNs() - t0;
      ++cell.calls;
    }
  }
  cursor_[list] = n;
  --iterating_[list];
  compactLists();
}

void World::flushStarts() {
  for (size_t i = 0; i < pendingStart_.size(); ++i) {
    Component* c = pendingStart_[i].get();
    if (!c) continue;
    c->startQueued_ = false;
    if (c->started_ || !c->live_) continue;  // disabled meanwhile: queued again on enable
    c->started_ = true;
    guarded(*c, "start", [&] { c->start(); });
  }
  pendingStart_.clear();
}

// --- destruction -------------------------------------------------------------

void World::killTree(SceneObject& obj) {
  for (Transform* t : obj.transform_.children())
    if (t->sceneObject().alive()) killTree(t->sceneObject());
  if (reporter_ && !obj.templateName_.empty() && !obj.isTemplate_)
    reporter_->destroyed(time_.physicsSteps, obj);
  for (auto& c : obj.components_)
    if (c->alive()) ObjectTable::kill(c->id());
  ObjectTable::kill(obj.id());
}

void World::destroy(Object* object) {
  if (!object || !object->alive()) return;
  ObjectId id = object->id();
  if (auto* so = dynamic_cast<SceneObject*>(object)) {
    killTree(*so);
  } else if (auto* c = dynamic_cast<Component*>(object)) {
    ObjectTable::kill(c->id());
  } else {
    return;
  }
  destroyQueue_.emplace_back(object, id);
}

void World::destroy(Object* object, float delaySeconds) {
  if (!object || !object->alive()) return;
  if (delaySeconds <= 0) {
    destroy(object);
    return;
  }
  ObjectId id = object->id();
  scheduler_->addInvoke({}, false, delaySeconds, [this, id] {
    if (Object* o = ObjectTable::get(id)) destroy(o);
  });
}

void World::finishComponent(Component& c) {
  if (c.live_) {
    c.live_ = false;
    for (int l = 0; l < 3; ++l) listRemove(l, c);
    guarded(c, "onDisable", [&] { c.onDisable(); });
  }
  for (int l = 0; l < 3; ++l) listRemove(l, c);
  if (c.created_) guarded(c, "onDestroy", [&] { c.onDestroy(); });
  c.cancelInvokes();
  c.stopAllRoutines();
}

void World::destroyTreeNow(SceneObject& obj) {
  auto children = obj.transform_.children();
  for (Transform* t : children) destroyTreeNow(t->sceneObject());
  for (size_t i = 0; i < obj.components_.size(); ++i) finishComponent(*obj.components_[i]);
  obj.transform_.detachRaw();
  for (Transform* t : obj.transform_.children()) t->parent_ = nullptr;  // added by a hook meanwhile
  if (!obj.transform_.children().empty()) ++SceneObject::activationChanges();
  size_t idx = obj.worldIndex_;
  if (idx < objects_.size() && objects_[idx].get() == &obj) {
    std::unique_ptr<SceneObject> hold = std::move(objects_[idx]);
    ++holes_;
    hold.reset();
  }
}

void World::destroyComponentNow(Component& c) {
  SceneObject& obj = *c.object_;
  finishComponent(c);
  auto& v = obj.components_;
  auto it = std::find_if(v.begin(), v.end(), [&](auto& p) { return p.get() == &c; });
  if (it != v.end()) {
    v.erase(it);
    ++obj.componentsVersion_;
  }
}

void World::flushDestroyed() {
  while (!destroyQueue_.empty()) {
    std::vector<std::pair<Object*, ObjectId>> batch;
    batch.swap(destroyQueue_);
    for (auto [o, id] : batch) {
      // Children queued on their own may have gone with their parent already.
      if (!ObjectTable::notFreed(id, o)) continue;
      if (auto* so = dynamic_cast<SceneObject*>(o)) {
        destroyTreeNow(*so);
      } else if (auto* c = dynamic_cast<Component*>(o)) {
        destroyComponentNow(*c);
      }
    }
  }
  if (holes_ > 64 && holes_ * 2 > objects_.size()) {
    size_t w = 0;
    for (size_t r = 0; r < objects_.size(); ++r) {
      if (!objects_[r]) continue;
      objects_[r]->worldIndex_ = w;
      objects_[w++] = std::move(objects_[r]);
    }
    objects_.resize(w);
    holes_ = 0;
  }
}

// --- look-ups --------------------------------------------------------------

void World::forEachLiveObject(const std::function<void(SceneObject&)>& fn) const {
  for (size_t i = 0; i < objects_.size(); ++i) {
    SceneObject* o = objects_[i].get();
    if (o && o->awake_ && o->alive() && o->scene_) fn(*o);
  }
}

size_t World::objectCount() const {
  size_t n = 0;
  forEachLiveObject([&](SceneObject&) { ++n; });
  return n;
}

SceneObject* World::findWithTag(std::string_view tag) const {
  auto all = findAllWithTag(tag);
  return all.empty() ? nullptr : all.front();
}

std::vector<SceneObject*> World::findAllWithTag(std::string_view tag) const {
  std::vector<SceneObject*> out;
  forEachLiveObject([&](SceneObject& o) {
    if (o.tag_ == tag && o.activeInHierarchy()) out.push_back(&o);
  });
  return out;
}

SceneObject* World::findByName(std::string_view name) const {
  SceneObject* found = nullptr;
  forEachLiveObject([&](SceneObject& o) {
    if (!found && o.name_ == name && o.activeInHierarchy()) found = &o;
  });
  return found;
}

std::vector<Component*> World::findComponentsByClassName(std::string_view className,
                                                         bool includeInactive) const {
  std::vector<Component*> out;
  forEachLiveObject([&](SceneObject& o) {
    if (!includeInactive && !o.activeInHierarchy()) return;
    for (auto& c : o.components_)
      if (c->alive() && (includeInactive || c->enabled_) && c->class_->isNamedOrDerivesFrom(className))
        out.push_back(c.get());
  });
  return out;
}

// --- the loop ----------------------------------------------------------------

void World::useVirtualClock(int fps) {
  virtualFps_ = std::max(1, fps);
  SystemTimer::useVirtualClock(true);
}

void World::useRealClock() {
  virtualFps_ = 0;
  lastRealNs_ = steadyNs();
  SystemTimer::useVirtualClock(false);
}

void World::addSystem(EngineSystem* system) {
  if (std::find(systems_.begin(), systems_.end(), system) != systems_.end()) return;
  systems_.push_back(system);
  std::stable_sort(systems_.begin(), systems_.end(),
                   [](EngineSystem* a, EngineSystem* b) { return a->order() < b->order(); });
}

void World::removeSystem(EngineSystem* system) { std::erase(systems_, system); }

void World::frame() {
  int64_t delta;
  if (virtualFps_ > 0) {
    // Whole nanoseconds per frame without drift: frame n ends at n * 1e9 / fps.
    uint64_t n = ++virtualFrames_;
    uint64_t fps = static_cast<uint64_t>(virtualFps_);
    delta = static_cast<int64_t>(n * 1'000'000'000ULL / fps - (n - 1) * 1'000'000'000ULL / fps);
  } else {
    int64_t now = steadyNs();
    delta = now - lastRealNs_;
    lastRealNs_ = now;
  }
  frame(delta);
}

void World::physicsStep() {
  time_.inPhysicsStep = true;
  ++time_.physicsSteps;
  time_.fixedNs += TimeState::kFixedStepNs;
  timedOther(kStarts, [&] { flushStarts(); });
  runList(kFixed);
  systemPhase(kPhysics, [](EngineSystem& s) { s.physicsStep(0.02f); });
  systemPhase(kAfterPhysics, [](EngineSystem& s) { s.afterPhysicsStep(); });
  timedOther(kRoutines, [&] { scheduler_->resumePhysics(); });
  time_.inPhysicsStep = false;
  timedOther(kDestruction, [&] { flushDestroyed(); });
}

void World::frame(int64_t unscaledDeltaNs) {
  ++time_.frameCount;
  unscaledDeltaNs = std::max<int64_t>(0, unscaledDeltaNs);
  time_.unscaledDeltaNs = unscaledDeltaNs;
  time_.unscaledNs += unscaledDeltaNs;
  if (virtualClock()) SystemTimer::advanceVirtualTime(time_.unscaledNs);

  systemPhase(kBeginFrame, [](EngineSystem& s) { s.beginFrame(); });

  int64_t delta = std::min(unscaledDeltaNs, time_.maxDeltaNs);
  // Scaled time keeps its fraction of a nanosecond, so half speed is exactly half.
  double scaled = static_cast<double>(delta) * std::max(0.0, time_.timeScale) + scaleCarry_;
  delta = static_cast<int64_t>(scaled);
  scaleCarry_ = scaled - static_cast<double>(delta);
  time_.deltaNs = delta;
  time_.accumulatorNs += delta;
  int steps = 0;
  while (time_.accumulatorNs >= TimeState::kFixedStepNs && steps < time_.maxStepsPerFrame) {
    if (time_.stepLimit && time_.physicsSteps >= time_.stepLimit) break;
    time_.accumulatorNs -= TimeState::kFixedStepNs;
    ++steps;
    physicsStep();
  }
  if (time_.accumulatorNs >= TimeState::kFixedStepNs)
    time_.accumulatorNs = TimeState::kFixedStepNs - 1;  // fell behind: drop the rest
  time_.gameNs += delta;

  timedOther(kScenes, [&] { scenes_->step(); });
  timedOther(kStarts, [&] { flushStarts(); });
  runList(kUpdate);
  timedOther(kRoutines, [&] { scheduler_->resumeFrame(); });
  runList(kLate);
  timedOther(kDestruction, [&] { flushDestroyed(); });

  systemPhase(kRender, [](EngineSystem& s) { s.render(); });
  timedOther(kRoutines, [&] { scheduler_->resumeEndOfFrame(); });
  systemPhase(kEndFrame, [](EngineSystem& s) { s.endFrame(); });
  timedOther(kDestruction, [&] { flushDestroyed(); });
  timedOther(kSettings, [] { SettingsStore::saveInstanceIfDirty(); });
  Log::flush();
}

void World::quit() {
  if (quitting_) return;
  quitting_ = true;
  forEachLiveObject([](SceneObject& o) {
    for (size_t i = 0; i < o.components_.size(); ++i) {
      Component& c = *o.components_[i];
      if ((c.hooks_ & kHookQuit) && c.alive() && c.created_)
        guarded(c, "onApplicationQuit", [&] { c.onApplicationQuit(); });
    }
  });
  SystemTimer::stopAll();
  for (EngineSystem* s : systems_) s->shutdown();
  SettingsStore::saveInstanceIfDirty();
}

// --- Time facade -------------------------------------------------------------

float Time::deltaTime() {
  const TimeState& t = World::current().time();
  return t.inPhysicsStep ? 0.02f : static_cast<float>(t.deltaNs * 1e-9);
}
float Time::unscaledDeltaTime() { return static_cast<float>(World::current().time().unscaledDeltaNs * 1e-9); }
double Time::time() {
  const TimeState& t = World::current().time();
  return (t.inPhysicsStep ? t.fixedNs : t.gameNs) * 1e-9;
}
double Time::fixedTime() { return World::current().time().fixedNs * 1e-9; }
double Time::unscaledTime() { return World::current().time().unscaledNs * 1e-9; }
int64_t Time::unscaledMs() { return World::current().time().unscaledNs / 1'000'000; }
double Time::timeScale() { return World::current().time().timeScale; }
void Time::setTimeScale(double scale) { World::current().time().timeScale = std::max(0.0, scale); }
uint64_t Time::frameCount() { return World::current().time().frameCount; }
uint64_t Time::physicsStepCount() { return World::current().time().physicsSteps; }

}  // namespace hv
