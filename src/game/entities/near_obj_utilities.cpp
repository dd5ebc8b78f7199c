/*
 * Finds the nearest object around a searcher by component or tag, in some queries only when a ray
 * reaches it. Candidates come from a sphere overlap or from the caller's array; the near_detail
 * helpers test, measure and order them, and the query families differ in where they overlap, where
 * they aim and whether they cast. LazyVisibilityFilter puts each ray off until a search asks for
 * that slot and then keeps the answer. Static queries empty their output before anything else,
 * while those returning findedObject leave its former value when the class name is unknown.
 */
#include "game/entities/near_obj_utilities.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/physics/physics.h"

namespace Halvane {

namespace near_detail {

const hv::ComponentClass* classNamed(std::string_view name) { return hv::ComponentRegistry::find(name); }

bool hasComponent(const hv::SceneObject& obj, const hv::ComponentClass* cls) {
  // A null class matches nothing. The queries that ignore a class rely on this: an unknown name to
  // ignore excludes nobody, while an unknown wanted name ends the search early.
  if (!cls) return false;
  for (const auto& c : obj.components())
    if (c->alive() && c->componentClass().isA(*cls)) return true;
  return false;
}

float sqrDistance(const hv::Vec3& a, const hv::Vec3& b) {
  const hv::Vec3 d = a - b;
  return glm::dot(d, d);
}

bool lineOfSight(const hv::Vec3& origin, const hv::Vec3& aim, const hv::SceneObject& candidate,
                 const hv::SceneObject& searcher) {
  hv::RaycastHit hit;
  // aim gives just the direction, so the candidate also counts when the ray meets it beyond that
  // point. Objects are compared, not colliders, so any collider of the candidate will do.
  if (!hv::Physics::raycast(origin, aim - origin, hit)) return false;
  // A hit on the searcher's own body is not passed through; it fails the candidate behind it. The
  // second test matters when the candidate is the searcher itself, which must not find itself.
  return hit.object == &candidate && hit.object != &searcher;
}

void sortCandidates(std::vector<Candidate>& c) {
  // std::sort is not stable, so the index has to settle equal distances: {4, 7} and {4, 2} come
  // out as index 2, then 7, which is array order.
  std::sort(c.begin(), c.end(), [](const Candidate& a, const Candidate& b) {
    return a.d < b.d || (a.d == b.d && a.index < b.index);
  });
}

namespace {
// "a comes out after b": std::make_heap keeps the greatest on top.
bool laterCandidate(const Candidate& a, const Candidate& b) {
  // The operands are swapped on purpose: {4, 7} ranks below {4, 2}, so index 2 reaches the top
  // first. The order must agree with sortCandidates, or the two kinds of search would settle ties
  // differently.
  return b.d < a.d || (b.d == a.d && b.index < a.index);
}
}  // namespace

CandidateHeap::CandidateHeap(std::vector<Candidate>& items) : items_(items) {
  // Building the heap is linear and each pop logarithmic, which beats a full sort when few
  // candidates are taken. The vector is held by reference, so it must outlive the heap and not be
  // changed from outside meanwhile.
  std::make_heap(items_.begin(), items_.end(), laterCandidate);
}

Candidate CandidateHeap::pop() {
  // pop_heap moves the nearest candidate to the back and repairs the heap over the rest, so it
  // must run before back() is read. The heap must not be empty; nearestOf checks that before each
  // pop.
  std::pop_heap(items_.begin(), items_.end(), laterCandidate);
  const Candidate c = items_.back();
  items_.pop_back();
  return c;
}

}  // namespace near_detail

using near_detail::classNamed;
using near_detail::hasComponent;

std::vector<hv::Collider*> overlapAround(const hv::Vec3& center, float radius) {
  return hv::Physics::overlapSphere(center, radius);
}

void overlapAround(const hv::Vec3& center, float radius, CollidersAround& out,
                   const hv::SceneObject* leaveOut) {
  hv::Physics::overlapSphere(center, radius, out.colliders, out.objects);
  // Taken straight after the overlap. Read after a later destruction, the count would vouch for a
  // collider that is already gone.
  out.kills = hv::ObjectTable::killCount();
  if (!leaveOut) return;
  // Compacted in place by object, the colliders themselves never read.
  size_t kept = 0;
  // kept never passes i, so no entry is overwritten before it is read, and the order survives for
  // tie-breaking. Both lists move together: objects A, S, B without S become A, B, and both are
  // cut to 2.
  for (size_t i = 0; i < out.objects.size(); ++i) {
    if (out.objects[i] == leaveOut) continue;
    out.colliders[kept] = out.colliders[i];
    out.objects[kept] = out.objects[i];
    ++kept;
  }
  out.colliders.resize(kept);
  out.objects.resize(kept);
}

namespace {
// The buffers not lent out; each lease takes the last and puts it back.
std::vector<std::unique_ptr<CollidersAround>>& aroundPool() {
  // A buffer is made just when the pool is empty, so the pool grows to the largest number of
  // leases that were out at once and no further.
  static std::vector<std::unique_ptr<CollidersAround>> pool;
  return pool;
}
}  // namespace

AroundLease::AroundLease() {
  auto& pool = aroundPool();
  if (pool.empty()) pool.push_back(std::make_unique<CollidersAround>());
  // Ownership passes to the lease here, and pop_back then removes an empty pointer instead of
  // freeing the buffer. The lease clears nothing: the buffer still holds the lists and capacity of
  // its last use.
  around_ = pool.back().release();
  pool.pop_back();
}

// Wraps the raw pointer in a unique_ptr again, so the pool owns the buffer once more. This is why
// a lease cannot be copied: two destructors would hand back the same buffer twice.
AroundLease::~AroundLease() { aroundPool().emplace_back(around_); }

namespace {

hv::Vec3 originOf(const hv::Transform& t, float add_Y) { return t.position() + hv::Vec3(0, add_Y, 0); }

// One visibility ray: the first collider it meets, ignoring triggers, on every layer.
hv::Collider* firstSeen(const hv::Vec3& origin, const hv::Vec3& aim, float maxDistance) {
  hv::RaycastHit hit;
  if (!hv::Physics::raycast(origin, aim - origin, hit, maxDistance, hv::Physics::kAllLayers,
                            hv::QueryTriggers::Ignore))
    return nullptr;
  return hit.collider;
}

}  // namespace

// ---- NearObiUtilitiesSimpleStatic ----

void NearObiUtilitiesSimpleStatic::SimpleRaycastAll(const hv::Vec3& position, ColliderSpan colliders, float,
                                                    float add_Y,
                                                    std::vector<hv::Collider*>& collidersOutput) {
  // Sized like the input, so slot i always answers for collider i. Empty or dead colliders keep
  // the null written here, which reads the same as a ray that met nothing.
  collidersOutput.assign(colliders.size(), nullptr);
  if (colliders.empty()) return;
  const hv::Vec3 origin = position + hv::Vec3(0, add_Y, 0);
  for (size_t i = 0; i < colliders.size(); ++i) {
    hv::Collider* c = colliders[i];
    if (!c || !c->alive()) continue;
    collidersOutput[i] = firstSeen(origin, c->transform().position() + hv::Vec3(0, 0.2f, 0), INFINITY);
  }
}

void NearObiUtilitiesSimpleStatic::NearestTargetComponent(const hv::Transform& transform, float add_Y,
                                                          ColliderSpan importedColliders,
                                                          std::string_view componenter,
                                                          hv::Ref<hv::SceneObject>& findedObject) {
  // An unknown name becomes a null class, and the overload below then leaves the output empty.
  NearestTargetComponent(transform, add_Y, importedColliders, classNamed(componenter), findedObject);
}

void NearObiUtilitiesSimpleStatic::NearestTargetComponent(const hv::Transform& transform, float add_Y,
                                                          ColliderSpan importedColliders,
                                                          const hv::ComponentClass* componenter,
                                                          hv::Ref<hv::SceneObject>& findedObject) {
  // Reset ahead of the class check, so a null class gives an empty result and not the previous
  // find.
  findedObject.reset();
  if (!componenter) return;
  // nearestInSlots compares distances before it calls the test, so the walk over an object's
  // components runs just for candidates nearer than the best so far.
  findedObject =
      near_detail::nearestInSlots(originOf(transform, add_Y), importedColliders,
                                  [&](const hv::SceneObject& o) { return hasComponent(o, componenter); });
}

void NearObiUtilitiesSimpleStatic::NearestTargetComponent(const hv::Transform& transform, float add_Y,
                                                          ColliderSpan importedColliders,
                                                          std::string_view componenter,
                                                          std::string_view IgnoreComponenter,
                                                          hv::Ref<hv::SceneObject>& findedObject) {
  findedObject.reset();
  const hv::ComponentClass* want = classNamed(componenter);
  const hv::ComponentClass* ignore = classNamed(IgnoreComponenter);
  // Only the wanted class is required. A null ignore class makes the second hasComponent false,
  // and the query then behaves like the one without an ignored name.
  if (!want) return;
  findedObject = near_detail::nearestInSlots(
      originOf(transform, add_Y), importedColliders,
      [&](const hv::SceneObject& o) { return hasComponent(o, want) && !hasComponent(o, ignore); });
}

void NearObiUtilitiesSimpleStatic::NearestTargetTag(const hv::Transform& transform, float add_Y,
                                                    ColliderSpan importedColliders, std::string_view tag,
                                                    hv::Ref<hv::SceneObject>& findedObject) {
  findedObject.reset();
  const hv::Vec3 origin = originOf(transform, add_Y);
  hv::SceneObject* best = nullptr;
  // Starting from infinity lets the first candidate at a finite distance win. An infinite or NaN
  // distance fails the comparison below and is never chosen.
  float bestD = INFINITY;
  const int16_t n = static_cast<int16_t>(importedColliders.size());
  for (int16_t i = 0; i < n; ++i) {
    hv::Collider* c = importedColliders[static_cast<size_t>(i)];
    if (!c || !c->alive()) continue;
    hv::SceneObject& o = c->sceneObject();
    // Measured to the object's position, which is why this loop does not use nearestInSlots: a
    // collider on an offset transform would rank differently there.
    const float d = near_detail::sqrDistance(origin, o.transform().position());
    // The cheap distance test goes first, so tags are compared just for candidates that could win.
    if (d < bestD && o.compareTag(tag)) {
      best = &o;
      bestD = d;
    }
  }
  findedObject = best;
}

// ---- LazyVisibilityFilter ----

LazyVisibilityFilter::LazyVisibilityFilter(const hv::Vec3& position, ColliderSpan colliders, float add_Y,
                                           const hv::SceneObject* looker)
    : origin_(position + hv::Vec3(0, add_Y, 0)),
      colliders_(colliders),
      looker_(looker),
      seen_(colliders.size(), notCast()) {}

LazyVisibilityFilter::LazyVisibilityFilter(const hv::Vec3& position, const CollidersAround& around,
                                           float add_Y, const hv::SceneObject* looker)
    : LazyVisibilityFilter(position, around.colliders, add_Y, looker) {
  // A raw pointer into the list, as colliders_ is a view of its neighbour. Refilling or resizing
  // around while the filter is in use would leave both dangling.
  objects_ = around.objects.data();
  // While this equals the global kill count, live() skips alive(). After any object is destroyed
  // it asks each collider again.
  kills_ = around.kills;
}

hv::Collider* LazyVisibilityFilter::seen(size_t i) {
  if (i >= colliders_.size()) return nullptr;
  // Null is a settled answer, so a separate marker tells a slot that was never asked from one
  // whose ray met nothing. Without it every miss would be cast again.
  if (seen_[i] != notCast()) return seen_[i];
  // Stored before the work starts, so each early return below leaves a remembered miss.
  seen_[i] = nullptr;
  hv::Collider* c = live(i);
  if (!c) return nullptr;
  // objectAt dereferences the slot, so it must come after live() has ruled out empty and dead
  // colliders.
  const hv::Vec3 dir = objectAt(i).transform().position() + hv::Vec3(0, 0.2f, 0) - origin_;
  // People stand on the very same spot where they were placed together: the
  // ray at one of them is the ray at the last, and meets what it met. Nothing
  // moves during a search, so the answer stands.
  if (lastCast_ && dir == lastDir_) {
    // The origin is fixed for the filter's lifetime, so an equal direction means the same ray. The
    // answer is copied into this slot and rays_ stays as it was.
    seen_[i] = lastSeen_;
    return lastSeen_;
  }
  lastCast_ = true;
  lastDir_ = dir;
  // Cleared before the cast, so a ray that meets nothing is remembered as a miss for the next
  // candidate in the same direction and not as the hit before it.
  lastSeen_ = nullptr;
  hv::RaycastHit hit;
  ++rays_;
  if (!hv::Physics::raycastWithoutBody(origin_, dir, hit, INFINITY, hv::Physics::kAllLayers,
                                       hv::QueryTriggers::Ignore))
    return nullptr;
  if (looker_ && hit.object == looker_) {
    // Just inside the own body a ray no longer meets it.
    const float len = glm::length(dir);
    // Dividing by the length makes the step 0.01 whatever the distance: for a direction of length
    // 5 the factor is 0.002, and 5 x 0.002 = 0.01. The second ray keeps the same direction and so
    // stays on the same line.
    const hv::Vec3 from = hit.point + dir * (kStepIntoBody / len);
    // Counted again, so a ray that goes on through the looker adds 2 to raysCast().
    ++rays_;
    if (!hv::Physics::raycastWithoutBody(from, dir, hit, INFINITY, hv::Physics::kAllLayers,
                                         hv::QueryTriggers::Ignore))
      return nullptr;
  }
  seen_[i] = hit.collider;
  lastSeen_ = hit.collider;
  return seen_[i];
}

// ---- NearObiUtilitiesSimple ----

std::vector<hv::Collider*> NearObiUtilitiesSimple::SimpleRaycastAll(const hv::Vec3& position,
                                                                    ColliderSpan colliders, float radius,
                                                                    float add_Y) {
  std::vector<hv::Collider*> out;
  if (colliders.empty()) return out;
  NearObiUtilitiesSimpleStatic::SimpleRaycastAll(position, colliders, radius, add_Y, out);
  return out;
}

std::vector<hv::Collider*> NearObiUtilitiesSimple::SimpleRaycastAllNonAlloc(const hv::Vec3& position,
                                                                            ColliderSpan colliders,
                                                                            float radius, float add_Y,
                                                                            int BUFFER_SIZE) {
  const size_t slots = BUFFER_SIZE > 0 ? static_cast<size_t>(BUFFER_SIZE) : 0;
  // Slots past the colliders stay null: a BUFFER_SIZE of 8 with 3 colliders returns 8 slots, the
  // last 5 null. A size of zero or less returns an empty vector.
  std::vector<hv::Collider*> out(slots, nullptr);
  const hv::Vec3 origin = position + hv::Vec3(0, add_Y, 0);
  const size_t n = std::min(slots, colliders.size());
  // Hits come nearest first, so the first one is the nearest to the origin.
  std::vector<hv::RaycastHit> hits(std::max<size_t>(slots, 1));
  for (size_t i = 0; i < n; ++i) {
    hv::Collider* c = colliders[i];
    if (!c || !c->alive()) continue;
    const hv::Vec3 aim = c->transform().position() + hv::Vec3(0, 0.2f, 0);
    const int found = hv::Physics::raycastNonAlloc(origin, aim - origin, hits, radius,
                                                   hv::Physics::kAllLayers, hv::QueryTriggers::Ignore);
    // hits is reused by every ray and may still hold an earlier one's result, so it is read just
    // when this ray found something.
    if (found > 0) out[i] = hits[0].collider;
  }
  return out;
}

std::vector<hv::Collider*> NearObiUtilitiesSimple::SimpleOverlapSphere(const hv::Vec3& position, float radius,
                                                                       int BUFFER_SIZE) {
  std::vector<hv::Collider*> buffer(BUFFER_SIZE > 0 ? static_cast<size_t>(BUFFER_SIZE) : 0, nullptr);
  const int found = hv::Physics::overlapSphereNonAlloc(position, radius, buffer);
  // Clamped before the cast, since a negative count would turn into a huge size_t.
  buffer.resize(static_cast<size_t>(std::max(found, 0)));
  return buffer;
}

hv::Ref<hv::SceneObject> NearObiUtilitiesSimple::NearestTargetComponent(const hv::Transform& transform,
                                                                        float add_Y,
                                                                        ColliderSpan importedColliders,
                                                                        std::string_view componenter) {
  const hv::ComponentClass* cls = classNamed(componenter);
  // Returns whatever findedObject held before, so a reused value can hand back an older find here.
  if (!cls) return findedObject;
  findedObject = near_detail::nearestInSlots(originOf(transform, add_Y), importedColliders,
                                             [&](const hv::SceneObject& o) { return hasComponent(o, cls); });
  return findedObject;
}

// ---- NearObjUtilities ----

hv::Ref<hv::SceneObject> NearObjUtilities::NearestTarget(const hv::Transform& transform, float add_Y,
                                                         float Radius, std::string_view componenter,
                                                         std::string_view componenterIgnore) {
  const hv::ComponentClass* want = classNamed(componenter);
  const hv::ComponentClass* ignore = classNamed(componenterIgnore);
  if (!want) return findedObject;
  const hv::Vec3 origin = originOf(transform, add_Y);
  const auto colliders = overlapAround(transform.position(), Radius);
  const hv::SceneObject& searcher = transform.sceneObject();
  // nearestVisible sorts by distance and runs the component test before the sight test, so no ray
  // is spent on an object of the wrong kind.
  findedObject = near_detail::nearestVisible(
      origin, colliders,
      [&](const hv::SceneObject& o) { return hasComponent(o, want) && !hasComponent(o, ignore); },
      [&](hv::Collider& c) {
        // The ray aims 0.5 up, but ranking uses the candidate's plain position. With add_Y 1 and a
        // candidate 3 away on level ground, the squared distance is 9 + 1 = 10 and the ray runs
        // along (3, -0.5).
        return near_detail::lineOfSight(origin, c.transform().position() + hv::Vec3(0, 0.5f, 0),
                                        c.sceneObject(), searcher);
      });
  return findedObject;
}

hv::Ref<hv::SceneObject> NearObjUtilities::NearestTarget(const hv::Transform& transform, float add_Y,
                                                         float Radius, std::string_view componenter) {
  const hv::ComponentClass* want = classNamed(componenter);
  if (!want) return findedObject;
  const hv::Vec3 origin = originOf(transform, add_Y);
  // The sphere is centred on the raised origin, unlike in the overload above. With add_Y 1 and
  // Radius 5 it reaches from 4 below the searcher's position to 6 above it.
  const auto colliders = overlapAround(origin, Radius);
  const hv::SceneObject& searcher = transform.sceneObject();
  findedObject = near_detail::nearestVisible(
      origin, colliders, [&](const hv::SceneObject& o) { return hasComponent(o, want); },
      [&](hv::Collider& c) {
        return near_detail::lineOfSight(origin, c.transform().position(), c.sceneObject(), searcher);
      });
  return findedObject;
}

hv::Ref<hv::SceneObject> NearObjUtilities::NearestTargetNoRay(const hv::Transform& transform, float add_Y,
                                                              float Radius, std::string_view componenter,
                                                              std::string_view componenterIgnore) {
  const hv::ComponentClass* want = classNamed(componenter);
  const hv::ComponentClass* ignore = classNamed(componenterIgnore);
  if (!want) return findedObject;
  const auto colliders = overlapAround(transform.position(), Radius);
  // The sphere is centred on the searcher, but ranking starts at the raised origin. With add_Y 2,
  // a candidate 3 above has squared distance 1 and beats one 2 below, which has 16.
  findedObject = near_detail::nearestInSlots(
      originOf(transform, add_Y), colliders,
      [&](const hv::SceneObject& o) { return hasComponent(o, want) && !hasComponent(o, ignore); });
  return findedObject;
}

std::vector<hv::Ref<hv::SceneObject>> NearObjUtilities::RaycastedArrayByComponent(
    const hv::Transform& transform, float Radius, std::string_view componenter, float add_Y) {
  std::vector<hv::Ref<hv::SceneObject>> out;
  const hv::ComponentClass* want = classNamed(componenter);
  if (!want) return out;
  const hv::Vec3 self = transform.position();
  // With add_Y 1 and a candidate on level ground, the ray starts at height 1 and stays there, so
  // it meets the candidate only if its body reaches that height.
  const hv::Vec3 origin = self + hv::Vec3(0, add_Y, 0);
  const hv::SceneObject& searcher = transform.sceneObject();
  for (hv::Collider* c : overlapAround(self, Radius)) {
    hv::SceneObject& o = c->sceneObject();
    if (!hasComponent(o, want)) continue;
    // The direction ignores add_Y: the ray runs parallel to the searcher-candidate line.
    if (near_detail::lineOfSight(origin, origin + (c->transform().position() - self), o, searcher))
      out.emplace_back(&o);
  }
  return out;
}

// ---- NearObjUtilitiesStatic ----

void NearObjUtilitiesStatic::NearestTarget(const hv::Transform& transform, ColliderSpan colliders,
                                           float add_Y, std::string_view compName,
                                           hv::Ref<hv::SceneObject>& outObject) {
  outObject.reset();
  const hv::ComponentClass* want = classNamed(compName);
  if (!want) return;
  const hv::Vec3 origin = originOf(transform, add_Y);
  const hv::SceneObject& searcher = transform.sceneObject();
  // The colliders come from the caller, so one overlap can serve several searches. Slots that are
  // empty or have died since are skipped by nearestVisible.
  outObject = near_detail::nearestVisible(
      origin, colliders, [&](const hv::SceneObject& o) { return hasComponent(o, want); },
      [&](hv::Collider& c) {
        return near_detail::lineOfSight(origin, c.transform().position() + hv::Vec3(0, 0.2f, 0),
                                        c.sceneObject(), searcher);
      });
}

void NearObjUtilitiesStatic::NearestTargetTagNoRay(const hv::Transform& transform, ColliderSpan colliders,
                                                   float add_Y, std::string_view Tag,
                                                   hv::Ref<hv::SceneObject>& outObject) {
  outObject.reset();
  // Ranks by the collider's position, whereas NearestTargetTag ranks by the object's; the two can
  // differ when the collider sits on a child.
  outObject = near_detail::nearestInSlots(originOf(transform, add_Y), colliders,
                                          [&](const hv::SceneObject& o) { return o.compareTag(Tag); });
}

// ---- NearObjUtilitiesV2 ----

hv::Ref<hv::SceneObject> NearObjUtilitiesV2::NearestTargetNoRay(const hv::Transform& transform,
                                                                std::span<hv::SceneObject* const> colliders,
                                                                float add_Y, std::string_view componenter) {
  const hv::ComponentClass* want = classNamed(componenter);
  if (!want) return findedObject;
  // Left in the list, a searcher carrying the wanted component would sit just add_Y from the
  // origin and usually win.
  const hv::SceneObject* self = &transform.sceneObject();
  std::vector<hv::SceneObject*> passing;
  for (hv::SceneObject* o : colliders)
    if (o && o->alive() && o != self && hasComponent(*o, want)) passing.push_back(o);
  const hv::Vec3 origin = originOf(transform, add_Y);
  hv::SceneObject* best = nullptr;
  float bestD = INFINITY;
  for (hv::SceneObject* o : passing) {
    const float d = near_detail::sqrDistance(origin, o->transform().position());
    // Strictly nearer, and passing keeps the input order, so the earlier of two equal objects
    // wins.
    if (d < bestD) {
      best = o;
      bestD = d;
    }
  }
  // When nothing passes, best is null and the former find is cleared, unlike the early return for
  // an unknown class.
  findedObject = best;
  return findedObject;
}

}  // namespace Halvane
