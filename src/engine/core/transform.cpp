/*
 * Stores only local values and derives world ones by walking the parent links on each call, so
 * moving a parent needs no update of its descendants. World setters convert into the parent's
 * space before storing. The raw attach and detach calls edit just the links, while setParent()
 * wraps them with the cycle check, pose conversion, scene move and activation hooks.
 */
#include "engine/core/transform.h"

#include <algorithm>
#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/scene_object.h"
#include "engine/core/world.h"

namespace hv {

Vec3 Transform::position() const {
  if (!parent_) return localPosition_;
  return parent_->transformPoint(localPosition_);
}

void Transform::setPosition(const Vec3& p) {
  localPosition_ = parent_ ? parent_->inverseTransformPoint(p) : p;
}

Quat Transform::rotation() const {
  Quat q = localRotation_;
  // Each ancestor multiplies on the left, so the outermost rotation is applied last.
  for (Transform* t = parent_; t; t = t->parent_) q = t->localRotation_ * q;
  return q;
}

void Transform::setRotation(const Quat& q) {
  // Normalised on each write, so rounding errors do not build up over repeated turns.
  localRotation_ = glm::normalize(parent_ ? glm::inverse(parent_->rotation()) * q : q);
}

void Transform::setPositionAndRotation(const Vec3& p, const Quat& q) {
  setPosition(p);
  setRotation(q);
}

Vec3 Transform::lossyScale() const {
  Vec3 s = localScale_;
  for (Transform* t = parent_; t; t = t->parent_) s *= t->localScale_;
  return s;
}

Mat4 Transform::localToWorldMatrix() const {
  // Scale acts first, then rotation, then translation; the parent's matrix is applied on top.
  Mat4 local = glm::translate(Mat4(1.f), localPosition_) * glm::mat4_cast(localRotation_) *
               glm::scale(Mat4(1.f), localScale_);
  return parent_ ? parent_->localToWorldMatrix() * local : local;
}

Mat4 Transform::worldToLocalMatrix() const { return glm::inverse(localToWorldMatrix()); }

Vec3 Transform::transformPoint(const Vec3& p) const { return Vec3(localToWorldMatrix() * Vec4(p, 1.f)); }

Vec3 Transform::inverseTransformPoint(const Vec3& p) const {
  return Vec3(worldToLocalMatrix() * Vec4(p, 1.f));
}

void Transform::lookAt(const Vec3& worldPoint, const Vec3& worldUp) {
  Vec3 dir = worldPoint - position();
  // Target and position nearly coincide (closer than about a millionth of a unit), so there is no
  // direction to face and the rotation is kept.
  if (math::sqrMagnitude(dir) < 1e-12f) return;
  setRotation(math::lookRotation(dir, worldUp));
}

void Transform::rotate(const Vec3& eulerDegrees, Space space) {
  Quat r = math::euler(eulerDegrees);
  // Multiplying on the right turns about the object's own axes, on the left about the world's.
  if (space == Space::Self)
    localRotation_ = glm::normalize(localRotation_ * r);
  else
    setRotation(r * rotation());
}

void Transform::rotate(const Vec3& axis, float degrees, Space space) {
  if (math::sqrMagnitude(axis) < 1e-12f) return;
  Quat r = math::angleAxis(degrees, axis);
  if (space == Space::Self)
    localRotation_ = glm::normalize(localRotation_ * r);
  else
    setRotation(r * rotation());
}

void Transform::translate(const Vec3& delta, Space space) {
  // A Self delta is rotated into world space but not scaled, so the distance moved is the length
  // of delta whatever the object's scale.
  setPosition(position() + (space == Space::Self ? transformDirection(delta) : delta));
}

Transform& Transform::root() {
  Transform* t = this;
  while (t->parent_) t = t->parent_;
  return *t;
}

bool Transform::isChildOf(const Transform& ancestor) const {
  for (const Transform* t = this; t; t = t->parent_)
    if (t == &ancestor) return true;
  return false;
}

size_t Transform::siblingIndex() const {
  if (!parent_) return 0;
  auto& c = parent_->children_;
  return static_cast<size_t>(std::find(c.begin(), c.end(), this) - c.begin());
}

// Walks down one name at a time, taking the first child that matches. Empty and "." segments are
// skipped, so "Body//Head" equals "Body/Head" and an empty path returns this transform.
Transform* Transform::find(std::string_view path) const {
  const Transform* t = this;
  while (!path.empty()) {
    size_t slash = path.find('/');
    std::string_view seg = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    if (seg.empty() || seg == ".") continue;
    const Transform* next = nullptr;
    for (Transform* c : t->children_)
      if (c->owner_.name() == seg) {
        next = c;
        break;
      }
    if (!next) return nullptr;
    t = next;
  }
  return const_cast<Transform*>(t);
}

void Transform::detachRaw() {
  if (!parent_) return;
  auto& c = parent_->children_;
  c.erase(std::remove(c.begin(), c.end(), this), c.end());
  parent_ = nullptr;
  // Tells World::activateTree() that its cached active state may be out of date.
  ++SceneObject::activationChanges();
}

// Does not leave a former parent's child list; callers detach first or pass a transform that has
// no parent yet.
void Transform::attachRaw(Transform* parent) {
  parent_ = parent;
  ++SceneObject::activationChanges();
  if (parent) parent->children_.push_back(this);
}

void Transform::setParent(Transform* newParent, bool worldPositionStays) {
  if (newParent == parent_) return;
  if (newParent && newParent->isChildOf(*this)) return;  // would make a cycle
  SceneObject& obj = owner_;
  // Activity and world pose are read before the links change, since both depend on the old
  // parents.
  bool wasActive = obj.activeInHierarchy();
  Vec3 pos = position();
  Quat rot = rotation();
  Vec3 scale = lossyScale();
  detachRaw();
  attachRaw(newParent);
  if (worldPositionStays) {
    setPosition(pos);
    setRotation(rot);
    Vec3 ps = newParent ? newParent->lossyScale() : Vec3(1);
    // Per axis, world scale 2 under a parent scale of 4 becomes local 0.5. A parent scale of 0
    // cannot be divided out, so the world value is stored as it is.
    localScale_ = Vec3(ps.x != 0 ? scale.x / ps.x : scale.x, ps.y != 0 ? scale.y / ps.y : scale.y,
                       ps.z != 0 ? scale.z / ps.z : scale.z);
  }
  obj.world_.moveToScene(obj, newParent ? newParent->owner_.scene() : obj.scene());
  // Only a change in effective activity runs hooks; moving between two active parents triggers no
  // enable or disable.
  if (obj.awake_ && !obj.isTemplate_) {
    bool nowActive = obj.activeInHierarchy();
    if (!wasActive && nowActive) obj.world_.activateTree(obj);
    if (wasActive && !nowActive) obj.world_.deactivateTree(obj);
  }
}

}  // namespace hv
