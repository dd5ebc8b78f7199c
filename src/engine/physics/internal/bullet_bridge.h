#pragma once
// The physics world's bridge to Bullet: the collision groups, conversions
// between our types and Bullet's, the shapes made from our descriptions, and
// Bullet's world with our own dispatcher (the layer test of each pair and which
// pairs keep their narrowphase), island manager (bodies whose layers ignore
// each other share no island), dynamics world (no pass over every kinematic
// body) and pair cache (each proxy knows its partners). Only the module's .cpp
// files include this.
#include <BulletCollision/CollisionDispatch/btSimulationIslandManager.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <vector>

#include "engine/core/math.h"
#include "engine/physics/internal/collider_slot.h"
#include "engine/physics/internal/geometry.h"

namespace hv::physics_detail {

struct Bodies;

// Collision groups. Kinematic walkers get a group of their own so that static
// triggers see them while static geometry and other walkers do not.
constexpr int kGroupDynamic = btBroadphaseProxy::DefaultFilter;
constexpr int kGroupStatic = btBroadphaseProxy::StaticFilter;
constexpr int kGroupKinematic = btBroadphaseProxy::KinematicFilter;
constexpr int kGroupTrigger = 64;
constexpr int kMaskStatic = kGroupDynamic;
constexpr int kMaskKinematic = kGroupDynamic | kGroupTrigger;
constexpr int kMaskDynamic = kGroupDynamic | kGroupStatic | kGroupKinematic | kGroupTrigger;
constexpr int kMaskTrigger = kGroupDynamic | kGroupKinematic;

inline btVector3 bt(const Vec3& v) { return {v.x, v.y, v.z}; }
inline btQuaternion bt(const Quat& q) { return {q.x, q.y, q.z, q.w}; }
inline Vec3 toVec(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
inline Quat toQuat(const btQuaternion& q) { return Quat(q.w(), q.x(), q.y(), q.z()); }
inline btTransform btPose(const Vec3& p, const Quat& q) { return btTransform(bt(q), bt(p)); }

// Bullet's shape for a shape description.
ShapePtr makeShape(const ShapeDesc& s);

// Broadphase pairs come from enlarged boxes (a walker's reaches well ahead of it)
// and outlive the overlap by several steps. A pair whose tight boxes are apart
// gets no narrowphase, and its manifold goes with its algorithm: Bullet wakes a
// sleeping body on any manifold it shares with a kinematic one, points or not,
// so a walker passing near a resting body keeps only a manifold with points.
// The dispatcher knows its world, for the layer test of each pair.
struct LayerDispatcher : btCollisionDispatcher {
  using btCollisionDispatcher::btCollisionDispatcher;
  const Bodies* world = nullptr;
};

// Bullet joins two bodies into one island (which sleeps only as a whole) as soon
// as their broadphase boxes overlap. Bodies whose layers ignore each other can
// never touch, so here they do not join: a heap of corpses that pass through one
// another settles body by body, instead of staying awake while anything in it
// still moves. The rest is Bullet's own numbering (static and kinematic objects
// take no island).
class LayerIslands : public btSimulationIslandManager {
 public:
  const LayerDispatcher* dispatcher = nullptr;

  void updateActivationState(btCollisionWorld* cw, btDispatcher*) override;
};

// Kinematic velocities are worked out in pullBodies from the walkers' own poses,
// and only for the walkers Bullet needs this step; Bullet's own pass would
// compute them for every kinematic body, near anything or not.
struct DynamicsWorld : btDiscreteDynamicsWorld {
  DynamicsWorld(LayerDispatcher* d, btBroadphaseInterface* b, btConstraintSolver* s,
                btCollisionConfiguration* c)
      : btDiscreteDynamicsWorld(d, b, s, c) {
    if (m_ownsIslandManager) {
      m_islandManager->~btSimulationIslandManager();
      btAlignedFree(m_islandManager);
    }
    islands.dispatcher = d;
    m_islandManager = &islands;
    m_ownsIslandManager = false;
  }
  void saveKinematicState(btScalar) override {}
  LayerIslands islands;
};

// Bullet's hashed pair cache finds the pairs of a proxy that leaves (a body
// rebuilt when a walker's agent lands or lifts off, a held gun switched off, a
// bullet gone) by walking every pair there is, twice: in a crowd that is most of
// the cost of each removal. Here every proxy keeps its partners, so a removal
// visits its own pairs only. Partners are kept by the owner's slot (the collision
// object's user index), which outlives none of its proxies.
class PartneredPairCache : public btHashedOverlappingPairCache {
 public:
  btBroadphasePair* addOverlappingPair(btBroadphaseProxy* a, btBroadphaseProxy* b) override {
    const int before = getNumOverlappingPairs();
    btBroadphasePair* pair = btHashedOverlappingPairCache::addOverlappingPair(a, b);
    if (getNumOverlappingPairs() != before) {
      if (auto* l = partnersOf(a)) l->push_back(b);
      if (auto* l = partnersOf(b)) l->push_back(a);
    }
    return pair;
  }
  void* removeOverlappingPair(btBroadphaseProxy* a, btBroadphaseProxy* b, btDispatcher* d) override {
    const int before = getNumOverlappingPairs();
    void* info = btHashedOverlappingPairCache::removeOverlappingPair(a, b, d);
    if (getNumOverlappingPairs() != before) {
      if (auto* l = partnersOf(a)) unlink(*l, b);
      if (auto* l = partnersOf(b)) unlink(*l, a);
    }
    return info;
  }
  void removeOverlappingPairsContainingProxy(btBroadphaseProxy* p, btDispatcher* d) override {
    std::vector<btBroadphaseProxy*>* own = partnersOf(p);
    if (!own) return btHashedOverlappingPairCache::removeOverlappingPairsContainingProxy(p, d);
    // Each removal takes the partner off `own`; the last one first keeps that cheap.
    while (!own->empty()) {
      const size_t n = own->size();
      removeOverlappingPair(p, own->back(), d);
      if (own->size() == n) own->pop_back();  // not in the cache after all
    }
  }
  void cleanProxyFromPairs(btBroadphaseProxy* p, btDispatcher* d) override {
    std::vector<btBroadphaseProxy*>* own = partnersOf(p);
    if (!own) return btHashedOverlappingPairCache::cleanProxyFromPairs(p, d);
    for (btBroadphaseProxy* o : *own)
      if (btBroadphasePair* pair = findPair(p, o)) cleanOverlappingPair(*pair, d);
  }

 private:
  // Colliders' own objects by even keys, bodies by odd ones; an object of
  // neither kind (none is made so) has no list and takes Bullet's own walk.
  std::vector<btBroadphaseProxy*>* partnersOf(const btBroadphaseProxy* p) {
    int u = static_cast<const btCollisionObject*>(p->m_clientObject)->getUserIndex();
    if (u == -1) return nullptr;
    size_t k = u >= 0 ? 2 * static_cast<size_t>(u) : 2 * static_cast<size_t>(-2 - u) + 1;
    if (k >= partners_.size()) partners_.resize(k + 1);
    return &partners_[k];
  }
  static void unlink(std::vector<btBroadphaseProxy*>& list, const btBroadphaseProxy* p) {
    auto it = std::find(list.begin(), list.end(), p);
    if (it == list.end()) return;
    *it = list.back();
    list.pop_back();
  }
  std::vector<std::vector<btBroadphaseProxy*>> partners_;
};

// Bullet's world, whose dispatcher asks `layers` which objects' layers collide.
struct BulletWorld {
  explicit BulletWorld(const Bodies& layers);
  BulletWorld(const BulletWorld&) = delete;
  BulletWorld& operator=(const BulletWorld&) = delete;

  btDefaultCollisionConfiguration config;
  LayerDispatcher dispatcher{&config};
  uint64_t layerRevision = 0;  // of the layer table, as the contacts were last made
  PartneredPairCache pairCache;
  btDbvtBroadphase broadphase{&pairCache};
  btSequentialImpulseConstraintSolver solver;
  DynamicsWorld dyn{&dispatcher, &broadphase, &solver, &config};

  // After the table changed: every pair is tested afresh, so no contact it now
  // forbids lingers in a manifold.
  void dropAllContacts() {
    btBroadphasePairArray& pairs = broadphase.getOverlappingPairCache()->getOverlappingPairArray();
    for (int i = 0; i < pairs.size(); ++i)
      broadphase.getOverlappingPairCache()->cleanOverlappingPair(pairs[i], &dispatcher);
  }
};

}  // namespace hv::physics_detail
