#pragma once
// Exact shape tests for the queries: a collider as a world-space shape, its box,
// nearest point and ray hit. No library types here.
#include <algorithm>
#include <cstdint>

#include "engine/core/math.h"
#include "engine/physics/collider.h"

namespace hv::physics_detail {

enum class ShapeKind : uint8_t { Sphere, Capsule, Box, Ramp };

struct ShapeDesc {
  ShapeKind kind = ShapeKind::Box;
  Vec3 position{0, 0, 0};  // world centre of the shape
  Quat rotation{1, 0, 0, 0};
  // Box and ramp: half extents. Sphere: radius in x. Capsule: radius in x, half the
  // length of the inner segment in y, along local axis `axis`.
  Vec3 half{0.5f, 0.5f, 0.5f};
  int axis = 1;
};

Bounds shapeBounds(const ShapeDesc& s);
Vec3 closestPoint(const ShapeDesc& s, const Vec3& p);
bool sphereTouches(const ShapeDesc& s, const Vec3& center, float radius);
// Ray with unit direction: the entry distance in [0, maxT] and the surface normal.
// A ray starting inside the shape does not hit it.
bool rayHit(const ShapeDesc& s, const Vec3& origin, const Vec3& dir, float maxT, float& t, Vec3& normal);
// The centre and local axis of a capsule's inner segment, in world space.
void capsuleSegment(const ShapeDesc& s, Vec3& a, Vec3& b);

// The point of segment ab nearest to p.
inline Vec3 closestOnSegment(const Vec3& a, const Vec3& b, const Vec3& p) {
  Vec3 ab = b - a;
  float len2 = glm::dot(ab, ab);
  if (len2 <= 0) return a;
  float t = std::clamp(glm::dot(p - a, ab) / len2, 0.0f, 1.0f);
  return a + ab * t;
}
// Whether p lies in the capsule around segment ab of radius r (its surface
// included): a ray from there does not hit it.
inline bool capsuleHolds(const Vec3& a, const Vec3& b, float r, const Vec3& p) {
  Vec3 toP = p - closestOnSegment(a, b, p);
  return glm::dot(toP, toP) <= r * r;
}
// rayHit of a capsule whose segment (a, b) capsuleSegment gave, of radius r.
bool rayHitCapsule(const Vec3& a, const Vec3& b, float r, const Vec3& o, const Vec3& d, float maxT, float& t,
                   Vec3& normal);

}  // namespace hv::physics_detail
