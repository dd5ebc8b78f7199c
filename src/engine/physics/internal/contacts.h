#pragma once
// The physics world's contacts: after each step, the touching pairs in Bullet's
// manifolds, and for each pair new since the previous step the contact that
// onCollisionEnter / onTriggerEnter deliver to both sides after the step.
#include <cstdint>
#include <utility>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/ref.h"
#include "engine/physics/collider.h"

class btCollisionObject;
class btManifoldPoint;

namespace hv {
class SceneObject;
}

namespace hv::physics_detail {

struct BulletWorld;
struct Bodies;
struct QueryGrid;

struct Contact {
  uint64_t lo, hi;     // collider sequence numbers, lo < hi
  Ref<Collider> a, b;  // a has sequence lo
  Vec3 point, normalOnB;
  Vec3 velA, velB;
  bool trigger;
};

class Contacts {
 public:
  // Reads the manifolds of `bullet`'s dispatcher, the colliders and bodies of
  // `world`, and from `index` whether every collider is still alive.
  Contacts(BulletWorld& bullet, const Bodies& world, const QueryGrid& index)
      : bullet_(bullet), world_(world), index_(index) {}
  Contacts(const Contacts&) = delete;
  Contacts& operator=(const Contacts&) = delete;

  // After a step: the touching pairs, and the contacts of the new ones queued.
  void collect();
  // The queued contacts to the components of both sides.
  void deliver();

 private:
  int colliderOf(const btCollisionObject* o, int childIndex) const;
  bool oneCollider(const btCollisionObject* o) const;
  static void deliverTo(SceneObject& obj, const Contact& c, bool sideA);

  BulletWorld& bullet_;
  const Bodies& world_;
  const QueryGrid& index_;

  std::vector<std::pair<uint64_t, uint64_t>> previousPairs;
  std::vector<Contact> pending;
  std::vector<Contact> delivering;  // room for the next deliver()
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
};

}  // namespace hv::physics_detail
