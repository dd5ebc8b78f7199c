#pragma once
// Position, rotation and scale of a scene object, relative to its parent.
// World values are computed from the chain of parents when asked.
#include <string_view>
#include <vector>

#include "engine/core/math.h"

namespace hv {

class SceneObject;

enum class Space { Self, World };

class Transform {
 public:
  explicit Transform(SceneObject& owner) : owner_(owner) {}
  Transform(const Transform&) = delete;
  Transform& operator=(const Transform&) = delete;

  SceneObject& sceneObject() const { return owner_; }

  // World pose.
  Vec3 position() const;
  // Asks for the memory position() reads first (the parent link and the local
  // position), so that a loop over many objects can start the next ones' misses
  // early. A hint only.
  void prefetchPosition() const {
    __builtin_prefetch(this);
    __builtin_prefetch(&localPosition_);
  }
  void setPosition(const Vec3& p);
  Quat rotation() const;
  void setRotation(const Quat& q);
  Vec3 eulerAngles() const { return math::eulerAngles(rotation()); }
  void setEulerAngles(const Vec3& e) { setRotation(math::euler(e)); }
  // Product of the scales up the chain (exact without rotated, non-uniform parents).
  Vec3 lossyScale() const;

  // Pose relative to the parent.
  const Vec3& localPosition() const { return localPosition_; }
  void setLocalPosition(const Vec3& p) { localPosition_ = p; }
  const Quat& localRotation() const { return localRotation_; }
  void setLocalRotation(const Quat& q) { localRotation_ = glm::normalize(q); }
  Vec3 localEulerAngles() const { return math::eulerAngles(localRotation_); }
  void setLocalEulerAngles(const Vec3& e) { localRotation_ = math::euler(e); }
  const Vec3& localScale() const { return localScale_; }
  void setLocalScale(const Vec3& s) { localScale_ = s; }
  void setPositionAndRotation(const Vec3& p, const Quat& q);

  // Hierarchy. Reparenting moves the object into the parent's scene.
  Transform* parent() const { return parent_; }
  // worldPositionStays keeps the world pose; otherwise the local values are kept.
  void setParent(Transform* newParent, bool worldPositionStays = true);
  size_t childCount() const { return children_.size(); }
  Transform& child(size_t index) const { return *children_.at(index); }
  const std::vector<Transform*>& children() const { return children_; }
  Transform& root();
  bool isChildOf(const Transform& ancestor) const;
  size_t siblingIndex() const;
  Transform* find(std::string_view path) const;  // "Child/Grandchild"

  // Directions in world space.
  Vec3 forward() const { return rotation() * Vec3(0, 0, 1); }
  Vec3 up() const { return rotation() * Vec3(0, 1, 0); }
  Vec3 right() const { return rotation() * Vec3(1, 0, 0); }
  void setForward(const Vec3& f) { setRotation(math::lookRotation(f, {0, 1, 0})); }

  void lookAt(const Vec3& worldPoint, const Vec3& worldUp = {0, 1, 0});
  void lookAt(const Transform& target, const Vec3& worldUp = {0, 1, 0}) {
    lookAt(target.position(), worldUp);
  }
  // Euler angles in degrees about the object's own axes or the world's.
  void rotate(const Vec3& eulerDegrees, Space space = Space::Self);
  void rotate(const Vec3& axis, float degrees, Space space = Space::Self);
  void translate(const Vec3& delta, Space space = Space::Self);

  Mat4 localToWorldMatrix() const;
  Mat4 worldToLocalMatrix() const;
  Vec3 transformPoint(const Vec3& p) const;
  Vec3 inverseTransformPoint(const Vec3& p) const;
  Vec3 transformDirection(const Vec3& d) const { return rotation() * d; }
  Vec3 inverseTransformDirection(const Vec3& d) const { return glm::inverse(rotation()) * d; }

 private:
  friend class SceneObject;
  friend class World;
  friend class ObjectBuilder;
  void detachRaw();
  void attachRaw(Transform* parent);

  SceneObject& owner_;
  Transform* parent_ = nullptr;
  std::vector<Transform*> children_;
  Vec3 localPosition_{0, 0, 0};
  Quat localRotation_{1, 0, 0, 0};
  Vec3 localScale_{1, 1, 1};
};

}  // namespace hv
