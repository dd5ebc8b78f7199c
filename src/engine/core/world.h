#pragma once
// The World owns every scene object, the scenes, the clocks, the routines and the
// main loop. There is one current World (the game's); tests make their own.
//
// One frame, in this order:
//   1. systems' beginFrame (input); clocks advance
//   2. as many physics steps as the accumulated time asks (at most
//      maxStepsPerFrame), each: pending starts, fixedUpdate hooks, the physics
//      world step, collision and trigger callbacks, physics-step waits,
//      deferred destroys
//   3. pending starts, scene loads in progress, update hooks, invokes and
//      routines waiting on time or frames, lateUpdate hooks, deferred destroys
//   4. render, then end-of-frame waits, deferred destroys, settings save
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/coroutine.h"
#include "engine/core/engine_system.h"
#include "engine/core/profiler.h"
#include "engine/core/scene_object.h"
#include "engine/core/time.h"

namespace hv {

class Scene;
class SceneManager;
class TemplateLibrary;
class Scheduler;
class Reporter;
class HookList;

class World {
 public:
  World();
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  static World& current();
  static World* currentOrNull();

  // Objects.
  SceneObject* createObject(std::string name = "GameObject", Scene* scene = nullptr);
  // Copies a template or a live object tree. References inside the copied tree
  // point into the copy. With a parent the copy becomes its child.
  SceneObject* instantiate(const SceneObject& original, const Vec3& position, const Quat& rotation,
                           Transform* parent = nullptr);
  SceneObject* instantiate(const SceneObject& original, Transform* parent = nullptr,
                           bool worldPositionStays = false);
  // A copy made the child of parent at that local pose, placed before the copy
  // is reported and before any of its hooks run.
  SceneObject* instantiateChild(const SceneObject& original, Transform& parent, const Vec3& localPosition,
                                const Quat& localRotation);
  // Destroys an object (with its children) or a component at the end of the
  // current phase; handles read empty at once.
  void destroy(Object* object);
  void destroy(Object* object, float delaySeconds);
  void dontDestroyOnLoad(SceneObject& object);

  // Look-ups over live objects in scenes (templates excluded), in creation order.
  SceneObject* findWithTag(std::string_view tag) const;
  std::vector<SceneObject*> findAllWithTag(std::string_view tag) const;
  SceneObject* findByName(std::string_view name) const;
  std::vector<Component*> findComponentsByClassName(std::string_view className,
                                                    bool includeInactive = false) const;
  template <typename T>
  std::vector<T*> findObjectsOfType(bool includeInactive = false) const {
    std::vector<T*> out;
    forEachLiveObject([&](SceneObject& o) {
      if (!includeInactive && !o.activeInHierarchy()) return;
      for (auto& c : o.components())
        if (c->alive() && (includeInactive || c->enabled()))
          if (T* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    });
    return out;
  }
  template <typename T>
  T* findObjectOfType(bool includeInactive = false) const {
    auto all = findObjectsOfType<T>(includeInactive);
    return all.empty() ? nullptr : all.front();
  }
  void forEachLiveObject(const std::function<void(SceneObject&)>& fn) const;
  size_t objectCount() const;  // live objects in scenes

  // The loop.
  void frame();                         // one frame on the configured clock
  void frame(int64_t unscaledDeltaNs);  // one frame of exactly this duration
  void useVirtualClock(int fps);        // headless and tests
  void useRealClock();
  bool virtualClock() const { return virtualFps_ > 0; }
  TimeState& time() { return time_; }
  const TimeState& time() const { return time_; }
  void addSystem(EngineSystem* system);
  void removeSystem(EngineSystem* system);
  // World-scoped objects, one of each type per World, made on first use and
  // destroyed after the World's objects, last made first. Every type has a slot
  // number of its own, so finding one is an index into a vector, not a search:
  // physics queries and registry look-ups ask on every call. The type asked for
  // is the type kept (service<Base>() does not find a Derived).
  //
  // service<T>(): a module system (physics world, renderer, input), made as
  // T(world) and registered in the loop.
  template <typename T>
  T& service() {
    static_assert(std::is_base_of_v<EngineSystem, T>);
    if (T* t = slotted<T>()) return *t;
    T& made = keep(std::make_unique<T>(*this));
    addSystem(&made);
    return made;
  }
  template <typename T>
  T* findService() const {
    static_assert(std::is_base_of_v<EngineSystem, T>);
    return slotted<T>();
  }
  // slot<T>(): state of any other type that belongs to one World (the game's
  // registries, scratch buffers), made as T(world) when it takes one, else T().
  template <typename T>
  T& slot() {
    static_assert(!std::is_base_of_v<EngineSystem, T>, "systems are services");
    if (T* t = slotted<T>()) return *t;
    if constexpr (std::is_constructible_v<T, World&>)
      return keep(std::make_unique<T>(*this));
    else
      return keep(std::make_unique<T>());
  }
  template <typename T>
  T* findSlot() const {
    static_assert(!std::is_base_of_v<EngineSystem, T>, "systems are services");
    return slotted<T>();
  }
  // Runs onApplicationQuit on every live component and stops the system timers.
  void quit();

  SceneManager& scenes() { return *scenes_; }
  TemplateLibrary& templates() { return *templates_; }
  Scheduler& scheduler() { return *scheduler_; }

  // Time spent per hook of each component class and per system phase, kept only
  // while profiling is on (the hooks are then timed one by one, which costs a
  // little per call). For finding where a crowd's frame goes.
  using ProfileEntry = hv::ProfileEntry;
  void setProfiling(bool on);
  bool profiling() const { return profiler_ != nullptr; }
  // Entries by time spent, most first.
  std::vector<ProfileEntry> profile() const;

  void setReporter(Reporter* reporter) { reporter_ = reporter; }
  Reporter* reporter() const { return reporter_; }

  // The game-time delta the hooks of an update pass saw (Time::deltaTime() there),
  // kept for the last kUpdateDeltas passes: a resting hook that must count time as
  // if it had run replays them (Animator). Passes are numbered from 1.
  static constexpr uint64_t kUpdateDeltas = 1024;
  float updateDelta(uint64_t pass) const { return updateDeltas_[pass & (kUpdateDeltas - 1)]; }

  // Hook calls catch exceptions: one error line, and the loop goes on.
  void flushDestroyed();
  void flushStarts();

 private:
  friend class SceneObject;
  friend class Component;
  friend class Transform;
  friend class SceneManager;
  friend class TemplateLibrary;
  friend class ObjectBuilder;

  struct Pose {
    Vec3 position;
    Quat rotation;
  };
  // The slot number of a type, the same in every World.
  static size_t newSlotIndex();
  template <typename T>
  static size_t slotIndex() {
    static const size_t index = newSlotIndex();
    return index;
  }
  template <typename T>
  T* slotted() const {
    const size_t i = slotIndex<T>();
    return i < slots_.size() ? static_cast<T*>(slots_[i]) : nullptr;
  }
  template <typename T>
  T& keep(std::unique_ptr<T> made) {
    place(slotIndex<T>(), made.get(), [](void* p) { delete static_cast<T*>(p); });
    return *made.release();
  }
  void place(size_t index, void* object, void (*destroy)(void*));
  void destroySlots();

  // With a pose, the copy is placed there: in the world, or with poseIsLocal in
  // its parent's frame.
  SceneObject* instantiateImpl(const SceneObject& original, Transform* parent, bool worldPositionStays,
                               const Pose* pose, bool poseIsLocal = false);
  SceneObject* newObject(std::string name, Scene* scene, bool isTemplate, bool awake);
  void awaken(SceneObject& root);
  void activateTree(SceneObject& obj);
  void deactivateTree(SceneObject& obj);
  void enableComponent(Component& c);
  void disableComponent(Component& c);
  void createAndEnable(Component& c);
  void killTree(SceneObject& obj);
  void destroyTreeNow(SceneObject& obj);
  void destroyComponentNow(Component& c);
  void finishComponent(Component& c);
  HookList& hooks(Component::Hook hook) { return *hooks_[static_cast<int>(hook)]; }
  void removeFromHooks(Component& c);
  void runHooks(Component::Hook hook);
  template <typename Fn>
  void systemPhase(int phase, Fn&& fn);
  template <typename Fn>
  void timed(Profiler::Work work, Fn&& fn);
  void physicsStep();
  void moveToScene(SceneObject& obj, Scene* scene);
  SceneObject* cloneTree(const SceneObject& src, std::vector<std::pair<ObjectId, ObjectId>>& map,
                         bool asTemplate, bool topLevel = false);
  void reportSpawn(const SceneObject& obj);

  TimeState time_;
  int virtualFps_ = 0;
  uint64_t virtualFrames_ = 0;
  double scaleCarry_ = 0;
  int64_t realStartNs_ = 0;
  int64_t lastRealNs_ = 0;
  std::vector<std::unique_ptr<SceneObject>> objects_;  // creation order, with holes
  size_t holes_ = 0;
  // The update, lateUpdate and fixedUpdate lists, by Component::Hook.
  std::unique_ptr<HookList> hooks_[3];
  float updateDeltas_[kUpdateDeltas] = {};
  std::vector<Ref<Component>> pendingStart_;
  std::vector<std::pair<Object*, ObjectId>> destroyQueue_;
  std::vector<EngineSystem*> systems_;
  // By slot number: the World's object of that type, or null.
  std::vector<void*> slots_;
  // What slots_ points at, in the order made.
  struct Kept {
    size_t index;
    void* object;
    void (*destroy)(void*);
  };
  std::vector<Kept> kept_;
  std::unique_ptr<SceneManager> scenes_;
  std::unique_ptr<TemplateLibrary> templates_;
  std::unique_ptr<Scheduler> scheduler_;
  Reporter* reporter_ = nullptr;
  World* previous_ = nullptr;
  bool quitting_ = false;
  bool tearingDown_ = false;
  std::unique_ptr<Profiler> profiler_;
};

// Statics the game design keeps for the World in play (the live camera, the
// people's registry, ...) are put back to their start-up values whenever a World
// goes, after its objects, so the next World starts afresh. Each says once, at
// static initialisation, how it is put back:
//   const bool kCleared = hv::clearedWithWorld([] { CamMove_v2::staticCam = {}; });
bool clearedWithWorld(void (*clear)());

// Shorthands on the World the object lives in (the current one for a bare Object).
inline SceneObject* instantiate(const SceneObject& original, const Vec3& position, const Quat& rotation,
                                Transform* parent = nullptr) {
  return original.world().instantiate(original, position, rotation, parent);
}
SceneObject* instantiate(const TemplateRef& tpl, const Vec3& position, const Quat& rotation,
                         Transform* parent = nullptr);
inline void destroy(SceneObject* object) {
  if (object) object->world().destroy(object);
}
inline void destroy(Component* component) {
  if (component) component->sceneObject().world().destroy(component);
}
inline void destroy(Object* object) { World::current().destroy(object); }
inline void destroy(Object* object, float delaySeconds) { World::current().destroy(object, delaySeconds); }
template <typename T>
void destroy(const Ref<T>& ref) {
  if (T* p = ref.get()) destroy(p);
}

}  // namespace hv
