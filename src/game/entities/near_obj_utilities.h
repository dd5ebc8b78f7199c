#pragma once
// The spatial query family creatures use to find one another, their dangers,
// items and doors: sphere overlaps, rays and component or tag tests.
//
// Common rules:
// - origin: the searcher's position raised by add_Y;
// - distance: squared distance from the origin to the candidate collider's
//   position (never rooted, only compared);
// - nearest: candidates in array order, a candidate wins only when strictly
//   nearer, so of two equal candidates the earlier one wins;
// - a component test by class name looks the class up once per query and tests
//   each candidate with ComponentClass::isA (no string comparison per candidate);
//   an unknown class name finds nothing;
// - empty (null) slots in collider arrays are skipped.
// Raw collider pointers are valid until the end of the current phase of the loop.
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/ref.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/physics/collider.h"

namespace Halvane {

using ColliderSpan = std::span<hv::Collider* const>;

namespace near_detail {
struct Candidate {
  float d;
  uint32_t index;
};
// The registered class of that name, or null.
const hv::ComponentClass* classNamed(std::string_view name);
// The object carries a live component of `cls` or of a class derived from it.
bool hasComponent(const hv::SceneObject& obj, const hv::ComponentClass* cls);
template <typename T>
bool hasComponentT(const hv::SceneObject& obj) {
  return obj.getComponent<T>() != nullptr;
}
float sqrDistance(const hv::Vec3& a, const hv::Vec3& b);
// Ray from `origin` towards `aim` (unlimited, default layers and triggers): the
// first object hit is `candidate` and not `searcher`.
bool lineOfSight(const hv::Vec3& origin, const hv::Vec3& aim, const hv::SceneObject& candidate,
                 const hv::SceneObject& searcher);

// Nearest slot whose collider's object passes `test`.
template <typename Test>
hv::SceneObject* nearestInSlots(const hv::Vec3& origin, ColliderSpan colliders, Test&& test) {
  hv::SceneObject* best = nullptr;
  float bestD = INFINITY;
  const int16_t n = static_cast<int16_t>(colliders.size());
  for (int16_t i = 0; i < n; ++i) {
    hv::Collider* c = colliders[static_cast<size_t>(i)];
    if (!c || !c->alive()) continue;
    const float d = sqrDistance(origin, c->transform().position());
    if (d < bestD && test(c->sceneObject())) {
      best = &c->sceneObject();
      bestD = d;
    }
  }
  return best;
}

// Nearest candidate that passes `test` and then `sight`: candidates are tried
// nearest first (ties in array order) and the first to pass wins, so the rays of
// the farther ones are never cast. The result is the same as a full scan.
template <typename Test, typename Sight>
hv::SceneObject* nearestVisible(const hv::Vec3& origin, ColliderSpan colliders, Test&& test, Sight&& sight);
}  // namespace near_detail

// Stateless members; each clears its output first.
struct NearObiUtilitiesSimpleStatic {
  // Visibility filter: slot i holds the first collider a ray from position + add_Y
  // towards collider i's position + 0.2 up meets (maybe an obstacle in front of
  // it), or null. Rays are unlimited, against all layers, ignoring triggers;
  // `radius` is not used.
  static void SimpleRaycastAll(const hv::Vec3& position, ColliderSpan colliders, float radius, float add_Y,
                               std::vector<hv::Collider*>& collidersOutput);
  static void NearestTargetComponent(const hv::Transform& transform, float add_Y,
                                     ColliderSpan importedColliders, std::string_view componenter,
                                     hv::Ref<hv::SceneObject>& findedObject);
  static void NearestTargetComponent(const hv::Transform& transform, float add_Y,
                                     ColliderSpan importedColliders, const hv::ComponentClass* componenter,
                                     hv::Ref<hv::SceneObject>& findedObject);
  static void NearestTargetComponent(const hv::Transform& transform, float add_Y,
                                     ColliderSpan importedColliders, std::string_view componenter,
                                     std::string_view IgnoreComponenter,
                                     hv::Ref<hv::SceneObject>& findedObject);
  // Distance to the scene object's position (not the collider's).
  static void NearestTargetTag(const hv::Transform& transform, float add_Y, ColliderSpan importedColliders,
                               std::string_view tag, hv::Ref<hv::SceneObject>& findedObject);
  // TDclass: the test-subject component, with a public field ManType.
  template <typename TDclass, typename TManType>
  static void NearestDclass(const hv::Transform& transform, float add_Y, ColliderSpan importedColliders,
                            TManType DclassType, hv::Ref<hv::SceneObject>& findedObject) {
    findedObject.reset();
    const hv::Vec3 origin = transform.position() + hv::Vec3(0, add_Y, 0);
    findedObject = near_detail::nearestInSlots(origin, importedColliders, [&](const hv::SceneObject& o) {
      const TDclass* d = o.getComponent<TDclass>();
      return d && d->ManType == DclassType;
    });
  }
  template <typename T>
  static void NearestTargetGeneric(const hv::Transform& transform, float add_Y,
                                   ColliderSpan importedColliders, hv::Ref<hv::SceneObject>& findedObject) {
    findedObject.reset();
    const hv::Vec3 origin = transform.position() + hv::Vec3(0, add_Y, 0);
    findedObject = near_detail::nearestInSlots(origin, importedColliders, near_detail::hasComponentT<T>);
  }
};

// What a sphere overlap found: the colliders in creation order and, side by
// side, each one's object, as the physics world keeps them packed (so a search
// that tests objects reads no collider to find its object), and the number of
// objects destroyed so far when it was found: every collider found was alive
// then, so while that number stands they all still are.
struct CollidersAround {
  std::vector<hv::Collider*> colliders;
  std::vector<hv::SceneObject*> objects;
  uint64_t kills = UINT64_MAX;

  size_t size() const { return colliders.size(); }
  bool empty() const { return colliders.empty(); }
};

// The colliders touching the sphere (all layers, triggers by the global
// setting), in creation order, less those on `leaveOut` itself.
void overlapAround(const hv::Vec3& center, float radius, CollidersAround& out,
                   const hv::SceneObject* leaveOut = nullptr);

// A CollidersAround borrowed for one search and given back when it ends, so the
// searches of a crowd keep reusing a few buffers instead of allocating per call.
// Borrowing again while one is out (a search inside a search) takes another.
class AroundLease {
 public:
  AroundLease();
  ~AroundLease();
  AroundLease(const AroundLease&) = delete;
  AroundLease& operator=(const AroundLease&) = delete;
  CollidersAround& operator*() const { return *around_; }
  CollidersAround* operator->() const { return around_; }

 private:
  CollidersAround* around_;
};

// The visibility filter of SimpleRaycastAll, cast on demand: slot i is the first
// collider a ray from position + add_Y towards collider i's position + 0.2 up
// meets (unlimited, all layers, triggers ignored), cast the first time a search
// asks for it and kept for the next search over the same colliders.
//
// nearest(from, test) is the nearest visible object passing `test`: the
// candidates passing `test` are tried nearest to `from` first (ties in array
// order), and the first whose ray meets an object passing `test` gives that
// object (the candidate itself, or one of its kind standing in front of it). The
// rays of farther candidates and of candidates of other kinds are never cast, so
// a search in a crowd costs a ray or a few instead of one per collider around.
// With a `looker`, that object's own body hides nothing: a ray that meets it
// first (an eye at the very top of its own capsule grazes it, depending on
// rounding) goes on from inside it, where it no longer counts.
// Over a CollidersAround the filter reads each candidate's object from its
// list and tells liveness from the kill count while that stands, so a
// collider's own memory is read only for the few a ray is cast at.
// The colliders must outlive the filter.
class LazyVisibilityFilter {
 public:
  LazyVisibilityFilter(const hv::Vec3& position, ColliderSpan colliders, float add_Y,
                       const hv::SceneObject* looker = nullptr);
  LazyVisibilityFilter(const hv::Vec3& position, const CollidersAround& around, float add_Y,
                       const hv::SceneObject* looker = nullptr);

  size_t size() const { return colliders_.size(); }
  bool empty() const { return colliders_.empty(); }
  // Slot i of the filter (null when the ray meets nothing or the collider is gone).
  hv::Collider* seen(size_t i);
  template <typename Test>
  hv::SceneObject* nearest(const hv::Vec3& from, Test&& test);
  // nearest() over the listed slots only: the same answer when `slots` are
  // exactly the slots, in ascending order, whose objects candidate() gives and
  // `test` passes. For searches that sort the colliders around into several
  // lists in one pass instead of testing them all once per search.
  template <typename Test>
  hv::SceneObject* nearestOf(const hv::Vec3& from, std::span<const uint32_t> slots, Test&& test);
  // Slot i's object while its collider is alive, else null.
  const hv::SceneObject* candidate(size_t i) const { return live(i) ? &objectAt(i) : nullptr; }
  // Rays cast so far.
  size_t raysCast() const { return rays_; }
  // The collider whose ray settled the last nearest() that found something.
  hv::Collider* found() const { return found_; }

 private:
  static constexpr float kStepIntoBody = 0.01f;
  // Collider i unless it is empty or gone.
  hv::Collider* live(size_t i) const {
    hv::Collider* c = colliders_[i];
    return c && (kills_ == hv::ObjectTable::killCount() || c->alive()) ? c : nullptr;
  }
  hv::SceneObject& objectAt(size_t i) const { return objects_ ? *objects_[i] : colliders_[i]->sceneObject(); }
  // A slot not cast yet (no collider lives at this address).
  static hv::Collider* notCast() { return reinterpret_cast<hv::Collider*>(uintptr_t{1}); }
  hv::Vec3 origin_;
  ColliderSpan colliders_;
  hv::SceneObject* const* objects_ = nullptr;  // beside colliders_, when known
  uint64_t kills_ = UINT64_MAX;                // every collider alive while killCount() reads this
  const hv::SceneObject* looker_;
  std::vector<hv::Collider*> seen_;            // notCast() until cast
  std::vector<uint32_t> slots_;                // scratch of nearest()
  std::vector<near_detail::Candidate> order_;  // scratch of nearestOf()
  hv::Collider* found_ = nullptr;
  size_t rays_ = 0;
  // The last ray cast, by direction, and what it met (see seen()).
  bool lastCast_ = false;
  hv::Vec3 lastDir_{0, 0, 0};
  hv::Collider* lastSeen_ = nullptr;
};

// Members that leave their result in findedObject too. Use a fresh value per query.
struct NearObiUtilitiesSimple {
  hv::Ref<hv::SceneObject> findedObject;

  // The visibility filter's array, or empty when the input is empty.
  std::vector<hv::Collider*> SimpleRaycastAll(const hv::Vec3& position, ColliderSpan colliders, float radius,
                                              float add_Y);
  // Rays limited to `radius`; slot i keeps the hit nearest to the origin. The
  // result has BUFFER_SIZE slots; colliders beyond that are not examined.
  std::vector<hv::Collider*> SimpleRaycastAllNonAlloc(const hv::Vec3& position, ColliderSpan colliders,
                                                      float radius, float add_Y, int BUFFER_SIZE);
  // At most BUFFER_SIZE colliders, trimmed to the number found.
  std::vector<hv::Collider*> SimpleOverlapSphere(const hv::Vec3& position, float radius, int BUFFER_SIZE);
  hv::Ref<hv::SceneObject> NearestTargetComponent(const hv::Transform& transform, float add_Y,
                                                  ColliderSpan importedColliders,
                                                  std::string_view componenter);
  template <typename T>
  hv::Ref<hv::SceneObject> NearestTargetGeneric(const hv::Transform& transform, float add_Y,
                                                ColliderSpan importedColliders) {
    const hv::Vec3 origin = transform.position() + hv::Vec3(0, add_Y, 0);
    findedObject = near_detail::nearestInSlots(origin, importedColliders, near_detail::hasComponentT<T>);
    return findedObject;
  }
  // Slot i: collider i's object when it carries T, else empty. No distance test.
  template <typename T>
  std::vector<hv::Ref<hv::SceneObject>> TargetsGeneric(const hv::Transform&, float,
                                                       ColliderSpan importedColliders) {
    std::vector<hv::Ref<hv::SceneObject>> out(importedColliders.size());
    for (size_t i = 0; i < importedColliders.size(); ++i) {
      hv::Collider* c = importedColliders[i];
      if (c && c->alive() && near_detail::hasComponentT<T>(c->sceneObject())) out[i] = &c->sceneObject();
    }
    return out;
  }
};

// Members that run their own overlap and test line of sight: a ray from the
// origin (unlimited, default layers and triggers) whose first object hit is the
// candidate's and not the searcher's.
struct NearObjUtilities {
  hv::Ref<hv::SceneObject> findedObject;

  // Overlap around the searcher's position; ray aimed 0.5 above the candidate.
  hv::Ref<hv::SceneObject> NearestTarget(const hv::Transform& transform, float add_Y, float Radius,
                                         std::string_view componenter, std::string_view componenterIgnore);
  // Overlap around the origin; ray aimed at the candidate's position.
  hv::Ref<hv::SceneObject> NearestTarget(const hv::Transform& transform, float add_Y, float Radius,
                                         std::string_view componenter);
  // Overlap around the searcher's position; ray aimed 0.5 above the candidate.
  template <typename T>
  hv::Ref<hv::SceneObject> NearestComponent(const hv::Transform& transform, float add_Y, float Radius);
  // Overlap around the searcher's position; no ray.
  hv::Ref<hv::SceneObject> NearestTargetNoRay(const hv::Transform& transform, float add_Y, float Radius,
                                              std::string_view componenter,
                                              std::string_view componenterIgnore);
  // Every passing object in overlap order (an object with several colliders may
  // appear more than once). The ray starts at the origin but points along
  // candidate position minus searcher position.
  std::vector<hv::Ref<hv::SceneObject>> RaycastedArrayByComponent(const hv::Transform& transform,
                                                                  float Radius, std::string_view componenter,
                                                                  float add_Y);
};

struct NearObjUtilitiesStatic {
  // Has compName, then line of sight with the ray aimed 0.2 above the candidate.
  static void NearestTarget(const hv::Transform& transform, ColliderSpan colliders, float add_Y,
                            std::string_view compName, hv::Ref<hv::SceneObject>& outObject);
  // The collider's own object's tag; no ray.
  static void NearestTargetTagNoRay(const hv::Transform& transform, ColliderSpan colliders, float add_Y,
                                    std::string_view Tag, hv::Ref<hv::SceneObject>& outObject);
};

struct NearObjUtilitiesV2 {
  hv::Ref<hv::SceneObject> findedObject;

  // Over scene objects: has componenter and is not the searcher's own object; no ray.
  hv::Ref<hv::SceneObject> NearestTargetNoRay(const hv::Transform& transform,
                                              std::span<hv::SceneObject* const> colliders, float add_Y,
                                              std::string_view componenter);
};

// ---- templates ----

namespace near_detail {
void sortCandidates(std::vector<Candidate>& c);
// Candidates taken out nearest first, ties by index; works in the caller's
// vector, which it empties.
class CandidateHeap {
 public:
  explicit CandidateHeap(std::vector<Candidate>& items);
  bool empty() const { return items_.empty(); }
  Candidate pop();

 private:
  std::vector<Candidate>& items_;
};

template <typename Test, typename Sight>
hv::SceneObject* nearestVisible(const hv::Vec3& origin, ColliderSpan colliders, Test&& test, Sight&& sight) {
  std::vector<Candidate> order;
  order.reserve(colliders.size());
  for (uint32_t i = 0; i < colliders.size(); ++i) {
    hv::Collider* c = colliders[i];
    if (!c || !c->alive()) continue;
    order.push_back({sqrDistance(origin, c->transform().position()), i});
  }
  sortCandidates(order);
  for (const Candidate& k : order) {
    hv::Collider* c = colliders[k.index];
    if (!(k.d < INFINITY)) break;
    if (test(c->sceneObject()) && sight(*c)) return &c->sceneObject();
  }
  return nullptr;
}
}  // namespace near_detail

template <typename Test>
hv::SceneObject* LazyVisibilityFilter::nearest(const hv::Vec3& from, Test&& test) {
  std::vector<uint32_t>& slots = slots_;
  slots.clear();
  for (uint32_t i = 0; i < colliders_.size(); ++i)
    if (live(i) && test(static_cast<const hv::SceneObject&>(objectAt(i)))) slots.push_back(i);
  return nearestOf(from, slots, test);
}

template <typename Test>
hv::SceneObject* LazyVisibilityFilter::nearestOf(const hv::Vec3& from, std::span<const uint32_t> slots,
                                                 Test&& test) {
  std::vector<near_detail::Candidate>& order = order_;
  order.resize(slots.size());
  // Each candidate's transform is a cache miss of its own: asked for a few
  // candidates ahead, the misses overlap instead of following one another.
  constexpr size_t kAhead = 6;
  const size_t n = slots.size();
  for (size_t k = 0; k < n; ++k) {
    if (k + kAhead < n) objectAt(slots[k + kAhead]).transform().prefetchPosition();
    order[k] = {near_detail::sqrDistance(from, objectAt(slots[k]).transform().position()), slots[k]};
  }
  // A heap rather than a sort: the first candidate or two usually settle it.
  near_detail::CandidateHeap heap(order);
  while (!heap.empty()) {
    hv::Collider* hit = seen(heap.pop().index);
    if (hit && hit->alive() && test(static_cast<const hv::SceneObject&>(hit->sceneObject()))) {
      found_ = hit;
      return &hit->sceneObject();
    }
  }
  return nullptr;
}

std::vector<hv::Collider*> overlapAround(const hv::Vec3& center, float radius);

template <typename T>
hv::Ref<hv::SceneObject> NearObjUtilities::NearestComponent(const hv::Transform& transform, float add_Y,
                                                            float Radius) {
  const hv::Vec3 self = transform.position();
  const hv::Vec3 origin = self + hv::Vec3(0, add_Y, 0);
  const auto colliders = overlapAround(self, Radius);
  const hv::SceneObject& searcher = transform.sceneObject();
  findedObject =
      near_detail::nearestVisible(origin, colliders, near_detail::hasComponentT<T>, [&](hv::Collider& c) {
        return near_detail::lineOfSight(origin, c.transform().position() + hv::Vec3(0, 0.5f, 0),
                                        c.sceneObject(), searcher);
      });
  return findedObject;
}

}  // namespace Halvane
