#pragma once
// The physics world's query index: every registered collider by rank (its place
// in creation order), packed for the queries (boxes, capsule segments, sphere
// probes, owners), listed in a uniform grid of cells that keep room to spare,
// and the sphere overlap's own lists by centre cell. It is brought up to date
// before the first query after a change, in place where it can be (see
// updateGrid), and holds the queries' marks by rank. No library types here.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/scene_object.h"
#include "engine/physics/internal/collider_slot.h"

namespace hv::physics_detail {

// What a sphere overlap reads per candidate, packed and in creation order; the
// exact flag rides in the sign of invLen2 (which is never negative otherwise),
// and an exact one carries its bounds (a, ab) instead of a segment.
struct Probe {
  Vec3 a;
  float r;
  Vec3 ab;
  float invLen2;
};
struct ProbeOwner {
  Collider* c;
  int32_t slot;
  ObjectId id;
  SceneObject* obj;
};

struct QueryGrid {
  // The colliders' slots, which the bodies keep; the grid reads them and sets
  // each one's rank.
  explicit QueryGrid(std::vector<ColSlot>& slots) : cols(slots) {}
  QueryGrid(const QueryGrid&) = delete;
  QueryGrid& operator=(const QueryGrid&) = delete;
  std::vector<ColSlot>& cols;

  // Query grid over every registered collider, by rank. Each cell has room for
  // more than it holds: [start, end) is taken, [end, next start) free, so a
  // collider that moves to other cells leaves and joins them in place.
  struct Grid {
    float cell = 16;
    float invCell = 1.0f / 16;
    Vec3 origin{0, 0, 0};
    int n[3] = {0, 0, 0};
    Bounds all;
    std::vector<uint32_t> start;  // cells + 1
    std::vector<uint32_t> end;    // cells
    std::vector<int32_t> items;
    std::vector<int32_t> big;  // colliders spanning too many cells: always tested
  } grid;
  bool dirty = true;  // something changed since the grid was brought up to date
  bool full = true;   // and that takes a full build (bodies came or went, a shape changed)
  // Colliders whose boxes changed since, by rank (rankMoved says so too): the
  // packed copies below are already new, their cells not yet.
  std::vector<uint32_t> changedRanks;
  std::vector<uint8_t> rankMoved;
  uint32_t stamp = 0;
  // By rank, beside the probes: each collider's box (what rays and the grid's
  // own box read), whether it roams (a body's or a trigger: not part of the
  // map's fixed box) and the stamp of the last query that visited it.
  std::vector<Bounds> rankBox;
  // A capsule's segment and radius, for the ray test: most colliders a ray in a
  // crowd reaches are capsules it starts inside, which this alone tells.
  struct RayCapsule {
    Vec3 a;
    float r;
    Vec3 b;
    uint32_t capsule;  // 0: not a capsule, the exact test reads the shape
  };
  std::vector<RayCapsule> rankCap;
  std::vector<uint8_t> rankRoams;
  std::vector<uint32_t> rankStamp;
  // Each collider's layer as last read, and SceneObject::layerChanges() then:
  // a ray's layer test reads its object only after some layer changed.
  struct RankLayer {
    uint64_t at;
    int32_t layer;
  };
  std::vector<RankLayer> rankLayer;
  struct CellSpan {
    int lo[3], hi[3];
    size_t cells() const {
      return static_cast<size_t>(hi[0] - lo[0] + 1) * static_cast<size_t>(hi[1] - lo[1] + 1) *
             static_cast<size_t>(hi[2] - lo[2] + 1);
    }
  };
  std::vector<CellSpan> spans;   // by rank: the cells of each collider's box
  std::vector<uint8_t> outside;  // by rank: not within the grid's box, so in grid.big
  static constexpr float kGridMargin = 32;
  static bool finiteBounds(const Bounds& b) {
    return std::isfinite(b.min.x) && std::isfinite(b.min.y) && std::isfinite(b.min.z) &&
           std::isfinite(b.max.x) && std::isfinite(b.max.y) && std::isfinite(b.max.z);
  }
  std::vector<int> cellScratch;
  // Live collider slots in creation order; rebuilt when colliders come or go.
  std::vector<int> order;
  struct SeqSlot {
    uint64_t seq;
    int slot;
  };
  std::vector<SeqSlot> orderScratch;
  bool orderDirty = true;
  std::vector<Probe> probes;  // by rank
  std::vector<ProbeOwner> probeOwners;
  std::vector<Collider*> rankColliders;   // the same, packed for reading results out
  std::vector<SceneObject*> rankObjects;  // and their objects
  // The sphere overlap's own lists over the same cells: every collider is listed
  // once, in the cell of its centre, so a query visits it once and reads its probe
  // in cell order. A query widens each cell by `loose`, the largest half extent
  // listed; colliders up to half a cell and larger ones (walls) have a list each,
  // so a few walls do not widen the search for the crowd.
  struct SphereCells {
    std::vector<uint32_t> start;
    std::vector<Probe> probes;
    std::vector<uint32_t> ranks;
    Vec3 loose{0, 0, 0};
    // Per row of cells in y, how low and high its colliders reach: tighter than
    // the row's cells widened by `loose`.
    std::vector<float> yLow, yHigh;
  } sphereCells[2];
  // The sphere lists' cells are as wide as the grid's but `sphereTall` high: a
  // crowd stands on a few floors at most, and a query then reads one run of the
  // list per z row instead of one per z and y.
  float sphereTall = 64;
  int sphereNy = 1;
  size_t sphereIndex(int x, int y, int z) const {
    return (static_cast<size_t>(z) * static_cast<size_t>(sphereNy) + static_cast<size_t>(y)) *
               static_cast<size_t>(grid.n[0]) +
           static_cast<size_t>(x);
  }
  int sphereRow(float v) const { return clampedCell((v - grid.origin.y) / sphereTall, sphereNy - 1); }
  // A handful of large colliders (a map's walls) are cheaper tried one by one
  // than looked up by cell; more than kFewLarge take the second list.
  static constexpr size_t kFewLarge = 64;
  std::vector<Probe> fewProbes;
  std::vector<uint32_t> fewRanks;
  // Their boxes, one array per side and axis (min x, y, z, max x, y, z), so a
  // query rejects the ones its sphere is clear of several at a time and runs the
  // probe only for the rest.
  std::vector<float> fewBox[6];
  std::vector<float> fewGap2;     // scratch of a query: squared distance to each box
  std::vector<uint32_t> fewNear;  // scratch of a query: the boxes within reach
  // By rank: its list, its cell and row there and its place in that list (or in
  // the few large ones).
  std::vector<int8_t> sphereList;
  std::vector<uint32_t> sphereCell;
  std::vector<uint32_t> sphereRowOf;
  std::vector<uint32_t> spherePos;
  bool sphereFew = true;  // the large ones are few: list 2 rather than list 1
  Bounds gridFixed;       // the fixed colliders' box as of the grid's last update
  // Whether the grid spans all the room around the fixed colliders' box (see
  // settleGridBox) rather than just what is registered.
  bool gridRoomy = false;
  // ObjectTable::killCount() when every collider in the lists was last seen alive;
  // while it stands, no hit needs a look-up. UINT64_MAX: look every hit up.
  uint64_t killsAllAlive = UINT64_MAX;
  // Query results as bits by rank: read out in creation order without a sort.
  std::vector<uint64_t> hitBits;
  size_t hitLo = SIZE_MAX, hitHi = 0;

  // The grid taken up to date, and a new stamp for the query about to run.
  void prepare() {
    if (dirty) updateGrid();
    if (++stamp == 0) {
      std::fill(rankStamp.begin(), rankStamp.end(), 0u);
      stamp = 1;
    }
  }

  // The collider's new box and probes go to the packed copies by rank at once,
  // while the slot is at hand; the grid takes them in before the next query.
  void noteMoved(const ColSlot& s) {
    dirty = true;
    const uint32_t r = s.rank;
    if (orderDirty || r >= order.size() || order[r] != static_cast<int>(&s - cols.data()))
      return;  // a full build takes it in
    rankBox[r] = s.aabb;
    rankCap[r] = rayCapsuleOf(s);
    probes[r] = probeOf(s);
    if (!rankMoved[r]) {
      rankMoved[r] = 1;
      changedRanks.push_back(r);
    }
  }
  void setBounds(ColSlot& s) {
    const ShapeDesc& d = s.shape;
    if (d.kind == ShapeKind::Capsule) {
      Vec3 a, b;
      physics_detail::capsuleSegment(d, a, b);
      Vec3 r(d.half.x);
      s.aabb = {glm::min(a, b) - r, glm::max(a, b) + r};  // as shapeBounds has it
      s.probeA = a;
      s.segB = b;
      s.probeAB = b - a;
      float len2 = glm::dot(s.probeAB, s.probeAB);
      s.probeInvLen2 = len2 > 0 ? 1.0f / len2 : 0.0f;
      s.probeR = d.half.x;
      s.probeExact = false;
      return;
    }
    s.aabb = physics_detail::shapeBounds(d);
    s.probeA = d.position;
    s.probeAB = Vec3(0);
    s.probeInvLen2 = 0;
    if (d.kind == ShapeKind::Sphere) {
      s.probeR = d.half.x;
      s.probeExact = false;
    } else {
      s.probeR = glm::length(d.half);
      s.probeExact = true;
    }
  }

  // Without the popcnt instruction std::popcount is a library call per word.
  static size_t bitCount(uint64_t v) {
#if defined(__POPCNT__) || defined(__aarch64__)
    return static_cast<size_t>(std::popcount(v));
#else
    v = v - ((v >> 1) & 0x5555555555555555ull);
    v = (v & 0x3333333333333333ull) + ((v >> 2) & 0x3333333333333333ull);
    v = (v + (v >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return static_cast<size_t>((v * 0x0101010101010101ull) >> 56);
#endif
  }

  // Marks the collider at `rank` as found.
  void hit(uint32_t rank) {
    size_t w = rank >> 6;
    hitBits[w] |= uint64_t{1} << (rank & 63);
    hitLo = std::min(hitLo, w);
    hitHi = std::max(hitHi, w);
  }
  bool isHit(uint32_t rank) const { return (hitBits[rank >> 6] >> (rank & 63)) & 1u; }
  // The found colliders in creation order, at most `limit`, and with `objects`
  // each one's object beside it; clears the marks.
  void takeHits(std::vector<Collider*>& out, size_t limit, std::vector<SceneObject*>* objects = nullptr) {
    if (hitLo > hitHi) return;
    size_t n = 0;
    for (size_t w = hitLo; w <= hitHi; ++w) n += bitCount(hitBits[w]);
    spill(rankColliders.data(), out, n, limit);
    if (objects) spill(rankObjects.data(), *objects, n, limit);
    for (size_t w = hitLo; w <= hitHi; ++w) hitBits[w] = 0;
    hitLo = SIZE_MAX;
    hitHi = 0;
  }
  // Appends table[rank] for each of the `n` marked ranks, in rank order, at most
  // `limit`. Each word's first kUnrolled hits are written unconditionally (the
  // ones past its count land in slack at the end of `out` and are overwritten
  // or cut off), so a word costs no branch that depends on how many hits it holds.
  static constexpr size_t kUnrolled = 8;
  template <typename T>
  void spill(T* const* table, std::vector<T*>& out, size_t n, size_t limit) const {
    size_t at = out.size();
    out.resize(at + n + kUnrolled);
    T** dst = out.data() + at;
    for (size_t w = hitLo; w <= hitHi; ++w) {
      uint64_t bits = hitBits[w];
      size_t count = bitCount(bits);
      // The tables by rank are padded to whole words, so a spent word's index
      // 63 is still in range.
      T* const* base = table + w * 64;
      for (size_t j = 0; j < kUnrolled; ++j) {
        dst[j] = base[__builtin_ctzll(bits | (uint64_t{1} << 63))];
        bits &= bits - 1;
      }
      if (count <= kUnrolled) {
        dst += count;
        continue;
      }
      dst += kUnrolled;
      for (; bits; bits &= bits - 1) *dst++ = base[__builtin_ctzll(bits)];
    }
    out.resize(at + std::min(n, limit));
  }

  // Clamped while still a float: converting one beyond int's range (a huge query
  // radius, a far centre) is undefined and came out as cell 0 in optimised builds.
  int cellOf(float v, int a) const {
    // The cell is a power of two, so this product is the quotient exactly.
    return clampedCell((v - grid.origin[a]) * grid.invCell, grid.n[a] - 1);
  }
  // floor(x) clamped to [0, top], as an int: below 1 (or NaN) is 0, from top up
  // is top, in between the truncation is the floor. Written as selects, which
  // the compiler keeps free of branches that depend on the data.
  static int clampedCell(float x, int top) {
    const float topF = static_cast<float>(top);
    float y = x >= 1.0f ? x : 0.0f;  // also NaN
    y = y >= topF ? topF : y;
    return static_cast<int>(y);
  }
  void cellRange(const Bounds& b, int lo[3], int hi[3]) const {
    for (int a = 0; a < 3; ++a) {
      lo[a] = cellOf(b.min[a], a);
      hi[a] = cellOf(b.max[a], a);
    }
  }
  size_t cellIndex(int x, int y, int z) const {
    return (static_cast<size_t>(z) * grid.n[1] + y) * grid.n[0] + x;
  }

  // What a ray reads of a collider before the exact test.
  static RayCapsule rayCapsuleOf(const ColSlot& s) {
    if (s.shape.kind != ShapeKind::Capsule) return {s.probeA, 0.0f, s.segB, 0u};
    return {s.probeA, s.shape.half.x, s.segB, 1u};
  }
  // What a sphere overlap reads of a collider. Boxes and ramps: their bounds,
  // for a reject before the exact test. An unturned box is its bounds (r = 1
  // says so): one well inside the sphere needs no exact test either.
  static Probe probeOf(const ColSlot& s) {
    bool aligned = s.shape.kind == ShapeKind::Box && s.shape.rotation == Quat(1, 0, 0, 0);
    return s.probeExact ? Probe{s.aabb.min, aligned ? 1.0f : 0.0f, s.aabb.max, -1.0f}
                        : Probe{s.probeA, s.probeR, s.probeAB, s.probeInvLen2};
  }

  // How far beyond the fixed colliders the grid may reach.
  static Bounds roomAround(const Bounds& fixed) {
    const Vec3 margin = glm::max(Vec3(kGridMargin), (fixed.max - fixed.min) * 0.25f);
    return {fixed.min - margin, fixed.max + margin};
  }
  static bool sameBox(const Bounds& a, const Bounds& b) { return std::memcmp(&a, &b, sizeof(Bounds)) == 0; }
  static bool hasFixed(const Bounds& fixed) { return !std::isnan(fixed.min.x); }
  // The cells over a grid box: 16 wide, doubled while there would be more than
  // 65,536. Returns how many.
  static size_t gridCells(const Bounds& all, float& cell, int n[3]) {
    cell = 16;
    Vec3 ext = all.max - all.min;
    size_t cells = 1;
    for (;;) {
      cells = 1;
      for (int a = 0; a < 3; ++a) {
        // A non-finite extent would never shrink by doubling the cell: one cell then.
        float span = ext[a] / cell;
        span = std::isfinite(span) ? std::min(span, 1e6f) : 0.0f;
        n[a] = std::max(1, static_cast<int>(std::ceil(span + 1e-4f)));
        cells *= static_cast<size_t>(n[a]);
      }
      if (cells <= 65536) break;
      cell *= 2;
    }
    return cells;
  }
  // Rows of the sphere lists' cells over a grid box with cells `cell` wide.
  static int sphereRows(const Bounds& all, float cell, float& tall) {
    tall = std::max(cell, 64.0f);
    float spanY = (all.max.y - all.min.y) / tall;
    return std::isfinite(spanY) ? std::max(1, static_cast<int>(std::ceil(std::min(spanY, 1e6f) + 1e-4f))) : 1;
  }

  // Room a cell gets beyond what it holds at a full build, for colliders moving in.
  static uint32_t cellRoom(uint32_t count) { return count + count / 4 + 2; }
  // Rounding of the centre's cell: a hair more.
  float loosePad() const { return 1e-4f * std::max(grid.cell, sphereTall); }
  static bool inSpan(const CellSpan& s, int x, int y, int z) {
    return x >= s.lo[0] && x <= s.hi[0] && y >= s.lo[1] && y <= s.hi[1] && z >= s.lo[2] && z <= s.hi[2];
  }
  bool sameSpan(const CellSpan& a, const CellSpan& b) const {
    for (int k = 0; k < 3; ++k)
      if (a.lo[k] != b.lo[k] || a.hi[k] != b.hi[k]) return false;
    return true;
  }

  // Builds the grid and the sphere lists from scratch.
  void rebuildGrid();
  // Brings the grid and the sphere lists up to date (a full build when it must).
  void updateGrid();

  // The filter of the queries for a collider already found touching, read from
  // the packed owner: the layer only for a mask that leaves layers out, the
  // trigger flag only when triggers are left out, liveness only after a kill.
  bool passesPacked(uint32_t rank, uint32_t mask, bool triggers) const {
    const ProbeOwner& o = probeOwners[rank];
    if (killsAllAlive != ObjectTable::killCount() && ObjectTable::get(o.id) != o.c) return false;
    if (!triggers && o.c->isTrigger) return false;
    if (mask == ~0u) return true;  // every layer there is passes
    int layer = o.obj->layer();
    return layer >= 0 && layer < 32 && ((mask >> layer) & 1u);
  }

  // passesPacked with the layer kept by rank: for the rays, whose candidates'
  // colliders and objects are otherwise not read before the exact test.
  bool passesRanked(uint32_t rank, uint32_t mask, bool triggers) {
    const ProbeOwner& o = probeOwners[rank];
    if (killsAllAlive != ObjectTable::killCount() && ObjectTable::get(o.id) != o.c) return false;
    if (!triggers && o.c->isTrigger) return false;
    if (mask == ~0u) return true;
    RankLayer& l = rankLayer[rank];
    if (const uint64_t now = SceneObject::layerChanges(); l.at != now) {
      l.layer = o.obj->layer();
      l.at = now;
    }
    return l.layer >= 0 && l.layer < 32 && ((mask >> l.layer) & 1u);
  }

  // Calls fn(rank) once for each collider listed in the cells the box touches.
  template <typename Fn>
  void forEachInBox(const Bounds& box, Fn&& fn) {
    for (int r : grid.big)
      if (rankStamp[r] != stamp) {
        rankStamp[r] = stamp;
        fn(static_cast<uint32_t>(r));
      }
    if (grid.n[0] == 0) return;
    for (int a = 0; a < 3; ++a)
      if (box.max[a] < grid.all.min[a] || box.min[a] > grid.all.max[a]) return;
    int lo[3], hi[3];
    cellRange(box, lo, hi);
    for (int z = lo[2]; z <= hi[2]; ++z)
      for (int y = lo[1]; y <= hi[1]; ++y)
        for (int x = lo[0]; x <= hi[0]; ++x) {
          size_t ci = cellIndex(x, y, z);
          for (uint32_t k = grid.start[ci], e = grid.end[ci]; k < e; ++k) {
            const int32_t r = grid.items[k];
            if (rankStamp[r] == stamp) continue;
            rankStamp[r] = stamp;
            fn(static_cast<uint32_t>(r));
          }
        }
  }

  // Visits the cells the ray crosses, nearest first, calling fn(ranks, count)
  // with the colliders each lists (grid.big first, as one more list); a
  // collider over several cells comes once per cell. `stopAt()` is the
  // distance beyond which nothing matters.
  template <typename Fn, typename Stop>
  void forEachAlongRay(const Vec3& o, const Vec3& d, float maxT, Fn&& fn, Stop&& stopAt) {
    if (!grid.big.empty()) fn(grid.big.data(), grid.big.size());
    if (grid.n[0] == 0) return;
    // Clip the ray to the grid's box.
    float t0 = 0, t1 = maxT;
    for (int a = 0; a < 3; ++a) {
      if (std::fabs(d[a]) < 1e-12f) {
        if (o[a] < grid.all.min[a] || o[a] > grid.all.max[a]) return;
        continue;
      }
      float inv = 1.0f / d[a];
      float ta = (grid.all.min[a] - o[a]) * inv, tb = (grid.all.max[a] - o[a]) * inv;
      if (ta > tb) std::swap(ta, tb);
      t0 = std::max(t0, ta);
      t1 = std::min(t1, tb);
      if (t0 > t1) return;
    }
    Vec3 p = o + d * t0;
    int cell[3], step[3];
    float tMax[3], tDelta[3];
    for (int a = 0; a < 3; ++a) {
      cell[a] = cellOf(p[a], a);
      if (d[a] > 0) {
        step[a] = 1;
        tMax[a] = t0 + ((grid.origin[a] + (cell[a] + 1) * grid.cell) - p[a]) / d[a];
        tDelta[a] = grid.cell / d[a];
      } else if (d[a] < 0) {
        step[a] = -1;
        tMax[a] = t0 + ((grid.origin[a] + cell[a] * grid.cell) - p[a]) / d[a];
        tDelta[a] = -grid.cell / d[a];
      } else {
        step[a] = 0;
        tMax[a] = INFINITY;
        tDelta[a] = INFINITY;
      }
    }
    float tEntry = t0;
    for (;;) {
      if (tEntry > stopAt()) return;
      size_t ci = cellIndex(cell[0], cell[1], cell[2]);
      if (const uint32_t k = grid.start[ci], e = grid.end[ci]; k < e) fn(grid.items.data() + k, e - k);
      int a = tMax[0] < tMax[1] ? (tMax[0] < tMax[2] ? 0 : 2) : (tMax[1] < tMax[2] ? 1 : 2);
      if (tMax[a] > t1) return;
      tEntry = tMax[a];
      cell[a] += step[a];
      if (cell[a] < 0 || cell[a] >= grid.n[a]) return;
      tMax[a] += tDelta[a];
    }
  }

 private:
  bool gridBox(Bounds& all, Bounds& fixed) const;
  void settleGridBox(Bounds& all, const Bounds& fixed);
  bool outsideGrid(const Bounds& b) const;
  void fillCells();
  void rebuildSphereCells();
  void sphereBounds();
  bool stillPlaced(uint32_t r, uint32_t axes, bool fixedMoved) const;
  bool moveInGrid(uint32_t r);
  bool moveCells(uint32_t r, const CellSpan& now);
  void moveSphereCell(SphereCells& sc, uint32_t r, uint32_t from, uint32_t to);
};

}  // namespace hv::physics_detail
