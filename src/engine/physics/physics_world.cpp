/*
 * Ties collider and rigid body components to a Bullet simulation and runs it step by step. Enabled
 * components wait in pending lists until flushPending registers them with Bodies, and their slot_
 * tells which state they are in. physicsStep takes poses in from the transforms, advances Bullet,
 * writes poses back and collects contacts, which afterPhysicsStep then delivers. render puts
 * in-between poses on the transforms for drawing, and beginFrame has to take them off again before
 * the next frame's work. Queries are handed on to Impl's query object.
 */
#include "engine/physics/physics_world.h"

#include <algorithm>
#include <string>

#include "engine/base/log.h"
#include "engine/core/object.h"
#include "engine/core/report.h"
#include "engine/core/scene_object.h"
#include "engine/core/world.h"
#include "engine/physics/collider.h"
#include "engine/physics/internal/bodies.h"
#include "engine/physics/internal/bullet_bridge.h"
#include "engine/physics/internal/contacts.h"
#include "engine/physics/internal/geometry.h"
#include "engine/physics/internal/layer_collisions.h"
#include "engine/physics/internal/queries.h"
#include "engine/physics/internal/query_grid.h"
#include "engine/physics/rigidbody.h"

namespace hv {

using physics_detail::Bodies;
using physics_detail::bt;
using physics_detail::ShapeDesc;
using physics_detail::toVec;

// The pieces of the world, each given the others it works with: Bullet's world
// asks the bodies for layers, the bodies tell the query index of every moved
// collider, the contacts read Bullet's manifolds and the bodies, the queries
// read the index (and have the world and the bodies bring it up to date).
struct PhysicsWorld::Impl {
  // The PhysicsWorld is itself still being constructed and its impl_ is empty at this point, so
  // Queries may keep the reference but not call through it yet.
  explicit Impl(PhysicsWorld& world) : queries(world, bodies, grid) {}

  // Order matters: bullet gets a reference to bodies, and bodies one to grid, before those are
  // constructed, so these constructors may bind the references but not use them. Destruction runs
  // in reverse, so contacts and queries go while the pieces they refer to still exist.
  physics_detail::BulletWorld bullet{bodies};
  physics_detail::Bodies bodies{bullet, grid};
  physics_detail::QueryGrid grid{bodies.cols};
  physics_detail::Contacts contacts{bullet, bodies, grid};
  physics_detail::Queries queries;

  // Held as Refs because a component can be destroyed while it waits; flushPending skips those
  // that no longer resolve.
  std::vector<Ref<Collider>> pendingCols;
  std::vector<Ref<Rigidbody>> pendingBodies;
};

PhysicsWorld::PhysicsWorld(World& world) : world_(world), impl_(std::make_unique<Impl>(*this)) {
  // Bullet starts with a gravity of its own, so the value that gravity() reports is handed over at
  // once.
  impl_->bullet.dyn.setGravity(bt(gravity_));
}

PhysicsWorld::~PhysicsWorld() {
  // Components still registered hold slot numbers into this world.
  for (auto& s : impl_->bodies.cols)
    if (s.c && ObjectTable::notFreed(s.c->id(), s.c)) s.c->slot_ = -1;
  for (auto& b : impl_->bodies.bodies)
    if (b.rb && ObjectTable::notFreed(b.rb->id(), b.rb)) b.rb->slot_ = -1;
  // Waiting components hold kPending. They go back to -1 because addCollider and addBody turn away
  // every other value, which would keep them out of any later world.
  for (auto& r : impl_->pendingCols)
    if (Collider* c = r.get()) c->slot_ = -1;
  for (auto& r : impl_->pendingBodies)
    if (Rigidbody* b = r.get()) b->slot_ = -1;
}

void PhysicsWorld::setGravity(const Vec3& g) {
  gravity_ = g;
  impl_->bullet.dyn.setGravity(bt(g));
  // Bullet's call above also overwrites the gravity of individual bodies, so those with useGravity
  // off are put back to zero. Dynamic bodies are woken, since a sleeping one would not respond to
  // the change.
  for (auto& b : impl_->bodies.bodies)
    if (b.rb && b.body) {
      if (!b.rb->useGravity) b.body->setGravity(btVector3(0, 0, 0));
      if (!b.kinematic) b.body->activate(true);
    }
}

// Components still waiting in the pending lists are not counted.
size_t PhysicsWorld::colliderCount() const { return impl_->bodies.liveCols; }
size_t PhysicsWorld::bodyCount() const { return impl_->bodies.liveBodies; }

// The slot_ states: -1 is not registered, kPending is waiting, 0 and up is an index into Bodies. A
// test for slot_ < 0 covers both of the first two.
constexpr int32_t kPending = -2;

// Only queues the collider. The slot test makes a second call harmless, so a component stands in
// the list once.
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

// Turns waiting components into registered ones. An entry is passed over if its component is gone
// or its slot no longer says kPending, and dropped if the component is not active and enabled by
// now.
void PhysicsWorld::flushPending() {
  Impl& m = *impl_;
  if (m.pendingCols.empty() && m.pendingBodies.empty()) return;
  // Bodies first, so that their colliders join them.
  auto bodies = std::move(m.pendingBodies);
  // The lists are emptied before the loops run, so a component added during registration lands in
  // a fresh list and waits for the next flush instead of disturbing the iteration.
  m.pendingBodies.clear();
  for (auto& r : bodies)
    if (Rigidbody* rb = r.get(); rb && rb->slot_ == kPending) {
      // Reset before the active check, so a component that is not registered now can be added
      // again later.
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

void PhysicsWorld::registerCollider(Collider& c) { impl_->bodies.registerCollider(c); }

void PhysicsWorld::removeCollider(Collider& c) {
  // A collider enabled and disabled again before any flush never reached Bodies, so taking it off
  // the list is all there is to undo.
  if (c.slot_ == kPending) {
    std::erase_if(impl_->pendingCols, [&](const Ref<Collider>& r) { return r.id() == c.id(); });
    c.slot_ = -1;
    return;
  }
  impl_->bodies.removeCollider(c);
}

void PhysicsWorld::registerBody(Rigidbody& rb) { impl_->bodies.registerBody(rb); }

void PhysicsWorld::removeBody(Rigidbody& rb) {
  if (rb.slot_ == kPending) {
    std::erase_if(impl_->pendingBodies, [&](const Ref<Rigidbody>& r) { return r.id() == rb.id(); });
    rb.slot_ = -1;
    return;
  }
  impl_->bodies.removeBody(rb);
}

void PhysicsWorld::shapeChanged(Collider& c) { impl_->bodies.shapeChanged(c); }

void PhysicsWorld::bodySettingsChanged(Rigidbody& rb) {
  // A body that is not registered has nothing to rebuild; a waiting one goes through registerBody
  // later, with the fields it has then.
  if (rb.slot_ < 0) return;
  impl_->bodies.markDirty(impl_->bodies.of(rb));
  impl_->bodies.rebuildDirtyBodies();
}

// The source depends on the body: a kinematic one reports the velocity measured from its moves, a
// dynamic one Bullet's, and one without a Bullet body the value stored on the component.
Vec3 PhysicsWorld::bodyVelocity(const Rigidbody& rb) const {
  auto& b = impl_->bodies.of(rb);
  if (b.body && b.kinematic) return b.preVelocity;  // measured on its pose, parked or not
  return b.body ? toVec(b.body->getLinearVelocity()) : rb.velocity_;
}

void PhysicsWorld::setBodyVelocity(Rigidbody& rb, const Vec3& v) {
  // Pending rebuilds go first, so that the velocity reaches the body in its current form and is
  // not set on one about to be rebuilt.
  impl_->bodies.rebuildDirtyBodies();
  auto& b = impl_->bodies.of(rb);
  // The velocity of a kinematic body follows from its transform, so a set value is ignored.
  if (!b.body || b.kinematic) return;
  b.body->setLinearVelocity(bt(v));
  // Setting a velocity does not wake a Bullet body, and a sleeping one is not moved.
  b.body->activate(true);
}

Vec3 PhysicsWorld::bodyAngularVelocity(const Rigidbody& rb) const {
  auto& b = impl_->bodies.of(rb);
  if (b.body && b.kinematic) return b.kinematicSpin;
  return b.body ? toVec(b.body->getAngularVelocity()) : rb.angularVelocity_;
}

void PhysicsWorld::setBodyAngularVelocity(Rigidbody& rb, const Vec3& w) {
  impl_->bodies.rebuildDirtyBodies();
  auto& b = impl_->bodies.of(rb);
  if (!b.body || b.kinematic) return;
  b.body->setAngularVelocity(bt(w));
  b.body->activate(true);
}

// Force and Acceleration add to the force Bullet applies over the next step, while Impulse and
// VelocityChange alter the velocity at once. With mass 2 and f = 10, Acceleration applies a force
// of 20, Impulse adds 5 to the velocity and VelocityChange adds 10.
void PhysicsWorld::addBodyForce(Rigidbody& rb, const Vec3& f, ForceMode mode) {
  impl_->bodies.rebuildDirtyBodies();
  auto& b = impl_->bodies.of(rb);
  if (!b.body || b.kinematic) return;
  // Keeps the division for Impulse finite: a mass of 0 or less counts as 0.0001.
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
  auto& b = impl_->bodies.of(rb);
  if (!b.body || b.kinematic) return;
  // Read back from the transform because p or q may be null; the part not given keeps its current
  // value.
  Vec3 np = rb.transform().position();
  Quat nq = rb.transform().rotation();
  btTransform tr = Bodies::bulletPose(b, np, nq);
  b.body->setWorldTransform(tr);
  // Bullet keeps a second pose for interpolation; left alone, it would still hold the place before
  // the move.
  b.body->setInterpolationWorldTransform(tr);
  b.body->activate(true);
  b.writtenPos = np;
  b.writtenRot = nq;
  // The member colliders move along and the query index is marked stale, so queries made before
  // the next step find the body at its new place.
  impl_->bodies.placeMembers(b, np, nq);
  impl_->grid.dirty = true;
}

// A dynamic body's pose comes from Bullet, not from the transform, which may carry a drawn pose
// between steps. Kinematic bodies and those without a Bullet body follow the transform.
Vec3 PhysicsWorld::bodyPosition(const Rigidbody& rb) const {
  auto& b = impl_->bodies.of(rb);
  if (!b.body || b.kinematic) return rb.transform().position();
  Vec3 p;
  Quat q;
  Bodies::objectPose(b, b.body->getWorldTransform(), p, q);
  return p;
}

Quat PhysicsWorld::bodyRotation(const Rigidbody& rb) const {
  auto& b = impl_->bodies.of(rb);
  if (!b.body || b.kinematic) return rb.transform().rotation();
  Vec3 p;
  Quat q;
  Bodies::objectPose(b, b.body->getWorldTransform(), p, q);
  return q;
}

bool PhysicsWorld::bodySleeping(const Rigidbody& rb) const {
  auto& b = impl_->bodies.of(rb);
  return b.body && !b.kinematic && !b.body->isActive();
}

void PhysicsWorld::wakeBody(Rigidbody& rb) {
  auto& b = impl_->bodies.of(rb);
  if (b.body && !b.kinematic) b.body->activate(true);  // kinematic ones never sleep
}

bool PhysicsWorld::colliderShape(const Collider& c, ShapeDesc& out) const {
  // Flushing from a const method lets a collider enabled a moment ago already have a shape to
  // report.
  const_cast<PhysicsWorld*>(this)->flushPending();
  int idx = c.slot_;
  // The slot alone is not proof: the entry must also point back at this very collider. On failure
  // `out` is left untouched.
  if (idx < 0 || idx >= static_cast<int>(impl_->bodies.cols.size()) || impl_->bodies.cols[idx].c != &c)
    return false;
  impl_->bodies.rebuildDirtyBodies();
  out = impl_->bodies.cols[idx].shape;
  return true;
}

// The opening moves of physicsStep with zero elapsed time and no simulation: poses are taken over,
// but nothing advances. The index is marked stale so the next query sees them.
void PhysicsWorld::syncTransforms() {
  Impl& m = *impl_;
  flushPending();
  m.bodies.rebuildDirtyBodies();
  m.bodies.pullOwnObjects();
  m.bodies.pullBodies(0);
  m.grid.dirty = true;
}

void PhysicsWorld::physicsStep(float dt) {
  Impl& m = *impl_;
  // Existing contacts were made under the earlier layer table. Dropping them when the revision
  // changes lets every pair be judged by the new one.
  if (uint64_t r = physics_detail::layerCollisionsRevision(); r != m.bullet.layerRevision) {
    m.bullet.layerRevision = r;
    m.bullet.dropAllContacts();
  }
  // Registration and rebuilds come before the poses are pulled, so bodies that are new or changed
  // take part in this very step.
  flushPending();
  m.bodies.rebuildDirtyBodies();
  m.bodies.pullOwnObjects();
  m.bodies.pullBodies(dt);
  m.bodies.admitWaiting();
  m.bodies.refreshLayerEpoch();
  // Zero substeps makes Bullet advance once by exactly dt, instead of cutting the time into fixed
  // substeps of its own and carrying a remainder over.
  m.bullet.dyn.stepSimulation(dt, 0);
  m.bodies.pushBodies();
  // The list holds Refs, so a body that has gone in the meantime is skipped. Names are read before
  // destroy is called.
  for (const Ref<Rigidbody>& rb : m.bodies.fallen)
    if (Rigidbody* r = rb.get()) {
      Log::warning(r->sceneObject().name() + " fell out of the world and is removed");
      if (Reporter* report = world_.reporter()) {
        const SceneObject& o = r->sceneObject();
        report->count(kFellReportGroup, o.templateName().empty() ? o.name() : o.templateName());
      }
      world_.destroy(&r->sceneObject());
    }
  m.bodies.fallen.clear();
  // Any registered body may have moved in the step; a world of colliders alone keeps its index.
  if (m.bodies.liveBodies > 0) m.grid.dirty = true;
  m.contacts.collect();
}

// Kept apart from collect(), so callbacks run after the step has finished and not in the midst of
// it.
void PhysicsWorld::afterPhysicsStep() { impl_->contacts.deliver(); }

void PhysicsWorld::render() {
  // The part of a step the clock has run past the last one: with a 20 ms step, 5 ms left over give
  // 0.25. The casts keep the fraction, which integer division would cut to 0, and the clamp holds
  // it to at most one step.
  const double alpha = std::clamp(
      static_cast<double>(world_.time().accumulatorNs) / static_cast<double>(TimeState::kFixedStepNs), 0.0,
      1.0);
  impl_->bodies.showBetweenSteps(static_cast<float>(alpha));
}

// Until this has run, anything that reads the transform of an interpolated body gets the drawn
// pose instead of the simulated one.
void PhysicsWorld::beginFrame() {
  // The drawn poses go; the exact ones come back.
  impl_->bodies.restoreShown();
}

// ----- queries

bool PhysicsWorld::raycast(const Vec3& origin, const Vec3& direction, RaycastHit* hit, float maxDistance,
                           uint32_t layerMask, QueryTriggers triggers, bool withBody) {
  // No flush here or in the queries below: the query object refers to this world and its bodies
  // and has them bring the index up to date.
  return impl_->queries.raycast(origin, direction, hit, maxDistance, layerMask, triggers, withBody);
}

void PhysicsWorld::raycastAll(const Vec3& origin, const Vec3& direction, float maxDistance,
                              uint32_t layerMask, QueryTriggers triggers, std::vector<RaycastHit>& out,
                              size_t limit) {
  impl_->queries.raycastAll(origin, direction, maxDistance, layerMask, triggers, out, limit);
}

void PhysicsWorld::overlapSphere(const Vec3& center, float radius, uint32_t layerMask, QueryTriggers triggers,
                                 std::vector<Collider*>& out, size_t limit,
                                 std::vector<SceneObject*>* objects) {
  impl_->queries.overlapSphere(center, radius, layerMask, triggers, out, limit, objects);
}

bool PhysicsWorld::sphereHolds(const Collider& c, const Vec3& center, float radius, uint32_t layerMask,
                               QueryTriggers triggers) {
  return impl_->queries.sphereHolds(c, center, radius, layerMask, triggers);
}

void PhysicsWorld::overlapBox(const Vec3& center, const Vec3& halfExtents, const Quat& rotation,
                              uint32_t layerMask, QueryTriggers triggers, std::vector<Collider*>& out) {
  impl_->queries.overlapBox(center, halfExtents, rotation, layerMask, triggers, out);
}

}  // namespace hv
