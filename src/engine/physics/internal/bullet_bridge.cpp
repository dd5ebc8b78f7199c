#include "engine/physics/internal/bullet_bridge.h"

#include <BulletCollision/CollisionDispatch/btCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCompoundCompoundCollisionAlgorithm.h>

#include "engine/physics/internal/bodies.h"
#include "engine/physics/internal/layer_collisions.h"

namespace hv::physics_detail {

void BulletDelete::operator()(btCollisionShape* shape) const { delete shape; }
void BulletDelete::operator()(btCollisionObject* object) const { delete object; }

ShapePtr makeShape(const ShapeDesc& s) {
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

namespace {

bool objectsCollide(const Bodies& m, const btCollisionObject* a, const btCollisionObject* b) {
  return Bodies::bitsCollide(m.stepLayerBits(a), m.stepLayerBits(b));
}
bool shapesCollide(const btCollisionShape* a, const btCollisionShape* b) {
  if (!physics_detail::layerCollisionsFiltered()) return true;
  auto* wa = static_cast<const Bodies*>(a->getUserPointer());
  auto* wb = static_cast<const Bodies*>(b->getUserPointer());
  if (!wa || wa != wb) return true;  // a shape of no collider (a placeholder)
  auto layerOf = [&](const btCollisionShape* s) {
    size_t i = static_cast<size_t>(s->getUserIndex());
    return i < wa->cols.size() ? Bodies::layerBit(wa->cols[i].obj) : 0u;
  };
  return Bodies::bitsCollide(layerOf(a), layerOf(b));
}

void nearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher, const btDispatcherInfo& info) {
  const btBroadphaseProxy* pa = pair.m_pProxy0;
  const btBroadphaseProxy* pb = pair.m_pProxy1;
  const Bodies* world = static_cast<LayerDispatcher&>(dispatcher).world;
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

}  // namespace

void LayerIslands::updateActivationState(btCollisionWorld* cw, btDispatcher*) {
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

BulletWorld::BulletWorld(const Bodies& layers) {
  broadphase.setVelocityPrediction(2);
  dyn.setForceUpdateAllAabbs(false);
  dispatcher.setNearCallback(nearCallback);
  dispatcher.world = &layers;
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

}  // namespace hv::physics_detail
