#pragma once
// A registered collider as the physics world keeps it: its part in a body, the
// world pose and box the queries see, and the Bullet shape and object the
// simulation has of it. Bullet's types are only pointed at here: they are made
// and deleted by the Bullet bridge, so the query index needs no Bullet header.
#include <cstdint>
#include <memory>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/physics/collider.h"
#include "engine/physics/internal/geometry.h"

class btCollisionShape;
class btCollisionObject;

namespace hv::physics_detail {

// Defined in bullet_bridge.cpp, where Bullet's headers are. Takes over from
// std::unique_ptr's own deleter, so what std::make_unique gives converts.
struct BulletDelete {
  BulletDelete() = default;
  template <typename T>
  BulletDelete(const std::default_delete<T>&) {}
  void operator()(btCollisionShape* shape) const;
  void operator()(btCollisionObject* object) const;
};
using ShapePtr = std::unique_ptr<btCollisionShape, BulletDelete>;
using ObjectPtr = std::unique_ptr<btCollisionObject, BulletDelete>;

struct ColSlot {
  Collider* c = nullptr;
  ObjectId id;                 // the collider's, and its object: what the sphere
  SceneObject* obj = nullptr;  // overlap checks without touching the collider
  uint64_t seq = 0;
  int body = -1;  // body slot when the collider is part of a body's shape
  bool mesh = false;
  ShapeDesc shape;  // world pose the queries see
  Bounds aabb;
  Vec3 localPos{0, 0, 0};  // relative to the body's object, for body members
  Quat localRot{1, 0, 0, 0};
  ShapePtr btShape;
  ObjectPtr object;  // own object: static colliders and triggers
  Vec3 srcPos{0, 0, 0};
  Quat srcRot{1, 0, 0, 0};
  Vec3 srcScale{1, 1, 1};
  uint32_t rank = 0;  // position in creation order, as of the last grid rebuild
  // Sphere overlaps first measure against a segment: a capsule's inner segment, a
  // sphere's centre, or a box's centre with its bounding radius (exact then).
  Vec3 probeA{0, 0, 0};  // a capsule's segment runs from probeA to segB
  Vec3 segB{0, 0, 0};
  Vec3 probeAB{0, 0, 0};
  float probeInvLen2 = 0;
  float probeR = 0;
  bool probeExact = true;
};

}  // namespace hv::physics_detail
