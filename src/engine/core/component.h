#pragma once
// Components: behaviours attached to one scene object. All hooks are optional;
// the engine calls only the hooks a class overrides (found at compile time).
//
// Order, for one object becoming live (spawned, loaded, activated the first time):
//   onCreate, onEnable  (per component, in the object's component order, parents
//                        before children)
//   start               (once, before the component's first fixedUpdate or update)
// Every frame: fixedUpdate (per physics step, then physics callbacks
// onCollisionEnter / onTriggerEnter), update, lateUpdate.
// Disabling a component or deactivating its object calls onDisable; enabling again
// calls onEnable again. Destroying calls onDisable (if enabled) then onDestroy, at
// the end of the current phase, children before parents. onApplicationQuit runs
// on every live component when the game quits. Inactive objects and disabled
// components get no per-frame hooks.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>
#include <variant>
#include <vector>

#include "engine/core/hot_reads.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/ref.h"
#include "engine/core/reflect.h"

namespace hv {

class SceneObject;
class Transform;
class Component;
class Task;
class Routine;
struct RoutineState;

// What a physics contact tells the two components involved.
struct Collision {
  Ref<SceneObject> other;      // the other collider's object
  Ref<SceneObject> otherBody;  // the rigid body's object when it has one, else `other`
  Ref<Component> otherCollider;
  Vec3 point{0, 0, 0};
  Vec3 normal{0, 1, 0};
  Vec3 relativeVelocity{0, 0, 0};
  float relativeSpeed = 0;
};

struct TriggerContact {
  Ref<SceneObject> other;
  Ref<SceneObject> otherBody;
  Ref<Component> otherCollider;
};

enum HookBits : uint32_t {
  kHookUpdate = 1u << 0,
  kHookLateUpdate = 1u << 1,
  kHookFixedUpdate = 1u << 2,
  kHookCollision = 1u << 3,
  kHookTrigger = 1u << 4,
  kHookQuit = 1u << 5,
};

class ComponentClass;

template <typename T>
class ClassBuilder;
template <typename T>
const ComponentClass& classOf();

// The optional argument of a method called by name (animation events).
using MethodArg = std::variant<std::monostate, int, float, std::string>;
using MethodFn = std::function<void(Component&, const MethodArg&)>;

// Declares a component class to the engine: its registered name and base class.
#define HV_CLASS(Name, BaseClass) \
 public:                          \
  using Self = Name;              \
  using Base = BaseClass;         \
  static constexpr const char* kClassName = #Name;

class Component : public Object {
 public:
  using Self = Component;
  static constexpr const char* kClassName = "Component";

  Component() = default;
  ~Component() override;

  SceneObject& sceneObject() const { return *object_; }
  Transform& transform() const;
  const ComponentClass& componentClass() const { return *class_; }
  std::string_view className() const;

  bool enabled() const { return enabled_; }
  void setEnabled(bool on);
  bool isActiveAndEnabled() const;

  // Hooks.
  virtual void onCreate() {}
  virtual void onEnable() {}
  virtual void onDisable() {}
  virtual void start() {}
  virtual void update() {}
  virtual void lateUpdate() {}
  virtual void fixedUpdate() {}
  virtual void onCollisionEnter(const Collision&) {}
  virtual void onTriggerEnter(const TriggerContact&) {}
  virtual void onDestroy() {}
  virtual void onApplicationQuit() {}

  // Calls fn after `seconds` of game time (scaled), unless this component is
  // destroyed first.
  void invokeAfter(float seconds, std::function<void()> fn);
  // Calls a method of the class's method table by name after a delay; false and
  // one error line when the class has no such method.
  bool invoke(std::string_view method, float seconds);
  bool callMethod(std::string_view method);
  // With an argument, as animation events pass one; a method registered without
  // a parameter ignores it.
  bool callMethod(std::string_view method, const MethodArg& arg);
  void cancelInvokes();

  // A per-frame or per-step hook with nothing to do until something changes can
  // rest: the loop then passes it by without touching the component, which in
  // crowds of thousands saves a cache miss per hook. wake() ends the rest; so
  // does disabling and enabling the component. Order among hooks is unchanged.
  enum class Hook { Update = 0, LateUpdate = 1, FixedUpdate = 2 };
  void rest(Hook hook);
  void wake(Hook hook);
  // Rests, and the loop wakes the hook by itself at the first pass that begins
  // at or after this game time (World::time().gameNs). An earlier wake() or
  // re-enable ends the rest sooner; the hook may then also run at the time named
  // here, so it must tell for itself whether its time has come.
  void restUntil(Hook hook, int64_t gameNs);

  // Routines bound to this component: they end quietly when it is destroyed.
  Routine startRoutine(Task task);
  void stopAllRoutines();

  template <typename T>
  T* getComponent() const;

 protected:
  // Rests, and the loop wakes the hook by itself `passes` passes over its list
  // from now (1: the next pass runs it as usual); as restUntil otherwise.
  void restFor(Hook hook, uint32_t passes);
  // The passes over the hook's list that have reached this component: during a
  // pass, the current one counts once the loop has gone past this component.
  // With World::updateDelta, a resting hook counts the frames it missed.
  uint64_t passesReached(Hook hook) const;

 private:
  friend class SceneObject;
  friend class World;
  friend class HookList;
  friend class Scheduler;
  friend class ObjectBuilder;

  SceneObject* object_ = nullptr;
  const ComponentClass* class_ = nullptr;
  bool enabled_ = true;
  bool created_ = false;  // onCreate has run
  bool live_ = false;     // onEnable has run without a matching onDisable
  bool started_ = false;
  bool startQueued_ = false;
  bool usedInvokes_ = false;  // only then is there anything to cancel on destroy
  uint32_t hooks_ = 0;
  int32_t listIndex_[3] = {-1, -1, -1};  // update, lateUpdate, fixedUpdate lists
  std::vector<std::weak_ptr<RoutineState>> routines_;
};

// Metadata of one component class.
class ComponentClass {
 public:
  std::string name;
  const ComponentClass* base = nullptr;
  uint32_t hooks = 0;
  size_t size = 0;                                   // sizeof the class
  std::unique_ptr<Component> (*create)() = nullptr;  // null for abstract classes
  std::vector<FieldInfo> fields;                     // declared at this level
  std::unordered_map<std::string, MethodFn> methods;

  bool isA(const ComponentClass& other) const;
  bool isNamedOrDerivesFrom(std::string_view className) const;
  const FieldInfo* findField(std::string_view fieldName) const;
  const MethodFn* findMethod(std::string_view method) const;
  // Fields of the whole chain, base class first.
  void forEachField(const std::function<void(const FieldInfo&)>& fn) const;
  bool holdsRefs() const;

  // What one hook of the class reads (ClassBuilder::hotReads, the base class's
  // included), with every followed handle's target worked out; null when the
  // hook declares nothing.
  const HotReads* hotReads(Component::Hook hook) const;
  // What the class reads of itself over all its hooks, or all of it when it
  // declares nothing: what a handle followed to it reads.
  ByteRanges hotBytes() const;

 private:
  template <typename T>
  friend class ClassBuilder;
  template <typename T>
  friend const ComponentClass& classOf();
  // By Component::Hook. Targets that are their class's own hot bytes are looked
  // up on first use, when every class involved is complete.
  mutable HotReads hot_[3];
  mutable bool targetsKnown_ = false;
};

class ComponentRegistry {
 public:
  static bool add(const ComponentClass* cls);
  static const ComponentClass* find(std::string_view name);
  static std::vector<const ComponentClass*> all();  // sorted by name
};

template <typename T>
class ClassBuilder : public FieldListBuilder<T, true> {
 public:
  using FieldListBuilder<T, true>::FieldListBuilder;
  ClassBuilder(std::vector<FieldInfo>& out, ComponentClass& cls)
      : FieldListBuilder<T, true>(out), cls_(cls) {}

  template <typename F, typename C>
  ClassBuilder& field(const char* name, F C::*member) {
    FieldListBuilder<T, true>::field(name, member);
    return *this;
  }
  template <typename C>
  ClassBuilder& method(const char* name, void (C::*fn)()) {
    static_assert(std::is_base_of_v<C, T>);
    cls_.methods[name] = [fn](Component& c, const MethodArg&) { (static_cast<T&>(c).*fn)(); };
    return *this;
  }
  // A method taking an int, a float or a string: a missing argument reads as 0 or "".
  template <typename C, typename A>
  requires(std::is_same_v<A, int> || std::is_same_v<A, float> ||
           std::is_same_v<A, std::string>) ClassBuilder& method(const char* name, void (C::*fn)(A)) {
    static_assert(std::is_base_of_v<C, T>);
    cls_.methods[name] = [fn](Component& c, const MethodArg& arg) {
      A value{};
      if (auto* p = std::get_if<A>(&arg)) {
        value = *p;
      } else if constexpr (std::is_same_v<A, float>) {
        if (auto* i = std::get_if<int>(&arg)) value = static_cast<float>(*i);
      } else if constexpr (std::is_same_v<A, int>) {
        if (auto* f = std::get_if<float>(&arg)) value = static_cast<int>(*f);
      }
      (static_cast<T&>(c).*fn)(value);
    };
    return *this;
  }

  // Names what the hook reads, for the loop to ask for ahead of each
  // component's turn (see core/hot_reads.h): members of T or of its bases (a
  // Ref among them has its table entry asked for too), inside(...) and
  // except(...) for members of a member, through(...) for a handle and what the
  // hook reads behind it, ownTransform. Hints only: they change nothing.
  template <typename... Reads>
  ClassBuilder& hotReads(Component::Hook hook, const Reads&... reads) {
    HotReads& hot = cls_.hot_[static_cast<int>(hook)];
    (addHot(hot, reads), ...);
    return *this;
  }

 private:
  template <typename F, typename C>
  static void addHot(HotReads& hot, F C::*member) {
    static_assert(std::is_base_of_v<C, T>);
    const ByteRange bytes = detail::rangeIn<T>(member);
    hot.own.add(bytes);
    if constexpr (detail::IsRef<F>::value) hot.handles.push_back({bytes.from, {}, nullptr});
  }
  template <typename R, typename C>
  static void addHot(HotReads& hot, const InsideReads<R, C>& in) {
    static_assert(std::is_base_of_v<C, T>);
    const uint32_t at = detail::rangeIn<T>(in.record).from;
    for (const ByteRange& r : in.inner.all()) hot.own.add({at + r.from, at + r.to});
  }
  template <typename E, typename C>
  static void addHot(HotReads& hot, const ThroughReads<E, C>& th) {
    static_assert(std::is_base_of_v<C, T> && std::is_base_of_v<Component, E>);
    const ByteRange bytes = detail::rangeIn<T>(th.handle);
    hot.own.add(bytes);
    hot.handles.push_back({bytes.from, th.target, th.named ? nullptr : &classOf<E>});
  }
  static void addHot(HotReads& hot, OwnTransform) { hot.transform = true; }

  ComponentClass& cls_;
};

namespace detail {
std::string demangle(const char* mangled);

template <typename T>
uint32_t hookMaskOf() {
  uint32_t m = 0;
  if constexpr (!std::is_same_v<decltype(&T::update), void (Component::*)()>) m |= kHookUpdate;
  if constexpr (!std::is_same_v<decltype(&T::lateUpdate), void (Component::*)()>) m |= kHookLateUpdate;
  if constexpr (!std::is_same_v<decltype(&T::fixedUpdate), void (Component::*)()>) m |= kHookFixedUpdate;
  if constexpr (!std::is_same_v<decltype(&T::onCollisionEnter), void (Component::*)(const Collision&)>)
    m |= kHookCollision;
  if constexpr (!std::is_same_v<decltype(&T::onTriggerEnter), void (Component::*)(const TriggerContact&)>)
    m |= kHookTrigger;
  if constexpr (!std::is_same_v<decltype(&T::onApplicationQuit), void (Component::*)()>) m |= kHookQuit;
  return m;
}
}  // namespace detail

// The class metadata of T, built on first use.
template <typename T>
const ComponentClass& classOf() {
  static_assert(std::is_base_of_v<Component, T>);
  static const ComponentClass* cls = [] {
    auto* c = new ComponentClass();
    constexpr bool declared = std::is_same_v<typename T::Self, T>;
    if constexpr (std::is_same_v<T, Component>) {
      c->name = "Component";
    } else if constexpr (declared) {
      c->name = T::kClassName;
      if constexpr (!std::is_same_v<typename T::Base, Component>) c->base = &classOf<typename T::Base>();
    } else {
      // A subclass without HV_CLASS (tests, local helpers): named by its C++ type.
      c->name = detail::demangle(typeid(T).name());
      if constexpr (!std::is_same_v<typename T::Self, Component>) c->base = &classOf<typename T::Self>();
    }
    c->hooks = detail::hookMaskOf<T>();
    c->size = sizeof(T);
    if (c->base)
      for (int h = 0; h < 3; ++h) c->hot_[h] = c->base->hot_[h];
    if constexpr (!std::is_abstract_v<T> && std::is_default_constructible_v<T>) {
      c->create = []() -> std::unique_ptr<Component> { return std::make_unique<T>(); };
    }
    if constexpr (requires { &T::reflect; }) {
      if constexpr (std::is_same_v<decltype(&T::reflect), void (*)(ClassBuilder<T>&)>) {
        ClassBuilder<T> b(c->fields, *c);
        T::reflect(b);
      }
    }
    return c;
  }();
  return *cls;
}

// Registers a class by name so templates and scenes can name it. Put it in the
// class's .cpp file (executables link the libraries whole).
#define HV_REGISTER_COMPONENT(T) \
  static const bool hv_registered_##T [[maybe_unused]] = ::hv::ComponentRegistry::add(&::hv::classOf<T>())

}  // namespace hv
