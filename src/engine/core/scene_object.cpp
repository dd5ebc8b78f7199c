/*
 * Keeps component hooks in step with whether an object is active. Switching an object or adding a
 * component works out the state from the object and its ancestors, then hands the hook work to the
 * World; objects that are not awake, are templates or are no longer alive just have their data
 * changed.
 */
#include "engine/core/scene_object.h"

#include <optional>

#include "engine/base/log.h"
#include "engine/core/scene.h"
#include "engine/core/world.h"

namespace hv {

SceneObject::SceneObject(World& world, std::string name) : world_(world), name_(std::move(name)) {}

SceneObject::~SceneObject() {
  // Components go first, while the object they point at still exists.
  components_.clear();
}

bool SceneObject::activeInHierarchy() const {
  for (const SceneObject* o = this; o; o = o->parentObject())
    if (!o->activeSelf_) return false;
  return true;
}

void SceneObject::setActive(bool active) {
  if (active == activeSelf_) return;
  // Before and after differ only in this object's own switch: one walk up.
  const SceneObject* parent = parentObject();
  const bool parentActive = !parent || parent->activeInHierarchy();
  // Under an inactive parent both was and now come out false: the switch flips and no hook runs.
  const bool was = parentActive && activeSelf_;
  activeSelf_ = active;
  // Counted before the hooks run, so a hook holding a cached activeInHierarchy() answer can tell
  // it is out of date.
  ++activationChanges();
  if (!awake_ || isTemplate_ || !alive()) return;
  const bool now = parentActive && active;
  if (!was && now) world_.activateTree(*this);
  if (was && !now) world_.deactivateTree(*this);
}

bool SceneObject::survivesSceneLoads() const { return scene_ && scene_->survivor(); }

Component* SceneObject::addComponent(const ComponentClass& cls) {
  if (!cls.create) {
    Log::error("Cannot add component " + cls.name + " to " + name_ + ": the class is abstract");
    return nullptr;
  }
  return addComponent(cls, cls.create);
}

Component* SceneObject::addComponent(const ComponentClass& cls, std::unique_ptr<Component> (*make)()) {
  std::optional<Object::TemplateNumbering> numbering;
  if (isTemplate_) numbering.emplace();
  std::unique_ptr<Component> c = make();
  numbering.reset();
  Component* raw = c.get();
  raw->object_ = this;
  raw->class_ = &cls;
  raw->hooks_ = cls.hooks;
  components_.push_back(std::move(c));
  ++componentsVersion_;
  // Comes last because hooks may look at the owner, the class and the component list, which are
  // set above.
  if (awake_ && !isTemplate_ && alive() && activeInHierarchy()) world_.createAndEnable(*raw);
  return raw;
}

Component* SceneObject::getComponent(std::string_view className) const {
  for (auto& c : components_)
    if (c->alive() && c->componentClass().isNamedOrDerivesFrom(className)) return c.get();
  return nullptr;
}

}  // namespace hv
