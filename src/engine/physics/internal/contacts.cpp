/*
 * Turns the manifolds left by a step into enter events. collect() maps manifold points back to
 * collider slots, keeps one touching point per collider pair, and queues a contact for a pair that
 * the previous collect() did not have. deliver() drains that queue and calls the hooks of both
 * sides. The two share the pair list and the queue, so collect() should run once after each step,
 * with deliver() after it: a pair that stays in touch gives one event, and gives another after a
 * collect() that missed it.
 */
#include "engine/physics/internal/contacts.h"

#include <algorithm>
#include <exception>
#include <string>
#include <tuple>

#include "engine/base/log.h"
#include "engine/core/internal/guarded.h"
#include "engine/core/object.h"
#include "engine/core/scene_object.h"
#include "engine/physics/internal/bodies.h"
#include "engine/physics/internal/bullet_bridge.h"
#include "engine/physics/internal/query_grid.h"

namespace hv::physics_detail {

// The object's user index tells its kind: zero and up is a collider slot, and -2 and below is a
// body slot stored as -2 - slot, so -2 is body 0 and -5 is body 3. An index of -1 decodes to body
// -1 and yields -1, which collect() skips.
int Contacts::colliderOf(const btCollisionObject* o, int childIndex) const {
  int u = o->getUserIndex();
  if (u >= 0) return u;
  int bi = -2 - u;
  if (bi < 0 || bi >= static_cast<int>(world_.bodies.size())) return -1;
  const BodySlot& b = world_.bodies[bi];
  if (b.member0 < 0) return -1;
  // The child index is used directly on `members`, so the compound's children must stand in the
  // same order as the members. An index out of range falls back to the first member.
  if (b.hasCompound && childIndex >= 0 && childIndex < static_cast<int>(b.members.size()))
    return b.members[childIndex];
  return b.member0;
}

// For an index of -1 the cast wraps to a huge slot number, so the bounds test fails and the answer
// is false; collect() then looks at each point and drops it.
bool Contacts::oneCollider(const btCollisionObject* o) const {
  int u = o->getUserIndex();
  if (u >= 0) return true;
  size_t bi = static_cast<size_t>(-2 - u);
  return bi < world_.bodies.size() && !world_.bodies[bi].hasCompound;
}

void Contacts::collect() {
  touches.clear();
  // Every registered collider alive as of the last look and nothing killed
  // since (what registers later was alive then): no collider need be read.
  const bool allAlive = index_.killsAllAlive == ObjectTable::killCount();
  int n = bullet_.dispatcher.getNumManifolds();
  for (int i = 0; i < n; ++i) {
    btPersistentManifold* m = bullet_.dispatcher.getManifoldByIndexInternal(i);
    int np = m->getNumContacts();
    // Between two single colliders every point names the same pair: its first
    // touching point is the one kept, and the rest need no look.
    const bool single = oneCollider(m->getBody0()) && oneCollider(m->getBody1());
    for (int j = 0; j < np; ++j) {
      const btManifoldPoint& pt = m->getContactPoint(j);
      // A manifold also holds points that are near but still apart; those have a positive
      // distance. Exactly zero counts as touching.
      if (pt.getDistance() > 0.0f) continue;
      int ca = colliderOf(m->getBody0(), pt.m_index0);
      int cb = colliderOf(m->getBody1(), pt.m_index1);
      if (ca < 0 || cb < 0 || ca == cb) continue;
      const ColSlot& sa = world_.cols[ca];
      const ColSlot& sb = world_.cols[cb];
      if (!sa.c || !sb.c || (!allAlive && (!sa.c->alive() || !sb.c->alive()))) continue;
      // Ordering by sequence number gives a pair the same key whichever side Bullet put first:
      // sequences 9 and 4 become (4, 9) with `swapped` set.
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
    // The found-order `n` breaks ties, so the unstable sort still puts a pair's first point first,
    // and that is the one std::unique keeps below.
    return std::tie(x.lo, x.hi, x.n) < std::tie(y.lo, y.hi, y.n);
  });
  touches.erase(std::unique(touches.begin(), touches.end(),
                            [](const Touch& x, const Touch& y) { return x.lo == y.lo && x.hi == y.hi; }),
                touches.end());
  pairs.clear();
  pairs.reserve(touches.size());
  for (const Touch& t : touches) {
    pairs.emplace_back(t.lo, t.hi);
    // `previousPairs` was filled from sorted touches, which is what makes the binary search valid.
    if (std::binary_search(previousPairs.begin(), previousPairs.end(), pairs.back())) continue;
    const btManifoldPoint& pt = *t.pt;
    Contact c;
    c.lo = t.lo;
    c.hi = t.hi;
    c.a = world_.cols[t.ca].c;
    c.b = world_.cols[t.cb].c;
    Vec3 pa = toVec(pt.getPositionWorldOnA()), pb = toVec(pt.getPositionWorldOnB());
    c.point = (pa + pb) * 0.5f;
    c.normalOnB = toVec(pt.m_normalWorldOnB);  // points from B towards A
    // After a swap our `a` is Bullet's side B, so the normal is turned to keep pointing from our b
    // to our a.
    if (t.swapped) c.normalOnB = -c.normalOnB;
    c.velA = world_.velocityOf(t.ca);
    c.velB = world_.velocityOf(t.cb);
    c.trigger = world_.cols[t.ca].c->isTrigger || world_.cols[t.cb].c->isTrigger;
    pending.push_back(std::move(c));
  }
  std::swap(previousPairs, pairs);
}

void Contacts::deliverTo(SceneObject& obj, const Contact& c, bool sideA) {
  Collider* self = sideA ? c.a.get() : c.b.get();
  Collider* other = sideA ? c.b.get() : c.a.get();
  if (!self || !other) return;
  auto& comps = obj.components();
  // Goes by index and reads the size again each turn, because a hook may add components while the
  // loop runs.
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
      guarded(*comp, "onTriggerEnter", [&] { comp->onTriggerEnter(tc); });
    } else {
      if (!(hooks & kHookCollision)) continue;
      Collision col;
      col.other = Ref<SceneObject>(other->sceneObject());
      col.otherBody = Ref<SceneObject>(other->bodyObject());
      col.otherCollider = Ref<Component>(other);
      col.point = c.point;
      // Each side gets the normal pointing towards itself and its own velocity minus the other's.
      // If A falls at (0, -3, 0) onto a resting B, A is told (0, -3, 0), B is told (0, 3, 0), and
      // both get a speed of 3.
      col.normal = sideA ? c.normalOnB : -c.normalOnB;
      col.relativeVelocity = sideA ? c.velA - c.velB : c.velB - c.velA;
      col.relativeSpeed = glm::length(col.relativeVelocity);
      guarded(*comp, "onCollisionEnter", [&] { comp->onCollisionEnter(col); });
    }
    // One dead collider does not end the delivery; the remaining components still hear of the
    // contact until both are dead.
    if (!self->alive() && !other->alive()) return;
  }
}

void Contacts::deliver() {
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
      // Both objects are looked up before any hook of this side runs, and read again through the
      // Refs afterwards, since the first delivery may change or destroy them.
      Ref<SceneObject> own(self->sceneObject());
      Ref<SceneObject> body(self->bodyObject());
      if (SceneObject* o = own.get()) deliverTo(*o, c, side == 0);
      // A collider on a child of the body's object reports to both objects, its own first. When
      // they are the same object it is told once.
      if (body != own)
        if (SceneObject* o = body.get()) deliverTo(*o, c, side == 0);
    }
  }
  events.clear();
  delivering.swap(events);
}

}  // namespace hv::physics_detail
