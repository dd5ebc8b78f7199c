#pragma once
// Colliders: the shapes that rays, overlaps and the simulation see. A collider on
// an object with a Rigidbody (or under one) moves with that body; otherwise it is
// static. The collider's layer is its object's layer; disabling the component
// takes it out of the physics world.
#include <cstdint>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/reflect.h"

namespace hv {

class Rigidbody;
class SceneObject;
namespace physics_detail {
struct ShapeDesc;
struct Bodies;
}  // namespace physics_detail

// How a query treats trigger colliders: UseGlobal follows Physics::queriesHitTriggers.
enum class QueryTriggers { UseGlobal, Ignore, Collide };

struct Bounds {
  Vec3 min{0, 0, 0};
  Vec3 max{0, 0, 0};
  Vec3 center() const { return (min + max) * 0.5f; }
  Vec3 extents() const { return (max - min) * 0.5f; }
  bool contains(const Vec3& p) const {
    return p.x >= min.x && p.y >= min.y && p.z >= min.z && p.x <= max.x && p.y <= max.y && p.z <= max.z;
  }
};

class Collider : public Component {
  HV_CLASS(Collider, Component)
 public:
  Vec3 center{0, 0, 0};  // local offset of the shape
  bool isTrigger = false;

  // The body this collider belongs to: on its own object or the nearest parent.
  Rigidbody* attachedRigidbody() const;
  // The rigid body's object when there is one, else the collider's own object.
  SceneObject& bodyObject() const;
  // World-space box around the shape, at the pose the physics world last took.
  Bounds bounds() const;
  // Nearest point of the shape to `point`; the point itself when it lies inside.
  Vec3 closestPoint(const Vec3& point) const;

  void onEnable() override;
  void onDisable() override;
  // Shape fields changed at run time: rebuild the shape at the next step.
  void markShapeDirty();

  static void reflect(ClassBuilder<Collider>& c);

  // The shape in world space, scaled, at the current transform. Engine use.
  virtual void describe(physics_detail::ShapeDesc& out) const = 0;
  int32_t physicsSlot() const { return slot_; }

 private:
  friend class PhysicsWorld;
  friend struct physics_detail::Bodies;
  int32_t slot_ = -1;  // index in the physics world while registered
};

class BoxCollider : public Collider {
  HV_CLASS(BoxCollider, Collider)
 public:
  Vec3 size{1, 1, 1};
  void describe(physics_detail::ShapeDesc& out) const override;
  static void reflect(ClassBuilder<BoxCollider>& c);
};

class SphereCollider : public Collider {
  HV_CLASS(SphereCollider, Collider)
 public:
  float radius = 0.5f;
  void describe(physics_detail::ShapeDesc& out) const override;
  static void reflect(ClassBuilder<SphereCollider>& c);
};

class CapsuleCollider : public Collider {
  HV_CLASS(CapsuleCollider, Collider)
 public:
  float radius = 0.5f;
  float height = 2.0f;    // end to end, caps included
  int32_t direction = 1;  // axis: 0 x, 1 y, 2 z
  void describe(physics_detail::ShapeDesc& out) const override;
  static void reflect(ClassBuilder<CapsuleCollider>& c);
};

// Static map geometry. Box: a box of `size`. Ramp: a wedge of `size` whose top
// rises along +z, from the bottom face at -z/2 to the full height at +z/2.
// Plane: a flat rectangle size.x by size.z through the object's origin, facing +y.
// It never moves, even under a rigid body.
enum class MeshShape { Box, Ramp, Plane };

class MeshCollider : public Collider {
  HV_CLASS(MeshCollider, Collider)
 public:
  MeshShape shape = MeshShape::Box;
  Vec3 size{1, 1, 1};
  void describe(physics_detail::ShapeDesc& out) const override;
  static void reflect(ClassBuilder<MeshCollider>& c);
};

}  // namespace hv

HV_ENUM_NAMES(hv::MeshShape, {"Box", hv::MeshShape::Box}, {"Ramp", hv::MeshShape::Ramp},
              {"Plane", hv::MeshShape::Plane})
