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
  // Rests, and the loop wakes the hook by itself `passes` passes over its list
  // from now (1: the next pass runs it as usual). An earlier wake() or re-enable
  // ends the rest sooner; the hook may then also run at the pass named here, so it
  // must tell for itself whether its time has come.
  void restFor(Hook hook, uint32_t passes);
  // Rests, and the loop wakes the hook by itself at the first pass that begins at
  // or after this game time (World::time().gameNs); as restFor otherwise.
  void restUntil(Hook hook, int64_t gameNs);
  // The passes over the hook's list that have reached this component: during a
  // pass, the current one counts once the loop has gone past this component.
  uint64_t passesReached(Hook hook) const;

  // In a crowd a hook waits on memory several times per call: for the lines of
  // its own component beyond the first ones (which the loop asks for), then for
  // each handle's table entry, then for the object behind it (its person, its
  // sibling components). A class can name those reads ahead of its turn.
  // First, furthest ahead, the own lines the hook reads: ownReads(hook) gives
  // them as up to two byte ranges from the component's start, asked once when the
  // component is enabled, so the loop can ask for them without reading the
  // component itself (its first line is still on its way then). Then the loop
  // calls prefetchReads(hook, 1), closer: ask for the handles' entries
  // (Ref::prefetch), read from those lines; then stage 2, closer still: ask for
  // the fields of the objects behind the handles, whose look-ups are now cheap.
  // Hints only: they must change nothing. The loop asks only classes that
  // called announcesReads() (from the constructor or onCreate: the loop notes
  // it when the component is enabled).
  struct OwnReads {
    uint16_t from = 0, to = 0;          // bytes [from, to) of the component
    uint16_t alsoFrom = 0, alsoTo = 0;  // and [alsoFrom, alsoTo), when the hook skips a stretch
  };
  virtual OwnReads ownReads(Hook) const { return {}; }
  virtual void prefetchReads(Hook, int /*stage*/) const {}

  // Routines bound to this component: they end quietly when it is destroyed.
  Routine startRoutine(Task task);
  void stopAllRoutines();

  template <typename T>
  T* getComponent() const;

 protected:
  void announcesReads() { announces_ = true; }
  // The bytes [begin, end) of this component, for ownReads.
  OwnReads ownSpan(const void* begin, const void* end) const {
    const char* self = reinterpret_cast<const char*>(this);
    return {static_cast<uint16_t>(static_cast<const char*>(begin) - self),
            static_cast<uint16_t>(static_cast<const char*>(end) - self)};
  }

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
  bool announces_ = false;    // overrides prefetchReads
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

 private:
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
