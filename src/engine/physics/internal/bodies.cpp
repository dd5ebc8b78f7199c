#include "engine/physics/internal/bodies.h"

#include <algorithm>
#include <cmath>

#include "engine/core/object.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"

namespace hv::physics_detail {

namespace {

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

Bodies::~Bodies() {
  for (auto& b : bodies)
    if (b.body && b.body->isInWorld()) bullet.dyn.removeRigidBody(b.body.get());
  for (auto& c : cols)
    if (c.object) bullet.dyn.removeCollisionObject(c.object.get());
}

void Bodies::registerCollider(Collider& c) {
  if (c.slot_ >= 0) return;
  int idx = takeSlot(cols, freeCols);
  auto& s = cols[idx];
  s = ColSlot{};
  s.c = &c;
  s.id = c.id();
  s.obj = &c.sceneObject();
  s.seq = c.instanceId();
  s.mesh = dynamic_cast<MeshCollider*>(&c) != nullptr;
  c.slot_ = idx;
  index.orderDirty = true;
  ++liveCols;
  Rigidbody* rb = c.attachedRigidbody();
  if (rb && rb->slot_ >= 0 && eligibleMember(s)) {
    s.body = rb->slot_;
    bodies[rb->slot_].members.push_back(idx);
    noteMembers(bodies[rb->slot_]);
    c.describe(s.shape);
    setAabb(s);
    markDirty(bodies[rb->slot_]);
  } else {
    makeOwnObject(idx);
  }
  index.dirty = true;
}

void Bodies::removeCollider(Collider& c) {
  int idx = c.slot_;
  if (idx < 0 || idx >= static_cast<int>(cols.size()) || cols[idx].c != &c) return;
  auto& s = cols[idx];
  if (s.body >= 0) {
    auto& b = bodies[s.body];
    std::erase(b.members, idx);
    noteMembers(b);
    // The body's shape still points at this collider's shape: rebuild it now.
    s.body = -1;
    buildBody(static_cast<int>(&b - bodies.data()));
  }
  dropOwnObject(s);
  s = ColSlot{};
  c.slot_ = -1;
  index.orderDirty = true;
  freeCols.push_back(idx);
  --liveCols;
  index.dirty = true;
}

void Bodies::registerBody(Rigidbody& rb) {
  if (rb.slot_ >= 0) return;
  int bi = takeSlot(bodies, freeBodies);
  auto& b = bodies[bi];
  b = BodySlot{};
  b.rb = &rb;
  b.tf = &rb.transform();
  rb.slot_ = bi;
  ++liveBodies;
  // Colliders already registered below this body join it, in slot order. One
  // that belongs to no body has an object of its own, so only those are looked at.
  std::vector<int> joining;
  for (int i : ownCols) {
    auto& s = cols[static_cast<size_t>(i)];
    if (!s.c || s.body >= 0 || !eligibleMember(s)) continue;
    if (s.c->attachedRigidbody() == &rb) joining.push_back(i);
  }
  for (int i : joining) {
    auto& s = cols[static_cast<size_t>(i)];
    dropOwnObject(s);
    s.body = bi;
    b.members.push_back(i);
  }
  noteMembers(b);
  buildBody(bi);
  index.full = true;  // its colliders roam now
}

void Bodies::removeBody(Rigidbody& rb) {
  int bi = rb.slot_;
  if (bi < 0 || bi >= static_cast<int>(bodies.size()) || bodies[bi].rb != &rb) return;
  auto& b = bodies[bi];
  if (b.body) {
    rb.velocity_ = toVec(b.body->getLinearVelocity());
    rb.angularVelocity_ = toVec(b.body->getAngularVelocity());
    if (b.body->isInWorld()) bullet.dyn.removeRigidBody(b.body.get());
  }
  std::vector<int> members = std::move(b.members);
  b = BodySlot{};
  noteDynamic(bi, false);
  rb.slot_ = -1;
  freeBodies.push_back(bi);
  --liveBodies;
  // Its colliders stay behind as static ones (or join a body further up).
  for (int i : members) {
    auto& s = cols[i];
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
      bodies[up->slot_].members.push_back(i);
      noteMembers(bodies[up->slot_]);
      markDirty(bodies[up->slot_]);
    } else {
      makeOwnObject(i);
    }
  }
  index.dirty = true;
  index.full = true;  // its colliders may be fixed now
}

void Bodies::shapeChanged(Collider& c) {
  int idx = c.slot_;
  if (idx < 0) return;
  auto& s = cols[idx];
  if (s.body >= 0) {
    markDirty(bodies[s.body]);
  } else {
    dropOwnObject(s);
    makeOwnObject(idx);
  }
  index.dirty = true;
  index.full = true;
}

uint32_t Bodies::layerBits(const btCollisionObject* o) const {
  int u = o->getUserIndex();
  if (u >= 0) return static_cast<size_t>(u) < cols.size() ? layerBit(cols[u].obj) : 0u;
  size_t bi = static_cast<size_t>(-2 - u);
  if (bi >= bodies.size() || !bodies[bi].rb) return 0;
  return bodyBits(bodies[bi]);
}

void Bodies::refreshLayerEpoch() {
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

void Bodies::makeOwnObject(int idx) {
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
  bullet.dyn.addCollisionObject(s.object.get(), group, mask);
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

void Bodies::dropOwnObject(ColSlot& s) {
  if (!s.object) return;
  const int idx = static_cast<int>(&s - cols.data());
  if (auto it = std::lower_bound(ownCols.begin(), ownCols.end(), idx); it != ownCols.end() && *it == idx)
    ownCols.erase(it);
  bullet.dyn.removeCollisionObject(s.object.get());
  s.object.reset();
  s.btShape.reset();
}

void Bodies::pullOwn(ColSlot& s) {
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
    bullet.dyn.updateSingleAabb(s.object.get());
    // A collider that moves keeps testing its pairs, sleeping bodies included.
    if (!s.c->isTrigger) s.object->forceActivationState(ACTIVE_TAG);
  }
  index.dirty = true;
}

void Bodies::pullOwnObjects() {
  for (size_t k = 0; k < ownCols.size(); ++k) pullOwn(cols[static_cast<size_t>(ownCols[k])]);
}

void Bodies::buildBody(int bi) {
  BodySlot& b = bodies[bi];
  Rigidbody& rb = *b.rb;
  Vec3 vel = rb.velocity_, ang = rb.angularVelocity_;
  if (b.body) {
    vel = toVec(b.body->getLinearVelocity());
    ang = toVec(b.body->getAngularVelocity());
    // A kinematic body's own velocities are set only while it is unparked: what
    // it was measured at in its last step is what it goes on with.
    if (b.kinematic) {
      vel = b.preVelocity;
      ang = b.kinematicSpin;
    }
    if (b.body->isInWorld()) bullet.dyn.removeRigidBody(b.body.get());
    b.body.reset();
  }
  b.compound.reset();
  b.hasCompound = false;
  b.speedLimit = 0;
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
    // Every dynamic body is swept (Bullet's continuous collision) in a step
    // that moves it further than part of its thinnest size, so a fall, a
    // throw, a drag or a shove cannot carry it past a slab or a wall between
    // two steps; slower steps cost one comparison. Continuous modes sweep
    // from smaller moves. The swept sphere stays well inside the shape, so it
    // does not catch on what the body slides along.
    if (!b.members.empty()) {
      btVector3 lo, hi;
      shape->getAabb(btTransform::getIdentity(), lo, hi);
      const btVector3 span = hi - lo;
      const float extent = span[span.minAxis()];
      const bool continuous = rb.collisionDetectionMode != CollisionDetectionMode::Discrete;
      b.body->setCcdMotionThreshold(extent * (continuous ? 0.25f : kSweepFromMove));
      b.body->setCcdSweptSphereRadius(extent * 0.2f);
      b.speedLimit = b.hasCompound ? extent * kSweepFromMove / kStep : 0;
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
  index.dirty = true;
}

void Bodies::rebuildMarked() {
  anyBodyDirty = false;
  std::sort(dirtyBodies.begin(), dirtyBodies.end());
  dirtyBodies.erase(std::unique(dirtyBodies.begin(), dirtyBodies.end()), dirtyBodies.end());
  for (int i : dirtyBodies)
    if (bodies[static_cast<size_t>(i)].rb && bodies[static_cast<size_t>(i)].dirty) buildBody(i);
  dirtyBodies.clear();
}

namespace {

// Deeper than resting contacts keep (the solver's slop and the shapes' margins).
constexpr float kSunkDeeper = 0.2f;

// The fixed colliders a body not yet in Bullet's world sinks into, by Bullet's
// own contact test at the body's pose.
struct SunkInto : btCollisionWorld::ContactResultCallback {
  SunkInto(const Bodies& bodies, const btCollisionObject* me) : bodies(bodies), me(me) {
    m_collisionFilterGroup = kGroupDynamic;
    m_collisionFilterMask = kGroupStatic;
    bits = bodies.layerBits(me);
  }
  btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* a, int, int,
                           const btCollisionObjectWrapper* b, int, int) override {
    const btCollisionObject* other =
        a->getCollisionObject() == me ? b->getCollisionObject() : a->getCollisionObject();
    if (cp.getDistance() > -kSunkDeeper || !other->isStaticObject() || !other->hasContactResponse()) return 0;
    if (physics_detail::layerCollisionsFiltered() && !Bodies::bitsCollide(bits, bodies.layerBits(other)))
      return 0;
    if (std::find(fixed.begin(), fixed.end(), other) == fixed.end()) fixed.push_back(other);
    return 0;
  }
  const Bodies& bodies;
  const btCollisionObject* me;
  uint32_t bits = 0;
  std::vector<const btCollisionObject*> fixed;
};

}  // namespace

bool Bodies::clearOfFixed(BodySlot& b) {
  btRigidBody& body = *b.body;
  const btTransform start = body.getWorldTransform();
  SunkInto sunk(*this, &body);
  bullet.dyn.contactTest(&body, sunk);
  if (sunk.fixed.empty()) return false;
  // Out of each collider along each axis on which the object's origin lies
  // beside it (within a little of its face), towards the origin; then, for a
  // body sunk into two (a corner), the sums of two such moves. Shortest first.
  // A move that ends in colliders not yet counted adds them for another round.
  const Vec3 origin = b.rb->transform().position();
  btVector3 lo, hi;
  body.getCollisionShape()->getAabb(start, lo, hi);
  constexpr float kBeside = 0.5f;
  constexpr size_t kMostTries = 64;
  struct Move {
    btVector3 by;
    size_t from;
  };
  std::vector<const btCollisionObject*> into = sunk.fixed;
  std::vector<Move> moves;
  std::vector<Move> onward;
  const btVector3 span = hi - lo;
  const float longest = span[span.maxAxis()];
  // A move out that runs into something the body did not sink into at first
  // (a desk beyond the pane a corpse was laid across) may go on out of that
  // too, from where the move left it, any way but back along the move and
  // not through it.
  auto tryMove = [&](const Move& m, bool goOn) {
    btTransform moved = start;
    moved.setOrigin(start.getOrigin() + m.by);
    body.setWorldTransform(moved);
    SunkInto still(*this, &body);
    bullet.dyn.contactTest(&body, still);
    if (!still.fixed.empty()) {
      for (const btCollisionObject* o : still.fixed) {
        if (std::find(into.begin(), into.end(), o) == into.end()) into.push_back(o);
        if (!goOn || std::find(sunk.fixed.begin(), sunk.fixed.end(), o) != sunk.fixed.end()) continue;
        btVector3 olo, ohi;
        o->getCollisionShape()->getAabb(o->getWorldTransform(), olo, ohi);
        for (int a = 0; a < 3; ++a)
          for (const float by : {ohi[a] - (lo[a] + m.by[a]) + 0.01f, olo[a] - (hi[a] + m.by[a]) - 0.01f}) {
            // Only a short way on, no further than the body is long (out of
            // a slab sideways would carry it off the floor), and never down.
            if (by * m.by[a] < 0 || std::fabs(by) > longest || (a == 1 && by < 0)) continue;
            // Nor through it: the object's origin stays on its side.
            const float from = origin[a], to = from + m.by[a] + by;
            if ((from <= olo[a] && to >= ohi[a]) || (from >= ohi[a] && to <= olo[a])) continue;
            btVector3 next = m.by;
            next[a] += by;
            onward.push_back({next, m.from});
          }
      }
      return false;
    }
    body.setInterpolationWorldTransform(moved);
    Vec3 p;
    Quat q;
    objectPose(b, moved, p, q);
    b.rb->transform().setPositionAndRotation(p, q);
    b.writtenPos = b.rb->transform().position();
    b.writtenRot = b.rb->transform().rotation();
    b.lastPos = b.prevPos = b.writtenPos;
    placeMembers(b, p, q);
    index.dirty = true;
    return true;
  };
  for (int round = 0; round < 3; ++round) {
    moves.clear();
    for (size_t i = 0; i < into.size(); ++i) {
      btVector3 olo, ohi;
      into[i]->getCollisionShape()->getAabb(into[i]->getWorldTransform(), olo, ohi);
      for (int a = 0; a < 3; ++a) {
        btVector3 m(0, 0, 0);
        // Only a move that goes the way it says: a box already clear of this
        // face along the axis needs none there.
        if (origin[a] >= ohi[a] - kBeside && ohi[a] - lo[a] > 0) {
          m[a] = ohi[a] - lo[a] + 0.01f;
          moves.push_back({m, i});
        }
        if (origin[a] <= olo[a] + kBeside && olo[a] - hi[a] < 0) {
          m[a] = olo[a] - hi[a] - 0.01f;
          moves.push_back({m, i});
        }
      }
    }
    // Out of two at once: along an axis both move the same way, the longer
    // of the two is out of both (their sum would carry the body on through
    // whatever lies beyond, a slab under two walls); moves that disagree
    // along an axis do not combine.
    auto both = [](const btVector3& x, const btVector3& y, btVector3& out) {
      for (int a = 0; a < 3; ++a) {
        if (x[a] * y[a] < 0) return false;
        out[a] = std::fabs(x[a]) >= std::fabs(y[a]) ? x[a] : y[a];
      }
      return true;
    };
    for (size_t i = 0, n = moves.size(); i < n; ++i)
      for (size_t j = i + 1; j < n; ++j) {
        btVector3 by;
        if (moves[i].from != moves[j].from && both(moves[i].by, moves[j].by, by))
          moves.push_back({by, moves[i].from});
      }
    std::stable_sort(moves.begin(), moves.end(),
                     [](const Move& x, const Move& y) { return x.by.length2() < y.by.length2(); });
    if (moves.size() > kMostTries) moves.resize(kMostTries);
    const size_t counted = into.size();
    onward.clear();
    for (const Move& m : moves)
      if (tryMove(m, true)) return true;
    std::stable_sort(onward.begin(), onward.end(),
                     [](const Move& x, const Move& y) { return x.by.length2() < y.by.length2(); });
    if (onward.size() > kMostTries) onward.resize(kMostTries);
    for (const Move& m : onward)
      if (tryMove(m, false)) return true;
    if (into.size() == counted) break;
  }
  // Last, a short way out sideways from something standing on the floor the
  // body's origin is on (at its foot), even where the origin lies within its
  // footprint (a corpse laid into a desk whose one way out towards the origin
  // is into a wall): no further than the body is long, and never carrying the
  // origin through.
  moves.clear();
  for (size_t i = 0; i < sunk.fixed.size(); ++i) {
    btVector3 olo, ohi;
    sunk.fixed[i]->getCollisionShape()->getAabb(sunk.fixed[i]->getWorldTransform(), olo, ohi);
    if (std::fabs(origin.y - olo.y()) > kBeside) continue;
    for (const int a : {0, 2})
      for (const float by : {ohi[a] - lo[a] + 0.01f, olo[a] - hi[a] - 0.01f}) {
        if (std::fabs(by) > longest) continue;
        const float to = origin[a] + by;
        if ((origin[a] <= olo[a] && to >= ohi[a]) || (origin[a] >= ohi[a] && to <= olo[a])) continue;
        btVector3 m(0, 0, 0);
        m[a] = by;
        moves.push_back({m, i});
      }
  }
  std::stable_sort(moves.begin(), moves.end(),
                   [](const Move& x, const Move& y) { return x.by.length2() < y.by.length2(); });
  for (const Move& m : moves)
    if (tryMove(m, false)) return true;
  body.setWorldTransform(start);
  return false;
}

void Bodies::admitWaiting() {
  for (int bi : waitingSlots) {
    BodySlot& b = bodies[static_cast<size_t>(bi)];
    if (!b.waiting) continue;
    b.waiting = false;
    if (!b.body || b.kinematic || b.body->isInWorld()) continue;
    if (!b.members.empty()) clearOfFixed(b);
    bullet.dyn.addRigidBody(b.body.get(), kGroupDynamic, b.members.empty() ? 0 : kMaskDynamic);
    if (!b.rb->useGravity) b.body->setGravity(btVector3(0, 0, 0));
  }
  waitingSlots.clear();
}

void Bodies::buildReach() {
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

Vec3 Bodies::angularVelocity(const Quat& from, const Quat& to, float dt) {
  Quat d = to * glm::conjugate(from);
  if (d.w < 0) d = -d;
  Vec3 axis(d.x, d.y, d.z);
  float s = glm::length(axis);
  if (!(s > 1e-9f)) return Vec3(0);
  return axis * (2 * std::atan2(s, d.w) / (s * dt));
}

void Bodies::park(BodySlot& b) {
  b.parked = true;
  if (b.body->isInWorld()) bullet.dyn.removeRigidBody(b.body.get());
}

void Bodies::unpark(BodySlot& b, const Vec3& p, const Quat& q) {
  b.parked = false;
  btTransform tr = bulletPose(b, p, q);
  b.body->setWorldTransform(tr);
  b.body->setInterpolationWorldTransform(tr);
  bullet.dyn.addRigidBody(b.body.get(), kGroupKinematic, kMaskKinematic);
  b.body->forceActivationState(DISABLE_DEACTIVATION);
}

void Bodies::pullKinematic(BodySlot& b, KinematicPose& k, float dt) {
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
void Bodies::handOverKinematic(BodySlot& b, const KinematicPose& k) {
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

void Bodies::pullBodies(float dt) {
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
      index.dirty = true;
    }
    if (b.speedLimit > 0)
      if (const btVector3 v = b.body->getLinearVelocity(); v.length2() > b.speedLimit * b.speedLimit)
        b.body->setLinearVelocity(v * (b.speedLimit / v.length()));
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

namespace {

// The nearest face of a fixed collider a body may touch that a segment enters.
struct FixedFaceRay : btCollisionWorld::ClosestRayResultCallback {
  FixedFaceRay(const Bodies& bodies, uint32_t bits, const btVector3& from, const btVector3& to)
      : ClosestRayResultCallback(from, to), bodies(bodies), bits(bits) {
    m_collisionFilterGroup = kGroupDynamic;
    m_collisionFilterMask = kGroupStatic;
  }
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    const auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    if (!o->isStaticObject() || !o->hasContactResponse()) return false;
    // Only a face every part of the body meets: the centre of a body with a part
    // that passes through (a foot on a layer the floor ignores) may well go in.
    if (physics_detail::layerCollisionsFiltered())
      for (uint32_t a = bits; a; a &= a - 1)
        if (!Bodies::bitsCollide(a & -a, bodies.layerBits(o))) return false;
    return ClosestRayResultCallback::needsCollision(proxy);
  }
  const Bodies& bodies;
  uint32_t bits;
};

// Well past Bullet's default collision margin (0.04).
constexpr float kFaceRayBack = 0.1f;

btVector3 shapeCentre(const btCollisionShape& shape, const btTransform& tr) {
  btVector3 lo, hi;
  shape.getAabb(tr, lo, hi);
  return (lo + hi) * 0.5f;
}

}  // namespace

bool Bodies::keepCentreOutOfFixed(BodySlot& b) {
  btRigidBody& body = *b.body;
  const btCollisionShape& shape = *body.getCollisionShape();
  const btTransform before = bulletPose(b, b.writtenPos, b.writtenRot);
  const btVector3 from = shapeCentre(shape, before), to = shapeCentre(shape, body.getWorldTransform());
  const btVector3 by = to - from;
  if (by.length2() < 1e-8f) return false;
  // From a little behind the centre: a ray that starts within a shape's collision
  // margin of its face does not see the face, and a body pressed on slowly moves
  // less than that in a step.
  const btVector3 start = from - by.normalized() * kFaceRayBack;
  FixedFaceRay ray(*this, bodyBits(b), start, to);
  bullet.dyn.rayTest(start, to, ray);
  // Entering through the face: a ray from a centre already inside one (a
  // corpse laid across a wall) finds no face to enter, and is let out.
  if (!ray.hasHit() || !(ray.m_closestHitFraction > 0) || !(ray.m_hitNormalWorld.dot(by) < 0)) return false;
  body.setWorldTransform(before);
  body.setInterpolationWorldTransform(before);
  const btVector3 n = ray.m_hitNormalWorld.normalized();
  const btVector3 v = body.getLinearVelocity();
  if (const float into = v.dot(n); into < 0) body.setLinearVelocity(v - n * into);
  return true;
}

void Bodies::pushBodies() {
  for (int bi : dynamicSlots) {
    BodySlot& b = bodies[static_cast<size_t>(bi)];
    if (b.kinematic || !b.rb || !b.body || !b.rb->alive()) continue;
    // The pose before this step, for drawing between steps; a teleport
    // since the last step set it, so the drawing does not sweep across.
    b.prevPos = b.writtenPos;
    b.prevRot = b.writtenRot;
    if (!b.body->isActive()) continue;  // asleep: nothing moved
    // Nothing passes through a fixed collider, however slowly: a body pressed
    // by a walker (which no contact moves) into a wall is pushed out of the
    // wall's far side once its centre is past the middle. A step that carries
    // the centre in through a face is undone.
    if (!b.members.empty() && keepCentreOutOfFixed(b)) continue;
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

void Bodies::showBetweenSteps(float a) {
  for (int bi : dynamicSlots) {
    BodySlot& b = bodies[static_cast<size_t>(bi)];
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

void Bodies::restoreShown() {
  // Unless something moved the transform in the meantime. Only dynamic bodies
  // are ever drawn in between.
  for (int bi : dynamicSlots) {
    BodySlot& b = bodies[static_cast<size_t>(bi)];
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

}  // namespace hv::physics_detail
