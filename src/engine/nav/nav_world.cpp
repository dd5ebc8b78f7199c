#include "engine/nav/nav_world.h"

#include <DetourCommon.h>

#include <algorithm>
#include <bit>
#include <cmath>

#include "engine/base/log.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/nav/internal/agent_state.h"
#include "engine/nav/internal/nav_detail.h"
#include "engine/nav/internal/separation.h"
#include "engine/nav/nav_agent.h"
#include "engine/nav/nav_components.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics.h"
#include "engine/physics/rigidbody.h"

namespace hv {

namespace {

using detail::AgentState;
using detail::kArriveDistance;
using detail::kPolyDoorClosed;
using detail::ptr;

constexpr float kTeleportDistance = 1e-3f;
// The largest agent sizes taken (as for the mesh's walker): the radius sizes the
// boxes searched for the surface and for neighbours.
constexpr float kMaxAgentRadius = 50.0f;
constexpr float kMaxAgentHeight = 200.0f;

bool sizeInRange(const NavAgent& a) {
  return a.radius >= 0 && a.radius <= kMaxAgentRadius && a.height >= 0 && a.height <= kMaxAgentHeight;
}

// Brings an out-of-range size back in range, one error line per value.
void boundSize(NavAgent& a) {
  auto bound = [&](float& v, float max, float fallback, const char* what) {
    if (v >= 0 && v <= max) return;
    const float to = std::isnan(v) ? fallback : std::clamp(v, 0.0f, max);
    Log::error("NavAgent on '" + a.sceneObject().name() + "': " + what + " " + std::to_string(v) +
               " is out of range 0.." + std::to_string(static_cast<int>(max)) + "; " + std::to_string(to) +
               " used");
    v = to;
  };
  const NavAgent defaults;
  bound(a.radius, kMaxAgentRadius, defaults.radius, "radius");
  bound(a.height, kMaxAgentHeight, defaults.height, "height");
}
constexpr int kMaxCorners = 4;

Vec3 flat(const Vec3& v) { return {v.x, 0, v.z}; }

uint32_t bits(float f) { return std::bit_cast<uint32_t>(f); }
// The same bits (so +0 and -0 differ, as they would once written over).
bool sameBits(const Vec3& a, const Vec3& b) {
  return ((bits(a.x) ^ bits(b.x)) | (bits(a.y) ^ bits(b.y)) | (bits(a.z) ^ bits(b.z))) == 0;
}

// dtPathCorridor hands out its position read-only and sets it only in
// movePosition and reset; getPos() is its own array, and the corridor is ours
// (not const), so writing through it is sound.
float* corridorPos(dtPathCorridor& corridor) { return const_cast<float*>(corridor.getPos()); }

// dtPointInPolygon on the polygon's corners where they lie, without copying them
// out first: the same tests in the same order, so the same answer.
bool insidePoly(const float* pt, const dtMeshTile& tile, const dtPoly& poly) {
  bool c = false;
  const int n = poly.vertCount;
  for (int i = 0, j = n - 1; i < n; j = i++) {
    const float* vi = &tile.verts[poly.verts[i] * 3];
    const float* vj = &tile.verts[poly.verts[j] * 3];
    if (((vi[2] > pt[2]) != (vj[2] > pt[2])) &&
        (pt[0] < (vj[0] - vi[0]) * (pt[2] - vi[2]) / (vj[2] - vi[2]) + vi[0]))
      c = !c;
  }
  return c;
}

// What dtPathCorridor::movePosition does when `next` lies in the corridor's first
// polygon, without the surface search: that search tries the first polygon before
// any other and, with the point inside it, ends there with the point itself and
// only that polygon visited. Merging a visit of the first polygon alone leaves the
// corridor as it was, as its polygons are all different (paths from a search are,
// and merging keeps them so). The height is the one movePosition asks for, read
// straight off a flat polygon (most floors are). False, with nothing changed, when
// the point is elsewhere (or the polygon or a position is not valid, which
// movePosition turns down too).
bool moveWithinFirstPoly(dtPathCorridor& corridor, const Vec3& next, const detail::NavMeshData& d) {
  const dtPolyRef ref = corridor.getFirstPoly();
  const dtMeshTile* tile = nullptr;
  const dtPoly* poly = nullptr;
  if (!ref || dtStatusFailed(d.mesh->getTileAndPolyByRef(ref, &tile, &poly))) return false;
  float* pos = corridorPos(corridor);
  if (!dtVisfinite(pos) || !dtVisfinite(ptr(next))) return false;
  if (!insidePoly(ptr(next), *tile, *poly)) return false;
  float h = pos[1];
  if (!d.flatHeight(tile, poly, h)) d.query->getPolyHeight(ref, ptr(next), &h);
  pos[0] = next.x;
  pos[1] = h;
  pos[2] = next.z;
  return true;
}

// Asks for every cache line of [from, end).
void prefetchSpan(const void* from, const void* end) {
  const char* first = static_cast<const char*>(from);
  const char* last = static_cast<const char*>(end) - 1;
  for (const char* at = first; at < last; at += 64) __builtin_prefetch(at);
  __builtin_prefetch(last);
}

void setBodyKinematic(NavAgent& a, bool kinematic) {
  if (Rigidbody* rb = a.getComponent<Rigidbody>()) {
    if (rb->isKinematic != kinematic) rb->setKinematic(kinematic);
  }
}

}  // namespace

NavWorld::NavWorld(World& world) : world_(world), separation_(std::make_unique<detail::Separation>()) {
  mesh_.setConfig(loadNavConfig(defaultNavConfigPath()));
  mesh_.setSource([this] { return collectGeometry(); });
}

NavWorld::~NavWorld() {
  for (const Slot& slot : agents_)
    if (slot.agent) {
      slot.agent->nav_ = nullptr;
      slot.agent->onMesh_ = false;
      slot.agent->repeat_ = detail::kRepeatLook;
    }
}

uint32_t NavWorld::separationLayers() const { return separation_->layers(); }

void NavWorld::setThorough(bool on) {
  thorough_ = on;
  mesh_.setThorough(on);
}

void NavWorld::setPlaced(NavAgent& a, bool placed) {
  a.state_->placed = placed;
  a.onMesh_ = placed;
  a.repeat_ = detail::kRepeatLook;
}

NavBuildInput NavWorld::collectGeometry() const {
  NavBuildInput in;
  for (Collider* c : world_.findObjectsOfType<Collider>()) {
    if (c->isTrigger) continue;
    SceneObject& obj = c->sceneObject();
    if (obj.getComponentInParent<NavAgent>() || obj.getComponentInParent<NavDoor>()) continue;
    NavGeometry g;
    const Mat4 toWorld = glm::translate(obj.transform().localToWorldMatrix(), c->center);
    g.toWorld = toWorld;
    // What rays pass by default (the unseen shell closing a map's open sides and
    // roof) is no floor: a walker could never be seen standing there, nor be set
    // down on it, so it only blocks.
    g.walkable =
        obj.layer() < 0 || obj.layer() >= 32 || ((Physics::kDefaultRaycastLayers >> obj.layer()) & 1u);
    if (auto* mc = dynamic_cast<MeshCollider*>(c)) {
      g.size = mc->size;
      g.shape = mc->shape == MeshShape::Ramp    ? NavGeometry::Shape::Ramp
                : mc->shape == MeshShape::Plane ? NavGeometry::Shape::Plane
                                                : NavGeometry::Shape::Box;
    } else if (auto* bc = dynamic_cast<BoxCollider*>(c)) {
      if (bc->attachedRigidbody()) continue;
      g.size = bc->size;
      g.shape = NavGeometry::Shape::Box;
    } else {
      continue;  // spheres and capsules are props and walkers, not floors
    }
    in.shapes.push_back(g);
  }
  for (NavDoor* d : world_.findObjectsOfType<NavDoor>()) {
    NavDoorway w;
    d->worldBox(w.center, w.halfExtents);
    in.doorways.push_back(w);
  }
  return in;
}

bool NavWorld::buildNow() {
  buildRequested_ = false;
  builtOnce_ = true;
  const bool ok = mesh_.rebuild();
  syncMeshVersion();
  return ok;
}

void NavWorld::ensureMesh() {
  if (buildRequested_ || (!builtOnce_ && live_ > 0)) buildNow();
}

void NavWorld::syncMeshVersion() {
  if (mesh_.version() == meshVersionSeen_) return;
  meshVersionSeen_ = mesh_.version();
  builtOnce_ = true;
  // Old polygon references mean nothing now: every agent lands again and searches
  // its path anew, every door finds its polygons again.
  queue_.clear();
  for (Slot& slot : agents_) {
    slot.idle = false;
    if (!slot.agent) continue;
    AgentState& s = *slot.state;
    if (s.corridorSize != mesh_.config().maxPathPolys) {
      s.corridor.init(mesh_.config().maxPathPolys);
      s.corridorSize = mesh_.config().maxPathPolys;
    }
    const bool wanted = s.following || s.pending || s.wantTarget;
    s.following = s.pending = s.queued = false;
    setPlaced(*slot.agent, false);
    s.wantTarget = wanted;
  }
  applyDoors(true);
}

void NavWorld::addAgent(NavAgent& a) {
  if (!a.state_) a.state_ = std::make_unique<AgentState>();
  AgentState& s = *a.state_;
  if (s.corridorSize != mesh_.config().maxPathPolys) {
    s.corridor.init(mesh_.config().maxPathPolys);
    s.corridorSize = mesh_.config().maxPathPolys;
  }
  s.following = s.pending = s.queued = s.wantTarget = false;
  setPlaced(a, false);
  s.index = agents_.size();
  agents_.push_back({&a, &s, &a.sceneObject().transform()});
  a.nav_ = this;
  ++live_;
}

void NavWorld::removeAgent(NavAgent& a) {
  if (a.nav_ != this || !a.state_) return;
  AgentState& s = *a.state_;
  if (s.index < agents_.size() && agents_[s.index].agent == &a) agents_[s.index] = Slot{};
  s.following = s.pending = s.queued = s.wantTarget = false;
  setPlaced(a, false);
  a.nav_ = nullptr;
  --live_;
}

void NavWorld::addDoor(NavDoor& d) {
  DoorEntry e;
  e.door = Ref<NavDoor>(d);
  doors_.push_back(std::move(e));
}

void NavWorld::removeDoor(NavDoor& d) {
  for (size_t i = 0; i < doors_.size(); ++i) {
    if (doors_[i].door.get() != &d) continue;
    // A door that goes stands open.
    if (doors_[i].closedApplied && mesh_.data() && doors_[i].meshVersion == mesh_.version())
      for (uint32_t ref : doors_[i].polys) {
        unsigned short f = 0;
        if (dtStatusSucceed(mesh_.data()->mesh->getPolyFlags(ref, &f)))
          mesh_.data()->mesh->setPolyFlags(ref, static_cast<unsigned short>(f & ~kPolyDoorClosed));
      }
    doors_.erase(doors_.begin() + static_cast<long>(i));
    return;
  }
}

void NavWorld::applyDoors(bool force) {
  detail::NavMeshData* d = mesh_.empty() ? nullptr : mesh_.data();
  std::vector<dtPolyRef> found;
  for (DoorEntry& e : doors_) {
    NavDoor* door = e.door.get();
    if (!door || !d) continue;
    bool refresh = force;
    if (e.meshVersion != mesh_.version()) {
      e.meshVersion = mesh_.version();
      Vec3 c, h;
      door->worldBox(c, h);
      d->doorwayPolys(c, h + Vec3(0.5f, mesh_.config().agentMaxClimb, 0.5f), found);
      e.polys.assign(found.begin(), found.end());
      refresh = true;
    }
    const bool closed = door->isActiveAndEnabled() && !door->isOpen;
    if (!refresh && closed == e.closedApplied) continue;
    for (uint32_t ref : e.polys) {
      unsigned short f = 0;
      if (dtStatusFailed(d->mesh->getPolyFlags(ref, &f))) continue;
      f = closed ? static_cast<unsigned short>(f | kPolyDoorClosed)
                 : static_cast<unsigned short>(f & ~kPolyDoorClosed);
      d->mesh->setPolyFlags(ref, f);
    }
    e.closedApplied = closed;
  }
}

void NavWorld::unsetIdle(const AgentState& s) {
  if (s.index < agents_.size()) agents_[s.index].idle = false;
}

bool NavWorld::place(NavAgent& a, const Vec3& objectPosition) {
  AgentState& s = *a.state_;
  unsetIdle(s);
  setPlaced(a, false);
  s.following = s.pending = false;
  if (mesh_.empty()) return false;
  if (!sizeInRange(a)) boundSize(a);
  const detail::NavMeshData& d = *mesh_.data();
  const NavConfig& cfg = mesh_.config();
  const Vec3 feet = objectPosition - Vec3(0, a.baseOffset, 0);
  Vec3 at;
  const float horizontal = std::max(2 * cfg.agentRadius, a.radius) + 1;
  const dtPolyRef ref =
      d.nearest(feet, horizontal, cfg.placementDownRange, cfg.agentMaxClimb, d.pathFilter, at);
  if (!ref) return false;
  s.corridor.reset(ref, ptr(at));
  s.cornerAge = 1 << 20;
  s.pos = at;
  setPlaced(a, true);
  s.remaining = 0;
  setBodyKinematic(a, true);
  writePose(a, a.transform(), 0);
  return true;
}

void NavWorld::stopAgent(NavAgent& a) {
  AgentState& s = *a.state_;
  unsetIdle(s);
  a.repeat_ = detail::kRepeatLook;
  s.following = s.pending = s.wantTarget = false;
  s.remaining = 0;
  if (s.placed) s.corridor.reset(s.corridor.getFirstPoly(), ptr(s.pos));
}

bool NavWorld::retarget(NavAgent& a) {
  AgentState& s = *a.state_;
  unsetIdle(s);
  a.repeat_ = detail::kRepeatLook;
  if (!s.placed || mesh_.empty()) {
    s.wantTarget = true;
    return false;
  }
  s.wantTarget = false;
  const detail::NavMeshData& d = *mesh_.data();
  const NavConfig& cfg = mesh_.config();
  Vec3 target;
  dtPolyRef ref = d.nearest(a.destination_, 4, cfg.placementDownRange, cfg.agentHeight, d.pathFilter, target);
  if (!ref) ref = d.nearest(a.destination_, 16, 32, 32, d.pathFilter, target);
  if (!ref) {
    stopAgent(a);
    return false;
  }
  s.partial = false;
  if (s.following && !s.pending &&
      math::distance(target, detail::vec(s.corridor.getTarget())) < cfg.retargetReach &&
      s.corridor.moveTargetPosition(ptr(target), d.query, &d.pathFilter) &&
      math::distance(detail::vec(s.corridor.getTarget()), target) < 0.5f) {
    // A target that moved a little (a victim running): slide the path's end.
    s.target = detail::vec(s.corridor.getTarget());
    s.targetRef = s.corridor.getLastPoly();
    s.cornerAge = 1 << 20;
    return true;
  }
  s.target = target;
  s.targetRef = ref;
  if (ref == s.corridor.getFirstPoly()) {
    s.corridor.setCorridor(ptr(target), &ref, 1);
    s.cornerAge = 1 << 20;
    s.following = true;
    s.pending = false;
    return true;
  }
  s.pending = true;
  if (!s.queued) {
    s.queued = true;
    queue_.push_back(Ref<NavAgent>(a));
  }
  return true;
}

void NavWorld::runSearches() {
  if (mesh_.empty()) return;
  const detail::NavMeshData& d = *mesh_.data();
  const int maxPolys = mesh_.config().maxPathPolys;
  searchBuffer_.resize(static_cast<size_t>(maxPolys));
  int budget = mesh_.config().pathSearchesPerStep;
  while (budget > 0 && !queue_.empty()) {
    NavAgent* a = queue_.front().get();
    queue_.pop_front();
    if (!a || !a->state_ || !a->state_->queued) continue;
    AgentState& s = *a->state_;
    s.queued = false;
    if (!s.pending || !s.placed) continue;
    a->repeat_ = detail::kRepeatLook;
    --budget;
    ++pathSearches_;
    s.pending = false;
    int n = 0;
    const dtStatus st = d.query->findPath(s.corridor.getFirstPoly(), s.targetRef, ptr(s.pos), ptr(s.target),
                                          &d.pathFilter, searchBuffer_.data(), &n, maxPolys);
    if (dtStatusFailed(st) || n == 0) {
      s.following = false;
      s.partial = true;
      continue;
    }
    s.partial = searchBuffer_[static_cast<size_t>(n - 1)] != s.targetRef;
    if (s.partial)
      d.query->closestPointOnPoly(searchBuffer_[static_cast<size_t>(n - 1)], ptr(s.target), ptr(s.target),
                                  nullptr);
    s.corridor.setCorridor(ptr(s.target), searchBuffer_.data(), n);
    s.cornerAge = 1 << 20;
    s.following = true;
  }
}

void NavWorld::writePose(NavAgent& a, Transform& t, float dt) {
  AgentState& s = *a.state_;
  // People are top-level objects: their local pose is their world pose, which
  // spares the calls that would walk up the (empty) chain of parents.
  const bool top = t.parent() == nullptr;
  const Vec3 p = s.pos + Vec3(0, a.baseOffset, 0);
  if (top) {
    t.setLocalPosition(p);
    s.lastWritten = p;
  } else {
    t.setPosition(p);
    s.lastWritten = t.position();
  }
  const Vec3 v = flat(a.velocity_);
  if (dt <= 0 || v.x * v.x + v.z * v.z < 0.01f) return;
  const Quat want = math::lookRotation(glm::normalize(v), {0, 1, 0});
  const Quat cur = top ? t.localRotation() : t.rotation();
  const float cosHalf = std::min(1.0f, std::abs(glm::dot(cur, want)));
  const float angle = 2 * std::acos(cosHalf) * math::kRad2Deg;
  const float stepDeg = a.angularSpeed * dt;
  const Quat turned = angle <= stepDeg || angle < 1e-3f ? want : glm::slerp(cur, want, stepDeg / angle);
  if (top)
    t.setLocalRotation(turned);  // normalises, as setRotation does
  else
    t.setRotation(turned);
}

void NavWorld::moveAgent(const Slot& slot, float dt) {
  NavAgent& a = *slot.agent;
  AgentState& s = *slot.state;
  const detail::NavMeshData& d = *mesh_.data();
  Vec3 desired(0);
  if (s.following) {
    ++s.cornerAge;
    if (s.cornerAge > 10 || glm::length(flat(s.corner - s.pos)) < std::max(1.0f, a.speed * dt * 2)) {
      float cv[kMaxCorners * 3];
      unsigned char cf[kMaxCorners];
      dtPolyRef cr[kMaxCorners];
      const int n = s.corridor.findCorners(cv, cf, cr, kMaxCorners, d.query, &d.pathFilter);
      s.noCorner = n == 0;
      s.cornerIsEnd = n == 0 || (cf[n - 1] & DT_STRAIGHTPATH_END);
      s.corner = n ? detail::vec(cv) : s.pos;
      s.tail = 0;
      for (int i = 1; i < n; ++i)
        s.tail += math::distance(detail::vec(cv + (i - 1) * 3), detail::vec(cv + i * 3));
      if (!s.cornerIsEnd)
        s.tail += math::distance(detail::vec(cv + (n - 1) * 3), detail::vec(s.corridor.getTarget()));
      s.cornerAge = 0;
    }
    const float rem = math::distance(s.pos, s.corner) + s.tail;
    s.remaining = rem;
    if (s.noCorner || (s.cornerIsEnd && rem <= std::max(a.stoppingDistance, kArriveDistance))) {
      s.following = false;
    } else if (!a.isStopped) {
      Vec3 to = flat(s.corner - s.pos);
      const float len = glm::length(to);
      if (len > 1e-4f) {
        float want = a.speed;
        if (s.cornerIsEnd) {
          // Brake so as to stand at the stopping distance, not beyond it.
          const float left = std::max(0.0f, rem - a.stoppingDistance);
          want = std::min({want, std::sqrt(2 * a.acceleration * left), left / dt});
        }
        desired = to / len * std::max(want, 0.0f);
      }
      const float weight = mesh_.config().separationWeight;
      if (weight > 0 && live_ > 1) {
        // Fades out near the destination, so walkers sent to one point still get there.
        const float fade = std::clamp(rem / (4 * std::max(a.radius, 0.1f)), 0.0f, 1.0f);
        desired +=
            separation_->separation(s.pos, a.radius, a.height, s.index) * (weight * a.speed * 0.5f * fade);
        const float m = glm::length(desired);
        if (m > a.speed && m > 0) desired *= a.speed / m;
      }
    }
  }
  Vec3 v = flat(a.velocity_);
  Vec3 dv = desired - v;
  const float m = glm::length(dv);
  const float maxDv = a.acceleration * dt;
  if (m > maxDv && m > 0) dv *= maxDv / m;
  v += dv;
  // Still on its path, a repeat of the destination changes nothing; otherwise it
  // may have arrived, or moved off the point it stood at.
  if (a.repeat_ != detail::kRepeatOnPath || !s.following) a.repeat_ = detail::kRepeatLook;
  if (v.x * v.x + v.z * v.z < 1e-8f) {
    a.velocity_ = Vec3(0);
    writePose(a, *slot.transform, dt);
    return;
  }
  const Vec3 old = s.pos;
  const Vec3 next = s.pos + v * dt;
  // The corridor keeps its position on the surface: movePosition already sets its
  // height from the first polygon (the height depends on x and z only, so asking
  // again would give the same).
  if ((!thorough_ && moveWithinFirstPoly(s.corridor, next, d)) ||
      s.corridor.movePosition(ptr(next), d.query, &d.moveFilter))
    s.pos = detail::vec(s.corridor.getPos());
  // What it really did: a walker pressed against a closed door reads as standing.
  a.velocity_ = (s.pos - old) / dt;
  writePose(a, *slot.transform, dt);
}

void NavWorld::physicsStep(float dt) {
  ensureMesh();
  syncMeshVersion();
  applyDoors(false);
  if (live_ == 0 || mesh_.empty()) return;
  // Drop the holes left by agents that went.
  if (agents_.size() > live_ * 2 + 16) {
    std::erase_if(agents_, [](const Slot& slot) { return slot.agent == nullptr; });
    for (size_t i = 0; i < agents_.size(); ++i) agents_[i].state->index = i;
  }
  // One pass over every agent: land those not on the surface yet and follow
  // objects moved by others, note what separation reads, and find the agents with
  // something to do this step. One that stands on the surface with no path, no
  // search waiting, no velocity, and its object exactly where it left it would
  // only write that same position again: it is passed by.
  const size_t n = agents_.size();
  separation_->clear();
  moving_.clear();
  float widest = 0.5f;
  bool walkers = false;
  // Each agent's lines (its component, state and transform) are fetched a few
  // rounds ahead of use.
  constexpr size_t kAhead = 4;
  for (size_t i = 0; i < n; ++i) {
    if (i + 2 * kAhead < n) {
      const Slot& ahead = agents_[i + 2 * kAhead];
      if (ahead.agent) {
        // Only the lines this pass reads (an object seldom starts on a line).
        prefetchSpan(&ahead.agent->radius, &ahead.agent->velocity_ + 1);
        if (!ahead.idle) prefetchSpan(ahead.state, &ahead.state->lastWritten + 1);
        prefetchSpan(ahead.transform, &ahead.transform->localPosition() + 1);
      }
    }
    Slot& slot = agents_[i];
    NavAgent* a = slot.agent;
    if (!a) continue;
    if (!sizeInRange(*a)) boundSize(*a);
    widest = std::max(widest, a->radius);
    const Transform& t = *slot.transform;
    // Passed by last step with its state untouched since: passed by again when the
    // object is where the agent left it, to the bit, and still has no velocity
    // (what the full look below would find, and it would write nothing new).
    if (slot.idle && !t.parent() && sameBits(a->velocity_, Vec3(0)) &&
        t.localPosition() == slot.idleWritten && sameBits(t.localPosition(), slot.idleWritten) &&
        sameBits(t.localPosition(), slot.idlePos + Vec3(0, a->baseOffset, 0))) {
      separation_->add(static_cast<uint32_t>(i), slot.idlePos, a->radius, a->height);
      continue;
    }
    slot.idle = false;
    AgentState& s = *slot.state;
    const Vec3 at = t.parent() ? t.position() : t.localPosition();
    // Left where the agent put it (the usual case, no distance to work out) or
    // moved by less than the teleport distance: it stays where it is on the surface.
    if (!s.placed || !(at == s.lastWritten || math::distance(at, s.lastWritten) <= kTeleportDistance)) {
      const bool wanted = s.following || s.pending || s.wantTarget;
      if (place(*a, at) && wanted) retarget(*a);
      if (!s.placed) continue;
    }
    separation_->add(static_cast<uint32_t>(i), s.pos, a->radius, a->height);
    walkers = walkers || s.following || s.pending;
    if (!s.following && !s.pending && sameBits(a->velocity_, Vec3(0)) && !t.parent() &&
        sameBits(t.localPosition(), s.pos + Vec3(0, a->baseOffset, 0))) {
      s.lastWritten = at;  // what writing the pose again would leave
      if (!thorough_) {
        Slot& passed = agents_[i];  // (landing it above may have added agents)
        passed.idle = true;
        passed.idlePos = s.pos;
        passed.idleWritten = at;
      }
      continue;
    }
    moving_.push_back(static_cast<uint32_t>(i));
  }
  widest_ = widest;
  // Searches start paths only for agents with one pending, all of them on the list.
  runSearches();
  if (walkers && mesh_.config().separationWeight > 0 && live_ > 1)
    separation_->build(agents_.size(), live_, widest_, thorough_);
  // The walkers' corridors and corner caches were not needed above: fetch them a
  // few agents ahead, with the lines read above again (a pass over a big crowd
  // leaves few of them in cache).
  const size_t moves = moving_.size();
  for (size_t c = 0; c < moves; ++c) {
    if (c + 2 * kAhead < moves) {
      const Slot& ahead = agents_[moving_[c + 2 * kAhead]];
      if (ahead.agent) {
        prefetchSpan(ahead.state, ahead.state + 1);
        prefetchSpan(&ahead.agent->speed, &ahead.agent->velocity_ + 1);
        prefetchSpan(ahead.transform, &ahead.transform->localRotation() + 1);
      }
    }
    if (c + kAhead < moves) {
      const Slot& ahead = agents_[moving_[c + kAhead]];
      if (ahead.agent) __builtin_prefetch(ahead.state->corridor.getPath());
    }
    const Slot& slot = agents_[moving_[c]];
    if (slot.agent && slot.state->placed) moveAgent(slot, dt);
  }
}

}  // namespace hv
