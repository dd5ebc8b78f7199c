#pragma once
// A scene object: name, tag, layer, active flag, a transform and its components.
// Objects are made and destroyed through the World; keep Ref<SceneObject>, not
// pointers, across frames.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/transform.h"

namespace hv {

class Scene;
class World;

class SceneObject : public Object {
 public:
  ~SceneObject() override;

  const std::string& name() const { return name_; }
  void setName(std::string name) { name_ = std::move(name); }
  const std::string& tag() const { return tag_; }
  void setTag(std::string tag) { tag_ = std::move(tag); }
  bool compareTag(std::string_view tag) const { return tag_ == tag; }
  int layer() const { return layer_; }
  void setLayer(int layer) {
    if (layer != layer_) ++layerChanges();
    layer_ = layer;
  }
  // Counts layer changes of any object: a cache of layers is good while it holds.
  static uint64_t& layerChanges() {
    static uint64_t n = 0;
    return n;
  }
  // Counts what can change which objects are active in the hierarchy (an object
  // switched on or off, one given another parent): an answer of
  // activeInHierarchy() holds while this does.
  static uint64_t& activationChanges() {
    static uint64_t n = 0;
    return n;
  }

  Transform& transform() { return transform_; }
  const Transform& transform() const { return transform_; }

  bool activeSelf() const { return activeSelf_; }
  bool activeInHierarchy() const;
  void setActive(bool active);

  // The World the object lives in (a template's is the World that loaded it).
  World& world() const { return world_; }
  Scene* scene() const { return scene_; }
  // Templates live outside every scene and never get hooks.
  bool isTemplate() const { return isTemplate_; }
  // Name of the template this object was spawned from ("" when none).
  const std::string& templateName() const { return templateName_; }
  void setTemplateName(std::string name) { templateName_ = std::move(name); }
  bool survivesSceneLoads() const;

  // Components.
  template <typename T>
  T* addComponent() {
    return static_cast<T*>(
        addComponent(classOf<T>(), []() -> std::unique_ptr<Component> { return std::make_unique<T>(); }));
  }
  // Adds a component of a registered class; null when it cannot be made.
  Component* addComponent(const ComponentClass& cls);

  template <typename T>
  T* getComponent() const {
    for (auto& c : components_)
      if (c->alive())
        if (T* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
  }
  template <typename T>
  bool tryGetComponent(T*& out) const {
    out = getComponent<T>();
    return out != nullptr;
  }
  template <typename T>
  std::vector<T*> getComponents() const {
    std::vector<T*> out;
    for (auto& c : components_)
      if (c->alive())
        if (T* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    return out;
  }
  // Depth first, this object first; inactive objects are skipped unless asked.
  template <typename T>
  T* getComponentInChildren(bool includeInactive = false) const {
    if (!includeInactive && !activeInHierarchy() && !isTemplate_) return nullptr;
    if (T* t = getComponent<T>()) return t;
    for (Transform* child : transform_.children())
      if (T* t = child->sceneObject().getComponentInChildren<T>(includeInactive)) return t;
    return nullptr;
  }
  template <typename T>
  std::vector<T*> getComponentsInChildren(bool includeInactive = false) const {
    std::vector<T*> out;
    collectInChildren<T>(out, includeInactive);
    return out;
  }
  template <typename T>
  T* getComponentInParent() const {
    for (const SceneObject* o = this; o;
         o = o->transform_.parent() ? &o->transform_.parent()->sceneObject() : nullptr)
      if (T* t = o->getComponent<T>()) return t;
    return nullptr;
  }
  // The first component whose class is `className` or derives from it.
  Component* getComponent(std::string_view className) const;
  bool hasComponent(std::string_view className) const { return getComponent(className) != nullptr; }
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }
  // Counts every change to the list above (a component added or taken out), so a
  // caller can keep what it found among them until the count moves.
  uint64_t componentsVersion() const { return componentsVersion_; }

  SceneObject* parentObject() const {
    return transform_.parent() ? &transform_.parent()->sceneObject() : nullptr;
  }

 private:
  friend class World;
  friend class Transform;
  friend class Component;
  friend class ObjectBuilder;
  SceneObject(World& world, std::string name);

  Component* addComponent(const ComponentClass& cls, std::unique_ptr<Component> (*make)());
  template <typename T>
  void collectInChildren(std::vector<T*>& out, bool includeInactive) const {
    if (!includeInactive && !activeInHierarchy() && !isTemplate_) return;
    for (auto& c : components_)
      if (c->alive())
        if (T* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    for (Transform* child : transform_.children())
      child->sceneObject().collectInChildren<T>(out, includeInactive);
  }

  World& world_;
  std::string name_;
  std::string tag_ = "Untagged";
  std::string templateName_;
  int layer_ = 0;
  bool activeSelf_ = true;
  bool isTemplate_ = false;
  bool awake_ = false;  // hooks have been started for this object
  Scene* scene_ = nullptr;
  Transform transform_{*this};
  std::vector<std::unique_ptr<Component>> components_;
  uint64_t componentsVersion_ = 0;
  size_t worldIndex_ = 0;
};

template <typename T>
T* Component::getComponent() const {
  return object_->getComponent<T>();
}

}  // namespace hv
