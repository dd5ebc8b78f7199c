/*
 * Switches components on and off, rests their hooks, starts their delayed calls and routines, and
 * answers questions about their classes. A component keeps mainly flags and weak links to its
 * routines; the hook lists and the scheduler belong to its object's world, and the calls that
 * change them mostly check alive() first. Class lookups start at the class itself and follow base
 * pointers, so the nearest declaration wins. The registry at the end maps names to that metadata.
 */
#include "engine/core/component.h"

#include <cxxabi.h>

#include <algorithm>
#include <map>

#include "engine/base/log.h"
#include "engine/core/internal/hook_list.h"
#include "engine/core/scene_object.h"
#include "engine/core/scheduler.h"
#include "engine/core/world.h"

namespace hv {

Component::~Component() = default;

Transform& Component::transform() const { return object_->transform(); }

std::string_view Component::className() const { return class_->name; }

void Component::setEnabled(bool on) {
  if (on == enabled_) return;
  enabled_ = on;
  if (!on) {
    // Only a live component has anything to undo, and it is live only while
    // its object is awake and active: no walk up the parents to find that out.
    if (live_ && alive()) object_->world_.disableComponent(*this);
    return;
  }
  // The flag is already set at this point, so for a sleeping, inactive or template object only the
  // call to the world is left out.
  if (!alive() || !object_->awake_ || object_->isTemplate_ || !object_->activeInHierarchy()) return;
  object_->world_.enableComponent(*this);
}

void Component::rest(Hook hook) {
  if (alive()) object_->world_.hooks(hook).setResting(*this, true);
}

void Component::wake(Hook hook) {
  if (alive()) object_->world_.hooks(hook).setResting(*this, false);
}

void Component::restFor(Hook hook, uint32_t passes) {
  // One pass or none means the next pass runs the hook anyway, so no rest is needed.
  if (!alive() || passes <= 1) return;
  HookList& list = object_->world_.hooks(hook);
  if (!list.holds(*this)) return;  // not in that list: nothing to rest
  list.setResting(*this, true);
  list.wakeAfter(*this, passes);
}

void Component::restUntil(Hook hook, int64_t gameNs) {
  if (!alive()) return;
  HookList& list = object_->world_.hooks(hook);
  if (!list.holds(*this)) return;
  list.setResting(*this, true);
  list.wakeAt(*this, gameNs);
}

// Needs a component attached to an object: unlike the calls above, this one reads object_ without
// asking alive().
uint64_t Component::passesReached(Hook hook) const {
  return object_->world_.hooks(hook).passesReached(*this);
}

bool Component::isActiveAndEnabled() const {
  return enabled_ && alive() && object_->activeInHierarchy() && !object_->isTemplate_;
}

void Component::invokeAfter(float seconds, std::function<void()> fn) {
  if (!alive()) return;
  // Set before the call is queued, because cancelInvokes does nothing while this flag is false.
  usedInvokes_ = true;
  object_->world_.scheduler().addInvoke(Ref<Component>(this), true, seconds, std::move(fn));
}

bool Component::invoke(std::string_view method, float seconds) {
  const auto* fn = class_->findMethod(method);
  if (!fn) {
    Log::error("No method " + std::string(method) + " on " + class_->name);
    return false;
  }
  // The function is copied into the delayed call, which therefore does not depend on the method
  // table entry staying in place.
  auto call = *fn;
  Component* self = this;
  invokeAfter(seconds, [call, self] { call(*self, {}); });  // runs only while self is alive
  return true;
}

bool Component::callMethod(std::string_view method) { return callMethod(method, MethodArg{}); }

bool Component::callMethod(std::string_view method, const MethodArg& arg) {
  const auto* fn = class_->findMethod(method);
  if (!fn) {
    Log::error("No method " + std::string(method) + " on " + class_->name);
    return false;
  }
  (*fn)(*this, arg);
  return true;
}

void Component::cancelInvokes() {
  if (usedInvokes_) object_->world_.scheduler().cancelInvokes(id());
}

Routine Component::startRoutine(Task task) {
  Routine r = startBound(*this, std::move(task), class_->name);
  // The task has already run up to its first wait, so it may be over by now and then needs no
  // tracking.
  if (r.state() && !r.state()->finished) {
    // From 16 entries on, each start first sweeps out finished routines, so a component that
    // starts many short ones does not grow the list without end. Sixteen unfinished ones all stay,
    // and the list grows to 17.
    if (routines_.size() >= 16)
      std::erase_if(routines_, [](const std::weak_ptr<RoutineState>& w) {
        auto s = w.lock();
        return !s || s->finished;
      });
    routines_.push_back(r.state());
  }
  return r;
}

void Component::stopAllRoutines() {
  // The list is moved out first because stopping destroys coroutine frames, and destructors in
  // them may start or stop routines on this component. A routine that is running right now is only
  // marked and ends when it suspends.
  auto list = std::move(routines_);
  routines_.clear();
  for (auto& w : list)
    if (auto s = w.lock()) Routine(s).stop();
}

// --- ComponentClass ----------------------------------------------------------

bool ComponentClass::isA(const ComponentClass& other) const {
  for (const ComponentClass* c = this; c; c = c->base)
    if (c == &other) return true;
  return false;
}

bool ComponentClass::isNamedOrDerivesFrom(std::string_view className) const {
  for (const ComponentClass* c = this; c; c = c->base)
    if (c->name == className) return true;
  return false;
}

const FieldInfo* ComponentClass::findField(std::string_view fieldName) const {
  for (const ComponentClass* c = this; c; c = c->base)
    for (auto& f : c->fields)
      if (f.name == fieldName) return &f;
  return nullptr;
}

const MethodFn* ComponentClass::findMethod(std::string_view method) const {
  for (const ComponentClass* c = this; c; c = c->base) {
    // The table is keyed by std::string with the default hash, so the view has to be turned into a
    // string for the lookup.
    auto it = c->methods.find(std::string(method));
    if (it != c->methods.end()) return &it->second;
  }
  return nullptr;
}

void ComponentClass::forEachField(const std::function<void(const FieldInfo&)>& fn) const {
  if (base) base->forEachField(fn);
  for (auto& f : fields) fn(f);
}

bool ComponentClass::holdsRefs() const {
  for (const ComponentClass* c = this; c; c = c->base)
    for (auto& f : c->fields)
      if (f.type->holdsRefs) return true;
  return false;
}

const HotReads* ComponentClass::hotReads(Component::Hook hook) const {
  if (!targetsKnown_) {
    targetsKnown_ = true;
    for (HotReads& hot : hot_)
      for (HotReads::Handle& h : hot.handles)
        if (h.targetClass) {
          // hotBytes reads only the target's own ranges and never its handles, so two classes that
          // follow handles to each other do not recurse. Clearing targetClass afterwards leaves
          // the entry with a plain, finished target.
          h.target = h.targetClass().hotBytes();
          h.targetClass = nullptr;
        }
  }
  const HotReads& hot = hot_[static_cast<int>(hook)];
  return hot.empty() ? nullptr : &hot;
}

ByteRanges ComponentClass::hotBytes() const {
  ByteRanges bytes;
  for (const HotReads& hot : hot_) bytes.add(hot.own);
  // With nothing declared the whole object counts: a class of 64 bytes gives the range 0 to 64.
  if (bytes.empty()) bytes.add({0, static_cast<uint32_t>(size)});
  return bytes;
}

namespace {
std::map<std::string, const ComponentClass*, std::less<>>& registry() {
  // Created on first use, since registrations run from static initialisers of several source files
  // in no fixed order. It is never deleted, so it also outlives static destruction.
  static auto* r = new std::map<std::string, const ComponentClass*, std::less<>>();
  return *r;
}
}  // namespace

bool ComponentRegistry::add(const ComponentClass* cls) {
  // The first class under a name stays. Adding the same class again returns false without an
  // error; a different class with that name also logs one.
  auto [it, inserted] = registry().emplace(cls->name, cls);
  if (!inserted && it->second != cls) Log::error("Component class registered twice: " + cls->name);
  return inserted;
}

const ComponentClass* ComponentRegistry::find(std::string_view name) {
  auto it = registry().find(name);
  return it == registry().end() ? nullptr : it->second;
}

std::vector<const ComponentClass*> ComponentRegistry::all() {
  std::vector<const ComponentClass*> out;
  for (auto& [n, c] : registry()) out.push_back(c);
  return out;
}

std::string detail::demangle(const char* mangled) {
  int status = 0;
  // The demangler returns a malloc'ed buffer, or null on failure, when the mangled name is used
  // instead. Hence std::free, which accepts null.
  char* s = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  std::string out = (status == 0 && s) ? s : mangled;
  std::free(s);
  // Keep the bare class name: "ns::Outer::Name" -> "Name".
  size_t colon = out.rfind("::");
  // Template names stay whole, because the last "::" may lie inside the arguments:
  // "ns::Box<ns::Item>" would be cut to "Item>".
  if (colon != std::string::npos && out.find('<') == std::string::npos) out = out.substr(colon + 2);
  return out;
}

}  // namespace hv
