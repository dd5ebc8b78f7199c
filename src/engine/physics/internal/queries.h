#pragma once
// The physics world's queries: rays, sphere overlaps and box overlaps, by our
// own exact shape tests (Bullet's GJK for boxes) over the query index. Each runs
// on an index brought up to date for it (QueryGrid::prepare, which the physics
// world calls once the arguments are found valid).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/scene_object.h"
#include "engine/physics/internal/collider_slot.h"
#include "engine/physics/physics.h"

namespace hv::physics_detail {

struct QueryGrid;

class Queries {
 public:
  explicit Queries(QueryGrid& index) : index_(index) {}
  Queries(const Queries&) = delete;
  Queries& operator=(const Queries&) = delete;

  // As PhysicsWorld's, with `d` of unit length.
  bool raycast(const Vec3& origin, Vec3 d, RaycastHit* hit, float maxDistance, uint32_t layerMask,
               QueryTriggers triggers, bool withBody);
  // Into an empty `out`.
  void raycastAll(const Vec3& origin, Vec3 d, float maxDistance, uint32_t layerMask, QueryTriggers triggers,
                  std::vector<RaycastHit>& out, size_t limit);
  // Into an empty `out` (and `objects`), with a radius of at least 0 and a limit of at least 1.
  void overlapSphere(const Vec3& center, float radius, uint32_t layerMask, QueryTriggers triggers,
                     std::vector<Collider*>& out, size_t limit, std::vector<SceneObject*>* objects);
  bool sphereHolds(const Collider& c, const Vec3& center, float radius, uint32_t layerMask,
                   QueryTriggers triggers);
  // Into an empty `out`.
  void overlapBox(const Vec3& center, const Vec3& halfExtents, const Quat& rotation, uint32_t layerMask,
                  QueryTriggers triggers, std::vector<Collider*>& out);

 private:
  // Layer and trigger filter of the queries.
  static bool hitTriggers(QueryTriggers t) {
    return t == QueryTriggers::Collide || (t == QueryTriggers::UseGlobal && Physics::queriesHitTriggers);
  }
  static bool passes(const Collider* c, uint32_t mask, bool triggers) {
    if (!c || !c->alive()) return false;
    if (c->isTrigger && !triggers) return false;
    int layer = c->sceneObject().layer();
    return layer >= 0 && layer < 32 && ((mask >> layer) & 1u);
  }
  static bool passes(const ColSlot& s, uint32_t mask, bool triggers) { return passes(s.c, mask, triggers); }

  // `withBody`: the body's object too, looked up through the collider's parents.
  void fillHit(RaycastHit& h, int idx, float t, const Vec3& o, const Vec3& d, const Vec3& n,
               bool withBody = true);

  // A collider a ray's box test let through, with where the ray enters its box.
  struct RayCandidate {
    float entry;
    int32_t rank;
  };

  QueryGrid& index_;
  std::vector<RayCandidate> rayNear;  // scratch of raycast
};

}  // namespace hv::physics_detail
