/*
 * Owns the scene objects and drives them through each frame: clocks, as many fixed physics steps
 * as the scaled time has built up, Update, routines, LateUpdate, destruction and rendering.
 * Spawning clones a tree, points its references at the copies, places it and only then wakes it,
 * so hooks meet a complete tree. Destruction has two halves: destroy() marks objects dead at once,
 * and flushDestroyed() later runs their last hooks and frees them. Component state flags are set
 * before the matching hook runs, so a re-entrant call does not run it twice.
 */
#include "engine/core/world.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <unordered_map>

#include "engine/base/log.h"
#include "engine/core/internal/guarded.h"
#include "engine/core/internal/hook_list.h"
#include "engine/core/report.h"
#include "engine/core/scene.h"
#include "engine/core/scheduler.h"
#include "engine/core/templates.h"
#include "engine/core/timer.h"
#include "engine/platform/settings_store.h"

namespace hv {

namespace {
// The newest World. Each one remembers its predecessor in previous_ and puts it back when
// destroyed, so Worlds can nest.
World* g_current = nullptr;

int64_t steadyNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
}  // namespace

void World::setProfiling(bool on) {
  // Switching on twice keeps the figures gathered so far; switching off discards them.
  if (on && !profiler_) profiler_ = std::make_unique<Profiler>();
  if (!on) profiler_.reset();
}

std::vector<World::ProfileEntry> World::profile() const {
  return profiler_ ? profiler_->entries() : std::vector<ProfileEntry>{};
}

template <typename Fn>
void World::systemPhase(int phase, Fn&& fn) {
  // Without a profiler the clock is not read at all, so the normal path costs only this test.
  if (!profiler_) {
    for (EngineSystem* s : systems_) fn(*s);
    return;
  }
  for (EngineSystem* s : systems_) {
    const int64_t t0 = Profiler::nowNs();
    fn(*s);
    profiler_->system(phase, *s).add(Profiler::nowNs() - t0);
  }
}

template <typename Fn>
void World::timed(Profiler::Work work, Fn&& fn) {
  if (!profiler_) return fn();
  const int64_t t0 = Profiler::nowNs();
  fn();
  if (profiler_) profiler_->work(work).add(Profiler::nowNs() - t0);  // unless switched off meanwhile
}

namespace {
std::vector<void (*)()>& worldClears() {
  // A function-local static, so code that registers during static initialisation finds the list
  // already built, whatever the order of the source files.
  static auto* clears = new std::vector<void (*)()>();
  return *clears;
}
}  // namespace

// Registers a function that each World's destructor calls near its end. The constant result lets a
// static variable's initialiser make the call.
bool clearedWithWorld(void (*clear)()) {
  worldClears().push_back(clear);
  return true;
}

World::World() {
  previous_ = g_current;
  g_current = this;
  // The index is the Hook value itself; runHooks() and hooks() rely on that match.
  for (int h = 0; h < 3; ++h) hooks_[h] = std::make_unique<HookList>(static_cast<Component::Hook>(h));
  scheduler_ = std::make_unique<Scheduler>(*this);
  scenes_ = std::make_unique<SceneManager>(*this);
  templates_ = std::make_unique<TemplateLibrary>(*this);
  realStartNs_ = lastRealNs_ = steadyNs();
  // A new World starts on the virtual clock at 60 frames a second; real time needs a call to
  // useRealClock().
  useVirtualClock(60);
  SystemTimer::resetVirtualTime();
}

World::~World() {
  tearingDown_ = true;
  // Drops pending work before the hooks below run. It is cleared again afterwards because those
  // hooks can schedule more, such as a delayed destroy().
  scheduler_->clear();
  // Everything left is destroyed with its hooks, scenes and templates alike.
  for (auto& o : objects_)
    if (o && o->alive() && !o->parentObject()) destroy(o.get());
  flushDestroyed();
  // Catches roots that are still there after the flush, for instance ones that were already dead
  // but not queued.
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

// Indices are unique across the process, and each World looks them up in its own slots_, so the
// same index can hold a different object per World.
size_t World::newSlotIndex() {
  static std::atomic<size_t> next{0};
  return next++;
}

void World::place(size_t index, void* object, void (*destroy)(void*)) {
  // Both allocations come before either list records the object. If one throws, nothing is half
  // registered, and the push_back below cannot reallocate.
  kept_.reserve(kept_.size() + 1);
  if (slots_.size() <= index) slots_.resize(index + 1, nullptr);
  kept_.push_back({index, object, destroy});
  slots_[index] = object;
}

void World::destroySlots() {
  // Last made, first gone; each is no longer found while it goes, the ones made
  // before it still are.
  while (!kept_.empty()) {
    // Copied and popped before the call, so a destroy function that places a new object does not
    // disturb this entry; the loop picks the new one up.
    const Kept k = kept_.back();
    kept_.pop_back();
    slots_[k.index] = nullptr;
    k.destroy(k.object);
  }
}

// Needs a living World, as the pointer is not checked; currentOrNull() is for callers that may run
// without one.
World& World::current() { return *g_current; }
World* World::currentOrNull() { return g_current; }

// --- objects ---------------------------------------------------------------

SceneObject* World::newObject(std::string name, Scene* scene, bool isTemplate, bool awake) {
  std::optional<Object::TemplateNumbering> numbering;
  // In force only while the constructor runs, so objects made afterwards are numbered as usual.
  if (isTemplate) numbering.emplace();
  auto obj = std::unique_ptr<SceneObject>(new SceneObject(*this, std::move(name)));
  numbering.reset();
  SceneObject* raw = obj.get();
  raw->isTemplate_ = isTemplate;
  // Templates are never awake and have no scene, which keeps them out of forEachLiveObject() and
  // of every look-up built on it.
  raw->awake_ = awake && !isTemplate;
  raw->scene_ = isTemplate ? nullptr : (scene ? scene : scenes_->activeScene());
  // Lets destroyTreeNow() find the owning pointer without a search; compaction in flushDestroyed()
  // must keep it in step.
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
  // Applied to the root, because a tree shares one scene: marking a child keeps its whole tree.
  SceneObject* root = &object.transform().root().sceneObject();
  if (root->isTemplate_) return;
  moveToScene(*root, scenes_->survivorScene());
}

// Copies a tree without running hooks. Each source id is paired with its copy's id in map, so that
// references inside the tree can be redirected once everything exists; until then the copied
// fields still point at the source.
SceneObject* World::cloneTree(const SceneObject& src, std::vector<std::pair<ObjectId, ObjectId>>& map,
                              bool asTemplate, bool topLevel) {
  // The clone's top object and its components are what a crowd's every step
  // reads (positions, bodies, agents, the person's own step): they get blocks
  // apart from the parts below.
  std::optional<Object::TopLevelScope> top;
  if (topLevel) top.emplace();
  // Made asleep; awaken() switches the tree on once it is complete.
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
    // A class without a factory cannot be copied, so the clone goes without that component.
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
  // The scope must end before the recursion, or the children would be allocated as top-level parts
  // too.
  top.reset();
  for (Transform* child : src.transform_.children()) {
    if (!child->sceneObject().alive() && !child->sceneObject().isTemplate_) continue;
    SceneObject* cc = cloneTree(child->sceneObject(), map, asTemplate);
    // The clone is new and parentless, so a raw attach is enough, and appending keeps the source's
    // child order.
    cc->transform_.attachRaw(&dst->transform_);
  }
  return dst;
}

static void remapTree(SceneObject& root, const RemapFn& fn) {
  for (auto& c : root.components()) {
    const ComponentClass& cls = c->componentClass();
    // Skips classes without reference fields, which saves walking their fields on each spawn.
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

SceneObject* World::instantiateChild(const SceneObject& original, Transform& parent,
                                     const Vec3& localPosition, const Quat& localRotation) {
  Pose pose{localPosition, localRotation};
  return instantiateImpl(original, &parent, false, &pose, true);
}

SceneObject* World::instantiateImpl(const SceneObject& original, Transform* parent, bool worldPositionStays,
                                    const Pose* pose, bool poseIsLocal) {
  // A dead original yields null, unless it is a template.
  if (!original.alive() && !original.isTemplate_) return nullptr;
  std::vector<std::pair<ObjectId, ObjectId>> map;
  SceneObject* root = cloneTree(original, map, false, true);
  if (original.isTemplate_ && !original.parentObject() && original.templateName_.empty())
    root->templateName_ = original.name_;
  std::unordered_map<uint64_t, ObjectId> lookup;
  lookup.reserve(map.size());
  // Packs an id into one integer: index 3, generation 2 gives 0x300000002. Two objects that used
  // the same index at different times stay distinct.
  auto key = [](ObjectId id) { return (uint64_t(id.index) << 32) | id.generation; };
  for (auto& [from, to] : map) lookup.emplace(key(from), to);
  remapTree(*root, [&](ObjectId id) {
    auto it = lookup.find(key(id));
    // An id outside the cloned tree is kept, so the copy shares references to outside objects with
    // its source.
    return it == lookup.end() ? id : it->second;
  });
  // A template parent has no scene to offer, so the active one is used instead.
  Scene* scene =
      parent && !parent->sceneObject().isTemplate_ ? parent->sceneObject().scene() : scenes_->activeScene();
  moveToScene(*root, scene);
  if (parent) {
    Vec3 p = original.transform().position();
    Quat q = original.transform().rotation();
    root->transform_.attachRaw(parent);
    // The original's world pose is converted to the new parent's space, which is why the attach
    // comes first. Scale is not converted.
    if (worldPositionStays) root->transform_.setPositionAndRotation(p, q);
  }
  if (pose && poseIsLocal) {
    root->transform_.setLocalPosition(pose->position);
    root->transform_.setLocalRotation(pose->rotation);
  } else if (pose) {
    root->transform_.setPositionAndRotation(pose->position, pose->rotation);
  }
  // Reported before waking, so a hook that spawns or destroys more cannot get its events in ahead
  // of this one.
  reportSpawn(*root);
  awaken(*root);
  return root;
}

SceneObject* instantiate(const TemplateRef& tpl, const Vec3& position, const Quat& rotation,
                         Transform* parent) {
  SceneObject* src = tpl.get();
  if (!src) return nullptr;
  // Spawns in the World that owns the template, which need not be the current one.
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
    // The whole tree is marked awake before the first hook runs, so an early onCreate can already
    // find its siblings and children by look-up.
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
  // Tested after onCreate, which may have disabled or destroyed the component or switched its
  // object off.
  if (c.enabled_ && c.alive() && c.object_->activeInHierarchy()) enableComponent(c);
}

void World::enableComponent(Component& c) {
  if (c.live_ || !c.alive()) return;
  // Set before onEnable, so a nested enable returns at once and a disable from inside the hook
  // takes full effect.
  c.live_ = true;
  if (c.hooks_ & kHookUpdate) hooks(Component::Hook::Update).add(c);
  if (c.hooks_ & kHookLateUpdate) hooks(Component::Hook::LateUpdate).add(c);
  if (c.hooks_ & kHookFixedUpdate) hooks(Component::Hook::FixedUpdate).add(c);
  if (!c.started_ && !c.startQueued_) {
    c.startQueued_ = true;
    // Held as a Ref, so a component destroyed before its start reads as null in flushStarts().
    pendingStart_.push_back(Ref<Component>(&c));
  }
  guarded(c, "onEnable", [&] { c.onEnable(); });
}

void World::disableComponent(Component& c) {
  if (!c.live_) return;
  c.live_ = false;
  // Out of the hook lists before onDisable runs.
  removeFromHooks(c);
  guarded(c, "onDisable", [&] { c.onDisable(); });
}

void World::activateTree(SceneObject& obj) {
  // An object switched off itself stops the descent, so its children stay untouched until it is
  // switched on.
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
  // A copy, because a hook may reparent children and change the live list during the loop.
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

void World::removeFromHooks(Component& c) {
  for (auto& list : hooks_) list->remove(c);
}

void World::runHooks(Component::Hook hook) {
  HookList& list = *hooks_[static_cast<int>(hook)];
  if (hook == Component::Hook::Update)  // what the pass about to begin sees as its delta
    updateDeltas_[(list.passes() + 1) & (kUpdateDeltas - 1)] = static_cast<float>(time_.deltaNs * 1e-9);
  list.run(time_.gameNs, profiler_.get());
  // Entries are compacted in all lists, not just the one that ran, since a hook may have removed
  // components from the others.
  for (auto& l : hooks_) l->compact();
}

void World::flushStarts() {
  // The size is read again each time, so components enabled by a start() are started in this same
  // flush.
  for (size_t i = 0; i < pendingStart_.size(); ++i) {
    Component* c = pendingStart_[i].get();
    if (!c) continue;
    c->startQueued_ = false;
    if (c->started_ || !c->live_) continue;  // disabled meanwhile: queued again on enable
    // Set first, so start() runs once even if it disables and re-enables its own component.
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
  // The id travels with the pointer, because the object may be freed through its parent before
  // this entry is reached.
  destroyQueue_.emplace_back(object, id);
}

void World::destroy(Object* object, float delaySeconds) {
  if (!object || !object->alive()) return;
  if (delaySeconds <= 0) {
    destroy(object);
    return;
  }
  ObjectId id = object->id();
  // Captures the id instead of the pointer: if the object is gone when the delay ends, the look-up
  // gives null and nothing happens.
  scheduler_->addInvoke({}, false, delaySeconds, [this, id] {
    if (Object* o = ObjectTable::get(id)) destroy(o);
  });
}

void World::finishComponent(Component& c) {
  if (c.live_) {
    c.live_ = false;
    removeFromHooks(c);
    guarded(c, "onDisable", [&] { c.onDisable(); });
  }
  removeFromHooks(c);
  // onDestroy pairs with onCreate, so a component that never woke gets neither.
  if (c.created_) guarded(c, "onDestroy", [&] { c.onDestroy(); });
  // After onDestroy, so invokes and routines started in that hook are cancelled as well.
  c.cancelInvokes();
  c.stopAllRoutines();
}

void World::destroyTreeNow(SceneObject& obj) {
  auto children = obj.transform_.children();
  // Children finish first, so their last hooks still find the parent object and its components in
  // place.
  for (Transform* t : children) destroyTreeNow(t->sceneObject());
  for (size_t i = 0; i < obj.components_.size(); ++i) finishComponent(*obj.components_[i]);
  obj.transform_.detachRaw();
  for (Transform* t : obj.transform_.children()) t->parent_ = nullptr;  // added by a hook meanwhile
  if (!obj.transform_.children().empty()) ++SceneObject::activationChanges();
  size_t idx = obj.worldIndex_;
  if (idx < objects_.size() && objects_[idx].get() == &obj) {
    // Moved out first, so the slot is already empty while the destructor runs. obj must not be
    // touched after the reset.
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
    // Hooks may queue more destruction while the batch runs; it lands in the emptied queue and the
    // outer loop takes it next.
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
  // Compacts only when more than half the slots are empty, and more than 64: 65 holes in 129 slots
  // qualify, in 130 they do not. Survivors keep their order, so look-ups still return the oldest
  // object first.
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
  // By index, so the callback may create objects although that can reallocate the list; new ones
  // are visited too if they are awake.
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
  // The first in the list is the one created earliest, as new objects are appended.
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
    // The scan cannot stop early, so the test on found keeps the first match from being replaced.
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
  // At least 1, because 0 means the real clock to frame() and would divide by zero in the virtual
  // one.
  virtualFps_ = std::max(1, fps);
  SystemTimer::useVirtualClock(true);
}

void World::useRealClock() {
  virtualFps_ = 0;
  // Restarts the measurement, so the time spent before the switch does not arrive as one huge
  // frame.
  lastRealNs_ = steadyNs();
  SystemTimer::useVirtualClock(false);
}

void World::addSystem(EngineSystem* system) {
  if (std::find(systems_.begin(), systems_.end(), system) != systems_.end()) return;
  systems_.push_back(system);
  // Stable, so systems with equal order run in the order they were added.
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
    // At 60 frames a second this gives 16,666,666, then 16,666,667 twice, which adds up to exactly
    // 50,000,000 ns after three frames.
    delta = static_cast<int64_t>(n * 1'000'000'000ULL / fps - (n - 1) * 1'000'000'000ULL / fps);
  } else {
    int64_t now = steadyNs();
    delta = now - lastRealNs_;
    lastRealNs_ = now;
  }
  frame(delta);
}

void World::physicsStep() {
  // While set, Time::deltaTime() and Time::time() answer with the fixed step and the physics
  // clock, so the same game code works in both kinds of hook.
  time_.inPhysicsStep = true;
  ++time_.physicsSteps;
  // Advanced before the hooks, which therefore see the time at the end of their step.
  time_.fixedNs += TimeState::kFixedStepNs;
  timed(Profiler::kStarts, [&] { flushStarts(); });
  runHooks(Component::Hook::FixedUpdate);
  systemPhase(Profiler::kPhysicsStep, [](EngineSystem& s) { s.physicsStep(0.02f); });
  systemPhase(Profiler::kAfterPhysicsStep, [](EngineSystem& s) { s.afterPhysicsStep(); });
  timed(Profiler::kRoutines, [&] { scheduler_->resumePhysics(); });
  time_.inPhysicsStep = false;
  // Objects destroyed in this step are freed before the next one, so a frame with several steps
  // does not carry them along.
  timed(Profiler::kDestruction, [&] { flushDestroyed(); });
}

void World::frame(int64_t unscaledDeltaNs) {
  ++time_.frameCount;
  unscaledDeltaNs = std::max<int64_t>(0, unscaledDeltaNs);
  time_.unscaledDeltaNs = unscaledDeltaNs;
  time_.unscaledNs += unscaledDeltaNs;
  // Blocks until due timer ticks are done, so their counters are settled before frame code reads
  // them.
  if (virtualClock()) SystemTimer::advanceVirtualTime(time_.unscaledNs);

  systemPhase(Profiler::kBeginFrame, [](EngineSystem& s) { s.beginFrame(); });

  int64_t delta = std::min(unscaledDeltaNs, time_.maxDeltaNs);
  // Scaled time keeps its fraction of a nanosecond, so half speed is exactly half.
  double scaled = static_cast<double>(delta) * std::max(0.0, time_.timeScale) + scaleCarry_;
  // Two frames of 16,666,667 ns at scale 0.5 give 8,333,333 with 0.5 carried, then 8,333,334. A
  // scale of 0 gives no steps, yet Update still runs with a zero delta.
  delta = static_cast<int64_t>(scaled);
  scaleCarry_ = scaled - static_cast<double>(delta);
  time_.deltaNs = delta;
  time_.accumulatorNs += delta;
  int steps = 0;
  while (time_.accumulatorNs >= TimeState::kFixedStepNs && steps < time_.maxStepsPerFrame) {
    // Tested inside the loop, so a frame due several steps still stops exactly on the limit.
    if (time_.stepLimit && time_.physicsSteps >= time_.stepLimit) break;
    time_.accumulatorNs -= TimeState::kFixedStepNs;
    ++steps;
    physicsStep();
  }
  if (time_.accumulatorNs >= TimeState::kFixedStepNs) {
    // Fell behind: drop the rest. What a headless run's step limit leaves over is
    // not counted as dropped.
    if (steps == time_.maxStepsPerFrame)
      time_.droppedNs += time_.accumulatorNs - (TimeState::kFixedStepNs - 1);
    // Just under one step remains. A frame of 333,333,333 ns from an empty accumulator runs 8
    // steps (160 ms), counts 153,333,334 ns as dropped and keeps 19,999,999, so the next frame
    // steps almost at once.
    time_.accumulatorNs = TimeState::kFixedStepNs - 1;
  }
  // Takes the full scaled delta even when steps were dropped, so game time can run ahead of the
  // physics clock.
  time_.gameNs += delta;

  timed(Profiler::kScenes, [&] { scenes_->step(); });
  // Again after the physics steps, so components enabled there or by the scene step get start()
  // before their first Update.
  timed(Profiler::kStarts, [&] { flushStarts(); });
  runHooks(Component::Hook::Update);
  timed(Profiler::kRoutines, [&] { scheduler_->resumeFrame(); });
  runHooks(Component::Hook::LateUpdate);
  // Before rendering, so objects destroyed this frame are not drawn; the second flush below
  // handles what rendering and end-of-frame routines destroy.
  timed(Profiler::kDestruction, [&] { flushDestroyed(); });

  systemPhase(Profiler::kRender, [](EngineSystem& s) { s.render(); });
  timed(Profiler::kRoutines, [&] { scheduler_->resumeEndOfFrame(); });
  systemPhase(Profiler::kEndFrame, [](EngineSystem& s) { s.endFrame(); });
  timed(Profiler::kDestruction, [&] { flushDestroyed(); });
  timed(Profiler::kSettings, [] { SettingsStore::saveInstanceIfDirty(); });
  Log::flush();
}

void World::quit() {
  if (quitting_) return;
  // Set before the hooks, so a quit() called from onApplicationQuit returns at once.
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
  // Saved last, so settings changed by the quit hooks or a system's shutdown are written too.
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
  // Inside a step this is the physics clock, so time() may move back slightly between a step and
  // the Update that follows or precedes it.
  return (t.inPhysicsStep ? t.fixedNs : t.gameNs) * 1e-9;
}
double Time::fixedTime() { return World::current().time().fixedNs * 1e-9; }
double Time::unscaledTime() { return World::current().time().unscaledNs * 1e-9; }
int64_t Time::unscaledMs() { return World::current().time().unscaledNs / 1'000'000; }
double Time::timeScale() { return World::current().time().timeScale; }
// Negative scales become 0, which pauses scaled time; it does not run backwards.
void Time::setTimeScale(double scale) { World::current().time().timeScale = std::max(0.0, scale); }
uint64_t Time::frameCount() { return World::current().time().frameCount; }
uint64_t Time::physicsStepCount() { return World::current().time().physicsSteps; }

}  // namespace hv
