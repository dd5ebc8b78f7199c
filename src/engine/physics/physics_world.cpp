#include "engine/physics/physics_world.h"

#include <BulletCollision/CollisionDispatch/btCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCompoundCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btSimulationIslandManager.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkPairDetector.h>
#include <BulletCollision/NarrowPhaseCollision/btPointCollector.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <exception>
#include <string>

#include "engine/base/log.h"
#include "engine/core/object.h"
#include "engine/core/scene_object.h"
#include "engine/core/world.h"
#include "engine/physics/collider.h"
#include "engine/physics/internal/geometry.h"
#include "engine/physics/internal/layer_collisions.h"
#include "engine/physics/rigidbody.h"

namespace hv {

using physics_detail::ShapeDesc;
using physics_detail::ShapeKind;

namespace {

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

constexpr float kStep = 0.02f;

btVector3 bt(const Vec3& v) { return {v.x, v.y, v.z}; }
btQuaternion bt(const Quat& q) { return {q.x, q.y, q.z, q.w}; }
Vec3 toVec(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
Quat toQuat(const btQuaternion& q) { return Quat(q.w(), q.x(), q.y(), q.z()); }
btTransform btPose(const Vec3& p, const Quat& q) { return btTransform(bt(q), bt(p)); }

// The world pose and scale of a transform, read in place for the usual root
// object (a walker, a prop) instead of through the out-of-line accessors.
void worldPose(const Transform& t, Vec3& p, Quat& q) {
  if (t.parent()) {
    p = t.position();
    q = t.rotation();
  } else {
    p = t.localPosition();
    q = t.localRotation();
  }
}
Vec3 worldScale(const Transform& t) { return t.parent() ? t.lossyScale() : t.localScale(); }

// Compares components, not the dot product: a unit quaternion's dot with itself
// can round below any threshold close to 1, and a body that never reads as
// unmoved is woken every step.
bool samePose(const Vec3& a, const Quat& qa, const Vec3& b, const Quat& qb) {
  Vec3 d = a - b;
  if (!(glm::dot(d, d) < 1e-10f)) return false;
  Quat dq = qa - qb, sq = qa + qb;  // q and -q are the same rotation
  return glm::dot(dq, dq) < 1e-12f || glm::dot(sq, sq) < 1e-12f;
}

std::unique_ptr<btCollisionShape> makeShape(const ShapeDesc& s) {
  switch (s.kind) {
    case ShapeKind::Sphere: return std::make_unique<btSphereShape>(std::max(s.half.x, 1e-3f));
    case ShapeKind::Capsule: {
      float r = std::max(s.half.x, 1e-3f), h = 2 * s.half.y;
      if (s.axis == 0) return std::make_unique<btCapsuleShapeX>(r, h);
      if (s.axis == 2) return std::make_unique<btCapsuleShapeZ>(r, h);
      return std::make_unique<btCapsuleShape>(r, h);
    }
    case ShapeKind::Box: {
      // A plane has no thickness; the simulation needs a little.
      Vec3 h = glm::max(s.half, Vec3(0.05f));
      auto box = std::make_unique<btBoxShape>(bt(h));
      box->setMargin(std::min(0.04f, std::min({h.x, h.y, h.z}) * 0.5f));
      return box;
    }
    case ShapeKind::Ramp: {
      Vec3 h = glm::max(s.half, Vec3(1e-3f));
      auto hull = std::make_unique<btConvexHullShape>();
      for (float x : {-h.x, h.x}) {
        hull->addPoint(btVector3(x, -h.y, -h.z), false);
        hull->addPoint(btVector3(x, -h.y, h.z), false);
        hull->addPoint(btVector3(x, h.y, h.z), false);
      }
      hull->recalcLocalAabb();
      hull->setMargin(0.01f);
      return hull;
    }
  }
  return std::make_unique<btSphereShape>(0.5f);
}

// Broadphase pairs come from enlarged boxes (a walker's reaches well ahead of it)
// and outlive the overlap by several steps. A pair whose tight boxes are apart
// gets no narrowphase, and its manifold goes with its algorithm: Bullet wakes a
// sleeping body on any manifold it shares with a kinematic one, points or not,
// so a walker passing near a resting body keeps only a manifold with points.
// The dispatcher knows its world, for the layer test of each pair.
struct LayerDispatcher : btCollisionDispatcher {
  using btCollisionDispatcher::btCollisionDispatcher;
  const PhysicsWorld::Impl* world = nullptr;
};
bool objectsCollide(const PhysicsWorld::Impl& m, const btCollisionObject* a, const btCollisionObject* b);
bool shapesCollide(const btCollisionShape* a, const btCollisionShape* b);

void nearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher, const btDispatcherInfo& info) {
  const btBroadphaseProxy* pa = pair.m_pProxy0;
  const btBroadphaseProxy* pb = pair.m_pProxy1;
  const PhysicsWorld::Impl* world = static_cast<LayerDispatcher&>(dispatcher).world;
  if (physics_detail::layerCollisionsFiltered() &&
      !objectsCollide(*world, static_cast<const btCollisionObject*>(pa->m_clientObject),
                      static_cast<const btCollisionObject*>(pb->m_clientObject))) {
    if (pair.m_algorithm) {
      pair.m_algorithm->~btCollisionAlgorithm();
      dispatcher.freeCollisionAlgorithm(pair.m_algorithm);
      pair.m_algorithm = nullptr;
    }
    return;
  }
  // The proxies' boxes already carry the contact threshold; a little more keeps
  // points the manifold would still hold (its threshold grows with shape size).
  const btVector3 slack(0.1f, 0.1f, 0.1f);
  bool apart =
      !TestAabbAgainstAabb2(pa->m_aabbMin - slack, pa->m_aabbMax + slack, pb->m_aabbMin, pb->m_aabbMax);
  if (!apart) {
    btCollisionDispatcher::defaultNearCallback(pair, dispatcher, info);
    auto* a = static_cast<const btCollisionObject*>(pa->m_clientObject);
    auto* b = static_cast<const btCollisionObject*>(pb->m_clientObject);
    bool wakes = (a->isKinematicObject() && b->getActivationState() == ISLAND_SLEEPING) ||
                 (b->isKinematicObject() && a->getActivationState() == ISLAND_SLEEPING);
    if (!wakes || !pair.m_algorithm) return;
    static btManifoldArray manifolds;  // kept: no allocation per pair
    manifolds.resizeNoInitialize(0);
    pair.m_algorithm->getAllContactManifolds(manifolds);
    for (int i = 0; i < manifolds.size(); ++i)
      if (manifolds[i]->getNumContacts() > 0) return;
  }
  if (pair.m_algorithm) {
    pair.m_algorithm->~btCollisionAlgorithm();
    dispatcher.freeCollisionAlgorithm(pair.m_algorithm);
    pair.m_algorithm = nullptr;
  }
}

// Bullet joins two bodies into one island (which sleeps only as a whole) as soon
// as their broadphase boxes overlap. Bodies whose layers ignore each other can
// never touch, so here they do not join: a heap of corpses that pass through one
// another settles body by body, instead of staying awake while anything in it
// still moves. The rest is Bullet's own numbering (static and kinematic objects
// take no island).
class LayerIslands : public btSimulationIslandManager {
 public:
  const LayerDispatcher* dispatcher = nullptr;

  void updateActivationState(btCollisionWorld* cw, btDispatcher*) override {
    btCollisionObjectArray& objects = cw->getCollisionObjectArray();
    int index = 0;
    for (int i = 0; i < objects.size(); ++i) {
      btCollisionObject* o = objects[i];
      if (!o->isStaticOrKinematicObject()) o->setIslandTag(index++);
      o->setCompanionId(-1);
      o->setHitFraction(1);
    }
    initUnionFind(index);
    btOverlappingPairCache* cache = cw->getPairCache();
    const int n = cache->getNumOverlappingPairs();
    const btBroadphasePair* pairs = cache->getOverlappingPairArrayPtr();
    const bool filtered = physics_detail::layerCollisionsFiltered();
    for (int i = 0; i < n; ++i) {
      auto* a = static_cast<const btCollisionObject*>(pairs[i].m_pProxy0->m_clientObject);
      auto* b = static_cast<const btCollisionObject*>(pairs[i].m_pProxy1->m_clientObject);
      if (!a || !b || !a->mergesSimulationIslands() || !b->mergesSimulationIslands()) continue;
      if (filtered && !objectsCollide(*dispatcher->world, a, b)) continue;
      getUnionFind().unite(a->getIslandTag(), b->getIslandTag());
    }
  }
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
// bullet gone) by walking every pair there is, twice: in a crowd that was most of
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

template <typename Fn>
void guardedHook(Component& c, const char* hook, Fn&& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    Log::error(std::string(c.className()) + "." + hook + " on " + c.sceneObject().name() +
               " threw: " + e.what());
  } catch (...) {
    Log::error(std::string(c.className()) + "." + hook + " on " + c.sceneObject().name() +
               " threw an unknown exception");
  }
}

}  // namespace

struct PhysicsWorld::Impl {
  // Rigid bodies live in blocks of 64 by body slot, so the passes over them each
  // step (ours and Bullet's) walk memory in slot order rather than wherever the
  // heap put each one: a world built in a heap that earlier worlds had left
  // ragged stepped markedly slower than the same world in a fresh process.
  struct InPlace {
    void operator()(btRigidBody* b) const { b->~btRigidBody(); }
  };
  class BodyStore {
   public:
    btRigidBody* make(size_t slot, const btRigidBody::btRigidBodyConstructionInfo& info) {
      while (slot / kBlock >= blocks_.size()) blocks_.push_back(std::make_unique<Cell[]>(kBlock));
      return new (blocks_[slot / kBlock][slot % kBlock].bytes) btRigidBody(info);
    }

   private:
    static constexpr size_t kBlock = 64;
    struct alignas(16) Cell {
      unsigned char bytes[sizeof(btRigidBody)];
    };
    std::vector<std::unique_ptr<Cell[]>> blocks_;
  };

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
    std::unique_ptr<btCollisionShape> btShape;
    std::unique_ptr<btCollisionObject> object;  // own object: static colliders and triggers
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
  // What a sphere overlap reads per candidate, packed and in creation order; the
  // exact flag rides in the sign of invLen2 (which is never negative otherwise),
  // and an exact one carries its bounds (a, ab) instead of a segment.
  struct Probe {
    Vec3 a;
    float r;
    Vec3 ab;
    float invLen2;
  };
  struct ProbeOwner {
    Collider* c;
    int32_t slot;
    ObjectId id;
    SceneObject* obj;
  };
  // What the passes over every body (each step, each frame) and the contact
  // and layer look-ups read comes first, side by side: the first cache line
  // answers most of them, the second holds the poses.
  struct alignas(64) BodySlot {
    Rigidbody* rb = nullptr;
    const Transform* tf = nullptr;  // rb's, read every step without going through rb
    std::unique_ptr<btRigidBody, InPlace> body;
    bool kinematic = false;
    // A kinematic body far from every dynamic body and trigger is parked: out of
    // Bullet's world altogether (no broadphase proxy, no pairs, no place in its
    // per-object passes); our own members still follow the transform.
    bool parked = false;
    // A dynamic body built since the last step waits for it to enter Bullet's
    // world: a crowd placed together is built, rebuilt as its parts register
    // and made kinematic before it first moves, and each entry and exit would
    // make and drop pairs with everyone standing in the same place.
    bool waiting = false;
    // A body whose one collider sits off its origin is that collider's plain
    // shape, with Bullet's pose the object's times this offset: no compound to
    // walk in each of its pairs.
    bool offsetShape = false;
    bool dirty = true;
    bool shown = false;        // see shownPos
    bool hasCompound = false;  // compound is set
    int32_t member0 = -1;      // members[0], or -1 with none
    int32_t memberCount = 0;   // members.size()
    // The layers of its colliders, read again after any layer change.
    mutable uint32_t bits = 0;
    Vec3 preVelocity{0, 0, 0};
    mutable uint64_t bitsAt = ~uint64_t{0};
    alignas(64) Vec3 writtenPos{0, 0, 0};
    Quat writtenRot{1, 0, 0, 0};
    Vec3 lastPos{0, 0, 0};
    Quat lastRot{1, 0, 0, 0};
    alignas(64) Vec3 kinematicSpin{0, 0, 0};  // a kinematic body's angular velocity over the last step
    Bounds box;                               // around the members' boxes, kept with them
    Vec3 scale{1, 1, 1};
    std::vector<int> members;  // collider slots, in child order
    std::unique_ptr<btCompoundShape> compound;
    std::unique_ptr<btCollisionShape> placeholder;
    Vec3 offsetPos{0, 0, 0};
    Quat offsetRot{1, 0, 0, 0};
    // Interpolated bodies: the pose before the last step, and the pose drawn
    // (set on the transform for the renderer) while `shown`.
    Vec3 prevPos{0, 0, 0};
    Quat prevRot{1, 0, 0, 0};
    Vec3 shownPos{0, 0, 0};
    Quat shownRot{1, 0, 0, 0};
  };
  static void noteMembers(BodySlot& b) {
    b.member0 = b.members.empty() ? -1 : b.members[0];
    b.memberCount = static_cast<int32_t>(b.members.size());
  }
  struct Contact {
    uint64_t lo, hi;     // collider sequence numbers, lo < hi
    Ref<Collider> a, b;  // a has sequence lo
    Vec3 point, normalOnB;
    Vec3 velA, velB;
    bool trigger;
  };

  btDefaultCollisionConfiguration config;
  LayerDispatcher dispatcher{&config};
  uint64_t layerRevision = 0;
  PartneredPairCache pairCache;
  btDbvtBroadphase broadphase{&pairCache};
  btSequentialImpulseConstraintSolver solver;
  DynamicsWorld dyn{&dispatcher, &broadphase, &solver, &config};

  std::vector<ColSlot> cols;
  std::vector<int> freeCols;
  // Slots of the colliders with collision objects of their own (static ones and
  // triggers), ascending: the per-step passes over them skip the rest.
  std::vector<int> ownCols;
  BodyStore bodyStore;  // before `bodies`: it outlives them
  std::vector<BodySlot> bodies;
  std::vector<int> freeBodies;
  // Slots of the dynamic bodies, ascending: the passes that concern them only
  // (poses written back each step, drawing between steps) skip the walkers.
  std::vector<int> dynamicSlots;
  std::vector<int> waitingSlots;  // bodies that may be waiting, with repeats
  void noteDynamic(int bi, bool dynamic) {
    auto it = std::lower_bound(dynamicSlots.begin(), dynamicSlots.end(), bi);
    const bool listed = it != dynamicSlots.end() && *it == bi;
    if (dynamic && !listed) dynamicSlots.insert(it, bi);
    if (!dynamic && listed) dynamicSlots.erase(it);
  }
  size_t liveCols = 0, liveBodies = 0;
  bool anyBodyDirty = false;
  std::vector<int> dirtyBodies;  // slots marked dirty since the last rebuildDirtyBodies

  // Query grid over every registered collider, by rank. Each cell has room for
  // more than it holds: [start, end) is taken, [end, next start) free, so a
  // collider that moves to other cells leaves and joins them in place.
  struct Grid {
    float cell = 16;
    float invCell = 1.0f / 16;
    Vec3 origin{0, 0, 0};
    int n[3] = {0, 0, 0};
    Bounds all;
    std::vector<uint32_t> start;  // cells + 1
    std::vector<uint32_t> end;    // cells
    std::vector<int32_t> items;
    std::vector<int32_t> big;  // colliders spanning too many cells: always tested
  } grid;
  bool gridDirty = true;  // something changed since the grid was brought up to date
  bool gridFull = true;   // and that takes a full build (bodies came or went, a shape changed)
  // Colliders whose boxes changed since, by rank (rankMoved says so too): the
  // packed copies below are already new, their cells not yet.
  std::vector<uint32_t> changedRanks;
  std::vector<uint8_t> rankMoved;
  uint32_t stamp = 0;
  // By rank, beside the probes: each collider's box (what rays and the grid's
  // own box read), whether it roams (a body's or a trigger: not part of the
  // map's fixed box) and the stamp of the last query that visited it.
  std::vector<Bounds> rankBox;
  // A capsule's segment and radius, for the ray test: most colliders a ray in a
  // crowd reaches are capsules it starts inside, which this alone tells.
  struct RayCapsule {
    Vec3 a;
    float r;
    Vec3 b;
    uint32_t capsule;  // 0: not a capsule, the exact test reads the shape
  };
  std::vector<RayCapsule> rankCap;
  std::vector<uint8_t> rankRoams;
  std::vector<uint32_t> rankStamp;
  // Each collider's layer as last read, and SceneObject::layerChanges() then:
  // a ray's layer test reads its object only after some layer changed.
  struct RankLayer {
    uint64_t at;
    int32_t layer;
  };
  std::vector<RankLayer> rankLayer;
  struct CellSpan {
    int lo[3], hi[3];
    size_t cells() const {
      return static_cast<size_t>(hi[0] - lo[0] + 1) * static_cast<size_t>(hi[1] - lo[1] + 1) *
             static_cast<size_t>(hi[2] - lo[2] + 1);
    }
  };
  std::vector<CellSpan> spans;   // by rank: the cells of each collider's box
  std::vector<uint8_t> outside;  // by rank: not within the grid's box, so in grid.big
  static constexpr float kGridMargin = 32;
  static bool finiteBounds(const Bounds& b) {
    return std::isfinite(b.min.x) && std::isfinite(b.min.y) && std::isfinite(b.min.z) &&
           std::isfinite(b.max.x) && std::isfinite(b.max.y) && std::isfinite(b.max.z);
  }
  std::vector<int> cellScratch;
  // Live collider slots in creation order; rebuilt when colliders come or go.
  std::vector<int> order;
  struct SeqSlot {
    uint64_t seq;
    int slot;
  };
  std::vector<SeqSlot> orderScratch;
  bool orderDirty = true;
  std::vector<Probe> probes;  // by rank
  std::vector<ProbeOwner> probeOwners;
  std::vector<Collider*> rankColliders;   // the same, packed for reading results out
  std::vector<SceneObject*> rankObjects;  // and their objects
  // The sphere overlap's own lists over the same cells: every collider is listed
  // once, in the cell of its centre, so a query visits it once and reads its probe
  // in cell order. A query widens each cell by `loose`, the largest half extent
  // listed; colliders up to half a cell and larger ones (walls) have a list each,
  // so a few walls do not widen the search for the crowd.
  struct SphereCells {
    std::vector<uint32_t> start;
    std::vector<Probe> probes;
    std::vector<uint32_t> ranks;
    Vec3 loose{0, 0, 0};
    // Per row of cells in y, how low and high its colliders reach: tighter than
    // the row's cells widened by `loose`.
    std::vector<float> yLow, yHigh;
  } sphereCells[2];
  // The sphere lists' cells are as wide as the grid's but `sphereTall` high: a
  // crowd stands on a few floors at most, and a query then reads one run of the
  // list per z row instead of one per z and y.
  float sphereTall = 64;
  int sphereNy = 1;
  size_t sphereIndex(int x, int y, int z) const {
    return (static_cast<size_t>(z) * static_cast<size_t>(sphereNy) + static_cast<size_t>(y)) *
               static_cast<size_t>(grid.n[0]) +
           static_cast<size_t>(x);
  }
  int sphereRow(float v) const { return clampedCell((v - grid.origin.y) / sphereTall, sphereNy - 1); }
  // A handful of large colliders (a map's walls) are cheaper tried one by one
  // than looked up by cell; more than kFewLarge take the second list.
  static constexpr size_t kFewLarge = 64;
  std::vector<Probe> fewProbes;
  std::vector<uint32_t> fewRanks;
  // Their boxes, one array per side and axis (min x, y, z, max x, y, z), so a
  // query rejects the ones its sphere is clear of several at a time and runs the
  // probe only for the rest.
  std::vector<float> fewBox[6];
  std::vector<float> fewGap2;     // scratch of a query: squared distance to each box
  std::vector<uint32_t> fewNear;  // scratch of a query: the boxes within reach
  // By rank: its list, its cell and row there and its place in that list (or in
  // the few large ones).
  std::vector<int8_t> sphereList;
  std::vector<uint32_t> sphereCell;
  std::vector<uint32_t> sphereRowOf;
  std::vector<uint32_t> spherePos;
  bool sphereFew = true;  // the large ones are few: list 2 rather than list 1
  Bounds gridFixed;       // the fixed colliders' box as of the grid's last update
  // Whether the grid spans all the room around the fixed colliders' box (see
  // settleGridBox) rather than just what is registered.
  bool gridRoomy = false;
  // ObjectTable::killCount() when every collider in the lists was last seen alive;
  // while it stands, no hit needs a look-up. UINT64_MAX: look every hit up.
  uint64_t killsAllAlive = UINT64_MAX;
  // The same for the bodies' components, as pullBodies last found them: most
  // steps destroy nothing, and then no body's component need be read to know it.
  uint64_t bodiesAllAlive = UINT64_MAX;
  // Query results as bits by rank: read out in creation order without a sort.
  std::vector<uint64_t> hitBits;
  size_t hitLo = SIZE_MAX, hitHi = 0;

  std::vector<Ref<Collider>> pendingCols;
  std::vector<Ref<Rigidbody>> pendingBodies;
  PhysicsWorld* owner = nullptr;

  std::vector<std::pair<uint64_t, uint64_t>> previousPairs;
  std::vector<Contact> pending;
  std::vector<Contact> delivering;  // room for the next deliver()

  Impl() {
    broadphase.setVelocityPrediction(2);
    dyn.setForceUpdateAllAabbs(false);
    dispatcher.setNearCallback(nearCallback);
    dispatcher.world = this;
    layerRevision = physics_detail::layerCollisionsRevision();
    // A body's colliders may sit on different layers: the parts of a compound
    // shape are tested pair by pair.
    gCompoundChildShapePairCallback = shapesCollide;
    gCompoundCompoundChildShapePairCallback = shapesCollide;
    // Resting contacts keep a little overlap. Fully pushed out, a body resting on
    // the floor creeps to touching and then just apart, where Bullet drops the
    // pair of a collider offset from its body (a compound child, tested by exact
    // boxes): it falls for a step, gains speed and never gets to sleep.
    dyn.getSolverInfo().m_linearSlop = 0.02f;
  }

  ~Impl() {
    for (auto& b : bodies)
      if (b.body && b.body->isInWorld()) dyn.removeRigidBody(b.body.get());
    for (auto& c : cols)
      if (c.object) dyn.removeCollisionObject(c.object.get());
  }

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

  void setAabb(ColSlot& s) {
    setBounds(s);
    noteMoved(s);
  }
  // The collider's new box and probes go to the packed copies by rank at once,
  // while the slot is at hand; the grid takes them in before the next query.
  void noteMoved(const ColSlot& s) {
    gridDirty = true;
    const uint32_t r = s.rank;
    if (orderDirty || r >= order.size() || order[r] != static_cast<int>(&s - cols.data()))
      return;  // a full build takes it in
    rankBox[r] = s.aabb;
    rankCap[r] = rayCapsuleOf(s);
    probes[r] = probeOf(s);
    if (!rankMoved[r]) {
      rankMoved[r] = 1;
      changedRanks.push_back(r);
    }
  }
  void setBounds(ColSlot& s) {
    const ShapeDesc& d = s.shape;
    if (d.kind == ShapeKind::Capsule) {
      Vec3 a, b;
      physics_detail::capsuleSegment(d, a, b);
      Vec3 r(d.half.x);
      s.aabb = {glm::min(a, b) - r, glm::max(a, b) + r};  // as shapeBounds has it
      s.probeA = a;
      s.segB = b;
      s.probeAB = b - a;
      float len2 = glm::dot(s.probeAB, s.probeAB);
      s.probeInvLen2 = len2 > 0 ? 1.0f / len2 : 0.0f;
      s.probeR = d.half.x;
      s.probeExact = false;
      return;
    }
    s.aabb = physics_detail::shapeBounds(d);
    s.probeA = d.position;
    s.probeAB = Vec3(0);
    s.probeInvLen2 = 0;
    if (d.kind == ShapeKind::Sphere) {
      s.probeR = d.half.x;
      s.probeExact = false;
    } else {
      s.probeR = glm::length(d.half);
      s.probeExact = true;
    }
  }

  // Without the popcnt instruction std::popcount is a library call per word.
  static size_t bitCount(uint64_t v) {
#if defined(__POPCNT__) || defined(__aarch64__)
    return static_cast<size_t>(std::popcount(v));
#else
    v = v - ((v >> 1) & 0x5555555555555555ull);
    v = (v & 0x3333333333333333ull) + ((v >> 2) & 0x3333333333333333ull);
    v = (v + (v >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return static_cast<size_t>((v * 0x0101010101010101ull) >> 56);
#endif
  }

  // Marks the collider at `rank` as found.
  void hit(uint32_t rank) {
    size_t w = rank >> 6;
    hitBits[w] |= uint64_t{1} << (rank & 63);
    hitLo = std::min(hitLo, w);
    hitHi = std::max(hitHi, w);
  }
  bool isHit(uint32_t rank) const { return (hitBits[rank >> 6] >> (rank & 63)) & 1u; }
  // The found colliders in creation order, at most `limit`, and with `objects`
  // each one's object beside it; clears the marks.
  void takeHits(std::vector<Collider*>& out, size_t limit, std::vector<SceneObject*>* objects = nullptr) {
    if (hitLo > hitHi) return;
    size_t n = 0;
    for (size_t w = hitLo; w <= hitHi; ++w) n += bitCount(hitBits[w]);
    spill(rankColliders.data(), out, n, limit);
    if (objects) spill(rankObjects.data(), *objects, n, limit);
    for (size_t w = hitLo; w <= hitHi; ++w) hitBits[w] = 0;
    hitLo = SIZE_MAX;
    hitHi = 0;
  }
  // Appends table[rank] for each of the `n` marked ranks, in rank order, at most
  // `limit`. Each word's first kUnrolled hits are written unconditionally (the
  // ones past its count land in slack at the end of `out` and are overwritten
  // or cut off), so a word costs no branch that depends on how many hits it holds.
  static constexpr size_t kUnrolled = 8;
  template <typename T>
  void spill(T* const* table, std::vector<T*>& out, size_t n, size_t limit) const {
    size_t at = out.size();
    out.resize(at + n + kUnrolled);
    T** dst = out.data() + at;
    for (size_t w = hitLo; w <= hitHi; ++w) {
      uint64_t bits = hitBits[w];
      size_t count = bitCount(bits);
      // The tables by rank are padded to whole words, so a spent word's index
      // 63 is still in range.
      T* const* base = table + w * 64;
      for (size_t j = 0; j < kUnrolled; ++j) {
        dst[j] = base[__builtin_ctzll(bits | (uint64_t{1} << 63))];
        bits &= bits - 1;
      }
      if (count <= kUnrolled) {
        dst += count;
        continue;
      }
      dst += kUnrolled;
      for (; bits; bits &= bits - 1) *dst++ = base[__builtin_ctzll(bits)];
    }
    out.resize(at + std::min(n, limit));
  }

  // ----- layers

  // A shape names its world and collider, for the layer test of compound parts.
  void tagShape(btCollisionShape& shape, int colIdx) {
    shape.setUserPointer(this);
    shape.setUserIndex(colIdx);
  }
  static uint32_t layerBit(const SceneObject* o) {
    int layer = o ? o->layer() : -1;
    return layer >= 0 && layer < 32 ? 1u << layer : 0u;
  }
  // The layers of a collision object: its collider's, or those of a body's colliders.
  uint32_t layerBits(const btCollisionObject* o) const {
    int u = o->getUserIndex();
    if (u >= 0) return static_cast<size_t>(u) < cols.size() ? layerBit(cols[u].obj) : 0u;
    size_t bi = static_cast<size_t>(-2 - u);
    if (bi >= bodies.size() || !bodies[bi].rb) return 0;
    return bodyBits(bodies[bi]);
  }
  // layerBits for the layer test of each pair in the step, kept on the
  // collision object itself (user index 2), which Bullet has at hand there,
  // while its user index 3 holds the current epoch; the epoch moves on at a
  // step after any object's layer changed. A collision object is made anew
  // whenever its collider or its body's colliders change.
  int layerEpoch = 1;
  uint64_t layerEpochAt = 0;  // SceneObject::layerChanges() as of the epoch
  void refreshLayerEpoch() {
    const uint64_t now = SceneObject::layerChanges();
    if (now == layerEpochAt) return;
    layerEpochAt = now;
    if (layerEpoch < INT32_MAX) {
      ++layerEpoch;
      return;
    }
    // Run out of epochs: every object forgets, and counting starts again.
    for (auto& s : cols)
      if (s.object) s.object->setUserIndex3(-1);
    for (auto& b : bodies)
      if (b.body) b.body->setUserIndex3(-1);
    layerEpoch = 1;
  }
  uint32_t stepLayerBits(const btCollisionObject* o) const {
    if (o->getUserIndex3() == layerEpoch) return static_cast<uint32_t>(o->getUserIndex2());
    const uint32_t bits = layerBits(o);
    auto* own = const_cast<btCollisionObject*>(o);  // one of ours
    own->setUserIndex2(static_cast<int>(bits));
    own->setUserIndex3(layerEpoch);
    return bits;
  }
  uint32_t bodyBits(const BodySlot& b) const {
    const uint64_t at = SceneObject::layerChanges();
    if (b.bitsAt == at) return b.bits;
    uint32_t bits = 0;
    for (int k : b.members) bits |= layerBit(cols[k].obj);
    b.bits = bits ? bits : layerBit(&b.rb->sceneObject());
    b.bitsAt = at;
    return b.bits;
  }
  static bool bitsCollide(uint32_t a, uint32_t b) {
    if (!a || !b) return true;  // no layer to go by
    const auto& table = physics_detail::layerCollisions();
    for (; a; a &= a - 1)
      if (table[static_cast<size_t>(std::countr_zero(a))] & b) return true;
    return false;
  }

  // After the table changed: every pair is tested afresh, so no contact it now
  // forbids lingers in a manifold.
  void dropAllContacts() {
    btBroadphasePairArray& pairs = broadphase.getOverlappingPairCache()->getOverlappingPairArray();
    for (int i = 0; i < pairs.size(); ++i)
      broadphase.getOverlappingPairCache()->cleanOverlappingPair(pairs[i], &dispatcher);
  }

  // ----- own collision objects (static colliders, triggers)

  void makeOwnObject(int idx) {
    ColSlot& s = cols[idx];
    s.body = -1;
    Vec3 scale;
    s.c->describe(s.shape);
    const Transform& t = s.c->transform();
    s.srcPos = t.position();
    s.srcRot = t.rotation();
    s.srcScale = t.lossyScale();
    (void)scale;
    setAabb(s);
    s.btShape = makeShape(s.shape);
    tagShape(*s.btShape, idx);
    s.object = std::make_unique<btCollisionObject>();
    s.object->setCollisionShape(s.btShape.get());
    s.object->setWorldTransform(btPose(s.shape.position, s.shape.rotation));
    s.object->setUserIndex(idx);
    int group = kGroupStatic, mask = kMaskStatic;
    if (s.c->isTrigger) {
      s.object->setCollisionFlags(s.object->getCollisionFlags() | btCollisionObject::CF_NO_CONTACT_RESPONSE);
      s.object->setActivationState(DISABLE_DEACTIVATION);
      group = kGroupTrigger;
      mask = kMaskTrigger;
    } else {
      s.object->setCollisionFlags(s.object->getCollisionFlags() | btCollisionObject::CF_STATIC_OBJECT);
    }
    dyn.addCollisionObject(s.object.get(), group, mask);
    if (auto it = std::lower_bound(ownCols.begin(), ownCols.end(), idx); it == ownCols.end() || *it != idx)
      ownCols.insert(it, idx);
    // As Bullet does for its own static bodies: an active static object would
    // keep every sleeping body's pair with it in the narrowphase, and its box in
    // the per-step update.
    if (!s.c->isTrigger) {
      s.object->setActivationState(ISLAND_SLEEPING);
      // A body being destroyed leaves its colliders here until they go too: one
      // that fell out of the world must not lower the floor the next fall is
      // measured from.
      if (s.c->alive())
        lowestFixed = std::isfinite(lowestFixed) ? std::min(lowestFixed, s.aabb.min.y) : s.aabb.min.y;
    }
  }

  // The bottom of the lowest fixed collider there has been (the map's floor).
  float lowestFixed = -INFINITY;  // until the first fixed collider
  // A dynamic body this far below it has fallen out of the world: nothing can
  // stop it any more, so it is removed rather than simulated falling for ever.
  static constexpr float kFallenBelow = 1000;
  std::vector<Ref<Rigidbody>> fallen;

  void dropOwnObject(ColSlot& s) {
    if (!s.object) return;
    const int idx = static_cast<int>(&s - cols.data());
    if (auto it = std::lower_bound(ownCols.begin(), ownCols.end(), idx); it != ownCols.end() && *it == idx)
      ownCols.erase(it);
    dyn.removeCollisionObject(s.object.get());
    s.object.reset();
    s.btShape.reset();
  }

  // Takes the transform's pose for an own object when it changed.
  void pullOwn(ColSlot& s) {
    if (!s.object || s.mesh || !s.c->alive()) return;
    const Transform& t = s.c->transform();
    Vec3 p = t.position();
    Quat q = t.rotation();
    Vec3 sc = t.lossyScale();
    bool scaled = glm::dot(sc - s.srcScale, sc - s.srcScale) > 1e-10f;
    if (!scaled && samePose(p, q, s.srcPos, s.srcRot)) return;
    s.srcPos = p;
    s.srcRot = q;
    s.srcScale = sc;
    s.c->describe(s.shape);
    setAabb(s);
    if (scaled) {
      int idx = static_cast<int>(&s - cols.data());
      dropOwnObject(s);
      makeOwnObject(idx);
    } else {
      s.object->setWorldTransform(btPose(s.shape.position, s.shape.rotation));
      dyn.updateSingleAabb(s.object.get());
      // A collider that moves keeps testing its pairs, sleeping bodies included.
      if (!s.c->isTrigger) s.object->forceActivationState(ACTIVE_TAG);
    }
    gridDirty = true;
  }

  // pullOwn for every own object, in slot order. One that is rebuilt (scaled)
  // leaves the list and comes back to the same place.
  void pullOwnObjects() {
    for (size_t k = 0; k < ownCols.size(); ++k) pullOwn(cols[static_cast<size_t>(ownCols[k])]);
  }

  // ----- bodies

  bool eligibleMember(const ColSlot& s) const { return !s.mesh && !s.c->isTrigger; }

  void buildBody(int bi) {
    BodySlot& b = bodies[bi];
    Rigidbody& rb = *b.rb;
    Vec3 vel = rb.velocity_, ang = rb.angularVelocity_;
    if (b.body) {
      vel = toVec(b.body->getLinearVelocity());
      ang = toVec(b.body->getAngularVelocity());
      if (b.body->isInWorld()) dyn.removeRigidBody(b.body.get());
      b.body.reset();
    }
    b.compound.reset();
    b.hasCompound = false;
    noteMembers(b);
    b.placeholder.reset();
    const Transform& t = rb.transform();
    Vec3 bp = t.position();
    Quat bq = t.rotation();
    Quat inv = glm::conjugate(bq);
    b.scale = t.lossyScale();
    b.kinematic = rb.isKinematic;
    noteDynamic(bi, !b.kinematic);

    btCollisionShape* shape = nullptr;
    for (int m : b.members) {
      ColSlot& s = cols[m];
      s.c->describe(s.shape);
      s.localPos = inv * (s.shape.position - bp);
      s.localRot = inv * s.shape.rotation;
      s.btShape = makeShape(s.shape);
      tagShape(*s.btShape, m);
      setAabb(s);
    }
    boxMembers(b);
    b.offsetShape = false;
    b.bitsAt = ~uint64_t{0};  // members may have changed
    if (b.members.size() == 1 &&
        samePose(cols[b.members[0]].localPos, cols[b.members[0]].localRot, Vec3(0), Quat(1, 0, 0, 0))) {
      shape = cols[b.members[0]].btShape.get();
    } else if (b.members.size() == 1) {
      // One collider off the origin (a corpse's box, a gun's grip): Bullet's body
      // sits at the collider, so no compound is needed. A kinematic one has no
      // mass; a dynamic one has its centre of mass at the collider's centre, as
      // a solid of that shape would, and turns about it.
      shape = cols[b.members[0]].btShape.get();
      b.offsetShape = true;
      b.offsetPos = cols[b.members[0]].localPos;
      b.offsetRot = cols[b.members[0]].localRot;
    } else if (!b.members.empty()) {
      b.compound = std::make_unique<btCompoundShape>(false, static_cast<int>(b.members.size()));
      b.hasCompound = true;
      for (int m : b.members)
        b.compound->addChildShape(btPose(cols[m].localPos, cols[m].localRot), cols[m].btShape.get());
      shape = b.compound.get();
    } else {
      b.placeholder = std::make_unique<btSphereShape>(0.05f);
      shape = b.placeholder.get();
    }

    float mass = b.kinematic ? 0.f : std::max(rb.mass, 1e-4f);
    btVector3 inertia(0, 0, 0);
    if (mass > 0) shape->calculateLocalInertia(mass, inertia);
    btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape, inertia);
    info.m_startWorldTransform = bulletPose(b, bp, bq);
    info.m_friction = 0.6f;
    info.m_restitution = 0.0f;
    b.body.reset(bodyStore.make(static_cast<size_t>(bi), info));
    b.body->setUserIndex(-2 - bi);
    if (b.kinematic) {
      b.body->setCollisionFlags(b.body->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
      b.body->setActivationState(DISABLE_DEACTIVATION);
    } else {
      // Per-step factor v *= 1 / (1 + dt * drag), as Bullet's (1 - d)^dt.
      auto damping = [](float drag) {
        if (drag <= 0) return 0.0f;
        return std::clamp(1.0f - std::pow(1.0f + kStep * drag, -1.0f / kStep), 0.0f, 1.0f);
      };
      b.body->setDamping(damping(rb.drag), damping(rb.angularDrag));
      if (rb.freezeRotation) b.body->setAngularFactor(0);
      if (rb.collisionDetectionMode != CollisionDetectionMode::Discrete && !b.members.empty()) {
        btVector3 lo, hi;
        shape->getAabb(btTransform::getIdentity(), lo, hi);
        float extent = (hi - lo).minAxis() == 0 ? (hi - lo).x() : (hi - lo)[(hi - lo).minAxis()];
        b.body->setCcdMotionThreshold(extent * 0.25f);
        b.body->setCcdSweptSphereRadius(extent * 0.2f);
      }
    }
    if (!rb.useGravity) b.body->setFlags(b.body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
    // Neither kind enters Bullet's world yet: a kinematic one starts parked
    // (the step's hand-over brings it in when something may touch it), a
    // dynamic one waits for the step.
    b.parked = b.kinematic;
    b.waiting = !b.kinematic;
    if (b.waiting) waitingSlots.push_back(bi);
    if (!b.kinematic) {
      b.body->setLinearVelocity(bt(vel));
      b.body->setAngularVelocity(bt(ang));
    }
    b.writtenPos = bp;
    b.writtenRot = bq;
    b.lastPos = bp;
    b.lastRot = bq;
    b.kinematicSpin = Vec3(0);
    b.prevPos = bp;
    b.prevRot = bq;
    b.shown = false;
    b.dirty = false;
    gridDirty = true;
  }

  // The bodies marked since, in slot order as a walk over all of them would
  // take them (their order in Bullet's world depends on it).
  void rebuildDirtyBodies() {
    if (!anyBodyDirty) return;
    anyBodyDirty = false;
    std::sort(dirtyBodies.begin(), dirtyBodies.end());
    dirtyBodies.erase(std::unique(dirtyBodies.begin(), dirtyBodies.end()), dirtyBodies.end());
    for (int i : dirtyBodies)
      if (bodies[static_cast<size_t>(i)].rb && bodies[static_cast<size_t>(i)].dirty) buildBody(i);
    dirtyBodies.clear();
  }

  // The dynamic bodies built since the last step enter Bullet's world, in the
  // order they were built.
  void admitWaiting() {
    for (int bi : waitingSlots) {
      BodySlot& b = bodies[static_cast<size_t>(bi)];
      if (!b.waiting) continue;
      b.waiting = false;
      if (!b.body || b.kinematic || b.body->isInWorld()) continue;
      dyn.addRigidBody(b.body.get(), kGroupDynamic, b.members.empty() ? 0 : kMaskDynamic);
      if (!b.rb->useGravity) b.body->setGravity(btVector3(0, 0, 0));
    }
    waitingSlots.clear();
  }

  void markDirty(BodySlot& b) {
    b.dirty = true;
    anyBodyDirty = true;
    dirtyBodies.push_back(static_cast<int>(&b - bodies.data()));
  }

  // Where Bullet has a body whose object is at (p, q).
  static btTransform bulletPose(const BodySlot& b, const Vec3& p, const Quat& q) {
    if (!b.offsetShape) return btPose(p, q);
    return btPose(p + q * b.offsetPos, q * b.offsetRot);
  }
  // And back: where the object is when Bullet has its body at tr.
  static void objectPose(const BodySlot& b, const btTransform& tr, Vec3& p, Quat& q) {
    Vec3 bp = toVec(tr.getOrigin());
    Quat bq = glm::normalize(toQuat(tr.getRotation()));
    if (!b.offsetShape) {
      p = bp;
      q = bq;
      return;
    }
    q = glm::normalize(bq * glm::conjugate(b.offsetRot));
    p = bp - q * b.offsetPos;
  }

  // Shape poses of a body's members from the body's pose.
  void placeMembers(BodySlot& b, const Vec3& p, const Quat& q) {
    auto place = [&](ColSlot& s) {
      s.shape.position = p + q * s.localPos;
      s.shape.rotation = q * s.localRot;
      setAabb(s);
    };
    if (b.memberCount == 1) {  // most bodies: no look at the member list
      ColSlot& s = cols[static_cast<size_t>(b.member0)];
      place(s);
      b.box = s.aabb;
      return;
    }
    for (int m : b.members) place(cols[static_cast<size_t>(m)]);
    boxMembers(b);
  }
  // The box around a body's members' boxes, after any of them changed.
  void boxMembers(BodySlot& b) const {
    if (b.members.empty()) return;
    Bounds box = cols[b.members[0]].aabb;
    for (size_t k = 1; k < b.members.size(); ++k) {
      box.min = glm::min(box.min, cols[b.members[k]].aabb.min);
      box.max = glm::max(box.max, cols[b.members[k]].aabb.max);
    }
    b.box = box;
  }

  // The bodies alive this step, found by the first pass of pullBodies: the
  // kinematic ones with their transforms' poses, and the dynamic ones.
  struct KinematicPose {
    KinematicPose() {}  // filled in by pullBodies: no zeroing first
    int slot;
    Vec3 p;
    Quat q;
    Vec3 v, w;      // its velocities over the step
    Bounds box;     // what it may reach this step
    uint32_t bits;  // its layers
  };
  std::vector<KinematicPose> kinematicNow;
  std::vector<int> dynamicNow;
  static constexpr size_t kAhead = 8;  // bodies whose component and transform are fetched ahead

  // Boxes of what a kinematic body can touch (dynamic bodies and triggers, each
  // widened by how far it may move in a step), binned by x/z cell on a 256 x 256
  // cell torus, with one bit per cell that says whether anything is there: most
  // walkers read a bit or two and are done. Rebuilt every step.
  struct Reach {
    static constexpr float kCell = 8;
    static constexpr uint32_t kBuckets = 256 * 256;
    static constexpr int kMaxCells = 64;  // larger boxes are checked by everyone
    struct Entry {
      Bounds box;
      uint32_t bits;  // layers of the body or trigger; 0 when it has none
      int32_t next;
    };
    std::vector<int32_t> head = std::vector<int32_t>(kBuckets, -1);
    std::vector<uint64_t> occupied = std::vector<uint64_t>(kBuckets / 64, 0);
    std::vector<Entry> entries;
    std::vector<int32_t> wide;
    std::vector<uint32_t> used;
    std::vector<Bounds> boxes;
    std::vector<uint32_t> boxBits;
    bool filtered = false;  // some layer pairs ignore each other this step

    static int key(float v) {
      float f = v * (1.0f / kCell);
      if (!(f > -1e6f)) return -1000000;  // also NaN
      if (!(f < 1e6f)) return 1000000;
      int i = static_cast<int>(f);  // towards zero; floor below
      return f < static_cast<float>(i) ? i - 1 : i;
    }
    static uint32_t bucket(int x, int z) {
      return (static_cast<uint32_t>(x) & 255u) | (static_cast<uint32_t>(z) & 255u) << 8;
    }
    static bool overlaps(const Bounds& a, const Bounds& b) {
      return a.min.x <= b.max.x && a.max.x >= b.min.x && a.min.y <= b.max.y && a.max.y >= b.min.y &&
             a.min.z <= b.max.z && a.max.z >= b.min.z;
    }
    bool empty() const { return boxes.empty(); }
    void clear() {
      for (uint32_t k : used) {
        head[k] = -1;
        occupied[k >> 6] = 0;
      }
      used.clear();
      entries.clear();
      wide.clear();
      boxes.clear();
      boxBits.clear();
      filtered = physics_detail::layerCollisionsFiltered();
    }
    void add(const Bounds& b, uint32_t bits) {
      int box = static_cast<int>(boxes.size());
      boxes.push_back(b);
      boxBits.push_back(bits);
      int x0 = key(b.min.x), x1 = key(b.max.x), z0 = key(b.min.z), z1 = key(b.max.z);
      if (static_cast<int64_t>(x1 - x0 + 1) * (z1 - z0 + 1) > kMaxCells) {
        wide.push_back(box);
        return;
      }
      for (int z = z0; z <= z1; ++z)
        for (int x = x0; x <= x1; ++x) {
          uint32_t k = bucket(x, z);
          if (head[k] < 0) used.push_back(k);
          occupied[k >> 6] |= uint64_t{1} << (k & 63);
          entries.push_back({b, bits, head[k]});
          head[k] = static_cast<int32_t>(entries.size()) - 1;
        }
    }
    // Whether a body on `bits` layers in box b could meet anything added.
    bool touches(const Bounds& b, uint32_t bits) const {
      auto meets = [&](const Bounds& o, uint32_t oBits) {
        return overlaps(o, b) && (!filtered || bitsCollide(oBits, bits));
      };
      for (int i : wide)
        if (meets(boxes[i], boxBits[i])) return true;
      int x0 = key(b.min.x), x1 = key(b.max.x), z0 = key(b.min.z), z1 = key(b.max.z);
      if (static_cast<int64_t>(x1 - x0 + 1) * (z1 - z0 + 1) > kMaxCells) {
        for (size_t i = 0; i < boxes.size(); ++i)
          if (meets(boxes[i], boxBits[i])) return true;
        return false;
      }
      for (int z = z0; z <= z1; ++z)
        for (int x = x0; x <= x1; ++x) {
          uint32_t k = bucket(x, z);
          if (!((occupied[k >> 6] >> (k & 63)) & 1u)) continue;
          for (int32_t e = head[k]; e >= 0; e = entries[e].next)
            if (meets(entries[e].box, entries[e].bits)) return true;
        }
      return false;
    }
  } reach;
  // Added to every box of the reach test: Bullet's contact threshold, the slack
  // of nearCallback and rounding, with room to spare.
  static constexpr float kReachSlack = 0.5f;

  static Bounds membersBox(const BodySlot& b, const Vec3& at) {
    if (b.memberCount == 0) return {at, at};
    return b.box;
  }
  static Bounds widened(Bounds b, float by) {
    b.min -= Vec3(by);
    b.max += Vec3(by);
    return b;
  }

  void buildReach() {
    reach.clear();
    // What no walker's layer collides with cannot call a walker back into Bullet.
    // The bodies are those pullBodies found alive this step.
    uint32_t walkers = 0;
    if (reach.filtered)
      for (const KinematicPose& k : kinematicNow)
        walkers |= k.bits ? k.bits : ~0u;  // no layer: it meets everything
    auto mayMeetWalkers = [&](uint32_t bits) {
      return !reach.filtered || !walkers || !bits || bitsCollide(bits, walkers);
    };
    for (int bi : dynamicNow) {
      const BodySlot& b = bodies[static_cast<size_t>(bi)];
      if (b.memberCount == 0) continue;
      if (!mayMeetWalkers(bodyBits(b))) continue;
      Bounds box = membersBox(b, b.writtenPos);
      float v = b.body->getLinearVelocity().length();
      float w = b.body->getAngularVelocity().length() * glm::length(box.extents());
      reach.add(widened(box, (v + w) * kStep * 1.5f + kReachSlack), bodyBits(b));
    }
    for (int i : ownCols) {
      const ColSlot& s = cols[static_cast<size_t>(i)];
      if (!s.object || !s.c || !s.c->isTrigger || !s.c->alive()) continue;
      if (!mayMeetWalkers(layerBit(s.obj))) continue;
      float v = glm::length(velocityOf(static_cast<int>(i)));
      reach.add(widened(s.aabb, v * kStep * 1.5f + kReachSlack), layerBit(s.obj));
    }
  }

  static Vec3 angularVelocity(const Quat& from, const Quat& to, float dt) {
    Quat d = to * glm::conjugate(from);
    if (d.w < 0) d = -d;
    Vec3 axis(d.x, d.y, d.z);
    float s = glm::length(axis);
    if (!(s > 1e-9f)) return Vec3(0);
    return axis * (2 * std::atan2(s, d.w) / (s * dt));
  }

  // Takes a kinematic body out of Bullet's world: nothing there can touch it.
  void park(BodySlot& b) {
    b.parked = true;
    if (b.body->isInWorld()) dyn.removeRigidBody(b.body.get());
  }

  // Brings a parked body back, at its object's pose (p, q).
  void unpark(BodySlot& b, const Vec3& p, const Quat& q) {
    b.parked = false;
    btTransform tr = bulletPose(b, p, q);
    b.body->setWorldTransform(tr);
    b.body->setInterpolationWorldTransform(tr);
    dyn.addRigidBody(b.body.get(), kGroupKinematic, kMaskKinematic);
    b.body->forceActivationState(DISABLE_DEACTIVATION);
  }

  // A walker's hand-over, in two parts. The first, in pullBodies' pass over
  // every body while its slot is at hand, takes the pose of its transform and
  // works out its velocities and the box it may reach; the second, once the
  // reach is built, decides whether it needs Bullet this step. The reach test
  // reads the bodies' velocities as they stood before the step, so the new ones
  // are only stored in the second part.
  void pullKinematic(BodySlot& b, KinematicPose& k, float dt) {
    const Vec3& p = k.p;
    const Quat& q = k.q;
    // A walker standing still keeps its pose: nothing to hand over.
    bool moved = !samePose(p, q, b.writtenPos, b.writtenRot);
    if (moved) {
      placeMembers(b, p, q);
      b.writtenPos = p;
      b.writtenRot = q;
    }
    if (!(dt > 0)) {
      // A sync between steps just moves the pose; velocities are measured over
      // whole steps.
      if (moved && !b.parked) b.body->setWorldTransform(bulletPose(b, p, q));
      return;
    }
    k.v = (p - b.lastPos) / dt;
    k.w = samePose(Vec3(0), q, Vec3(0), b.lastRot) ? Vec3(0) : angularVelocity(b.lastRot, q, dt);
    b.lastPos = p;
    b.lastRot = q;
    k.box = widened(membersBox(b, p), glm::length(k.v) * kStep * 1.5f + kReachSlack);
    k.bits = bodyBits(b);
  }
  void handOverKinematic(BodySlot& b, const KinematicPose& k) {
    const Vec3& p = k.p;
    const Quat& q = k.q;
    const Vec3& v = k.v;
    const Vec3& w = k.w;
    b.preVelocity = v;
    b.kinematicSpin = w;
    // Only what is near a dynamic body or a trigger needs Bullet this step; a
    // parked body is not in Bullet at all, so its box where it now is says it.
    const bool near = !reach.empty() && reach.touches(k.box, k.bits);
    if (!near) {
      if (!b.parked) park(b);
      return;
    }
    if (b.parked) unpark(b, p, q);
    btTransform tr = bulletPose(b, p, q);
    // An offset shape's centre moves with the turn as well.
    Vec3 vc = b.offsetShape ? v + glm::cross(w, q * b.offsetPos) : v;
    b.body->setWorldTransform(tr);
    b.body->setInterpolationWorldTransform(tr);
    b.body->setLinearVelocity(bt(vc));
    b.body->setAngularVelocity(bt(w));
    b.body->setInterpolationLinearVelocity(bt(vc));
    b.body->setInterpolationAngularVelocity(bt(w));
  }

  // Kinematic bodies and teleported dynamic ones take their transforms' poses.
  // Dynamic bodies go first, so the reach test sees a teleported one where it
  // now is.
  void pullBodies(float dt) {
    kinematicNow.clear();
    dynamicNow.clear();
    const size_t nb = bodies.size();
    const uint64_t kills = ObjectTable::killCount();
    const bool lookAlive = bodiesAllAlive != kills;
    bool allAlive = true;
    for (size_t i = 0; i < nb; ++i) {
      // Each body's component and transform are allocations of their own: the
      // reads of the next ones start while this one is worked on.
      if (i + kAhead < nb)
        if (const BodySlot& f = bodies[i + kAhead]; f.rb) {
          if (lookAlive) __builtin_prefetch(f.rb);
          // The pose and the scale lie at the transform's end, which may reach
          // a third line.
          __builtin_prefetch(f.tf);
          __builtin_prefetch(reinterpret_cast<const char*>(f.tf) + 64);
          __builtin_prefetch(reinterpret_cast<const char*>(f.tf) + sizeof(Transform) - 1);
        }
      // Where the body's collider is, for placeMembers should it have moved.
      if (i + kAhead / 2 < nb)
        if (const BodySlot& f = bodies[i + kAhead / 2]; f.member0 >= 0) {
          const char* c = reinterpret_cast<const char*>(&cols[static_cast<size_t>(f.member0)]);
          for (size_t at = 0; at < sizeof(ColSlot); at += 64) __builtin_prefetch(c + at);
        }
      BodySlot& b = bodies[i];
      if (!b.rb || !b.body) continue;
      if (lookAlive && !b.rb->alive()) {
        allAlive = false;
        continue;
      }
      const Transform& t = *b.tf;
      Vec3 sc = worldScale(t);
      if (glm::dot(sc - b.scale, sc - b.scale) > 1e-10f) buildBody(static_cast<int>(i));
      if (b.kinematic) {
        KinematicPose& k = kinematicNow.emplace_back();
        k.slot = static_cast<int>(i);
        worldPose(t, k.p, k.q);
        pullKinematic(b, k, dt);
        continue;
      }
      dynamicNow.push_back(static_cast<int>(i));
      Vec3 p;
      Quat q;
      worldPose(t, p, q);
      // Still the pose drawn for the renderer (a sync before the next frame): no move.
      bool drawn = b.shown && samePose(p, q, b.shownPos, b.shownRot);
      if (!drawn && !samePose(p, q, b.writtenPos, b.writtenRot)) {
        b.shown = false;
        btTransform tr = bulletPose(b, p, q);
        b.body->setWorldTransform(tr);
        b.body->setInterpolationWorldTransform(tr);
        b.body->activate(true);
        b.writtenPos = p;
        b.writtenRot = q;
        placeMembers(b, p, q);
        gridDirty = true;
      }
      b.preVelocity = toVec(b.body->getLinearVelocity());
    }
    // A body that comes later registers alive, and any destroyed after this
    // changes the count.
    bodiesAllAlive = allAlive ? kills : UINT64_MAX;
    if (kinematicNow.empty() || !(dt > 0)) return;
    buildReach();
    const size_t nk = kinematicNow.size();
    for (size_t j = 0; j < nk; ++j) {
      if (j + kAhead < nk) __builtin_prefetch(&bodies[static_cast<size_t>(kinematicNow[j + kAhead].slot)]);
      const KinematicPose& k = kinematicNow[j];
      handOverKinematic(bodies[static_cast<size_t>(k.slot)], k);
    }
  }

  void pushBodies() {
    for (int bi : dynamicSlots) {
      BodySlot& b = bodies[static_cast<size_t>(bi)];
      if (b.kinematic || !b.rb || !b.body || !b.rb->alive()) continue;
      // The pose before this step, for drawing between steps; a teleport
      // since the last step set it, so the drawing does not sweep across.
      b.prevPos = b.writtenPos;
      b.prevRot = b.writtenRot;
      if (!b.body->isActive()) continue;  // asleep: nothing moved
      Vec3 p;
      Quat q;
      objectPose(b, b.body->getWorldTransform(), p, q);
      if (p.y < lowestFixed - kFallenBelow) fallen.emplace_back(b.rb);  // never with no floor at all
      b.rb->transform().setPositionAndRotation(p, q);
      // Read back: a parent's scale or rotation may change what the transform keeps.
      b.writtenPos = b.rb->transform().position();
      b.writtenRot = b.rb->transform().rotation();
      placeMembers(b, p, q);
    }
  }

  // ----- contacts

  int colliderOf(const btCollisionObject* o, int childIndex) const {
    int u = o->getUserIndex();
    if (u >= 0) return u;
    int bi = -2 - u;
    if (bi < 0 || bi >= static_cast<int>(bodies.size())) return -1;
    const BodySlot& b = bodies[bi];
    if (b.member0 < 0) return -1;
    if (b.hasCompound && childIndex >= 0 && childIndex < static_cast<int>(b.members.size()))
      return b.members[childIndex];
    return b.member0;
  }

  bool oneCollider(const btCollisionObject* o) const {
    int u = o->getUserIndex();
    if (u >= 0) return true;
    size_t bi = static_cast<size_t>(-2 - u);
    return bi < bodies.size() && !bodies[bi].hasCompound;
  }

  Vec3 velocityOf(int colIdx) const {
    int bi = cols[colIdx].body;
    if (bi < 0) {
      // A trigger riding on a body moves with it.
      if (Rigidbody* rb = cols[colIdx].c->attachedRigidbody(); rb && rb->physicsSlot() >= 0)
        return bodies[rb->physicsSlot()].preVelocity;
      return Vec3(0);
    }
    return bodies[bi].preVelocity;
  }

  std::vector<std::pair<uint64_t, uint64_t>> pairs;

  // A touching pair found in the manifolds; the full contact is made only for
  // pairs that are new since the previous step.
  struct Touch {
    uint64_t lo, hi;
    int ca, cb;  // collider slots, ca with sequence lo
    const btManifoldPoint* pt;
    uint32_t n;    // found n-th: the pair's first point found is the one kept
    bool swapped;  // the point's side A is cb
  };
  std::vector<Touch> touches;

  void collectContacts() {
    touches.clear();
    // Every registered collider alive as of the last look and nothing killed
    // since (what registers later was alive then): no collider need be read.
    const bool allAlive = killsAllAlive == ObjectTable::killCount();
    int n = dispatcher.getNumManifolds();
    for (int i = 0; i < n; ++i) {
      btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
      int np = m->getNumContacts();
      // Between two single colliders every point names the same pair: its first
      // touching point is the one kept, and the rest need no look.
      const bool single = oneCollider(m->getBody0()) && oneCollider(m->getBody1());
      for (int j = 0; j < np; ++j) {
        const btManifoldPoint& pt = m->getContactPoint(j);
        if (pt.getDistance() > 0.0f) continue;
        int ca = colliderOf(m->getBody0(), pt.m_index0);
        int cb = colliderOf(m->getBody1(), pt.m_index1);
        if (ca < 0 || cb < 0 || ca == cb) continue;
        const ColSlot& sa = cols[ca];
        const ColSlot& sb = cols[cb];
        if (!sa.c || !sb.c || (!allAlive && (!sa.c->alive() || !sb.c->alive()))) continue;
        bool swap = sa.seq > sb.seq;
        const uint32_t at = static_cast<uint32_t>(touches.size());
        if (swap)
          touches.push_back({sb.seq, sa.seq, cb, ca, &pt, at, true});
        else
          touches.push_back({sa.seq, sb.seq, ca, cb, &pt, at, false});
        if (single) break;
      }
    }
    // Not stable_sort: that takes a buffer from the heap on every call.
    std::sort(touches.begin(), touches.end(), [](const Touch& x, const Touch& y) {
      return std::tie(x.lo, x.hi, x.n) < std::tie(y.lo, y.hi, y.n);
    });
    touches.erase(std::unique(touches.begin(), touches.end(),
                              [](const Touch& x, const Touch& y) { return x.lo == y.lo && x.hi == y.hi; }),
                  touches.end());
    pairs.clear();
    pairs.reserve(touches.size());
    for (const Touch& t : touches) {
      pairs.emplace_back(t.lo, t.hi);
      if (std::binary_search(previousPairs.begin(), previousPairs.end(), pairs.back())) continue;
      const btManifoldPoint& pt = *t.pt;
      Contact c;
      c.lo = t.lo;
      c.hi = t.hi;
      c.a = cols[t.ca].c;
      c.b = cols[t.cb].c;
      Vec3 pa = toVec(pt.getPositionWorldOnA()), pb = toVec(pt.getPositionWorldOnB());
      c.point = (pa + pb) * 0.5f;
      c.normalOnB = toVec(pt.m_normalWorldOnB);  // points from B towards A
      if (t.swapped) c.normalOnB = -c.normalOnB;
      c.velA = velocityOf(t.ca);
      c.velB = velocityOf(t.cb);
      c.trigger = cols[t.ca].c->isTrigger || cols[t.cb].c->isTrigger;
      pending.push_back(std::move(c));
    }
    std::swap(previousPairs, pairs);
  }

  static void deliverTo(SceneObject& obj, const Contact& c, bool sideA) {
    Collider* self = sideA ? c.a.get() : c.b.get();
    Collider* other = sideA ? c.b.get() : c.a.get();
    if (!self || !other) return;
    auto& comps = obj.components();
    for (size_t i = 0; i < comps.size(); ++i) {
      Component* comp = comps[i].get();
      if (!comp->alive() || !comp->isActiveAndEnabled()) continue;
      uint32_t hooks = comp->componentClass().hooks;
      if (c.trigger) {
        if (!(hooks & kHookTrigger)) continue;
        TriggerContact tc;
        tc.other = Ref<SceneObject>(other->sceneObject());
        tc.otherBody = Ref<SceneObject>(other->bodyObject());
        tc.otherCollider = Ref<Component>(other);
        guardedHook(*comp, "onTriggerEnter", [&] { comp->onTriggerEnter(tc); });
      } else {
        if (!(hooks & kHookCollision)) continue;
        Collision col;
        col.other = Ref<SceneObject>(other->sceneObject());
        col.otherBody = Ref<SceneObject>(other->bodyObject());
        col.otherCollider = Ref<Component>(other);
        col.point = c.point;
        col.normal = sideA ? c.normalOnB : -c.normalOnB;
        col.relativeVelocity = sideA ? c.velA - c.velB : c.velB - c.velA;
        col.relativeSpeed = glm::length(col.relativeVelocity);
        guardedHook(*comp, "onCollisionEnter", [&] { comp->onCollisionEnter(col); });
      }
      if (!self->alive() && !other->alive()) return;
    }
  }

  void deliver() {
    // Swapped through a kept vector, so the lists keep their room step to step;
    // a hook that steps the world meanwhile finds the kept one empty.
    std::vector<Contact> events;
    events.swap(delivering);
    events.clear();
    events.swap(pending);
    for (const Contact& c : events) {
      for (int side = 0; side < 2; ++side) {
        Collider* self = side == 0 ? c.a.get() : c.b.get();
        if (!self || !c.a || !c.b) continue;
        Ref<SceneObject> own(self->sceneObject());
        Ref<SceneObject> body(self->bodyObject());
        if (SceneObject* o = own.get()) deliverTo(*o, c, side == 0);
        if (body != own)
          if (SceneObject* o = body.get()) deliverTo(*o, c, side == 0);
      }
    }
    events.clear();
    delivering.swap(events);
  }

  // ----- query grid

  // Clamped while still a float: converting one beyond int's range (a huge query
  // radius, a far centre) is undefined and came out as cell 0 in optimised builds.
  int cellOf(float v, int a) const {
    // The cell is a power of two, so this product is the quotient exactly.
    return clampedCell((v - grid.origin[a]) * grid.invCell, grid.n[a] - 1);
  }
  // floor(x) clamped to [0, top], as an int: below 1 (or NaN) is 0, from top up
  // is top, in between the truncation is the floor. Written as selects, which
  // the compiler keeps free of branches that depend on the data.
  static int clampedCell(float x, int top) {
    const float topF = static_cast<float>(top);
    float y = x >= 1.0f ? x : 0.0f;  // also NaN
    y = y >= topF ? topF : y;
    return static_cast<int>(y);
  }
  void cellRange(const Bounds& b, int lo[3], int hi[3]) const {
    for (int a = 0; a < 3; ++a) {
      lo[a] = cellOf(b.min[a], a);
      hi[a] = cellOf(b.max[a], a);
    }
  }
  size_t cellIndex(int x, int y, int z) const {
    return (static_cast<size_t>(z) * grid.n[1] + y) * grid.n[0] + x;
  }

  // What a ray reads of a collider before the exact test.
  static RayCapsule rayCapsuleOf(const ColSlot& s) {
    if (s.shape.kind != ShapeKind::Capsule) return {s.probeA, 0.0f, s.segB, 0u};
    return {s.probeA, s.shape.half.x, s.segB, 1u};
  }
  // What a sphere overlap reads of a collider. Boxes and ramps: their bounds,
  // for a reject before the exact test. An unturned box is its bounds (r = 1
  // says so): one well inside the sphere needs no exact test either.
  static Probe probeOf(const ColSlot& s) {
    bool aligned = s.shape.kind == ShapeKind::Box && s.shape.rotation == Quat(1, 0, 0, 0);
    return s.probeExact ? Probe{s.aabb.min, aligned ? 1.0f : 0.0f, s.aabb.max, -1.0f}
                        : Probe{s.probeA, s.probeR, s.probeAB, s.probeInvLen2};
  }

  // The grid's box from the colliders' boxes (by rank): it spans the fixed
  // colliders (the map) with a margin, and what moves within it. A body far
  // outside (one that fell through a floor and keeps falling, one thrown
  // sky-high, a pose gone NaN) is kept in the list every query looks at instead:
  // stretching the grid to it would make the cells so large that every query
  // tests most of the world. False when no collider has a finite box; `fixed`
  // is the fixed colliders' box (all NaN when there are none).
  bool gridBox(Bounds& all, Bounds& fixed) const {
    bool any = false, anyFixed = false;
    fixed = Bounds{Vec3(NAN), Vec3(NAN)};
    const size_t n = rankBox.size();
    for (size_t r = 0; r < n; ++r) {
      const Bounds& b = rankBox[r];
      if (!finiteBounds(b)) continue;
      if (!any) all = b, any = true;
      all.min = glm::min(all.min, b.min);
      all.max = glm::max(all.max, b.max);
      if (rankRoams[r]) continue;  // bodies and triggers roam
      if (!anyFixed) fixed = b, anyFixed = true;
      fixed.min = glm::min(fixed.min, b.min);
      fixed.max = glm::max(fixed.max, b.max);
    }
    if (anyFixed) {
      const Bounds room = roomAround(fixed);
      all.min = glm::max(all.min, room.min);
      all.max = glm::min(all.max, room.max);
    }
    return any;
  }
  // How far beyond the fixed colliders the grid may reach.
  static Bounds roomAround(const Bounds& fixed) {
    const Vec3 margin = glm::max(Vec3(kGridMargin), (fixed.max - fixed.min) * 0.25f);
    return {fixed.min - margin, fixed.max + margin};
  }
  static bool sameBox(const Bounds& a, const Bounds& b) { return std::memcmp(&a, &b, sizeof(Bounds)) == 0; }
  static bool hasFixed(const Bounds& fixed) { return !std::isnan(fixed.min.x); }
  // Once anything has gone beyond the fixed colliders' box (people walking out
  // of the map's doors, a prop thrown out of a window), the grid takes in all
  // the room around it at once and keeps it until the fixed colliders change:
  // following each step of whoever is furthest out moved the grid's start,
  // which has every collider's cells checked again, nearly every step in a
  // crowd. `all` and `fixed` are what gridBox gave.
  void settleGridBox(Bounds& all, const Bounds& fixed) {
    if (!hasFixed(fixed)) {
      gridRoomy = false;
      return;
    }
    if (!sameBox(fixed, gridFixed)) gridRoomy = false;
    if (!sameBox(all, fixed)) gridRoomy = true;
    if (gridRoomy) all = roomAround(fixed);
  }
  // Not all inside the grid's box (or not finite): looked at by every query.
  bool outsideGrid(const Bounds& b) const {
    const Bounds& g = grid.all;
    const bool in = b.min.x >= g.min.x && b.min.y >= g.min.y && b.min.z >= g.min.z && b.max.x <= g.max.x &&
                    b.max.y <= g.max.y && b.max.z <= g.max.z;
    return !in;
  }
  // The cells over a grid box: 16 wide, doubled while there would be more than
  // 65,536. Returns how many.
  static size_t gridCells(const Bounds& all, float& cell, int n[3]) {
    cell = 16;
    Vec3 ext = all.max - all.min;
    size_t cells = 1;
    for (;;) {
      cells = 1;
      for (int a = 0; a < 3; ++a) {
        // A non-finite extent would never shrink by doubling the cell: one cell then.
        float span = ext[a] / cell;
        span = std::isfinite(span) ? std::min(span, 1e6f) : 0.0f;
        n[a] = std::max(1, static_cast<int>(std::ceil(span + 1e-4f)));
        cells *= static_cast<size_t>(n[a]);
      }
      if (cells <= 65536) break;
      cell *= 2;
    }
    return cells;
  }
  // Rows of the sphere lists' cells over a grid box with cells `cell` wide.
  static int sphereRows(const Bounds& all, float cell, float& tall) {
    tall = std::max(cell, 64.0f);
    float spanY = (all.max.y - all.min.y) / tall;
    return std::isfinite(spanY) ? std::max(1, static_cast<int>(std::ceil(std::min(spanY, 1e6f) + 1e-4f))) : 1;
  }

  // Room a cell gets beyond what it holds at a full build, for colliders moving in.
  static uint32_t cellRoom(uint32_t count) { return count + count / 4 + 2; }

  // Builds the grid and the sphere lists from scratch.
  void rebuildGrid() {
    gridDirty = false;
    gridFull = false;
    changedRanks.clear();
    if (orderDirty) {
      orderDirty = false;
      // Sorted as (sequence, slot) pairs side by side rather than by looking
      // each slot's sequence up in the slot table at every comparison.
      orderScratch.clear();
      for (size_t i = 0; i < cols.size(); ++i)
        if (cols[i].c) orderScratch.push_back({cols[i].seq, static_cast<int>(i)});
      std::sort(orderScratch.begin(), orderScratch.end(),
                [](const SeqSlot& x, const SeqSlot& y) { return x.seq < y.seq; });
      order.clear();
      for (const SeqSlot& e : orderScratch) order.push_back(e.slot);
      hitBits.assign((order.size() + 63) / 64, 0);
      hitLo = SIZE_MAX;
      hitHi = 0;
    }
    const size_t nr = order.size();
    probes.resize(nr);
    probeOwners.resize(nr);
    rankColliders.assign((nr + 63) / 64 * 64, nullptr);
    rankObjects.assign((nr + 63) / 64 * 64, nullptr);
    rankBox.resize(nr);
    rankCap.resize(nr);
    rankRoams.resize(nr);
    rankStamp.assign(nr, 0);
    rankMoved.assign(nr, 0);
    rankLayer.assign(nr, RankLayer{~uint64_t{0}, 0});
    for (size_t r = 0; r < nr; ++r) {
      ColSlot& s = cols[order[r]];
      s.rank = static_cast<uint32_t>(r);
      probes[r] = probeOf(s);
      probeOwners[r] = {s.c, order[r], s.id, s.obj};
      rankColliders[r] = s.c;
      rankObjects[r] = s.obj;
      rankBox[r] = s.aabb;
      rankCap[r] = rayCapsuleOf(s);
      rankRoams[r] = s.body >= 0 || s.c->isTrigger;
    }
    Grid& g = grid;
    g.items.clear();
    g.big.clear();
    Bounds all, fixed;
    const bool any = gridBox(all, fixed);
    if (any) settleGridBox(all, fixed);
    gridFixed = fixed;
    if (!any) {
      g.n[0] = g.n[1] = g.n[2] = 0;
      g.start.assign(1, 0);
      g.end.clear();
      fewProbes.clear();
      fewRanks.clear();
      for (auto& b : fewBox) b.clear();
      for (auto& sc : sphereCells) sc.start.assign(1, 0), sc.probes.clear(), sc.ranks.clear();
      return;
    }
    g.all = all;
    gridCells(all, g.cell, g.n);
    g.invCell = 1.0f / g.cell;
    g.origin = g.all.min;
    // Each collider's cells, worked out once for both passes and the sphere lists.
    spans.resize(nr);
    outside.resize(nr);
    for (size_t r = 0; r < nr; ++r) {
      const Bounds& b = rankBox[r];
      cellRange(b, spans[r].lo, spans[r].hi);
      outside[r] = outsideGrid(b) ? 1 : 0;
    }
    for (size_t r = 0; r < nr; ++r)
      if (outside[r] || spans[r].cells() > 256) g.big.push_back(static_cast<int>(r));
    fillCells();
    rebuildSphereCells();
  }

  // The grid's cells from each collider's span, each cell with room to spare.
  // Pass 1: counts. Pass 2: fill, each cell from the start of its room.
  void fillCells() {
    Grid& g = grid;
    const size_t cells =
        static_cast<size_t>(g.n[0]) * static_cast<size_t>(g.n[1]) * static_cast<size_t>(g.n[2]);
    const size_t nr = order.size();
    g.start.assign(cells + 1, 0);
    for (int pass = 0; pass < 2; ++pass) {
      for (size_t r = 0; r < nr; ++r) {
        const int* lo = spans[r].lo;
        const int* hi = spans[r].hi;
        if (outside[r] || spans[r].cells() > 256) continue;  // in grid.big
        for (int z = lo[2]; z <= hi[2]; ++z)
          for (int y = lo[1]; y <= hi[1]; ++y)
            for (int x = lo[0]; x <= hi[0]; ++x) {
              size_t ci = cellIndex(x, y, z);
              if (pass == 0)
                ++g.start[ci + 1];
              else
                g.items[g.end[ci]++] = static_cast<int32_t>(r);
            }
      }
      if (pass == 0) {
        for (size_t c = 0; c < cells; ++c) g.start[c + 1] = g.start[c] + cellRoom(g.start[c + 1]);
        g.items.assign(g.start[cells], -1);
        g.end.assign(g.start.begin(), g.start.end() - 1);
      }
    }
  }

  void rebuildSphereCells() {
    const Grid& g = grid;
    const float half = g.cell * 0.5f;
    bool allAlive = true;
    sphereNy = sphereRows(g.all, g.cell, sphereTall);
    const size_t cells =
        static_cast<size_t>(g.n[0]) * static_cast<size_t>(sphereNy) * static_cast<size_t>(g.n[2]);
    // Each collider's list (-1: in grid.big, 2: one of the few large ones) and
    // centre cell, worked out once.
    const size_t nr = order.size();
    sphereList.resize(nr);
    sphereCell.resize(nr);
    sphereRowOf.resize(nr);
    spherePos.resize(nr);
    for (auto& sc : sphereCells) sc.start.assign(cells + 1, 0);
    fewProbes.clear();
    fewRanks.clear();
    for (auto& b : fewBox) b.clear();
    size_t large = 0;
    for (size_t r = 0; r < nr; ++r) {
      const ProbeOwner& o = probeOwners[r];
      if (ObjectTable::get(o.id) != o.c) allAlive = false;
      if (outside[r] || spans[r].cells() > 256) {
        sphereList[r] = -1;
        continue;
      }
      Vec3 ext = rankBox[r].extents();
      int list = ext.x <= half && ext.y <= half && ext.z <= half ? 0 : 1;
      large += list == 1;
      sphereList[r] = static_cast<int8_t>(list);
    }
    sphereFew = large <= kFewLarge;
    for (size_t r = 0; r < nr; ++r) {
      if (sphereList[r] < 0) continue;
      const Bounds& b = rankBox[r];
      if (sphereFew && sphereList[r] == 1) {
        sphereList[r] = 2;
        spherePos[r] = static_cast<uint32_t>(fewRanks.size());
        fewProbes.push_back(probes[r]);
        fewRanks.push_back(static_cast<uint32_t>(r));
        for (int a = 0; a < 3; ++a) fewBox[a].push_back(b.min[a]), fewBox[3 + a].push_back(b.max[a]);
        continue;
      }
      int list = sphereList[r];
      Vec3 c = b.center();
      int row = sphereRow(c.y);
      size_t ci = sphereIndex(cellOf(c.x, 0), row, cellOf(c.z, 2));
      sphereCell[r] = static_cast<uint32_t>(ci);
      sphereRowOf[r] = static_cast<uint32_t>(row);
      ++sphereCells[list].start[ci + 1];
    }
    for (int list = 0; list < 2; ++list) {
      SphereCells& sc = sphereCells[list];
      for (size_t c = 0; c < cells; ++c) sc.start[c + 1] += sc.start[c];
      sc.probes.resize(sc.start[cells]);
      sc.ranks.resize(sc.start[cells]);
      cellScratch.assign(sc.start.begin(), sc.start.end() - 1);
      for (size_t r = 0; r < nr; ++r) {
        if (sphereList[r] != list) continue;
        uint32_t k = static_cast<uint32_t>(cellScratch[sphereCell[r]]++);
        sc.probes[k] = probes[r];
        sc.ranks[k] = static_cast<uint32_t>(r);
        spherePos[r] = k;
      }
    }
    sphereBounds();
    fewGap2.resize(fewRanks.size());
    fewNear.resize(fewRanks.size());
    killsAllAlive = allAlive ? ObjectTable::killCount() : UINT64_MAX;
  }

  // How far the sphere lists' colliders reach beyond their centre cells
  // (`loose`), and per row how low and high they reach.
  void sphereBounds() {
    for (auto& sc : sphereCells) {
      sc.loose = Vec3(0);
      sc.yLow.assign(static_cast<size_t>(sphereNy), INFINITY);
      sc.yHigh.assign(static_cast<size_t>(sphereNy), -INFINITY);
    }
    const size_t nr = order.size();
    for (size_t r = 0; r < nr; ++r) {
      const int list = sphereList[r];
      if (list != 0 && list != 1) continue;
      const Bounds& b = rankBox[r];
      SphereCells& sl = sphereCells[list];
      const size_t row = sphereRowOf[r];
      sl.yLow[row] = std::min(sl.yLow[row], b.min.y);
      sl.yHigh[row] = std::max(sl.yHigh[row], b.max.y);
      sl.loose = glm::max(sl.loose, b.extents());
    }
    for (auto& sc : sphereCells) sc.loose += Vec3(loosePad());
  }
  // Rounding of the centre's cell: a hair more.
  float loosePad() const { return 1e-4f * std::max(grid.cell, sphereTall); }

  // Brings the grid and the sphere lists up to date. Colliders that moved since
  // (their boxes changed) are moved between cells in place, each cell keeping
  // room for a few more (a cell out of room has the cells laid out again). The
  // grid's box is the fixed colliders' box until something goes beyond it, and
  // then all the room around it (settleGridBox); when that, or the fixed
  // colliders moving, changes where the grid starts, every collider's cells
  // along that axis are checked. The grid is built again from scratch when
  // colliders came or went or changed roles, when its cells change in number
  // or size, and when a moved collider changes lists (into or out of the list
  // every query tries, between the sphere lists). The sphere lists' reach
  // (`loose`, the rows' heights) only grows in between. Either way the cells
  // hold the same colliders as a full build would, and every query answers the
  // same whatever order a cell lists them in.
  void updateGrid() {
    if (orderDirty || gridFull) return rebuildGrid();
    gridDirty = false;
    for (uint32_t r : changedRanks) rankMoved[r] = 0;
    if (!changedRanks.empty()) {
      if (grid.n[0] == 0) return rebuildGrid();
      Bounds all = grid.all, fixed = gridFixed;
      bool fixedChanged = !hasFixed(gridFixed);  // with no fixed colliders the box follows everything
      for (uint32_t r : changedRanks) fixedChanged |= !rankRoams[r];
      if (fixedChanged) {
        if (!gridBox(all, fixed)) return rebuildGrid();
        settleGridBox(all, fixed);
      } else if (!gridRoomy) {
        // Nothing beyond the fixed colliders' box so far (the grid's box is that
        // box): the moved ones say whether that is still so.
        for (uint32_t r : changedRanks) {
          const Bounds& b = rankBox[r];
          if (!finiteBounds(b)) continue;
          all.min = glm::min(all.min, b.min);
          all.max = glm::max(all.max, b.max);
        }
        const Bounds room = roomAround(fixed);
        all.min = glm::max(all.min, room.min);
        all.max = glm::min(all.max, room.max);
        settleGridBox(all, fixed);
      }
      bool everyone = false, fixedMoved = false;
      uint32_t shiftedAxes = 0;
      if (std::memcmp(&all, &grid.all, sizeof(Bounds)) != 0) {
        // The grid's box moved with a collider at its edge (someone walking out
        // of the map, a prop thrown high). With the same cells in number and
        // size the cells stay, but where the grid begins may not.
        float cell, tall;
        int n[3];
        gridCells(all, cell, n);
        const int ny = sphereRows(all, cell, tall);
        if (cell != grid.cell || n[0] != grid.n[0] || n[1] != grid.n[1] || n[2] != grid.n[2] ||
            ny != sphereNy)
          return rebuildGrid();
        // A collider that did not move keeps its cells along an axis unless the
        // grid's start moved along it, and its place inside the grid's box or out
        // unless the fixed colliders' box changed (the grid's box is the box of
        // all colliders, cut to the fixed ones' with a margin).
        for (int a = 0; a < 3; ++a)
          if (std::memcmp(&all.min[a], &grid.all.min[a], sizeof(float)) != 0) shiftedAxes |= 1u << a;
        fixedMoved = std::memcmp(&fixed, &gridFixed, sizeof(Bounds)) != 0;
        everyone = shiftedAxes || fixedMoved;
        grid.all = all;
        grid.origin = all.min;
      }
      gridFixed = fixed;
      for (uint32_t r : changedRanks)
        if (!moveInGrid(r)) return rebuildGrid();
      if (everyone)
        for (uint32_t r = 0; r < order.size(); ++r)
          if (!stillPlaced(r, shiftedAxes, fixedMoved) && !moveInGrid(r)) return rebuildGrid();
      changedRanks.clear();
    }
    if (killsAllAlive != ObjectTable::killCount()) {
      // Colliders are only ever taken out by a full build: those listed were all
      // there at the last one. A kill since then may have hit one of them.
      bool allAlive = true;
      for (const ProbeOwner& o : probeOwners)
        if (ObjectTable::get(o.id) != o.c) {
          allAlive = false;
          break;
        }
      killsAllAlive = allAlive ? ObjectTable::killCount() : UINT64_MAX;
    }
  }

  static bool inSpan(const CellSpan& s, int x, int y, int z) {
    return x >= s.lo[0] && x <= s.hi[0] && y >= s.lo[1] && y <= s.hi[1] && z >= s.lo[2] && z <= s.hi[2];
  }
  bool sameSpan(const CellSpan& a, const CellSpan& b) const {
    for (int k = 0; k < 3; ++k)
      if (a.lo[k] != b.lo[k] || a.hi[k] != b.hi[k]) return false;
    return true;
  }

  // Whether an unmoved collider's cells (in the grid and its sphere list) and
  // its place inside the grid's box or out are as they were, after the grid's
  // start moved along `axes` (bits) or the fixed colliders' box moved.
  bool stillPlaced(uint32_t r, uint32_t axes, bool fixedMoved) const {
    const Bounds& b = rankBox[r];
    if (fixedMoved && (outsideGrid(b) ? 1 : 0) != outside[r]) return false;
    if (outside[r]) return true;
    const CellSpan& was = spans[r];
    for (int a = 0; a < 3; ++a)
      if (((axes >> a) & 1u) && (cellOf(b.min[a], a) != was.lo[a] || cellOf(b.max[a], a) != was.hi[a]))
        return false;
    const int list = sphereList[r];
    if (list != 0 && list != 1) return true;
    const Vec3 c = b.center();
    return sphereIndex(cellOf(c.x, 0), sphereRow(c.y), cellOf(c.z, 2)) == sphereCell[r];
  }

  // Moves one collider whose box changed to the cells of its new box. False
  // when that takes a full build.
  bool moveInGrid(uint32_t r) {
    Grid& g = grid;
    const Bounds& b = rankBox[r];
    CellSpan now;
    cellRange(b, now.lo, now.hi);
    const uint8_t out = outsideGrid(b) ? 1 : 0;
    const bool wasBig = outside[r] || spans[r].cells() > 256;
    const bool isBig = out || now.cells() > 256;
    if (wasBig != isBig) return false;
    outside[r] = out;
    if (isBig) {
      spans[r] = now;
      return true;  // in grid.big and no sphere list: its probe is all there is
    }
    const float half = g.cell * 0.5f;
    const Vec3 ext = b.extents();
    const int list = ext.x <= half && ext.y <= half && ext.z <= half ? 0 : (sphereFew ? 2 : 1);
    if (list != sphereList[r]) return false;
    if (!sameSpan(spans[r], now) && !moveCells(r, now)) return false;
    const uint32_t at = spherePos[r];
    if (list == 2) {
      fewProbes[at] = probes[r];
      for (int a = 0; a < 3; ++a) fewBox[a][at] = b.min[a], fewBox[3 + a][at] = b.max[a];
      return true;
    }
    const Vec3 c = b.center();
    const int row = sphereRow(c.y);
    const uint32_t ci = static_cast<uint32_t>(sphereIndex(cellOf(c.x, 0), row, cellOf(c.z, 2)));
    SphereCells& sc = sphereCells[list];
    if (ci != sphereCell[r]) moveSphereCell(sc, r, sphereCell[r], ci);
    sphereCell[r] = ci;
    sphereRowOf[r] = static_cast<uint32_t>(row);
    sc.probes[spherePos[r]] = probes[r];
    // The list's reach only grows until the next full build: a wider one costs
    // a query a few more cells, never a collider it should find.
    sc.yLow[static_cast<size_t>(row)] = std::min(sc.yLow[static_cast<size_t>(row)], b.min.y);
    sc.yHigh[static_cast<size_t>(row)] = std::max(sc.yHigh[static_cast<size_t>(row)], b.max.y);
    sc.loose = glm::max(sc.loose, ext + Vec3(loosePad()));
    return true;
  }

  // Takes a collider out of the cells of its old span that its new one leaves
  // out and puts it in those the new one adds. False when it is not where its
  // old span says.
  bool moveCells(uint32_t r, const CellSpan& now) {
    Grid& g = grid;
    const CellSpan was = spans[r];
    for (int z = was.lo[2]; z <= was.hi[2]; ++z)
      for (int y = was.lo[1]; y <= was.hi[1]; ++y)
        for (int x = was.lo[0]; x <= was.hi[0]; ++x) {
          if (inSpan(now, x, y, z)) continue;
          const size_t ci = cellIndex(x, y, z);
          int32_t* it = g.items.data();
          uint32_t k = g.start[ci], e = g.end[ci];
          while (k < e && it[k] != static_cast<int32_t>(r)) ++k;
          if (k == e) return false;
          it[k] = it[e - 1];
          it[e - 1] = -1;
          g.end[ci] = e - 1;
        }
    spans[r] = now;
    for (int z = now.lo[2]; z <= now.hi[2]; ++z)
      for (int y = now.lo[1]; y <= now.hi[1]; ++y)
        for (int x = now.lo[0]; x <= now.hi[0]; ++x) {
          if (inSpan(was, x, y, z)) continue;
          const size_t ci = cellIndex(x, y, z);
          if (g.end[ci] == g.start[ci + 1]) {
            // No room left in a cell: the cells again from every collider's
            // span (this one's the new one), with room again everywhere.
            fillCells();
            return true;
          }
          g.items[g.end[ci]++] = static_cast<int32_t>(r);
        }
    return true;
  }

  // Moves a collider's entry in a sphere list from one cell to another: it
  // trades places with the last (or first) entry of each cell in between and
  // the boundary moves past it, so the list stays packed in cell order and no
  // more than one entry per cell in between moves.
  void moveSphereCell(SphereCells& sc, uint32_t r, uint32_t from, uint32_t to) {
    uint32_t p = spherePos[r];
    auto trade = [&](uint32_t a, uint32_t b) {
      if (a == b) return;
      std::swap(sc.probes[a], sc.probes[b]);
      std::swap(sc.ranks[a], sc.ranks[b]);
      spherePos[sc.ranks[a]] = a;
      spherePos[sc.ranks[b]] = b;
    };
    if (to > from) {
      for (uint32_t c = from; c < to; ++c) {
        const uint32_t e = sc.start[c + 1] - 1;
        trade(p, e);
        --sc.start[c + 1];
        p = e;
      }
    } else {
      for (uint32_t c = from; c > to; --c) {
        const uint32_t f = sc.start[c];
        trade(p, f);
        ++sc.start[c];
        p = f;
      }
    }
    spherePos[r] = p;
  }

  // The filter of the queries for a collider already found touching, read from
  // the packed owner: the layer only for a mask that leaves layers out, the
  // trigger flag only when triggers are left out, liveness only after a kill.
  bool passesPacked(uint32_t rank, uint32_t mask, bool triggers) const {
    const ProbeOwner& o = probeOwners[rank];
    if (killsAllAlive != ObjectTable::killCount() && ObjectTable::get(o.id) != o.c) return false;
    if (!triggers && o.c->isTrigger) return false;
    if (mask == ~0u) return true;  // every layer there is passes
    int layer = o.obj->layer();
    return layer >= 0 && layer < 32 && ((mask >> layer) & 1u);
  }

  // A sphere overlap's test of one collider. The probe alone settles most:
  // clear of the sphere, or touching it well inside; distances are compared
  // with a little slack for rounding, and a collider within it of the surface
  // takes the exact test, so the answer is the exact one to the last bit.
  enum class SphereVerdict : uint8_t { Clear, Touching, Surface };
  struct SphereQuery {
    Vec3 center;
    float radius;
    float slack;
    float reach2;  // (radius + slack) squared
    Bounds box;
    SphereQuery(const Vec3& c, float r)
        : center(c),
          radius(r),
          slack(1e-4f * (1 + std::max({std::fabs(c.x), std::fabs(c.y), std::fabs(c.z)}) + r)),
          reach2((r + slack) * (r + slack)),
          box{c - Vec3(r), c + Vec3(r)} {}
    SphereVerdict verdict(const Probe& p) const __attribute__((always_inline)) {
      if (p.invLen2 < 0) {
        Vec3 d = center - glm::clamp(center, p.a, p.ab);
        float d2 = glm::dot(d, d);
        if (d2 > reach2) return SphereVerdict::Clear;
        if (p.r > 0 && radius > slack && d2 < (radius - slack) * (radius - slack))
          return SphereVerdict::Touching;
        return SphereVerdict::Surface;
      }
      Vec3 ap = center - p.a;
      float t = std::clamp(glm::dot(ap, p.ab) * std::max(p.invLen2, 0.0f), 0.0f, 1.0f);
      Vec3 d = ap - p.ab * t;
      float d2 = glm::dot(d, d);
      float reach = radius + p.r, margin = slack + 1e-4f * p.r;
      float outer = reach + margin, inner = reach - margin;
      if (inner > 0 && d2 < inner * inner) return SphereVerdict::Touching;
      return d2 <= outer * outer ? SphereVerdict::Surface : SphereVerdict::Clear;
    }
    bool exact(const ColSlot& s) const {
      for (int a = 0; a < 3; ++a)
        if (s.aabb.max[a] < box.min[a] || s.aabb.min[a] > box.max[a]) return false;
      return physics_detail::sphereTouches(s.shape, center, radius);
    }
  };

  // passesPacked with the layer kept by rank: for the rays, whose candidates'
  // colliders and objects are otherwise not read before the exact test.
  bool passesRanked(uint32_t rank, uint32_t mask, bool triggers) {
    const ProbeOwner& o = probeOwners[rank];
    if (killsAllAlive != ObjectTable::killCount() && ObjectTable::get(o.id) != o.c) return false;
    if (!triggers && o.c->isTrigger) return false;
    if (mask == ~0u) return true;
    RankLayer& l = rankLayer[rank];
    if (const uint64_t now = SceneObject::layerChanges(); l.at != now) {
      l.layer = o.obj->layer();
      l.at = now;
    }
    return l.layer >= 0 && l.layer < 32 && ((mask >> l.layer) & 1u);
  }

  void prepareQueries() {
    owner->flushPending();
    rebuildDirtyBodies();
    if (gridDirty) updateGrid();
    if (++stamp == 0) {
      std::fill(rankStamp.begin(), rankStamp.end(), 0u);
      stamp = 1;
    }
  }

  // Calls fn(rank) once for each collider listed in the cells the box touches.
  template <typename Fn>
  void forEachInBox(const Bounds& box, Fn&& fn) {
    for (int r : grid.big)
      if (rankStamp[r] != stamp) {
        rankStamp[r] = stamp;
        fn(static_cast<uint32_t>(r));
      }
    if (grid.n[0] == 0) return;
    for (int a = 0; a < 3; ++a)
      if (box.max[a] < grid.all.min[a] || box.min[a] > grid.all.max[a]) return;
    int lo[3], hi[3];
    cellRange(box, lo, hi);
    for (int z = lo[2]; z <= hi[2]; ++z)
      for (int y = lo[1]; y <= hi[1]; ++y)
        for (int x = lo[0]; x <= hi[0]; ++x) {
          size_t ci = cellIndex(x, y, z);
          for (uint32_t k = grid.start[ci], e = grid.end[ci]; k < e; ++k) {
            const int32_t r = grid.items[k];
            if (rankStamp[r] == stamp) continue;
            rankStamp[r] = stamp;
            fn(static_cast<uint32_t>(r));
          }
        }
  }

  // A ray set up for cheap box tests: most colliders in the cells a ray crosses
  // are clear of it, and their boxes (packed by rank) say so without the
  // collider, its object or the exact shape test.
  struct RayBox {
    Vec3 o, inv;
    bool flat[3];
    RayBox(const Vec3& origin, const Vec3& d) : o(origin) {
      for (int a = 0; a < 3; ++a) {
        flat[a] = std::fabs(d[a]) < 1e-12f;
        inv[a] = flat[a] ? 0.0f : 1.0f / d[a];
      }
    }
    // Whether the ray within [0, maxT] may meet the box (widened a little, so
    // rounding never turns away a hit the exact test would find), and where it
    // enters it: no hit on the collider lies nearer.
    bool mayHit(const Bounds& b, float maxT, float& entry) const {
      float t0 = 0, t1 = maxT;
      for (int a = 0; a < 3; ++a) {
        const float lo = b.min[a] - kRaySlack, hi = b.max[a] + kRaySlack;
        if (flat[a]) {
          if (o[a] < lo || o[a] > hi) return false;
          continue;
        }
        float ta = (lo - o[a]) * inv[a], tb = (hi - o[a]) * inv[a];
        if (ta > tb) std::swap(ta, tb);
        t0 = std::max(t0, ta);
        t1 = std::min(t1, tb);
        if (t0 > t1) return false;
      }
      entry = t0;
      return true;
    }
    bool mayHit(const Bounds& b, float maxT) const {
      float entry;
      return mayHit(b, maxT, entry);
    }
  };
  static constexpr float kRaySlack = 0.01f;
  // A collider a ray's box test let through, with where the ray enters its box.
  struct RayCandidate {
    float entry;
    int32_t rank;
  };
  std::vector<RayCandidate> rayNear;  // scratch of raycast

  // Visits the cells the ray crosses, nearest first, calling fn(ranks, count)
  // with the colliders each lists (grid.big first, as one more list); a
  // collider over several cells comes once per cell. `stopAt()` is the
  // distance beyond which nothing matters.
  template <typename Fn, typename Stop>
  void forEachAlongRay(const Vec3& o, const Vec3& d, float maxT, Fn&& fn, Stop&& stopAt) {
    if (!grid.big.empty()) fn(grid.big.data(), grid.big.size());
    if (grid.n[0] == 0) return;
    // Clip the ray to the grid's box.
    float t0 = 0, t1 = maxT;
    for (int a = 0; a < 3; ++a) {
      if (std::fabs(d[a]) < 1e-12f) {
        if (o[a] < grid.all.min[a] || o[a] > grid.all.max[a]) return;
        continue;
      }
      float inv = 1.0f / d[a];
      float ta = (grid.all.min[a] - o[a]) * inv, tb = (grid.all.max[a] - o[a]) * inv;
      if (ta > tb) std::swap(ta, tb);
      t0 = std::max(t0, ta);
      t1 = std::min(t1, tb);
      if (t0 > t1) return;
    }
    Vec3 p = o + d * t0;
    int cell[3], step[3];
    float tMax[3], tDelta[3];
    for (int a = 0; a < 3; ++a) {
      cell[a] = cellOf(p[a], a);
      if (d[a] > 0) {
        step[a] = 1;
        tMax[a] = t0 + ((grid.origin[a] + (cell[a] + 1) * grid.cell) - p[a]) / d[a];
        tDelta[a] = grid.cell / d[a];
      } else if (d[a] < 0) {
        step[a] = -1;
        tMax[a] = t0 + ((grid.origin[a] + cell[a] * grid.cell) - p[a]) / d[a];
        tDelta[a] = -grid.cell / d[a];
      } else {
        step[a] = 0;
        tMax[a] = INFINITY;
        tDelta[a] = INFINITY;
      }
    }
    float tEntry = t0;
    for (;;) {
      if (tEntry > stopAt()) return;
      size_t ci = cellIndex(cell[0], cell[1], cell[2]);
      if (const uint32_t k = grid.start[ci], e = grid.end[ci]; k < e) fn(grid.items.data() + k, e - k);
      int a = tMax[0] < tMax[1] ? (tMax[0] < tMax[2] ? 0 : 2) : (tMax[1] < tMax[2] ? 1 : 2);
      if (tMax[a] > t1) return;
      tEntry = tMax[a];
      cell[a] += step[a];
      if (cell[a] < 0 || cell[a] >= grid.n[a]) return;
      tMax[a] += tDelta[a];
    }
  }

  // `withBody`: the body's object too, looked up through the collider's parents.
  void fillHit(RaycastHit& h, int idx, float t, const Vec3& o, const Vec3& d, const Vec3& n,
               bool withBody = true) {
    const ColSlot& s = cols[idx];
    h.point = o + d * t;
    h.normal = n;
    h.distance = t;
    h.collider = s.c;
    h.object = s.obj;
    h.body = withBody ? &s.c->bodyObject() : nullptr;
  }
};

namespace {
bool objectsCollide(const PhysicsWorld::Impl& m, const btCollisionObject* a, const btCollisionObject* b) {
  return PhysicsWorld::Impl::bitsCollide(m.stepLayerBits(a), m.stepLayerBits(b));
}
bool shapesCollide(const btCollisionShape* a, const btCollisionShape* b) {
  if (!physics_detail::layerCollisionsFiltered()) return true;
  auto* wa = static_cast<const PhysicsWorld::Impl*>(a->getUserPointer());
  auto* wb = static_cast<const PhysicsWorld::Impl*>(b->getUserPointer());
  if (!wa || wa != wb) return true;  // a shape of no collider (a placeholder)
  auto layerOf = [&](const btCollisionShape* s) {
    size_t i = static_cast<size_t>(s->getUserIndex());
    return i < wa->cols.size() ? PhysicsWorld::Impl::layerBit(wa->cols[i].obj) : 0u;
  };
  return PhysicsWorld::Impl::bitsCollide(layerOf(a), layerOf(b));
}
}  // namespace

PhysicsWorld::PhysicsWorld(World& world) : world_(world), impl_(std::make_unique<Impl>()) {
  impl_->owner = this;
  impl_->dyn.setGravity(bt(gravity_));
}

PhysicsWorld::~PhysicsWorld() {
  // Components still registered hold slot numbers into this world.
  for (auto& s : impl_->cols)
    if (s.c && ObjectTable::notFreed(s.c->id(), s.c)) s.c->slot_ = -1;
  for (auto& b : impl_->bodies)
    if (b.rb && ObjectTable::notFreed(b.rb->id(), b.rb)) b.rb->slot_ = -1;
  for (auto& r : impl_->pendingCols)
    if (Collider* c = r.get()) c->slot_ = -1;
  for (auto& r : impl_->pendingBodies)
    if (Rigidbody* b = r.get()) b->slot_ = -1;
}

void PhysicsWorld::setGravity(const Vec3& g) {
  gravity_ = g;
  impl_->dyn.setGravity(bt(g));
  for (auto& b : impl_->bodies)
    if (b.rb && b.body) {
      if (!b.rb->useGravity) b.body->setGravity(btVector3(0, 0, 0));
      if (!b.kinematic) b.body->activate(true);
    }
}

size_t PhysicsWorld::colliderCount() const { return impl_->liveCols; }
size_t PhysicsWorld::bodyCount() const { return impl_->liveBodies; }

constexpr int32_t kPending = -2;

void PhysicsWorld::addCollider(Collider& c) {
  if (c.slot_ != -1) return;
  c.slot_ = kPending;
  impl_->pendingCols.emplace_back(c);
}

void PhysicsWorld::addBody(Rigidbody& rb) {
  if (rb.slot_ != -1) return;
  rb.slot_ = kPending;
  impl_->pendingBodies.emplace_back(rb);
}

void PhysicsWorld::flushPending() {
  Impl& m = *impl_;
  if (m.pendingCols.empty() && m.pendingBodies.empty()) return;
  // Bodies first, so that their colliders join them.
  auto bodies = std::move(m.pendingBodies);
  m.pendingBodies.clear();
  for (auto& r : bodies)
    if (Rigidbody* rb = r.get(); rb && rb->slot_ == kPending) {
      rb->slot_ = -1;
      if (rb->isActiveAndEnabled()) registerBody(*rb);
    }
  auto cols = std::move(m.pendingCols);
  m.pendingCols.clear();
  for (auto& r : cols)
    if (Collider* c = r.get(); c && c->slot_ == kPending) {
      c->slot_ = -1;
      if (c->isActiveAndEnabled()) registerCollider(*c);
    }
}

namespace {
// A free slot of a slot table, reused before the table grows.
template <typename Slot>
int takeSlot(std::vector<Slot>& slots, std::vector<int>& freeSlots) {
  if (!freeSlots.empty()) {
    int i = freeSlots.back();
    freeSlots.pop_back();
    return i;
  }
  slots.emplace_back();
  return static_cast<int>(slots.size()) - 1;
}
}  // namespace

void PhysicsWorld::registerCollider(Collider& c) {
  if (c.slot_ >= 0) return;
  Impl& m = *impl_;
  int idx = takeSlot(m.cols, m.freeCols);
  auto& s = m.cols[idx];
  s = Impl::ColSlot{};
  s.c = &c;
  s.id = c.id();
  s.obj = &c.sceneObject();
  s.seq = c.instanceId();
  s.mesh = dynamic_cast<MeshCollider*>(&c) != nullptr;
  c.slot_ = idx;
  m.orderDirty = true;
  ++m.liveCols;
  Rigidbody* rb = c.attachedRigidbody();
  if (rb && rb->slot_ >= 0 && m.eligibleMember(s)) {
    s.body = rb->slot_;
    m.bodies[rb->slot_].members.push_back(idx);
    Impl::noteMembers(m.bodies[rb->slot_]);
    c.describe(s.shape);
    m.setAabb(s);
    m.markDirty(m.bodies[rb->slot_]);
  } else {
    m.makeOwnObject(idx);
  }
  m.gridDirty = true;
}

void PhysicsWorld::removeCollider(Collider& c) {
  Impl& m = *impl_;
  if (c.slot_ == kPending) {
    std::erase_if(m.pendingCols, [&](const Ref<Collider>& r) { return r.id() == c.id(); });
    c.slot_ = -1;
    return;
  }
  int idx = c.slot_;
  if (idx < 0 || idx >= static_cast<int>(m.cols.size()) || m.cols[idx].c != &c) return;
  auto& s = m.cols[idx];
  if (s.body >= 0) {
    auto& b = m.bodies[s.body];
    std::erase(b.members, idx);
    Impl::noteMembers(b);
    // The body's shape still points at this collider's shape: rebuild it now.
    s.body = -1;
    m.buildBody(static_cast<int>(&b - m.bodies.data()));
  }
  m.dropOwnObject(s);
  s = Impl::ColSlot{};
  c.slot_ = -1;
  m.orderDirty = true;
  m.freeCols.push_back(idx);
  --m.liveCols;
  m.gridDirty = true;
}

void PhysicsWorld::registerBody(Rigidbody& rb) {
  if (rb.slot_ >= 0) return;
  Impl& m = *impl_;
  int bi = takeSlot(m.bodies, m.freeBodies);
  auto& b = m.bodies[bi];
  b = Impl::BodySlot{};
  b.rb = &rb;
  b.tf = &rb.transform();
  rb.slot_ = bi;
  ++m.liveBodies;
  // Colliders already registered below this body join it, in slot order. One
  // that belongs to no body has an object of its own, so only those are looked at.
  std::vector<int> joining;
  for (int i : m.ownCols) {
    auto& s = m.cols[static_cast<size_t>(i)];
    if (!s.c || s.body >= 0 || !m.eligibleMember(s)) continue;
    if (s.c->attachedRigidbody() == &rb) joining.push_back(i);
  }
  for (int i : joining) {
    auto& s = m.cols[static_cast<size_t>(i)];
    m.dropOwnObject(s);
    s.body = bi;
    b.members.push_back(i);
  }
  Impl::noteMembers(b);
  m.buildBody(bi);
  m.gridFull = true;  // its colliders roam now
}

void PhysicsWorld::removeBody(Rigidbody& rb) {
  Impl& m = *impl_;
  if (rb.slot_ == kPending) {
    std::erase_if(m.pendingBodies, [&](const Ref<Rigidbody>& r) { return r.id() == rb.id(); });
    rb.slot_ = -1;
    return;
  }
  int bi = rb.slot_;
  if (bi < 0 || bi >= static_cast<int>(m.bodies.size()) || m.bodies[bi].rb != &rb) return;
  auto& b = m.bodies[bi];
  if (b.body) {
    rb.velocity_ = toVec(b.body->getLinearVelocity());
    rb.angularVelocity_ = toVec(b.body->getAngularVelocity());
    if (b.body->isInWorld()) m.dyn.removeRigidBody(b.body.get());
  }
  std::vector<int> members = std::move(b.members);
  b = Impl::BodySlot{};
  m.noteDynamic(bi, false);
  rb.slot_ = -1;
  m.freeBodies.push_back(bi);
  --m.liveBodies;
  // Its colliders stay behind as static ones (or join a body further up).
  for (int i : members) {
    auto& s = m.cols[i];
    s.btShape.reset();
    s.body = -1;
    if (!s.c) continue;
    Rigidbody* up = s.c->attachedRigidbody();
    if (up == &rb)
      up = rb.sceneObject().parentObject()
               ? rb.sceneObject().parentObject()->getComponentInParent<Rigidbody>()
               : nullptr;
    if (up && up->slot_ >= 0) {
      s.body = up->slot_;
      m.bodies[up->slot_].members.push_back(i);
      Impl::noteMembers(m.bodies[up->slot_]);
      m.markDirty(m.bodies[up->slot_]);
    } else {
      m.makeOwnObject(i);
    }
  }
  m.gridDirty = true;
  m.gridFull = true;  // its colliders may be fixed now
}

void PhysicsWorld::shapeChanged(Collider& c) {
  Impl& m = *impl_;
  int idx = c.slot_;
  if (idx < 0) return;
  auto& s = m.cols[idx];
  if (s.body >= 0) {
    m.markDirty(m.bodies[s.body]);
  } else {
    m.dropOwnObject(s);
    m.makeOwnObject(idx);
  }
  m.gridDirty = true;
  m.gridFull = true;
}

void PhysicsWorld::bodySettingsChanged(Rigidbody& rb) {
  if (rb.slot_ < 0) return;
  impl_->markDirty(impl_->bodies[rb.slot_]);
  impl_->rebuildDirtyBodies();
}

Vec3 PhysicsWorld::bodyVelocity(const Rigidbody& rb) const {
  auto& b = impl_->bodies[rb.slot_];
  if (b.body && b.kinematic) return b.preVelocity;  // measured on its pose, parked or not
  return b.body ? toVec(b.body->getLinearVelocity()) : rb.velocity_;
}

void PhysicsWorld::setBodyVelocity(Rigidbody& rb, const Vec3& v) {
  impl_->rebuildDirtyBodies();
  auto& b = impl_->bodies[rb.slot_];
  if (!b.body || b.kinematic) return;
  b.body->setLinearVelocity(bt(v));
  b.body->activate(true);
}

Vec3 PhysicsWorld::bodyAngularVelocity(const Rigidbody& rb) const {
  auto& b = impl_->bodies[rb.slot_];
  if (b.body && b.kinematic) return b.kinematicSpin;
  return b.body ? toVec(b.body->getAngularVelocity()) : rb.angularVelocity_;
}

void PhysicsWorld::setBodyAngularVelocity(Rigidbody& rb, const Vec3& w) {
  impl_->rebuildDirtyBodies();
  auto& b = impl_->bodies[rb.slot_];
  if (!b.body || b.kinematic) return;
  b.body->setAngularVelocity(bt(w));
  b.body->activate(true);
}

void PhysicsWorld::addBodyForce(Rigidbody& rb, const Vec3& f, ForceMode mode) {
  impl_->rebuildDirtyBodies();
  auto& b = impl_->bodies[rb.slot_];
  if (!b.body || b.kinematic) return;
  float mass = std::max(rb.mass, 1e-4f);
  switch (mode) {
    case ForceMode::Force: b.body->applyCentralForce(bt(f)); break;
    case ForceMode::Acceleration: b.body->applyCentralForce(bt(f * mass)); break;
    case ForceMode::Impulse: b.body->setLinearVelocity(b.body->getLinearVelocity() + bt(f / mass)); break;
    case ForceMode::VelocityChange: b.body->setLinearVelocity(b.body->getLinearVelocity() + bt(f)); break;
  }
  b.body->activate(true);
}

void PhysicsWorld::moveBody(Rigidbody& rb, const Vec3* p, const Quat* q) {
  // Kinematic bodies pick the transform up at the next step (their velocity
  // follows from the move); dynamic ones are placed at once by the same path.
  if (p) rb.transform().setPosition(*p);
  if (q) rb.transform().setRotation(*q);
  auto& b = impl_->bodies[rb.slot_];
  if (!b.body || b.kinematic) return;
  Vec3 np = rb.transform().position();
  Quat nq = rb.transform().rotation();
  btTransform tr = Impl::bulletPose(b, np, nq);
  b.body->setWorldTransform(tr);
  b.body->setInterpolationWorldTransform(tr);
  b.body->activate(true);
  b.writtenPos = np;
  b.writtenRot = nq;
  impl_->placeMembers(b, np, nq);
  impl_->gridDirty = true;
}

Vec3 PhysicsWorld::bodyPosition(const Rigidbody& rb) const {
  auto& b = impl_->bodies[rb.slot_];
  if (!b.body || b.kinematic) return rb.transform().position();
  Vec3 p;
  Quat q;
  Impl::objectPose(b, b.body->getWorldTransform(), p, q);
  return p;
}

Quat PhysicsWorld::bodyRotation(const Rigidbody& rb) const {
  auto& b = impl_->bodies[rb.slot_];
  if (!b.body || b.kinematic) return rb.transform().rotation();
  Vec3 p;
  Quat q;
  Impl::objectPose(b, b.body->getWorldTransform(), p, q);
  return q;
}

bool PhysicsWorld::bodySleeping(const Rigidbody& rb) const {
  auto& b = impl_->bodies[rb.slot_];
  return b.body && !b.kinematic && !b.body->isActive();
}

void PhysicsWorld::wakeBody(Rigidbody& rb) {
  auto& b = impl_->bodies[rb.slot_];
  if (b.body && !b.kinematic) b.body->activate(true);  // kinematic ones never sleep
}

bool PhysicsWorld::colliderShape(const Collider& c, ShapeDesc& out) const {
  const_cast<PhysicsWorld*>(this)->flushPending();
  int idx = c.slot_;
  if (idx < 0 || idx >= static_cast<int>(impl_->cols.size()) || impl_->cols[idx].c != &c) return false;
  impl_->rebuildDirtyBodies();
  out = impl_->cols[idx].shape;
  return true;
}

void PhysicsWorld::syncTransforms() {
  Impl& m = *impl_;
  flushPending();
  m.rebuildDirtyBodies();
  m.pullOwnObjects();
  m.pullBodies(0);
  m.gridDirty = true;
}

void PhysicsWorld::physicsStep(float dt) {
  Impl& m = *impl_;
  if (uint64_t r = physics_detail::layerCollisionsRevision(); r != m.layerRevision) {
    m.layerRevision = r;
    m.dropAllContacts();
  }
  flushPending();
  m.rebuildDirtyBodies();
  m.pullOwnObjects();
  m.pullBodies(dt);
  m.admitWaiting();
  m.refreshLayerEpoch();
  m.dyn.stepSimulation(dt, 0);
  m.pushBodies();
  for (const Ref<Rigidbody>& rb : m.fallen)
    if (Rigidbody* r = rb.get()) {
      Log::warning(r->sceneObject().name() + " fell out of the world and is removed");
      world_.destroy(&r->sceneObject());
    }
  m.fallen.clear();
  if (m.liveBodies > 0) m.gridDirty = true;
  m.collectContacts();
}

void PhysicsWorld::afterPhysicsStep() { impl_->deliver(); }

void PhysicsWorld::render() {
  Impl& m = *impl_;
  const double alpha = std::clamp(
      static_cast<double>(world_.time().accumulatorNs) / static_cast<double>(TimeState::kFixedStepNs), 0.0,
      1.0);
  const float a = static_cast<float>(alpha);
  for (int bi : m.dynamicSlots) {
    Impl::BodySlot& b = m.bodies[static_cast<size_t>(bi)];
    if (!b.rb || !b.body || b.kinematic || b.rb->interpolation == RigidbodyInterpolation::None) continue;
    if (!b.rb->alive() || b.shown) continue;
    Transform& t = b.rb->transform();
    Vec3 p;
    Quat q;
    worldPose(t, p, q);
    if (!samePose(p, q, b.writtenPos, b.writtenRot)) continue;  // moved since the step: that pose stands
    Vec3 sp;
    Quat sq;
    if (b.rb->interpolation == RigidbodyInterpolation::Interpolate) {
      sp = glm::mix(b.prevPos, b.writtenPos, a);
      sq = glm::slerp(b.prevRot, b.writtenRot, a);
    } else {
      float ahead = a * kStep;
      Vec3 w = toVec(b.body->getAngularVelocity());
      // Bullet's velocity is its centre's; the object's origin may sit off it.
      Vec3 v = toVec(b.body->getLinearVelocity());
      if (b.offsetShape) v -= glm::cross(w, b.writtenRot * b.offsetPos);
      sp = b.writtenPos + v * ahead;
      float angle = glm::length(w) * ahead;
      sq = angle > 1e-7f ? glm::normalize(glm::angleAxis(angle, w / glm::length(w)) * b.writtenRot)
                         : b.writtenRot;
    }
    t.setPositionAndRotation(sp, sq);
    worldPose(t, b.shownPos, b.shownRot);
    b.shown = true;
  }
}

void PhysicsWorld::beginFrame() {
  // The drawn poses go; the exact ones come back, unless something moved the
  // transform in the meantime. Only dynamic bodies are ever drawn in between.
  for (int bi : impl_->dynamicSlots) {
    Impl::BodySlot& b = impl_->bodies[static_cast<size_t>(bi)];
    if (!b.shown) continue;
    b.shown = false;
    if (!b.rb || !b.rb->alive()) continue;
    Transform& t = b.rb->transform();
    Vec3 p;
    Quat q;
    worldPose(t, p, q);
    if (samePose(p, q, b.shownPos, b.shownRot)) t.setPositionAndRotation(b.writtenPos, b.writtenRot);
  }
}

// ----- queries

bool PhysicsWorld::raycast(const Vec3& origin, const Vec3& direction, RaycastHit* hit, float maxDistance,
                           uint32_t layerMask, QueryTriggers triggers, bool withBody) {
  float len = glm::length(direction);
  if (!(len > 0) || !(maxDistance >= 0)) return false;
  Vec3 d = direction / len;
  Impl& m = *impl_;
  m.prepareQueries();
  bool trig = Impl::hitTriggers(triggers);
  float best = maxDistance;
  int bestIdx = -1;
  uint64_t bestSeq = 0;
  Vec3 bestN{0, 0, 0};
  const Impl::RayBox ray(origin, d);
  // Each cell's colliders are tried nearest box first: once one is hit, the
  // boxes the ray enters beyond the hit cannot hold a nearer one, and the
  // exact tests stop. The answer is the nearest hit (ties to the collider
  // made first) whatever the order, so it is the one a walk in list order finds.
  // Capsules the ray starts in (in a crowd, most of those whose boxes it
  // starts in) are not hit and are left out at once.
  std::vector<Impl::RayCandidate>& near = m.rayNear;
  m.forEachAlongRay(
      origin, d, maxDistance,
      [&](const int32_t* ranks, size_t count) {
        near.clear();
        for (size_t k = 0; k < count; ++k) {
          const int32_t r = ranks[k];
          float entry;
          if (m.rankStamp[r] == m.stamp || !ray.mayHit(m.rankBox[r], best, entry)) continue;
          if (entry <= 0) {
            const Impl::RayCapsule& cap = m.rankCap[r];
            if (cap.capsule && physics_detail::capsuleHolds(cap.a, cap.b, cap.r, origin)) {
              m.rankStamp[r] = m.stamp;
              continue;
            }
          }
          near.push_back({entry, r});
        }
        // Many left: a heap, nearest on top, rather than picking the nearest
        // again and again (a hit usually comes within the first few).
        auto later = [](const Impl::RayCandidate& x, const Impl::RayCandidate& y) {
          return x.entry > y.entry;
        };
        const bool heap = near.size() > 16;
        if (heap) std::make_heap(near.begin(), near.end(), later);
        for (size_t left = near.size(); left > 0;) {
          Impl::RayCandidate next;
          if (heap) {
            std::pop_heap(near.begin(), near.begin() + static_cast<std::ptrdiff_t>(left), later);
            next = near[--left];
          } else {
            size_t j = 0;
            for (size_t k = 1; k < left; ++k)
              if (near[k].entry < near[j].entry) j = k;
            next = near[j];
            near[j] = near[--left];
          }
          if (next.entry > best) return;  // every box left starts beyond the best hit
          const int32_t r = next.rank;
          m.rankStamp[r] = m.stamp;
          if (!ray.mayHit(m.rankBox[r], best)) continue;
          const Impl::RayCapsule& cap = m.rankCap[r];
          const int i = m.probeOwners[r].slot;
          float t;
          Vec3 n;
          if (cap.capsule) {
            // The exact test needs nothing but the packed capsule (and tells a
            // capsule the ray starts in, which is not hit), so the filter, which
            // reads the collider, waits for a hit: most are misses.
            if (!physics_detail::rayHitCapsule(cap.a, cap.b, cap.r, origin, d, best, t, n) ||
                !m.passesRanked(static_cast<uint32_t>(r), layerMask, trig))
              continue;
          } else if (!m.passesRanked(static_cast<uint32_t>(r), layerMask, trig) ||
                     !physics_detail::rayHit(m.cols[i].shape, origin, d, best, t, n)) {
            continue;
          }
          const uint64_t seq = m.cols[i].seq;
          if (t < best || (t == best && (bestIdx < 0 || seq < bestSeq))) {
            best = t;
            bestIdx = i;
            bestSeq = seq;
            bestN = n;
          }
        }
      },
      [&] { return best; });
  if (bestIdx < 0) return false;
  if (hit) m.fillHit(*hit, bestIdx, best, origin, d, bestN, withBody);
  return true;
}

void PhysicsWorld::raycastAll(const Vec3& origin, const Vec3& direction, float maxDistance,
                              uint32_t layerMask, QueryTriggers triggers, std::vector<RaycastHit>& out,
                              size_t limit) {
  out.clear();
  float len = glm::length(direction);
  if (!(len > 0) || !(maxDistance >= 0) || limit == 0) return;
  Vec3 d = direction / len;
  Impl& m = *impl_;
  m.prepareQueries();
  bool trig = Impl::hitTriggers(triggers);
  struct Found {
    float t;
    uint64_t seq;
    int idx;
    Vec3 n;
  };
  std::vector<Found> found;
  float cutoff = maxDistance;
  const Impl::RayBox ray(origin, d);
  m.forEachAlongRay(
      origin, d, maxDistance,
      [&](const int32_t* ranks, size_t count) {
        for (size_t k = 0; k < count; ++k) {
          const int32_t r = ranks[k];
          if (m.rankStamp[r] == m.stamp || !ray.mayHit(m.rankBox[r], maxDistance)) continue;
          m.rankStamp[r] = m.stamp;
          const int i = m.probeOwners[r].slot;
          const auto& s = m.cols[i];
          if (!m.passes(s, layerMask, trig)) continue;
          float t;
          Vec3 n;
          if (physics_detail::rayHit(s.shape, origin, d, maxDistance, t, n))
            found.push_back({t, s.seq, i, n});
        }
      },
      [&] { return cutoff; });
  auto less = [](const Found& a, const Found& b) { return a.t < b.t || (a.t == b.t && a.seq < b.seq); };
  if (found.size() > limit) {
    std::partial_sort(found.begin(), found.begin() + static_cast<std::ptrdiff_t>(limit), found.end(), less);
    found.resize(limit);
  } else {
    std::sort(found.begin(), found.end(), less);
  }
  out.resize(found.size());
  for (size_t k = 0; k < found.size(); ++k)
    m.fillHit(out[k], found[k].idx, found[k].t, origin, d, found[k].n);
}

void PhysicsWorld::overlapSphere(const Vec3& center, float radius, uint32_t layerMask, QueryTriggers triggers,
                                 std::vector<Collider*>& out, size_t limit,
                                 std::vector<SceneObject*>* objects) {
  out.clear();
  if (objects) objects->clear();
  if (!(radius >= 0) || limit == 0) return;
  Impl& m = *impl_;
  m.prepareQueries();
  bool trig = Impl::hitTriggers(triggers);
  const Impl::SphereQuery q(center, radius);
  const Bounds& box = q.box;
  const float slack = q.slack;
  const float reach2 = q.reach2;
  // Marks kept in locals while the cells are read: through the Impl, every
  // store would make the compiler reload the lists.
  uint64_t* bits = m.hitBits.data();
  size_t hitLo = m.hitLo, hitHi = m.hitHi;
  // Most candidates are decided by the probe alone, deep inside or far
  // outside; their mark is set without a branch that depends on the data.
  const bool filter = layerMask != ~0u || !trig || m.killsAllAlive != ObjectTable::killCount();
  auto mark = [&](uint32_t rank, bool on) {
    size_t w = rank >> 6;
    bits[w] |= uint64_t{on} << (rank & 63);
    hitLo = std::min(hitLo, on ? w : hitLo);
    hitHi = std::max(hitHi, on ? w : hitHi);
  };
  auto visit = [&](const Impl::Probe& p, uint32_t rank) __attribute__((always_inline)) {
    const Impl::SphereVerdict v = q.verdict(p);
    if (v == Impl::SphereVerdict::Surface) {
      if (q.exact(m.cols[m.probeOwners[rank].slot]))
        mark(rank, !filter || m.passesPacked(rank, layerMask, trig));
      return;
    }
    bool in = v == Impl::SphereVerdict::Touching;
    if (filter && in) in = m.passesPacked(rank, layerMask, trig);
    mark(rank, in);
  };
  const auto& g = m.grid;
  for (int r : g.big) visit(m.probes[static_cast<size_t>(r)], static_cast<uint32_t>(r));
  if (const size_t few = m.fewRanks.size()) {
    // A plain loop over the box arrays, which the compiler runs four boxes at a
    // time; then the boxes within reach are gathered without a branch per box.
    const float* __restrict x0 = m.fewBox[0].data();
    const float* __restrict y0 = m.fewBox[1].data();
    const float* __restrict z0 = m.fewBox[2].data();
    const float* __restrict x1 = m.fewBox[3].data();
    const float* __restrict y1 = m.fewBox[4].data();
    const float* __restrict z1 = m.fewBox[5].data();
    float* __restrict gap2 = m.fewGap2.data();
    const float cx = center.x, cy = center.y, cz = center.z;
    // At most one side of a box is beyond the centre: the sum of both one-sided
    // gaps is the gap, with no choice the compiler would turn into a branch.
    auto gap = [](float lo, float hi, float c) { return std::max(lo - c, 0.0f) + std::max(c - hi, 0.0f); };
    for (size_t k = 0; k < few; ++k) {
      float dx = gap(x0[k], x1[k], cx), dy = gap(y0[k], y1[k], cy), dz = gap(z0[k], z1[k], cz);
      gap2[k] = dx * dx + dy * dy + dz * dz;
    }
    uint32_t* near = m.fewNear.data();
    size_t nNear = 0;
    for (size_t k = 0; k < few; ++k) {
      near[nNear] = static_cast<uint32_t>(k);
      nNear += gap2[k] <= reach2;
    }
    for (size_t j = 0; j < nNear; ++j) visit(m.fewProbes[near[j]], m.fewRanks[near[j]]);
  }
  bool outside = g.n[0] == 0;
  for (int a = 0; a < 3; ++a)
    if (box.max[a] < g.all.min[a] || box.min[a] > g.all.max[a]) outside = true;
  for (int list = 0; list < 2 && !outside; ++list) {
    const auto& sc = m.sphereCells[list];
    if (sc.probes.empty()) continue;
    // A collider touching the sphere is listed in a cell that, widened by
    // `loose`, holds the touching point: cells whose widened box is clear of
    // the sphere are skipped, and along x a row's cells are one run of the list.
    const Vec3 loose = sc.loose;
    int lo[3], hi[3];
    m.cellRange({box.min - loose, box.max + loose}, lo, hi);
    lo[1] = m.sphereRow(box.min.y - loose.y);
    hi[1] = m.sphereRow(box.max.y + loose.y);
    const float size[3] = {g.cell, m.sphereTall, g.cell};
    auto gap = [&](int a, int cell) {
      float c0 = g.origin[a] + static_cast<float>(cell) * size[a];
      return std::max({0.0f, c0 - loose[a] - center[a], center[a] - (c0 + size[a] + loose[a])});
    };
    // x cells of a row straight from the chord, by multiplication.
    const float inv = 1.0f / g.cell, ox = g.origin.x, top = static_cast<float>(g.n[0] - 1);
    auto cellX = [&](float v) {
      float f = std::floor((v - ox) * inv);
      if (!(f > 0)) return 0;
      return f >= top ? g.n[0] - 1 : static_cast<int>(f);
    };
    for (int z = lo[2]; z <= hi[2]; ++z) {
      float gz = gap(2, z), dz = gz * gz;
      if (dz > reach2) continue;
      for (int y = lo[1]; y <= hi[1]; ++y) {
        size_t row = m.sphereIndex(0, y, z);
        if (sc.start[row + static_cast<size_t>(lo[0])] == sc.start[row + static_cast<size_t>(hi[0]) + 1])
          continue;
        const float yLow = sc.yLow[static_cast<size_t>(y)], yHigh = sc.yHigh[static_cast<size_t>(y)];
        float gy = std::max({0.0f, yLow - center.y, center.y - yHigh}), dzy = dz + gy * gy;
        if (dzy > reach2) continue;
        float w = std::isinf(reach2) ? INFINITY : std::sqrt(reach2 - dzy);
        int x0 = std::max(lo[0], cellX(center.x - w - loose.x));
        int x1 = std::min(hi[0], cellX(center.x + w + loose.x));
        if (x0 > x1) continue;
        // Cells whose widened box lies wholly inside the sphere: every collider
        // listed by centre there is inside it too, no test needed.
        int i0 = x1 + 1, i1 = x1;
        if (list == 0 && std::isfinite(reach2)) {
          float fy = std::max(std::fabs(yLow - center.y), std::fabs(yHigh - center.y));
          float c0 = g.origin.z + static_cast<float>(z) * size[2];
          float fz =
              std::max(std::fabs(c0 - loose.z - center.z), std::fabs(c0 + size[2] + loose.z - center.z));
          float far2 = fy * fy + fz * fz;
          float ri = radius - slack;
          float wi2 = ri * ri - far2;
          if (ri > 0 && wi2 > 0) {
            float wi = std::sqrt(wi2);
            float a0 = std::ceil((center.x - wi + loose.x - ox) * inv);
            float a1 = std::floor((center.x + wi - loose.x - ox) * inv) - 1;
            // Only whole cells of this row, inside [x0, x1].
            if (a0 >= static_cast<float>(x0) && a1 <= static_cast<float>(x1) && a0 <= a1) {
              i0 = static_cast<int>(a0);
              i1 = static_cast<int>(a1);
            }
          }
        }
        const uint32_t* st = sc.start.data() + row;
        if (i0 > i1) {
          for (uint32_t k = st[x0], e = st[x1 + 1]; k < e; ++k) visit(sc.probes[k], sc.ranks[k]);
          continue;
        }
        for (uint32_t k = st[x0], e = st[i0]; k < e; ++k) visit(sc.probes[k], sc.ranks[k]);
        for (uint32_t k = st[i0], e = st[i1 + 1]; k < e; ++k) {
          uint32_t rank = sc.ranks[k];
          mark(rank, !filter || m.passesPacked(rank, layerMask, trig));
        }
        for (uint32_t k = st[i1 + 1], e = st[x1 + 1]; k < e; ++k) visit(sc.probes[k], sc.ranks[k]);
      }
    }
  }
  m.hitLo = hitLo;
  m.hitHi = hitHi;
  m.takeHits(out, limit, objects);
}

bool PhysicsWorld::sphereHolds(const Collider& c, const Vec3& center, float radius, uint32_t layerMask,
                               QueryTriggers triggers) {
  if (!(radius >= 0)) return false;
  Impl& m = *impl_;
  m.prepareQueries();
  const int slot = c.slot_;
  if (slot < 0 || static_cast<size_t>(slot) >= m.cols.size() || m.cols[static_cast<size_t>(slot)].c != &c)
    return false;
  const Impl::ColSlot& s = m.cols[static_cast<size_t>(slot)];
  const uint32_t rank = s.rank;
  if (rank >= m.order.size() || m.order[rank] != slot) return false;
  const Impl::SphereQuery q(center, radius);
  const Impl::SphereVerdict v = q.verdict(m.probes[rank]);
  const bool touches = v == Impl::SphereVerdict::Surface ? q.exact(s) : v == Impl::SphereVerdict::Touching;
  return touches && m.passesPacked(rank, layerMask, Impl::hitTriggers(triggers));
}

void PhysicsWorld::overlapBox(const Vec3& center, const Vec3& halfExtents, const Quat& rotation,
                              uint32_t layerMask, QueryTriggers triggers, std::vector<Collider*>& out) {
  out.clear();
  Impl& m = *impl_;
  m.prepareQueries();
  bool trig = Impl::hitTriggers(triggers);
  ShapeDesc q;
  q.kind = ShapeKind::Box;
  q.position = center;
  q.rotation = glm::normalize(rotation);
  q.half = glm::abs(halfExtents);
  Bounds box = physics_detail::shapeBounds(q);
  btBoxShape query(bt(glm::max(q.half, Vec3(1e-4f))));
  query.setMargin(0);
  btTransform queryPose = btPose(q.position, q.rotation);
  m.forEachInBox(box, [&](uint32_t r) {
    const Bounds& b = m.rankBox[r];
    for (int a = 0; a < 3; ++a)
      if (b.max[a] < box.min[a] || b.min[a] > box.max[a]) return;
    auto& s = m.cols[m.probeOwners[r].slot];
    if (!m.passes(s, layerMask, trig)) return;
    bool touches;
    if (s.shape.kind == ShapeKind::Sphere) {
      Vec3 c = physics_detail::closestPoint(q, s.shape.position) - s.shape.position;
      touches = glm::dot(c, c) <= s.shape.half.x * s.shape.half.x;
    } else {
      std::unique_ptr<btCollisionShape> own;
      const btCollisionShape* shape = s.btShape.get();
      if (!shape) own = makeShape(s.shape), shape = own.get();
      btVoronoiSimplexSolver simplex;
      btGjkEpaPenetrationDepthSolver epa;
      btGjkPairDetector gjk(&query, static_cast<const btConvexShape*>(shape), &simplex, &epa);
      btGjkPairDetector::ClosestPointInput in;
      in.m_transformA = queryPose;
      in.m_transformB = btPose(s.shape.position, s.shape.rotation);
      btPointCollector result;
      gjk.getClosestPoints(in, result, nullptr);
      // No result means GJK gave up inside a deep overlap.
      touches = !result.m_hasResult || result.m_distance <= 1e-4f;
    }
    if (touches) m.hit(s.rank);
  });
  m.takeHits(out, SIZE_MAX);
}

}  // namespace hv
