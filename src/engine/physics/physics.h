#pragma once
// Queries on the current World's physics: rays, sphere and box overlaps, layer
// masks. Results come in collider creation order (rays: by distance, then that
// order), so seeded runs repeat. The raw pointers in results stay valid until the
// end of the current phase of the loop; keep Refs beyond that.
//
// Queries see each collider at the pose the physics world took at the last step
// (or when the collider was enabled); Physics::syncTransforms() takes the
// transforms' current poses at once.
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>
#include <vector>

#include "engine/core/math.h"
#include "engine/physics/collider.h"

namespace hv {

class SceneObject;

struct RaycastHit {
  Vec3 point{0, 0, 0};
  Vec3 normal{0, 0, 0};
  float distance = 0;
  Collider* collider = nullptr;
  SceneObject* object = nullptr;  // the collider's object
  SceneObject* body = nullptr;    // the rigid body's object, else the collider's
};

class Physics {
 public:
  // Layer bits: every layer but "Ignore Raycast".
  static constexpr uint32_t kAllLayers = 0xFFFFFFFFu;
  static constexpr uint32_t kDefaultRaycastLayers = ~(1u << 2);

  // A ray that starts inside a collider does not hit that collider. The direction
  // need not be unit length; a zero direction hits nothing.
  static bool raycast(const Vec3& origin, const Vec3& direction, RaycastHit& hit,
                      float maxDistance = INFINITY, uint32_t layerMask = kDefaultRaycastLayers,
                      QueryTriggers triggers = QueryTriggers::UseGlobal);
  static bool raycast(const Vec3& origin, const Vec3& direction, float maxDistance = INFINITY,
                      uint32_t layerMask = kDefaultRaycastLayers,
                      QueryTriggers triggers = QueryTriggers::UseGlobal);
  // raycast with hit.body left null: the body is looked up through the hit
  // collider's parents, which callers that need only the collider and its
  // object (the sight tests, many per step) are spared.
  static bool raycastWithoutBody(const Vec3& origin, const Vec3& direction, RaycastHit& hit,
                                 float maxDistance = INFINITY, uint32_t layerMask = kDefaultRaycastLayers,
                                 QueryTriggers triggers = QueryTriggers::UseGlobal);
  // Every collider along the ray, nearest first.
  static std::vector<RaycastHit> raycastAll(const Vec3& origin, const Vec3& direction,
                                            float maxDistance = INFINITY,
                                            uint32_t layerMask = kDefaultRaycastLayers,
                                            QueryTriggers triggers = QueryTriggers::UseGlobal);
  // The nearest hits that fit into the buffer, nearest first; returns how many.
  static int raycastNonAlloc(const Vec3& origin, const Vec3& direction, std::span<RaycastHit> buffer,
                             float maxDistance = INFINITY, uint32_t layerMask = kDefaultRaycastLayers,
                             QueryTriggers triggers = QueryTriggers::UseGlobal);

  // Every collider whose shape touches the sphere (surface within the radius).
  static std::vector<Collider*> overlapSphere(const Vec3& center, float radius,
                                              uint32_t layerMask = kAllLayers,
                                              QueryTriggers triggers = QueryTriggers::UseGlobal);
  // The same into the caller's buffers (kept from one query to the next), with
  // each collider's object beside it in `objects`: read from the physics
  // world's own packed copy, so a caller that looks at the objects never has
  // to read the colliders themselves (in a crowd, one cache miss each).
  static void overlapSphere(const Vec3& center, float radius, std::vector<Collider*>& colliders,
                            std::vector<SceneObject*>& objects, uint32_t layerMask = kAllLayers,
                            QueryTriggers triggers = QueryTriggers::UseGlobal);
  // Whether overlapSphere(center, radius, layerMask, triggers) would list `c`:
  // the same test for one collider, without looking at any other.
  static bool sphereHolds(const Collider& c, const Vec3& center, float radius,
                          uint32_t layerMask = kAllLayers, QueryTriggers triggers = QueryTriggers::UseGlobal);
  // The first colliders in creation order that fit; the rest are ignored.
  static int overlapSphereNonAlloc(const Vec3& center, float radius, std::span<Collider*> buffer,
                                   uint32_t layerMask = kAllLayers,
                                   QueryTriggers triggers = QueryTriggers::UseGlobal);
  static std::vector<Collider*> overlapBox(const Vec3& center, const Vec3& halfExtents,
                                           const Quat& rotation = Quat(1, 0, 0, 0),
                                           uint32_t layerMask = kAllLayers,
                                           QueryTriggers triggers = QueryTriggers::UseGlobal);

  // Whether UseGlobal queries report trigger colliders.
  static bool queriesHitTriggers;

  // Gravity of the current World. The default is Earth's gravity at our scale: a
  // person is 8 units tall (about 4.4 units to the metre), so 9.81 m/s^2 becomes
  // 43.6 units/s^2 and a fall of one storey (18 units) takes about 0.9 s.
  static constexpr float kDefaultGravity = -43.6f;
  static Vec3 gravity();
  static void setGravity(const Vec3& g);

  // The bits of the named layers (core/layers.h); an unknown name adds nothing
  // and logs a warning.
  static uint32_t layerMask(std::initializer_list<std::string_view> names);

  // Which layers collide in the simulation. Bodies and colliders on layers that
  // do not collide pass through each other and raise no collision or trigger
  // callbacks; queries are not affected (they take masks). Every pair collides
  // unless assets/config/layers.json lists it under "ignoreCollisions" or it is
  // switched off here; a change counts from the next physics step.
  static void ignoreLayerCollision(int layer1, int layer2, bool ignore = true);
  static bool getIgnoreLayerCollision(int layer1, int layer2);
  // Reads the table from the layer config again, dropping changes made in code.
  static void reloadLayerCollisions();
  static void syncTransforms();
};

}  // namespace hv
