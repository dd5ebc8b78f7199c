#pragma once
// The physics world's colliders and rigid bodies: their slots, the layers the
// simulation reads of them, and their way in and out of Bullet's world. A
// collider of no body has a Bullet object of its own (static colliders,
// triggers); a body is built from its colliders, enters Bullet at a step, is
// parked (taken out) while nothing can touch it, takes its transform's pose
// before each step (kinematic) or writes its pose back after it (dynamic), and
// is drawn between steps when it interpolates. Every change of a collider's
// box goes to the query index.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/ref.h"
#include "engine/core/scene_object.h"
#include "engine/physics/collider.h"
#include "engine/physics/internal/bullet_bridge.h"
#include "engine/physics/internal/collider_slot.h"
#include "engine/physics/internal/layer_collisions.h"
#include "engine/physics/internal/query_grid.h"
#include "engine/physics/rigidbody.h"

namespace hv::physics_detail {

inline constexpr float kStep = 0.02f;
// A dynamic body is swept in a step that moves it further than this share of
// its thinnest size.
inline constexpr float kSweepFromMove = 0.4f;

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
  // Bullet sweeps convex shapes only: a dynamic compound is held below the
  // speed at which a step would move it as far as a sweep starts from.
  float speedLimit = 0;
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
inline void noteMembers(BodySlot& b) {
  b.member0 = b.members.empty() ? -1 : b.members[0];
  b.memberCount = static_cast<int32_t>(b.members.size());
}

struct Bodies {
  // `index` is told of every collider's new box.
  Bodies(BulletWorld& bullet, QueryGrid& index) : bullet(bullet), index(index) {}
  ~Bodies();
  Bodies(const Bodies&) = delete;
  Bodies& operator=(const Bodies&) = delete;

  BulletWorld& bullet;
  QueryGrid& index;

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
  // ObjectTable::killCount() when pullBodies last found every body's component
  // alive (UINT64_MAX: look at each): most steps destroy nothing, and then no
  // body's component need be read to know it.
  uint64_t bodiesAllAlive = UINT64_MAX;

  BodySlot& of(const Rigidbody& rb) { return bodies[static_cast<size_t>(rb.slot_)]; }
  const BodySlot& of(const Rigidbody& rb) const { return bodies[static_cast<size_t>(rb.slot_)]; }

  // ----- registration (the components' slots are set here)

  void registerCollider(Collider& c);
  void removeCollider(Collider& c);
  void registerBody(Rigidbody& rb);
  void removeBody(Rigidbody& rb);
  void shapeChanged(Collider& c);

  void setAabb(ColSlot& s) {
    index.setBounds(s);
    index.noteMoved(s);
  }

  // ----- layers

  // A shape names its world's bodies and its collider, for the layer test of
  // compound parts.
  void tagShape(btCollisionShape& shape, int colIdx) {
    shape.setUserPointer(this);
    shape.setUserIndex(colIdx);
  }
  static uint32_t layerBit(const SceneObject* o) {
    int layer = o ? o->layer() : -1;
    return layer >= 0 && layer < 32 ? 1u << layer : 0u;
  }
  // The layers of a collision object: its collider's, or those of a body's colliders.
  uint32_t layerBits(const btCollisionObject* o) const;
  // layerBits for the layer test of each pair in the step, kept on the
  // collision object itself (user index 2), which Bullet has at hand there,
  // while its user index 3 holds the current epoch; the epoch moves on at a
  // step after any object's layer changed. A collision object is made anew
  // whenever its collider or its body's colliders change.
  int layerEpoch = 1;
  uint64_t layerEpochAt = 0;  // SceneObject::layerChanges() as of the epoch
  void refreshLayerEpoch();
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

  // ----- own collision objects (static colliders, triggers)

  void makeOwnObject(int idx);
  // The bottom of the lowest fixed collider there has been (the map's floor).
  float lowestFixed = -INFINITY;  // until the first fixed collider
  // A dynamic body this far below it has fallen out of the world: nothing can
  // stop it any more, so it is removed rather than simulated falling for ever.
  static constexpr float kFallenBelow = 1000;
  std::vector<Ref<Rigidbody>> fallen;
  void dropOwnObject(ColSlot& s);
  // Takes the transform's pose for an own object when it changed.
  void pullOwn(ColSlot& s);
  // pullOwn for every own object, in slot order. One that is rebuilt (scaled)
  // leaves the list and comes back to the same place.
  void pullOwnObjects();

  // ----- bodies

  bool eligibleMember(const ColSlot& s) const { return !s.mesh && !s.c->isTrigger; }

  void buildBody(int bi);
  // The bodies marked since, in slot order as a walk over all of them would
  // take them (their order in Bullet's world depends on it). Every query asks:
  // the usual answer, nothing marked, costs no call.
  void rebuildDirtyBodies() {
    if (anyBodyDirty) rebuildMarked();
  }
  void rebuildMarked();
  // The dynamic bodies built since the last step enter Bullet's world, in the
  // order they were built, each first moved clear of fixed colliders it sinks
  // into (clearOfFixed).
  void admitWaiting();
  // A body that enters the world sunk into fixed colliders (a corpse lying
  // half through a wall, a crate placed across a slab) would be pushed out
  // along the shallowest way, which for a thin slab or wall may be its far
  // side. It is moved the shortest way that leaves it clear of every fixed
  // collider while keeping it on its object origin's side of each one it
  // sank into (a corpse's feet, a placed prop's base); with no such way it is
  // left to the simulation. Returns whether it moved.
  bool clearOfFixed(BodySlot& b);
  // Undoes a dynamic body's step that carried the centre of its shape in
  // through a face of a fixed collider it collides with; true when it did.
  bool keepCentreOutOfFixed(BodySlot& b);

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

  void buildReach();
  static Vec3 angularVelocity(const Quat& from, const Quat& to, float dt);
  // Takes a kinematic body out of Bullet's world: nothing there can touch it.
  void park(BodySlot& b);
  // Brings a parked body back, at its object's pose (p, q).
  void unpark(BodySlot& b, const Vec3& p, const Quat& q);
  // A walker's hand-over, in two parts. The first, in pullBodies' pass over
  // every body while its slot is at hand, takes the pose of its transform and
  // works out its velocities and the box it may reach; the second, once the
  // reach is built, decides whether it needs Bullet this step. The reach test
  // reads the bodies' velocities as they stood before the step, so the new ones
  // are only stored in the second part.
  void pullKinematic(BodySlot& b, KinematicPose& k, float dt);
  void handOverKinematic(BodySlot& b, const KinematicPose& k);
  // Kinematic bodies and teleported dynamic ones take their transforms' poses.
  // Dynamic bodies go first, so the reach test sees a teleported one where it
  // now is.
  void pullBodies(float dt);
  // Dynamic bodies write their poses back after the step.
  void pushBodies();

  // The velocity a collider had before the step: its body's (or the body a
  // trigger rides on).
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

  // ----- drawing between steps

  // Interpolated bodies drawn `a` of a step past the last one.
  void showBetweenSteps(float a);
  // The drawn poses go and the exact ones come back.
  void restoreShown();
};

}  // namespace hv::physics_detail
