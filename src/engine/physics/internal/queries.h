#pragma once
// The physics world's queries: rays, sphere overlaps and box overlaps, by our
// own exact shape tests (Bullet's GJK for boxes) over the query index, which
// each query with valid arguments brings up to date first.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/scene_object.h"
#include "engine/physics/internal/collider_slot.h"
#include "engine/physics/physics.h"

namespace hv {
class PhysicsWorld;
}

namespace hv::physics_detail {

struct Bodies;
struct QueryGrid;

class Queries {
 public:
  // Each query with valid arguments first has `world` register what was
  // enabled and `bodies` rebuild what was marked, and brings `index` up to date.
  Queries(PhysicsWorld& world, Bodies& bodies, QueryGrid& index)
      : world_(world), bodies_(bodies), index_(index) {}
  Queries(const Queries&) = delete;
  Queries& operator=(const Queries&) = delete;

  // As PhysicsWorld's.
  bool raycast(const Vec3& origin, const Vec3& direction, RaycastHit* hit, float maxDistance,
               uint32_t layerMask, QueryTriggers triggers, bool withBody);
  void raycastAll(const Vec3& origin, const Vec3& direction, float maxDistance, uint32_t layerMask,
                  QueryTriggers triggers, std::vector<RaycastHit>& out, size_t limit);
  void overlapSphere(const Vec3& center, float radius, uint32_t layerMask, QueryTriggers triggers,
                     std::vector<Collider*>& out, size_t limit, std::vector<SceneObject*>* objects);
  bool sphereHolds(const Collider& c, const Vec3& center, float radius, uint32_t layerMask,
                   QueryTriggers triggers);
  void overlapBox(const Vec3& center, const Vec3& halfExtents, const Quat& rotation, uint32_t layerMask,
                  QueryTriggers triggers, std::vector<Collider*>& out);

 private:
  void prepare();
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

  PhysicsWorld& world_;
  Bodies& bodies_;
  QueryGrid& index_;
  std::vector<RayCandidate> rayNear;  // scratch of raycast
};

}  // namespace hv::physics_detail
