#include "engine/nav/nav_world.h"

#include <DetourCommon.h>

#include <algorithm>
#include <bit>
#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/base/log.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/nav/internal/agent_state.h"
#include "engine/nav/internal/nav_detail.h"
#include "engine/nav/nav_agent.h"
#include "engine/nav/nav_components.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"

namespace hv {

namespace {

using detail::AgentState;
using detail::kArriveDistance;
using detail::kPolyDoorClosed;
using detail::ptr;

constexpr float kTeleportDistance = 1e-3f;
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

NavWorld::NavWorld(World& world) : world_(world) {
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

namespace {

// The bucket a cell had in the hash table the pushes' order comes from.
uint32_t oldBucket(int32_t ix, int32_t iz, uint32_t mask) {
  return (static_cast<uint32_t>(ix) * 73856093u ^ static_cast<uint32_t>(iz) * 19349663u) & mask;
}

}  // namespace

void NavWorld::buildSeparationGrid() {
  // From what the step's first pass left: the agents on the surface in slot order
  // (placed_, with what separation reads of each in grid_) and the widest radius.
  // Agents go to their cells in slot order.
  uint32_t buckets = 16;
  while (buckets < 2 * live_) buckets <<= 1;
  bucketMask_ = buckets - 1;
  // Cells as wide as the widest agent's reach, so the 3 x 3 cells around one hold
  // every neighbour that can push it.
  cell_ = widest_ * 4 + 1;
  const size_t n = placed_.size();
  cellIx_.resize(n);
  cellIz_.resize(n);
  cellIy_.resize(n);
  int32_t minX = 0, maxX = 0, minZ = 0, maxZ = 0;
  float tallest = 0, lowest = INFINITY, highest = -INFINITY;
  bool finite = true;
  for (size_t m = 0; m < n; ++m) {
    const GridAgent& g = grid_[m];
    const int32_t ix = static_cast<int32_t>(std::floor(g.pos.x / cell_));
    const int32_t iz = static_cast<int32_t>(std::floor(g.pos.z / cell_));
    cellIx_[m] = ix;
    cellIz_[m] = iz;
    if (m == 0) {
      minX = maxX = ix;
      minZ = maxZ = iz;
    }
    minX = std::min(minX, ix);
    maxX = std::max(maxX, ix);
    minZ = std::min(minZ, iz);
    maxZ = std::max(maxZ, iz);
    finite = finite && std::isfinite(g.height) && std::isfinite(g.pos.y);
    tallest = std::max(tallest, g.height);
    lowest = std::min(lowest, g.pos.y);
    highest = std::max(highest, g.pos.y);
  }
  // Wide enough that the cells beside the outermost ones are empty, at least 4 so
  // the cells round an agent are all different; at most about 4 per agent.
  auto side = [](int64_t span) {
    return std::bit_ceil(static_cast<uint64_t>(std::clamp<int64_t>(span + 2, 4, 1 << 16)));
  };
  uint64_t w = side(int64_t{maxX} - minX + 1), h = side(int64_t{maxZ} - minZ + 1);
  const uint64_t most = std::max<uint64_t>(1024, std::bit_ceil(4 * static_cast<uint64_t>(n)));
  while (w * h > most) (w >= h ? w : h) >>= 1;
  // Storeys: agents reach one another only within the taller one's height, so with
  // layers a little taller than the tallest agent, those that can push an agent lie
  // in its own layer or the ones just above and below; the grid keeps one layer
  // after another. Worth it only where the agents span more than three layers
  // (several storeys), and only while the heights are small enough against the
  // layer height that rounding y * layerScale_ cannot part two agents within reach
  // by two layers: the 1 % of slack covers heights of some 40,000 times the
  // tallest agent, and 10,000 are allowed.
  uint64_t layers = 1;
  layerScale_ = 0;
  if (!thorough_ && finite && tallest > 0 && std::max(-lowest, highest) <= tallest * 1e4f) {
    const float scale = 1 / (tallest * 1.01f);
    const int64_t low = static_cast<int64_t>(std::floor(lowest * scale));
    const int64_t high = static_cast<int64_t>(std::floor(highest * scale));
    if (high - low + 1 > 3) {
      layers = std::bit_ceil(static_cast<uint64_t>(high - low + 3));  // no layer wraps round
      // At most twice as many cells as without layers (then they wrap round too),
      // but no fewer than 4 layers, or the three round an agent would not all be
      // different.
      while (layers > 4 && layers * w * h > 2 * most) layers >>= 1;
      layerScale_ = scale;
      for (size_t m = 0; m < n; ++m) cellIy_[m] = static_cast<int32_t>(std::floor(grid_[m].pos.y * scale));
    }
  }
  if (layers == 1) std::fill(cellIy_.begin(), cellIy_.end(), 0);
  gridW_ = static_cast<uint32_t>(w);
  gridH_ = static_cast<uint32_t>(h);
  gridD_ = static_cast<uint32_t>(layers);
  gridShift_ = static_cast<uint32_t>(std::countr_zero(w));
  layerShift_ = gridShift_ + static_cast<uint32_t>(std::countr_zero(h));
  const uint32_t cells = gridW_ * gridH_ * gridD_;
  // Counted, summed up to each cell's end, then filled from the back (the last
  // agent first), which leaves each cell's start and its agents in slot order.
  cellStart_.assign(cells + 1, 0);
  keys_.resize(n);
  for (size_t m = 0; m < n; ++m) {
    const uint32_t k = ((static_cast<uint32_t>(cellIy_[m]) & (gridD_ - 1)) << layerShift_) |
                       ((static_cast<uint32_t>(cellIz_[m]) & (gridH_ - 1)) << gridShift_) |
                       (static_cast<uint32_t>(cellIx_[m]) & (gridW_ - 1));
    keys_[m] = k;
    ++cellStart_[k];
  }
  for (uint32_t c = 1; c < cells; ++c) cellStart_[c] += cellStart_[c - 1];
  cellStart_[cells] = static_cast<uint32_t>(n);
  // Four past the end, so that four at a time may read past a cell's last entry
  // (zeros there: what is read is left out, but should be a plain number).
  for (auto* field : {&cellX_, &cellY_, &cellZ_, &cellR_, &cellH_}) {
    field->resize(n + 4);
    std::fill(field->begin() + static_cast<ptrdiff_t>(n), field->end(), 0.f);
  }
  cellSlot_.resize(n);
  packedAt_.resize(agents_.size());
  near_.resize(n + 4);
  for (size_t m = n; m-- > 0;) {
    const uint32_t at = --cellStart_[keys_[m]];
    const GridAgent& g = grid_[m];
    cellX_[at] = g.pos.x;
    cellY_[at] = g.pos.y;
    cellZ_[at] = g.pos.z;
    cellR_[at] = g.radius;
    cellH_[at] = g.height;
    cellSlot_[at] = placed_[m];
    packedAt_[placed_[m]] = at;
  }
}

inline uint32_t NavWorld::gatherNear(uint32_t from, uint32_t to, const Vec3& p, float radius, float height,
                                     uint32_t selfAt, uint32_t count) {
  // Without branches: in a crowd most tests fail, and not in any order a predictor
  // could learn. Each entry is written at the end of the list, which only moves on
  // past those within reach.
  const float* xs = cellX_.data();
  const float* ys = cellY_.data();
  const float* zs = cellZ_.data();
  const float* rs = cellR_.data();
  const float* hs = cellH_.data();
  uint32_t* within = near_.data();
  uint32_t k = from;
#if defined(__SSE2__)
  // Four at a time, with the very operations of the loop below lane by lane (so
  // the same entries pass), lanes past `to` left out; written as the loop below
  // writes them. The arrays and near_ have room for the four past the end.
  {
    const __m128 px = _mm_set1_ps(p.x), py = _mm_set1_ps(p.y), pz = _mm_set1_ps(p.z);
    const __m128 own = _mm_set1_ps(radius), tall = _mm_set1_ps(height);
    const __m128 two = _mm_set1_ps(2), one = _mm_set1_ps(1);
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    const __m128i self = _mm_set1_epi32(static_cast<int32_t>(selfAt));
    const __m128i end = _mm_set1_epi32(static_cast<int32_t>(to));
    const __m128i lane = _mm_setr_epi32(0, 1, 2, 3);
    for (; k < to; k += 4) {
      const __m128 range = _mm_add_ps(_mm_mul_ps(_mm_add_ps(own, _mm_loadu_ps(rs + k)), two), one);
      const __m128 ddx = _mm_sub_ps(px, _mm_loadu_ps(xs + k));
      const __m128 ddz = _mm_sub_ps(pz, _mm_loadu_ps(zs + k));
      const __m128 dist2 = _mm_add_ps(_mm_mul_ps(ddx, ddx), _mm_mul_ps(ddz, ddz));
      // max(g.height, height) picks as `height < g.height ? g.height : height` does.
      const __m128 tallest = _mm_max_ps(_mm_loadu_ps(hs + k), tall);
      const __m128 dy = _mm_and_ps(_mm_sub_ps(_mm_loadu_ps(ys + k), py), magnitude);
      const __m128 level = _mm_cmpngt_ps(dy, tallest);
      const __m128 close = _mm_cmpnge_ps(dist2, _mm_mul_ps(range, range));
      const __m128i index = _mm_add_epi32(_mm_set1_epi32(static_cast<int32_t>(k)), lane);
      // Entries are counted well below 2^31, so the signed compare is the right one.
      const __m128i wanted = _mm_andnot_si128(_mm_cmpeq_epi32(index, self), _mm_cmplt_epi32(index, end));
      const unsigned mask = static_cast<unsigned>(
          _mm_movemask_ps(_mm_and_ps(_mm_castsi128_ps(wanted), _mm_and_ps(level, close))));
      within[count] = k;
      count += mask & 1u;
      within[count] = k + 1;
      count += (mask >> 1) & 1u;
      within[count] = k + 2;
      count += (mask >> 2) & 1u;
      within[count] = k + 3;
      count += mask >> 3;
    }
  }
#endif
  for (; k < to; ++k) {
    const float range = (radius + rs[k]) * 2 + 1;
    const float ddx = p.x - xs[k];
    const float ddz = p.z - zs[k];
    const float dist2 = ddx * ddx + ddz * ddz;
    const float tallest = height < hs[k] ? hs[k] : height;  // std::max(height, hs[k])
    const bool other = k != selfAt;
    const bool level = !(std::abs(ys[k] - p.y) > tallest);
    const bool close = !(dist2 >= range * range);
    within[count] = k;
    count += static_cast<uint32_t>(other & level & close);
  }
  return count;
}

Vec3 NavWorld::separation(const Vec3& p, float ownRadius, float ownHeight, size_t index) {
  const int32_t gx = static_cast<int32_t>(std::floor(p.x / cell_));
  const int32_t gz = static_cast<int32_t>(std::floor(p.z / cell_));
  const uint32_t self = static_cast<uint32_t>(index);
  const uint32_t selfAt = packedAt_[index];
  const uint32_t* start = cellStart_.data();
  const uint32_t wMask = gridW_ - 1, hMask = gridH_ - 1, dMask = gridD_ - 1;
  auto cellAt = [&](int32_t dx, int32_t dz) {
    return ((static_cast<uint32_t>(gz + dz) & hMask) << gridShift_) |
           (static_cast<uint32_t>(gx + dx) & wMask);
  };
  // The layers that can hold a neighbour: the agent's own and those either side
  // (just the one where the grid has no layers), leaving out empty ones.
  uint32_t layerBase[3];
  int layerCount = 0;
  {
    const int32_t gy = gridD_ > 1 ? static_cast<int32_t>(std::floor(p.y * layerScale_)) : 0;
    const uint32_t perLayer = gridW_ * gridH_;
    for (int32_t dy = gridD_ > 1 ? -1 : 0; dy <= (gridD_ > 1 ? 1 : 0); ++dy) {
      const uint32_t base = (static_cast<uint32_t>(gy + dy) & dMask) << layerShift_;
      if (start[base] != start[base + perLayer]) layerBase[layerCount++] = base;
    }
  }
  const uint32_t* slots = cellSlot_.data();
  // The neighbours within reach, in the order their pushes add up: the 3 x 3 cells
  // round the agent row by row, each cell's agents in slot order, unless two of
  // the cells share a bucket of the old hash table (small crowds; see bucketMask_).
  uint32_t buckets[9];
  bool shared = false;
  for (int32_t c = 0; c < 9; ++c) {
    buckets[c] = oldBucket(gx + c % 3 - 1, gz + c / 3 - 1, bucketMask_);
    for (int32_t e = 0; e < c; ++e) shared |= buckets[e] == buckets[c];
  }
  uint32_t count = 0;
  if (!shared) {
    for (int32_t dz = -1; dz <= 1; ++dz) {
      const uint32_t first = cellAt(-1, dz);
      const uint32_t rowFrom = count;
      int filled = 0;
      for (int l = 0; l < layerCount; ++l) {
        const uint32_t* at = start + layerBase[l];
        const uint32_t before = count;
        if ((first & wMask) + 3 <= gridW_) {
          count = gatherNear(at[first], at[first + 3], p, ownRadius, ownHeight, selfAt, count);
        } else {  // the row wraps round
          const uint32_t rowStart = first & ~wMask;
          count = gatherNear(at[first], at[rowStart + gridW_], p, ownRadius, ownHeight, selfAt, count);
          count = gatherNear(at[rowStart], at[cellAt(1, dz) + 1], p, ownRadius, ownHeight, selfAt, count);
        }
        filled += count != before ? 1 : 0;
      }
      if (filled > 1) {
        // Neighbours from more than one layer (on a stair or a ramp): back in the
        // order one layer would give, cell by cell along the row, then by slot. A
        // neighbour within reach lies in one of the row's three columns.
        const float* xs = cellX_.data();
        auto order = [&](uint32_t k) {
          const int64_t column = static_cast<int64_t>(std::floor(xs[k] / cell_)) - (gx - 1);
          return (static_cast<uint64_t>(column) << 32) | slots[k];
        };
        std::sort(near_.data() + rowFrom, near_.data() + count,
                  [&](uint32_t x, uint32_t y) { return order(x) < order(y); });
      }
    }
  } else {
    // A bucket's cells come in at its first cell, their agents merged in slot order.
    for (int32_t c = 0; c < 9; ++c) {
      if (std::find(buckets, buckets + c, buckets[c]) != buckets + c) continue;
      const uint32_t from = count;
      for (int32_t e = c; e < 9; ++e) {
        if (buckets[e] != buckets[c]) continue;
        const uint32_t cell = cellAt(e % 3 - 1, e / 3 - 1);
        for (int l = 0; l < layerCount; ++l) {
          const uint32_t* at = start + layerBase[l];
          count = gatherNear(at[cell], at[cell + 1], p, ownRadius, ownHeight, selfAt, count);
        }
      }
      std::sort(near_.data() + from, near_.data() + count,
                [slots](uint32_t x, uint32_t y) { return slots[x] < slots[y]; });
    }
  }
  // Only x and z: the push has no height (it starts at +0 and every term adds +0).
  float pushX = 0, pushZ = 0;
  const float* xs = cellX_.data();
  const float* zs = cellZ_.data();
  const float* rs = cellR_.data();
  const uint32_t* within = near_.data();
  uint32_t c = 0;
#if defined(__SSE2__)
  // Each neighbour's push four at a time, with the operations of the loop below
  // lane by lane; the pushes are then added one after another in their order, as
  // there, so the sum is the same to the bit.
  {
    const __m128 px = _mm_set1_ps(p.x), pz = _mm_set1_ps(p.z), own = _mm_set1_ps(ownRadius);
    const __m128 two = _mm_set1_ps(2), one = _mm_set1_ps(1), half = _mm_set1_ps(0.5f);
    const __m128 tiny = _mm_set1_ps(1e-4f), sign = _mm_set1_ps(-0.0f);
    alignas(16) float termX[4], termZ[4];
    for (; c + 4 <= count; c += 4) {
      const uint32_t k0 = within[c], k1 = within[c + 1], k2 = within[c + 2], k3 = within[c + 3];
      const __m128 range =
          _mm_add_ps(_mm_mul_ps(_mm_add_ps(own, _mm_setr_ps(rs[k0], rs[k1], rs[k2], rs[k3])), two), one);
      __m128 ddx = _mm_sub_ps(px, _mm_setr_ps(xs[k0], xs[k1], xs[k2], xs[k3]));
      __m128 ddz = _mm_sub_ps(pz, _mm_setr_ps(zs[k0], zs[k1], zs[k2], zs[k3]));
      __m128 dist = _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(ddx, ddx), _mm_mul_ps(ddz, ddz)));
      if (const int on = _mm_movemask_ps(_mm_cmplt_ps(dist, tiny))) [[unlikely]] {
        // Standing on one another: as below, lane by lane.
        alignas(16) float x[4], z[4], d[4];
        _mm_store_ps(x, ddx);
        _mm_store_ps(z, ddz);
        _mm_store_ps(d, dist);
        const uint32_t ks[4] = {k0, k1, k2, k3};
        for (int l = 0; l < 4; ++l)
          if (on & (1 << l)) {
            x[l] = self < slots[ks[l]] ? 1.0f : -1.0f;
            z[l] = 0;
            d[l] = 1;
          }
        ddx = _mm_load_ps(x);
        ddz = _mm_load_ps(z);
        dist = _mm_load_ps(d);
      }
      const __m128 f = _mm_div_ps(_mm_sub_ps(range, dist), range);
      const __m128 awayX = _mm_mul_ps(_mm_div_ps(ddx, dist), f);
      const __m128 awayZ = _mm_mul_ps(_mm_div_ps(ddz, dist), f);
      _mm_store_ps(termX, _mm_add_ps(awayX, _mm_mul_ps(awayZ, half)));
      _mm_store_ps(termZ, _mm_add_ps(awayZ, _mm_mul_ps(_mm_xor_ps(awayX, sign), half)));
      pushX += termX[0];
      pushZ += termZ[0];
      pushX += termX[1];
      pushZ += termZ[1];
      pushX += termX[2];
      pushZ += termZ[2];
      pushX += termX[3];
      pushZ += termZ[3];
    }
  }
#endif
  for (; c < count; ++c) {
    const uint32_t k = within[c];
    // Starts a little early, so two walkers meeting head on turn aside in time.
    const float range = (ownRadius + rs[k]) * 2 + 1;
    float ddx = p.x - xs[k];
    float ddz = p.z - zs[k];
    const float dist2 = ddx * ddx + ddz * ddz;
    float dist = std::sqrt(dist2);
    if (dist < 1e-4f) {
      // Standing on one another: part along a direction fixed by the order.
      ddx = self < slots[k] ? 1.0f : -1.0f;
      ddz = 0;
      dist = 1;
    }
    const float f = (range - dist) / range;
    const float awayX = ddx / dist * f;
    const float awayZ = ddz / dist * f;
    // Everyone also sidesteps the same way round, so walkers meeting head on pass.
    pushX += awayX + awayZ * 0.5f;
    pushZ += awayZ + -awayX * 0.5f;
  }
  return {pushX, 0, pushZ};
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
        desired += separation(s.pos, a.radius, a.height, s.index) * (weight * a.speed * 0.5f * fade);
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
  placed_.clear();
  grid_.clear();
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
    widest = std::max(widest, a->radius);
    const Transform& t = *slot.transform;
    // Passed by last step with its state untouched since: passed by again when the
    // object is where the agent left it, to the bit, and still has no velocity
    // (what the full look below would find, and it would write nothing new).
    if (slot.idle && !t.parent() && sameBits(a->velocity_, Vec3(0)) &&
        t.localPosition() == slot.idleWritten && sameBits(t.localPosition(), slot.idleWritten) &&
        sameBits(t.localPosition(), slot.idlePos + Vec3(0, a->baseOffset, 0))) {
      placed_.push_back(static_cast<uint32_t>(i));
      grid_.push_back({slot.idlePos, a->radius, a->height});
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
    placed_.push_back(static_cast<uint32_t>(i));
    grid_.push_back({s.pos, a->radius, a->height});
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
  if (walkers && mesh_.config().separationWeight > 0 && live_ > 1) buildSeparationGrid();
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
