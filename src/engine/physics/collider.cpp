/*
 * Turns collider components into world-space shapes and keeps the physics world informed of them.
 * Each describe() takes pose and scale from placeShape, then fills in the kind and half sizes.
 * Enabling registers a collider and disabling removes it, while bounds and closest-point queries
 * use the physics world's stored shape if it has one.
 */
#include "engine/physics/collider.h"

#include <algorithm>
#include <cmath>

#include "engine/core/scene_object.h"
#include "engine/core/world.h"
#include "engine/physics/internal/geometry.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigidbody.h"

namespace hv {

using physics_detail::ShapeDesc;
using physics_detail::ShapeKind;

namespace {

// The offset is scaled before it is rotated: center (1,0,0) at scale (2,1,1) lands 2 units along
// the object's turned x axis. Taking the absolute scale keeps sizes positive on mirrored objects.
void placeShape(const Collider& c, ShapeDesc& out, Vec3& scale) {
  const Transform& t = c.transform();
  scale = glm::abs(t.lossyScale());
  out.rotation = t.rotation();
  out.position = t.position() + out.rotation * (c.center * scale);
}

// May be null, so callers check it before use.
PhysicsWorld* physicsOf(const Collider& c) { return c.sceneObject().world().findService<PhysicsWorld>(); }

}  // namespace

Rigidbody* Collider::attachedRigidbody() const { return sceneObject().getComponentInParent<Rigidbody>(); }

SceneObject& Collider::bodyObject() const {
  Rigidbody* rb = attachedRigidbody();
  return rb ? rb->sceneObject() : sceneObject();
}

Bounds Collider::bounds() const {
  ShapeDesc s;
  PhysicsWorld* pw = physicsOf(*this);
  // The fallback computes the shape from the current transform.
  if (!pw || !pw->colliderShape(*this, s)) describe(s);
  return physics_detail::shapeBounds(s);
}

Vec3 Collider::closestPoint(const Vec3& point) const {
  ShapeDesc s;
  PhysicsWorld* pw = physicsOf(*this);
  if (!pw || !pw->colliderShape(*this, s)) describe(s);
  return physics_detail::closestPoint(s, point);
}

void Collider::onEnable() { sceneObject().world().service<PhysicsWorld>().addCollider(*this); }

void Collider::onDisable() {
  if (PhysicsWorld* pw = physicsOf(*this)) pw->removeCollider(*this);
}

void Collider::markShapeDirty() {
  if (PhysicsWorld* pw = physicsOf(*this)) pw->shapeChanged(*this);
}

void Collider::reflect(ClassBuilder<Collider>& c) {
  c.field("center", &Collider::center).field("isTrigger", &Collider::isTrigger);
}

void BoxCollider::describe(ShapeDesc& out) const {
  Vec3 scale;
  placeShape(*this, out, scale);
  out.kind = ShapeKind::Box;
  // A negative size still gives positive half extents: size (2,1,-4) at scale (1,3,1) becomes
  // (1,1.5,2).
  out.half = glm::abs(size * scale) * 0.5f;
}

void BoxCollider::reflect(ClassBuilder<BoxCollider>& c) { c.field("size", &BoxCollider::size); }

void SphereCollider::describe(ShapeDesc& out) const {
  Vec3 scale;
  placeShape(*this, out, scale);
  out.kind = ShapeKind::Sphere;
  // A sphere cannot stretch, so the largest scale wins: radius 0.5 at scale (1,3,2) gives 1.5,
  // kept in x.
  out.half = Vec3(std::fabs(radius) * std::max({scale.x, scale.y, scale.z}), 0, 0);
}

void SphereCollider::reflect(ClassBuilder<SphereCollider>& c) { c.field("radius", &SphereCollider::radius); }

void CapsuleCollider::describe(ShapeDesc& out) const {
  Vec3 scale;
  placeShape(*this, out, scale);
  // Clamped because it indexes scale below.
  int axis = std::clamp<int>(direction, 0, 2);
  // The two axes across the capsule; for axis 1 these are 2 and 0.
  float across = std::max(scale[(axis + 1) % 3], scale[(axis + 2) % 3]);
  float r = std::fabs(radius) * across;
  float halfLength = std::fabs(height) * scale[axis] * 0.5f;
  out.kind = ShapeKind::Capsule;
  out.axis = axis;
  // y is half the straight part without caps: radius 0.5, height 2 at scale (1,2,1) gives 2 - 0.5
  // = 1.5. A height below two radii leaves 0, a plain sphere.
  out.half = Vec3(r, std::max(0.0f, halfLength - r), 0);
}

void CapsuleCollider::reflect(ClassBuilder<CapsuleCollider>& c) {
  c.field("radius", &CapsuleCollider::radius)
      .field("height", &CapsuleCollider::height)
      .field("direction", &CapsuleCollider::direction);
}

void MeshCollider::describe(ShapeDesc& out) const {
  Vec3 scale;
  placeShape(*this, out, scale);
  out.half = glm::abs(size * scale) * 0.5f;
  switch (shape) {
    case MeshShape::Box: out.kind = ShapeKind::Box; break;
    case MeshShape::Ramp: out.kind = ShapeKind::Ramp; break;
    case MeshShape::Plane:
      out.kind = ShapeKind::Box;
      // Flattened after scaling, so size.y has no effect on a plane.
      out.half.y = 0;
      break;
  }
}

void MeshCollider::reflect(ClassBuilder<MeshCollider>& c) {
  c.field("shape", &MeshCollider::shape).field("size", &MeshCollider::size);
}

// Collider itself is abstract, so only the concrete types are registered.
HV_REGISTER_COMPONENT(BoxCollider);
HV_REGISTER_COMPONENT(SphereCollider);
HV_REGISTER_COMPONENT(CapsuleCollider);
HV_REGISTER_COMPONENT(MeshCollider);

}  // namespace hv
