#include "engine/physics/internal/queries.h"

#include <BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkPairDetector.h>
#include <BulletCollision/NarrowPhaseCollision/btPointCollector.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>

#include <algorithm>
#include <cmath>

#include "engine/core/object.h"
#include "engine/physics/internal/bodies.h"
#include "engine/physics/internal/bullet_bridge.h"
#include "engine/physics/internal/geometry.h"
#include "engine/physics/internal/query_grid.h"
#include "engine/physics/physics_world.h"

namespace hv::physics_detail {

namespace {

// A sphere overlap's test of one collider. The probe alone settles most:
// clear of the sphere, or touching it well inside; distances are compared
// with a little slack for rounding, and a collider within it of the surface
// takes the exact test, so the answer is the exact one to the last bit.
enum class SphereVerdict : uint8_t { Clear, Touching, Surface };
struct SphereQuery {
  Vec3 center;
  float radius;
  float slack;
  float reach2;  // (radius + slack) squared
  Bounds box;
  SphereQuery(const Vec3& c, float r)
      : center(c),
        radius(r),
        slack(1e-4f * (1 + std::max({std::fabs(c.x), std::fabs(c.y), std::fabs(c.z)}) + r)),
        reach2((r + slack) * (r + slack)),
        box{c - Vec3(r), c + Vec3(r)} {}
  SphereVerdict verdict(const Probe& p) const __attribute__((always_inline)) {
    if (p.invLen2 < 0) {
      Vec3 d = center - glm::clamp(center, p.a, p.ab);
      float d2 = glm::dot(d, d);
      if (d2 > reach2) return SphereVerdict::Clear;
      if (p.r > 0 && radius > slack && d2 < (radius - slack) * (radius - slack))
        return SphereVerdict::Touching;
      return SphereVerdict::Surface;
    }
    Vec3 ap = center - p.a;
    float t = std::clamp(glm::dot(ap, p.ab) * std::max(p.invLen2, 0.0f), 0.0f, 1.0f);
    Vec3 d = ap - p.ab * t;
    float d2 = glm::dot(d, d);
    float reach = radius + p.r, margin = slack + 1e-4f * p.r;
    float outer = reach + margin, inner = reach - margin;
    if (inner > 0 && d2 < inner * inner) return SphereVerdict::Touching;
    return d2 <= outer * outer ? SphereVerdict::Surface : SphereVerdict::Clear;
  }
  bool exact(const ColSlot& s) const {
    for (int a = 0; a < 3; ++a)
      if (s.aabb.max[a] < box.min[a] || s.aabb.min[a] > box.max[a]) return false;
    return physics_detail::sphereTouches(s.shape, center, radius);
  }
};

constexpr float kRaySlack = 0.01f;

// A ray set up for cheap box tests: most colliders in the cells a ray crosses
// are clear of it, and their boxes (packed by rank) say so without the
// collider, its object or the exact shape test.
struct RayBox {
  Vec3 o, inv;
  bool flat[3];
  RayBox(const Vec3& origin, const Vec3& d) : o(origin) {
    for (int a = 0; a < 3; ++a) {
      flat[a] = std::fabs(d[a]) < 1e-12f;
      inv[a] = flat[a] ? 0.0f : 1.0f / d[a];
    }
  }
  // Whether the ray within [0, maxT] may meet the box (widened a little, so
  // rounding never turns away a hit the exact test would find), and where it
  // enters it: no hit on the collider lies nearer.
  bool mayHit(const Bounds& b, float maxT, float& entry) const {
    float t0 = 0, t1 = maxT;
    for (int a = 0; a < 3; ++a) {
      const float lo = b.min[a] - kRaySlack, hi = b.max[a] + kRaySlack;
      if (flat[a]) {
        if (o[a] < lo || o[a] > hi) return false;
        continue;
      }
      float ta = (lo - o[a]) * inv[a], tb = (hi - o[a]) * inv[a];
      if (ta > tb) std::swap(ta, tb);
      t0 = std::max(t0, ta);
      t1 = std::min(t1, tb);
      if (t0 > t1) return false;
    }
    entry = t0;
    return true;
  }
  bool mayHit(const Bounds& b, float maxT) const {
    float entry;
    return mayHit(b, maxT, entry);
  }
};

}  // namespace

// Whatever was enabled registers, bodies marked since are rebuilt and the index
// is brought up to date.
inline void Queries::prepare() {
  world_.flushPending();
  bodies_.rebuildDirtyBodies();
  index_.prepare();
}

bool Queries::raycast(const Vec3& origin, const Vec3& direction, RaycastHit* hit, float maxDistance,
                      uint32_t layerMask, QueryTriggers triggers, bool withBody) {
  float len = glm::length(direction);
  if (!(len > 0) || !(maxDistance >= 0)) return false;
  Vec3 d = direction / len;
  QueryGrid& m = index_;
  prepare();
  bool trig = hitTriggers(triggers);
  float best = maxDistance;
  int bestIdx = -1;
  uint64_t bestSeq = 0;
  Vec3 bestN{0, 0, 0};
  const RayBox ray(origin, d);
  // Each cell's colliders are tried nearest box first: once one is hit, the
  // boxes the ray enters beyond the hit cannot hold a nearer one, and the
  // exact tests stop. The answer is the nearest hit (ties to the collider
  // made first) whatever the order, so it is the one a walk in list order finds.
  // Capsules the ray starts in (in a crowd, most of those whose boxes it
  // starts in) are not hit and are left out at once.
  std::vector<RayCandidate>& near = rayNear;
  m.forEachAlongRay(
      origin, d, maxDistance,
      [&](const int32_t* ranks, size_t count) {
        near.clear();
        for (size_t k = 0; k < count; ++k) {
          const int32_t r = ranks[k];
          float entry;
          if (m.rankStamp[r] == m.stamp || !ray.mayHit(m.rankBox[r], best, entry)) continue;
          if (entry <= 0) {
            const QueryGrid::RayCapsule& cap = m.rankCap[r];
            if (cap.capsule && physics_detail::capsuleHolds(cap.a, cap.b, cap.r, origin)) {
              m.rankStamp[r] = m.stamp;
              continue;
            }
          }
          near.push_back({entry, r});
        }
        // Many left: a heap, nearest on top, rather than picking the nearest
        // again and again (a hit usually comes within the first few).
        auto later = [](const RayCandidate& x, const RayCandidate& y) { return x.entry > y.entry; };
        const bool heap = near.size() > 16;
        if (heap) std::make_heap(near.begin(), near.end(), later);
        for (size_t left = near.size(); left > 0;) {
          RayCandidate next;
          if (heap) {
            std::pop_heap(near.begin(), near.begin() + static_cast<std::ptrdiff_t>(left), later);
            next = near[--left];
          } else {
            size_t j = 0;
            for (size_t k = 1; k < left; ++k)
              if (near[k].entry < near[j].entry) j = k;
            next = near[j];
            near[j] = near[--left];
          }
          if (next.entry > best) return;  // every box left starts beyond the best hit
          const int32_t r = next.rank;
          m.rankStamp[r] = m.stamp;
          if (!ray.mayHit(m.rankBox[r], best)) continue;
          const QueryGrid::RayCapsule& cap = m.rankCap[r];
          const int i = m.probeOwners[r].slot;
          float t;
          Vec3 n;
          if (cap.capsule) {
            // The exact test needs nothing but the packed capsule (and tells a
            // capsule the ray starts in, which is not hit), so the filter, which
            // reads the collider, waits for a hit: most are misses.
            if (!physics_detail::rayHitCapsule(cap.a, cap.b, cap.r, origin, d, best, t, n) ||
                !m.passesRanked(static_cast<uint32_t>(r), layerMask, trig))
              continue;
          } else if (!m.passesRanked(static_cast<uint32_t>(r), layerMask, trig) ||
                     !physics_detail::rayHit(m.cols[i].shape, origin, d, best, t, n)) {
            continue;
          }
          const uint64_t seq = m.cols[i].seq;
          if (t < best || (t == best && (bestIdx < 0 || seq < bestSeq))) {
            best = t;
            bestIdx = i;
            bestSeq = seq;
            bestN = n;
          }
        }
      },
      [&] { return best; });
  if (bestIdx < 0) return false;
  if (hit) fillHit(*hit, bestIdx, best, origin, d, bestN, withBody);
  return true;
}

void Queries::raycastAll(const Vec3& origin, const Vec3& direction, float maxDistance, uint32_t layerMask,
                         QueryTriggers triggers, std::vector<RaycastHit>& out, size_t limit) {
  out.clear();
  float len = glm::length(direction);
  if (!(len > 0) || !(maxDistance >= 0) || limit == 0) return;
  Vec3 d = direction / len;
  QueryGrid& m = index_;
  prepare();
  bool trig = hitTriggers(triggers);
  struct Found {
    float t;
    uint64_t seq;
    int idx;
    Vec3 n;
  };
  std::vector<Found> found;
  float cutoff = maxDistance;
  const RayBox ray(origin, d);
  m.forEachAlongRay(
      origin, d, maxDistance,
      [&](const int32_t* ranks, size_t count) {
        for (size_t k = 0; k < count; ++k) {
          const int32_t r = ranks[k];
          if (m.rankStamp[r] == m.stamp || !ray.mayHit(m.rankBox[r], maxDistance)) continue;
          m.rankStamp[r] = m.stamp;
          const int i = m.probeOwners[r].slot;
          const auto& s = m.cols[i];
          if (!passes(s, layerMask, trig)) continue;
          float t;
          Vec3 n;
          if (physics_detail::rayHit(s.shape, origin, d, maxDistance, t, n))
            found.push_back({t, s.seq, i, n});
        }
      },
      [&] { return cutoff; });
  auto less = [](const Found& a, const Found& b) { return a.t < b.t || (a.t == b.t && a.seq < b.seq); };
  if (found.size() > limit) {
    std::partial_sort(found.begin(), found.begin() + static_cast<std::ptrdiff_t>(limit), found.end(), less);
    found.resize(limit);
  } else {
    std::sort(found.begin(), found.end(), less);
  }
  out.resize(found.size());
  for (size_t k = 0; k < found.size(); ++k) fillHit(out[k], found[k].idx, found[k].t, origin, d, found[k].n);
}

void Queries::overlapSphere(const Vec3& center, float radius, uint32_t layerMask, QueryTriggers triggers,
                            std::vector<Collider*>& out, size_t limit, std::vector<SceneObject*>* objects) {
  out.clear();
  if (objects) objects->clear();
  if (!(radius >= 0) || limit == 0) return;
  QueryGrid& m = index_;
  prepare();
  bool trig = hitTriggers(triggers);
  const SphereQuery q(center, radius);
  const Bounds& box = q.box;
  const float slack = q.slack;
  const float reach2 = q.reach2;
  // Marks kept in locals while the cells are read: through the index, every
  // store would make the compiler reload the lists.
  uint64_t* bits = m.hitBits.data();
  size_t hitLo = m.hitLo, hitHi = m.hitHi;
  // Most candidates are decided by the probe alone, deep inside or far
  // outside; their mark is set without a branch that depends on the data.
  const bool filter = layerMask != ~0u || !trig || m.killsAllAlive != ObjectTable::killCount();
  auto mark = [&](uint32_t rank, bool on) {
    size_t w = rank >> 6;
    bits[w] |= uint64_t{on} << (rank & 63);
    hitLo = std::min(hitLo, on ? w : hitLo);
    hitHi = std::max(hitHi, on ? w : hitHi);
  };
  auto visit = [&](const Probe& p, uint32_t rank) __attribute__((always_inline)) {
    const SphereVerdict v = q.verdict(p);
    if (v == SphereVerdict::Surface) {
      if (q.exact(m.cols[m.probeOwners[rank].slot]))
        mark(rank, !filter || m.passesPacked(rank, layerMask, trig));
      return;
    }
    bool in = v == SphereVerdict::Touching;
    if (filter && in) in = m.passesPacked(rank, layerMask, trig);
    mark(rank, in);
  };
  const auto& g = m.grid;
  for (int r : g.big) visit(m.probes[static_cast<size_t>(r)], static_cast<uint32_t>(r));
  if (const size_t few = m.fewRanks.size()) {
    // A plain loop over the box arrays, which the compiler runs four boxes at a
    // time; then the boxes within reach are gathered without a branch per box.
    const float* __restrict x0 = m.fewBox[0].data();
    const float* __restrict y0 = m.fewBox[1].data();
    const float* __restrict z0 = m.fewBox[2].data();
    const float* __restrict x1 = m.fewBox[3].data();
    const float* __restrict y1 = m.fewBox[4].data();
    const float* __restrict z1 = m.fewBox[5].data();
    float* __restrict gap2 = m.fewGap2.data();
    const float cx = center.x, cy = center.y, cz = center.z;
    // At most one side of a box is beyond the centre: the sum of both one-sided
    // gaps is the gap, with no choice the compiler would turn into a branch.
    auto gap = [](float lo, float hi, float c) { return std::max(lo - c, 0.0f) + std::max(c - hi, 0.0f); };
    for (size_t k = 0; k < few; ++k) {
      float dx = gap(x0[k], x1[k], cx), dy = gap(y0[k], y1[k], cy), dz = gap(z0[k], z1[k], cz);
      gap2[k] = dx * dx + dy * dy + dz * dz;
    }
    uint32_t* near = m.fewNear.data();
    size_t nNear = 0;
    for (size_t k = 0; k < few; ++k) {
      near[nNear] = static_cast<uint32_t>(k);
      nNear += gap2[k] <= reach2;
    }
    for (size_t j = 0; j < nNear; ++j) visit(m.fewProbes[near[j]], m.fewRanks[near[j]]);
  }
  bool outside = g.n[0] == 0;
  for (int a = 0; a < 3; ++a)
    if (box.max[a] < g.all.min[a] || box.min[a] > g.all.max[a]) outside = true;
  for (int list = 0; list < 2 && !outside; ++list) {
    const auto& sc = m.sphereCells[list];
    if (sc.probes.empty()) continue;
    // A collider touching the sphere is listed in a cell that, widened by
    // `loose`, holds the touching point: cells whose widened box is clear of
    // the sphere are skipped, and along x a row's cells are one run of the list.
    const Vec3 loose = sc.loose;
    int lo[3], hi[3];
    m.cellRange({box.min - loose, box.max + loose}, lo, hi);
    lo[1] = m.sphereRow(box.min.y - loose.y);
    hi[1] = m.sphereRow(box.max.y + loose.y);
    const float size[3] = {g.cell, m.sphereTall, g.cell};
    auto gap = [&](int a, int cell) {
      float c0 = g.origin[a] + static_cast<float>(cell) * size[a];
      return std::max({0.0f, c0 - loose[a] - center[a], center[a] - (c0 + size[a] + loose[a])});
    };
    // x cells of a row straight from the chord, by multiplication.
    const float inv = 1.0f / g.cell, ox = g.origin.x, top = static_cast<float>(g.n[0] - 1);
    auto cellX = [&](float v) {
      float f = std::floor((v - ox) * inv);
      if (!(f > 0)) return 0;
      return f >= top ? g.n[0] - 1 : static_cast<int>(f);
    };
    for (int z = lo[2]; z <= hi[2]; ++z) {
      float gz = gap(2, z), dz = gz * gz;
      if (dz > reach2) continue;
      for (int y = lo[1]; y <= hi[1]; ++y) {
        size_t row = m.sphereIndex(0, y, z);
        if (sc.start[row + static_cast<size_t>(lo[0])] == sc.start[row + static_cast<size_t>(hi[0]) + 1])
          continue;
        const float yLow = sc.yLow[static_cast<size_t>(y)], yHigh = sc.yHigh[static_cast<size_t>(y)];
        float gy = std::max({0.0f, yLow - center.y, center.y - yHigh}), dzy = dz + gy * gy;
        if (dzy > reach2) continue;
        float w = std::isinf(reach2) ? INFINITY : std::sqrt(reach2 - dzy);
        int x0 = std::max(lo[0], cellX(center.x - w - loose.x));
        int x1 = std::min(hi[0], cellX(center.x + w + loose.x));
        if (x0 > x1) continue;
        // Cells whose widened box lies wholly inside the sphere: every collider
        // listed by centre there is inside it too, no test needed.
        int i0 = x1 + 1, i1 = x1;
        if (list == 0 && std::isfinite(reach2)) {
          float fy = std::max(std::fabs(yLow - center.y), std::fabs(yHigh - center.y));
          float c0 = g.origin.z + static_cast<float>(z) * size[2];
          float fz =
              std::max(std::fabs(c0 - loose.z - center.z), std::fabs(c0 + size[2] + loose.z - center.z));
          float far2 = fy * fy + fz * fz;
          float ri = radius - slack;
          float wi2 = ri * ri - far2;
          if (ri > 0 && wi2 > 0) {
            float wi = std::sqrt(wi2);
            float a0 = std::ceil((center.x - wi + loose.x - ox) * inv);
            float a1 = std::floor((center.x + wi - loose.x - ox) * inv) - 1;
            // Only whole cells of this row, inside [x0, x1].
            if (a0 >= static_cast<float>(x0) && a1 <= static_cast<float>(x1) && a0 <= a1) {
              i0 = static_cast<int>(a0);
              i1 = static_cast<int>(a1);
            }
          }
        }
        const uint32_t* st = sc.start.data() + row;
        if (i0 > i1) {
          for (uint32_t k = st[x0], e = st[x1 + 1]; k < e; ++k) visit(sc.probes[k], sc.ranks[k]);
          continue;
        }
        for (uint32_t k = st[x0], e = st[i0]; k < e; ++k) visit(sc.probes[k], sc.ranks[k]);
        for (uint32_t k = st[i0], e = st[i1 + 1]; k < e; ++k) {
          uint32_t rank = sc.ranks[k];
          mark(rank, !filter || m.passesPacked(rank, layerMask, trig));
        }
        for (uint32_t k = st[i1 + 1], e = st[x1 + 1]; k < e; ++k) visit(sc.probes[k], sc.ranks[k]);
      }
    }
  }
  m.hitLo = hitLo;
  m.hitHi = hitHi;
  m.takeHits(out, limit, objects);
}

bool Queries::sphereHolds(const Collider& c, const Vec3& center, float radius, uint32_t layerMask,
                          QueryTriggers triggers) {
  if (!(radius >= 0)) return false;
  QueryGrid& m = index_;
  prepare();
  const int slot = c.physicsSlot();
  if (slot < 0 || static_cast<size_t>(slot) >= m.cols.size() || m.cols[static_cast<size_t>(slot)].c != &c)
    return false;
  const ColSlot& s = m.cols[static_cast<size_t>(slot)];
  const uint32_t rank = s.rank;
  if (rank >= m.order.size() || m.order[rank] != slot) return false;
  const SphereQuery q(center, radius);
  const SphereVerdict v = q.verdict(m.probes[rank]);
  const bool touches = v == SphereVerdict::Surface ? q.exact(s) : v == SphereVerdict::Touching;
  return touches && m.passesPacked(rank, layerMask, hitTriggers(triggers));
}

void Queries::overlapBox(const Vec3& center, const Vec3& halfExtents, const Quat& rotation,
                         uint32_t layerMask, QueryTriggers triggers, std::vector<Collider*>& out) {
  out.clear();
  QueryGrid& m = index_;
  prepare();
  bool trig = hitTriggers(triggers);
  ShapeDesc q;
  q.kind = ShapeKind::Box;
  q.position = center;
  q.rotation = glm::normalize(rotation);
  q.half = glm::abs(halfExtents);
  Bounds box = physics_detail::shapeBounds(q);
  btBoxShape query(bt(glm::max(q.half, Vec3(1e-4f))));
  query.setMargin(0);
  btTransform queryPose = btPose(q.position, q.rotation);
  m.forEachInBox(box, [&](uint32_t r) {
    const Bounds& b = m.rankBox[r];
    for (int a = 0; a < 3; ++a)
      if (b.max[a] < box.min[a] || b.min[a] > box.max[a]) return;
    auto& s = m.cols[m.probeOwners[r].slot];
    if (!passes(s, layerMask, trig)) return;
    bool touches;
    if (s.shape.kind == ShapeKind::Sphere) {
      Vec3 c = physics_detail::closestPoint(q, s.shape.position) - s.shape.position;
      touches = glm::dot(c, c) <= s.shape.half.x * s.shape.half.x;
    } else {
      ShapePtr own;
      const btCollisionShape* shape = s.btShape.get();
      if (!shape) own = makeShape(s.shape), shape = own.get();
      btVoronoiSimplexSolver simplex;
      btGjkEpaPenetrationDepthSolver epa;
      btGjkPairDetector gjk(&query, static_cast<const btConvexShape*>(shape), &simplex, &epa);
      btGjkPairDetector::ClosestPointInput in;
      in.m_transformA = queryPose;
      in.m_transformB = btPose(s.shape.position, s.shape.rotation);
      btPointCollector result;
      gjk.getClosestPoints(in, result, nullptr);
      // No result means GJK gave up inside a deep overlap.
      touches = !result.m_hasResult || result.m_distance <= 1e-4f;
    }
    if (touches) m.hit(s.rank);
  });
  m.takeHits(out, SIZE_MAX);
}

void Queries::fillHit(RaycastHit& h, int idx, float t, const Vec3& o, const Vec3& d, const Vec3& n,
                      bool withBody) {
  const ColSlot& s = index_.cols[idx];
  h.point = o + d * t;
  h.normal = n;
  h.distance = t;
  h.collider = s.c;
  h.object = s.obj;
  h.body = withBody ? &s.c->bodyObject() : nullptr;
}

}  // namespace hv::physics_detail
