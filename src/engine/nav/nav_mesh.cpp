/*
 * Turns world shapes into a tiled Detour navigation mesh and answers point and path queries on it.
 * A build gathers triangles and solid cut volumes from the shapes, picks the tiles they touch,
 * runs each tile through Recast, then links, prunes and indexes the result before publishing it in
 * data_. Queries need a successful build first; without one they report nothing found. Endpoints
 * are snapped to polygons through nearest, and polygon flags decide what a query may see. Every
 * build or clear drops the old mesh and raises version_, even when the build then fails.
 */
#include "engine/nav/nav_mesh.h"

#include <DetourCommon.h>
#include <DetourNavMeshBuilder.h>
#include <Recast.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "engine/base/log.h"
#include "engine/nav/internal/nav_detail.h"

namespace hv {

namespace detail {

// A polygon passes a filter when it has an included flag and no excluded one. Paths may therefore
// be planned through a closed door, while movement is stopped by it. A polygon whose flags are 0
// passes neither filter, which removeIslands relies on.
NavMeshData::NavMeshData() {
  pathFilter.setIncludeFlags(kPolyWalk);
  pathFilter.setExcludeFlags(0);
  moveFilter.setIncludeFlags(kPolyWalk);
  moveFilter.setExcludeFlags(kPolyDoorClosed);
}

NavMeshData::~NavMeshData() {
  // The query keeps a pointer to the mesh, so it is freed first.
  dtFreeNavMeshQuery(query);
  dtFreeNavMesh(mesh);
}

namespace {

// Less than or equal to the squared distance, as sqrMagnitude works it out, from p
// to any point closestPointOnPoly can give for the polygon: such a point lies on
// the polygon's surface, inside the box of its corners and detail vertices (the
// box is widened a little for the rounding of points worked out between them).
// Rounding keeps the order of the terms, so the bound holds for the float sums too.
// 0 (never passed by) for a polygon without a detail surface, such as an off-mesh
// link.
float distanceBound(const dtNavMesh& mesh, dtPolyRef ref, const Vec3& p) {
  const dtMeshTile* tile = nullptr;
  const dtPoly* poly = nullptr;
  if (dtStatusFailed(mesh.getTileAndPolyByRef(ref, &tile, &poly)) || poly->getType() != DT_POLYTYPE_GROUND ||
      !tile->detailMeshes)
    return 0;  // left to closestPointOnPoly
  // The box starts inside out, so the first corner sets both ends on every axis.
  Vec3 lo(INFINITY), hi(-INFINITY);
  for (int i = 0; i < poly->vertCount; ++i) {
    const Vec3 v = vec(&tile->verts[poly->verts[i] * 3]);
    lo = glm::min(lo, v);
    hi = glm::max(hi, v);
  }
  // The detail mesh stores only the vertices added beyond the polygon's own corners, so both sets
  // are needed to enclose the surface.
  const dtPolyDetail& pd = tile->detailMeshes[poly - tile->polys];
  for (unsigned j = 0; j < pd.vertCount; ++j) {
    const Vec3 v = vec(&tile->detailVerts[(pd.vertBase + j) * 3]);
    lo = glm::min(lo, v);
    hi = glm::max(hi, v);
  }
  constexpr float kSlack = 0.01f;
  // The margin grows with the distance from the origin because float steps do too: for a corner
  // 10000 units out it is 0.01 + 0.1 = 0.11.
  lo -= Vec3(kSlack + 1e-5f * glm::length(lo));
  hi += Vec3(kSlack + 1e-5f * glm::length(hi));
  // Per axis this is the distance from p to the box, 0 when p lies within it. With p.x = 5 and a
  // box from 7 to 9, lo - p is 2 and p - hi is -4, so the gap is 2.
  const Vec3 gap = glm::max(glm::max(lo - p, p - hi), Vec3(0));
  return math::sqrMagnitude(gap);
}

}  // namespace

// Finds the polygon closest to p among those the filter passes in a box that may reach further
// down than up. Returns 0 when there is none, and then leaves out untouched, so callers must test
// the result before reading the point.
dtPolyRef NavMeshData::nearest(const Vec3& p, float horizontal, float down, float up,
                               const dtQueryFilter& filter, Vec3& out) const {
  if (!mesh || !query) return 0;
  // The box is shifted so that it spans p.y - down to p.y + up. With down 8 and up 2 the centre is
  // 3 below p and the half height is 5.
  const Vec3 center = p + Vec3(0, (up - down) * 0.5f, 0);
  const Vec3 half(horizontal, (up + down) * 0.5f, horizontal);
  // At most this many candidates are considered; the query stops filling the array there.
  constexpr int kMax = 128;
  dtPolyRef polys[kMax];
  int n = 0;
  query->queryPolygons(ptr(center), ptr(half), &filter, polys, &n, kMax);
  // The answer is the first polygon, in the order the query lists them, at the
  // least distance. The polygon whose box is nearest gives a distance no answer
  // exceeds, so polygons whose boxes lie further need no exact point: the ones
  // left are tried in the listed order, as if every polygon were.
  float bound[kMax];
  int first = -1;
  for (int i = 0; i < n; ++i) {
    // In thorough mode all bounds are 0, so nothing can be skipped below and every candidate gets
    // its exact point. The answer is the same either way; only the work differs.
    bound[i] = thorough ? 0 : distanceBound(*mesh, polys[i], p);
    if (first < 0 || bound[i] < bound[first]) first = i;
  }
  // If the exact point of the most promising polygon cannot be had, the limit stays infinite and
  // no candidate is ruled out.
  float limit = INFINITY;
  Vec3 firstPoint(0);
  bool firstFound = false;
  if (first >= 0 &&
      dtStatusSucceed(query->closestPointOnPoly(polys[first], ptr(p), ptr(firstPoint), nullptr))) {
    firstFound = true;
    limit = math::sqrMagnitude(firstPoint - p);
  }
  dtPolyRef best = 0;
  float bestD = 0;
  for (int i = 0; i < n; ++i) {
    // The comparison is strict because a polygon whose bound equals the limit may still tie, and
    // an earlier one in the list must win that tie.
    if (bound[i] > limit) continue;  // further than the answer can be
    // The point already worked out for the first pick is used again instead of being asked for
    // twice.
    Vec3 c = firstPoint;
    if (i != first || !firstFound) {
      if (dtStatusFailed(query->closestPointOnPoly(polys[i], ptr(p), ptr(c), nullptr))) continue;
    }
    const float d = math::sqrMagnitude(c - p);
    // A strict less-than keeps the earliest polygon among equals, so the result depends on list
    // order alone and not on which bounds were tight.
    if (!best || d < bestD) {
      best = polys[i];
      bestD = d;
      out = c;
    }
  }
  return best;
}

// Records the height of each level polygon, or NaN when it is not level. The entry for polygon pi
// of tile ti is flatY[flatBase[ti] + pi], so the tables hold only as long as the mesh's tiles stay
// the same.
void NavMeshData::findFlatPolys() {
  flatBase.assign(static_cast<size_t>(mesh->getMaxTiles()), 0);
  flatY.clear();
  const dtNavMesh& m = *mesh;
  for (int ti = 0; ti < m.getMaxTiles(); ++ti) {
    const dtMeshTile* tile = m.getTile(ti);
    // Set before the empty-tile check, so an unused slot also gets a valid base; it just adds no
    // entries.
    flatBase[static_cast<size_t>(ti)] = static_cast<uint32_t>(flatY.size());
    if (!tile->header) continue;
    for (int pi = 0; pi < tile->header->polyCount; ++pi) {
      const dtPoly& poly = tile->polys[pi];
      float y = NAN;
      if (poly.getType() == DT_POLYTYPE_GROUND && tile->detailMeshes && poly.vertCount > 0) {
        // The same bits everywhere, so the slopes getPolyHeight works out are +0.
        const uint32_t first = std::bit_cast<uint32_t>(tile->verts[poly.verts[0] * 3 + 1]);
        // This pattern is -0.0. Comparing bits rather than floats matters here, since -0.0 == 0.0
        // would let mixed signs of zero pass as the same height.
        bool flat = first != 0x80000000u;
        for (int i = 1; i < poly.vertCount; ++i)
          flat = flat && std::bit_cast<uint32_t>(tile->verts[poly.verts[i] * 3 + 1]) == first;
        const dtPolyDetail& pd = tile->detailMeshes[pi];
        for (unsigned j = 0; j < pd.vertCount; ++j)
          flat = flat && std::bit_cast<uint32_t>(tile->detailVerts[(pd.vertBase + j) * 3 + 1]) == first;
        if (flat) y = std::bit_cast<float>(first);
      }
      // One entry is pushed per polygon, level or not; skipping any would shift the index of all
      // that follow.
      flatY.push_back(y);
    }
  }
}

// Lists the doorway polygons touching a box, up to 256. Nothing is excluded, so doors already
// flagged closed are found as well, while pruned islands are not because their flags are 0. The
// list is emptied even when there is no mesh.
void NavMeshData::doorwayPolys(const Vec3& center, const Vec3& halfExtents,
                               std::vector<dtPolyRef>& out) const {
  out.clear();
  if (!mesh || !query) return;
  dtQueryFilter filter;
  filter.setIncludeFlags(kPolyDoorway);
  filter.setExcludeFlags(0);
  constexpr int kMax = 256;
  dtPolyRef polys[kMax];
  int n = 0;
  query->queryPolygons(ptr(center), ptr(halfExtents), &filter, polys, &n, kMax);
  out.assign(polys, polys + n);
}

}  // namespace detail

namespace {

using detail::kAreaDoorway;
using detail::kPolyDoorway;
using detail::kPolyWalk;

class BuildContext : public rcContext {
 public:
  BuildContext() : rcContext(true) {}

 protected:
  void doLog(const rcLogCategory category, const char* msg, const int len) override {
    // Recast's progress and warning messages are dropped; only errors reach the log.
    if (category == RC_LOG_ERROR)
      Log::error("Navigation build: " + std::string(msg, static_cast<size_t>(len)));
  }
};

// Solid volumes cut out of the mesh: a footprint (convex, in xz) and the heights
// between which walkable spans are removed.
struct CutVolume {
  std::vector<float> footprint;  // x, y, z per point (y ignored)
  float hmin, hmax;
  // Bounds of the footprint in xz, so that a tile can pass over a cut that lies elsewhere without
  // testing its outline.
  float minX, minZ, maxX, maxZ;
};

// The world the mesh covers: an origin-centred box reaching kMaxCoordinate on every
// axis, so that hostile sizes keep Recast's arithmetic in range, and at most
// kMaxTiles tiles with geometry in them, so that the build stays bounded (those
// nearest the origin when there are more). What is left out is one error line.
constexpr float kMaxCoordinate = 16384.0f;
constexpr int kMaxTiles = 4096;
constexpr int kMaxTileReach = 31;  // (2 * 31 + 1)^2 = 3969 tiles around the origin's

struct Window {
  Vec3 lo{-kMaxCoordinate}, hi{kMaxCoordinate};
};

// Everything gathered from the shapes before tiling. Each triangle has its own three vertices, and
// triBounds and triWalkable run parallel to the triples in tris, so all of them must grow
// together, as addTriangle does.
struct Triangles {
  Window window;
  bool clipped = false;  // something lay (partly) outside the window
  std::vector<float> verts;
  std::vector<int> tris;
  std::vector<std::array<float, 4>> triBounds;  // minX, minZ, maxX, maxZ
  std::vector<uint8_t> triWalkable;             // 0 for a shape that is no floor
  // Set by addShape before it adds faces and copied by addTriangle into each triangle.
  bool walkable = true;                         // of the shape being added
  std::vector<CutVolume> cuts;
  Vec3 bmin{1e30f}, bmax{-1e30f};
};

using DVec3 = glm::dvec3;

// Sutherland-Hodgman against the window's six planes, in doubles so that far-off
// corners still give exact enough crossings.
std::vector<DVec3> clipToWindow(std::vector<DVec3> poly, const Window& w) {
  // Each plane trims what the previous one left. A convex polygon stays convex and keeps its
  // winding, so the result can be fanned and the flip worked out beforehand still holds.
  std::vector<DVec3> out;
  for (int axis = 0; axis < 3; ++axis) {
    for (int side = 0; side < 2; ++side) {
      const double bound = side ? w.hi[axis] : w.lo[axis];
      auto inside = [&](const DVec3& p) { return side ? p[axis] <= bound : p[axis] >= bound; };
      out.clear();
      for (size_t i = 0; i < poly.size(); ++i) {
        const DVec3& p = poly[i];
        const DVec3& q = poly[(i + 1) % poly.size()];
        if (inside(p)) out.push_back(p);
        if (inside(p) != inside(q)) {
          // The two ends lie on opposite sides of the plane, so the divisor is not 0. Going from
          // 16000 to 17000 across 16384 gives s = 0.384.
          const double s = (bound - p[axis]) / (q[axis] - p[axis]);
          DVec3 x = p + (q - p) * s;
          // Written exactly, so rounding in the line above cannot leave the crossing just outside
          // the plane.
          x[axis] = bound;
          out.push_back(x);
        }
      }
      poly.swap(out);
      // Once fewer than three corners remain there is no area left, and the other planes need not
      // be tried.
      if (poly.size() < 3) return {};
    }
  }
  return poly;
}

bool finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

bool insideWindow(const Vec3& v, const Window& w) {
  return v.x >= w.lo.x && v.y >= w.lo.y && v.z >= w.lo.z && v.x <= w.hi.x && v.y <= w.hi.y && v.z <= w.hi.z;
}

void addTriangle(Triangles& t, const Vec3& a, const Vec3& b, const Vec3& c, bool flip) {
  const int base = static_cast<int>(t.verts.size() / 3);
  // Swapping b and c turns the triangle over; the bounds below do not depend on the order.
  for (const Vec3* v : {&a, flip ? &c : &b, flip ? &b : &c}) {
    t.verts.insert(t.verts.end(), {v->x, v->y, v->z});
    t.bmin = glm::min(t.bmin, *v);
    t.bmax = glm::max(t.bmax, *v);
  }
  t.tris.insert(t.tris.end(), {base, base + 1, base + 2});
  t.triBounds.push_back({std::min({a.x, b.x, c.x}), std::min({a.z, b.z, c.z}), std::max({a.x, b.x, c.x}),
                         std::max({a.z, b.z, c.z})});
  t.triWalkable.push_back(t.walkable ? 1 : 0);
}

// Faces outward as rcMarkWalkableTriangles reads the winding.
bool flipped(const DVec3& a, const DVec3& b, const DVec3& c, const DVec3& outward) {
  // The cross product is the side the winding faces; a negative dot product means it points away
  // from the wanted direction and the triangle must be turned.
  return glm::dot(glm::cross(b - a, c - a), outward) < 0;
}

// A face given as a convex polygon (fan), with its outward direction in world
// space. A face reaching out of the window is clipped whole, so its cut edges lie
// on the window's planes.
void addFace(Triangles& t, std::initializer_list<Vec3> pts, const DVec3& outward) {
  const Vec3* p = pts.begin();
  bool inside = true;
  for (const Vec3& v : pts) {
    // One infinite or NaN corner drops the whole face, since such a corner has no usable crossing
    // with the window and would spoil bmin and bmax. It counts as clipped so that the build
    // reports it.
    if (!finite(v)) {
      t.clipped = true;
      return;
    }
    inside = inside && insideWindow(v, t.window);
  }
  if (inside) {
    for (size_t i = 1; i + 1 < pts.size(); ++i)
      addTriangle(t, p[0], p[i], p[i + 1], flipped(p[0], p[i], p[i + 1], outward));
    return;
  }
  t.clipped = true;
  std::vector<DVec3> poly(pts.begin(), pts.end());
  // Taken from the unclipped corners, since clipping can leave slivers too thin to give a reliable
  // normal.
  const bool flip = flipped(poly[0], poly[1], poly[2], outward);
  poly = clipToWindow(std::move(poly), t.window);
  for (size_t i = 1; i + 1 < poly.size(); ++i)
    addTriangle(t, Vec3(poly[0]), Vec3(poly[i]), Vec3(poly[i + 1]), flip);
}

float cross2(const Vec2& o, const Vec2& a, const Vec2& b) {
  return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// Convex hull in xz, counter-clockwise (monotone chain).
std::vector<Vec2> hull2(std::vector<Vec2> pts) {
  // Sorting by x and then y lets the two passes below sweep left to right and back, and puts
  // duplicates next to each other.
  std::sort(pts.begin(), pts.end(),
            [](const Vec2& a, const Vec2& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
  if (pts.size() < 3) return pts;
  std::vector<Vec2> h(pts.size() * 2);
  size_t k = 0;
  // The lower chain. A turn of 0 is popped as well as a clockwise one, so duplicates and points
  // along a straight edge do not become corners.
  for (size_t i = 0; i < pts.size(); ++i) {
    while (k >= 2 && cross2(h[k - 2], h[k - 1], pts[i]) <= 0) --k;
    h[k++] = pts[i];
  }
  // The upper chain runs back over the points. Starting t at k + 1 keeps it from popping the
  // finished lower chain.
  for (size_t i = pts.size() - 1, t = k + 1; i > 0; --i) {
    while (k >= t && cross2(h[k - 2], h[k - 1], pts[i - 1]) <= 0) --k;
    h[k++] = pts[i - 1];
  }
  // The last point added is the starting one again, so it is dropped: a square ends with k = 5 and
  // keeps 4 corners. Points all on one line leave 2, which addCut rejects.
  h.resize(k - 1);
  return h;
}

// Adds a solid whose footprint is the xz hull of the corners. Empty height ranges, non-finite
// corners and footprints without area add nothing.
void addCut(Triangles& t, const std::vector<Vec3>& corners, float hmin, float hmax) {
  // Written as a negation so that a NaN height is refused too.
  if (!(hmax > hmin)) return;
  for (const Vec3& c : corners)
    if (!finite(c)) return;
  hmin = std::max(hmin, t.window.lo.y);
  hmax = std::min(hmax, t.window.hi.y);
  if (hmax <= hmin) return;
  std::vector<Vec2> flat;
  for (const Vec3& c : corners) flat.emplace_back(c.x, c.z);
  std::vector<Vec2> h = hull2(flat);
  if (h.size() < 3) return;
  // The footprint clipped to the window in xz (it stays convex).
  std::vector<DVec3> poly;
  for (const Vec2& p : h) poly.emplace_back(p.x, 0.0, p.y);
  // The footprint lies at y = 0, so the planes at -1 and 1 never touch it and only the x and z
  // sides trim it.
  const Window flatWindow{Vec3(t.window.lo.x, -1, t.window.lo.z), Vec3(t.window.hi.x, 1, t.window.hi.z)};
  poly = clipToWindow(std::move(poly), flatWindow);
  if (poly.size() < 3) return;
  h.clear();
  for (const DVec3& p : poly) h.emplace_back(static_cast<float>(p.x), static_cast<float>(p.z));
  CutVolume cut{{}, hmin, hmax, 1e30f, 1e30f, -1e30f, -1e30f};
  for (const Vec2& p : h) {
    cut.footprint.insert(cut.footprint.end(), {p.x, 0.0f, p.y});
    cut.minX = std::min(cut.minX, p.x);
    cut.minZ = std::min(cut.minZ, p.y);
    cut.maxX = std::max(cut.maxX, p.x);
    cut.maxZ = std::max(cut.maxZ, p.y);
  }
  t.cuts.push_back(std::move(cut));
}

// Adds one shape's faces in world space and, for boxes and ramps, the volume inside them. Corners
// are built in local space and then transformed, so rotation and scale need no separate handling.
void addShape(Triangles& t, const NavGeometry& g, const NavConfig& cfg) {
  // A negative size gives the same half extents as a positive one.
  const Vec3 h = glm::abs(g.size) * 0.5f;
  auto P = [&](float x, float y, float z) { return Vec3(g.toWorld * Vec4(x, y, z, 1)); };
  // Outward directions follow the transform (inverse transpose keeps them normal),
  // in doubles so that huge scales do not overflow the determinant.
  const glm::dmat3 nm = glm::transpose(glm::inverse(glm::dmat3(glm::mat3(g.toWorld))));
  auto N = [&](float x, float y, float z) { return nm * DVec3(x, y, z); };
  t.walkable = g.walkable;
  switch (g.shape) {
    case NavGeometry::Shape::Plane:
      addFace(t, {P(-h.x, 0, -h.z), P(h.x, 0, -h.z), P(h.x, 0, h.z), P(-h.x, 0, h.z)}, N(0, 1, 0));
      break;
    case NavGeometry::Shape::Box: {
      std::vector<Vec3> c;
      // The bits of the index choose the side: bit 0 for x, bit 1 for y, bit 2 for z. So c[5] is
      // at +x, -y, +z, and the four corners with bit 1 set form the top.
      for (int i = 0; i < 8; ++i) c.push_back(P(i & 1 ? h.x : -h.x, i & 2 ? h.y : -h.y, i & 4 ? h.z : -h.z));
      addFace(t, {c[2], c[3], c[7], c[6]}, N(0, 1, 0));
      addFace(t, {c[0], c[1], c[5], c[4]}, N(0, -1, 0));
      addFace(t, {c[1], c[3], c[7], c[5]}, N(1, 0, 0));
      addFace(t, {c[0], c[2], c[6], c[4]}, N(-1, 0, 0));
      addFace(t, {c[4], c[5], c[7], c[6]}, N(0, 0, 1));
      addFace(t, {c[0], c[1], c[3], c[2]}, N(0, 0, -1));
      float lo = 1e30f, hi = -1e30f;
      for (const Vec3& v : c) lo = std::min(lo, v.y), hi = std::max(hi, v.y);
      // Everything inside goes, from the bottom face to just under the top face,
      // which stays walkable (a stair step, a crate top).
      addCut(t, c, lo - cfg.cellHeight, hi - 2 * cfg.cellHeight);
      break;
    }
    case NavGeometry::Shape::Ramp: {
      const Vec3 b0 = P(-h.x, -h.y, -h.z), b1 = P(h.x, -h.y, -h.z), b2 = P(h.x, -h.y, h.z),
                 b3 = P(-h.x, -h.y, h.z);
      const Vec3 t2 = P(h.x, h.y, h.z), t3 = P(-h.x, h.y, h.z);
      // The ramp rises from its -z edge to its +z edge. The slope runs along (0, size.y, size.z),
      // and the vector given here is at right angles to that.
      addFace(t, {b0, b1, t2, t3}, N(0, g.size.z, -g.size.y));
      addFace(t, {b0, b1, b2, b3}, N(0, -1, 0));
      addFace(t, {b3, b2, t2, t3}, N(0, 0, 1));
      addFace(t, {b1, b2, t2}, N(1, 0, 0));
      addFace(t, {b0, b3, t3}, N(-1, 0, 0));
      // Under the high part of the slope the floor would read as a walkable room:
      // cut it where the slope stands more than a climb above the bottom.
      const float rise = 2 * h.y;
      if (rise > cfg.agentMaxClimb && rise > 0) {
        // The z at which the slope has risen by one climb. With a rise of 8, a climb of 2 and a
        // depth of 10, z0 = -5 + 10 * 0.25 = -2.5, a quarter of the way up.
        const float z0 = -h.z + 2 * h.z * (cfg.agentMaxClimb / rise);
        std::vector<Vec3> c = {P(-h.x, -h.y, z0), P(h.x, -h.y, z0), P(h.x, -h.y, h.z), P(-h.x, -h.y, h.z)};
        float lo = 1e30f;
        for (const Vec3& v : c) lo = std::min(lo, v.y);
        // The cut ends half a climb above the bottom, below the slope itself, which is a full
        // climb up where the cut begins. The floor beneath goes and the slope stays walkable.
        addCut(t, c, lo - cfg.cellHeight, lo + cfg.agentMaxClimb * 0.5f);
      }
      break;
    }
  }
}

constexpr float kMinDetailSampleCells = 1.0f;

// Owns the intermediate Recast objects of one tile, so each early return in buildTile frees
// whatever had been allocated so far.
struct RecastTile {
  rcHeightfield* hf = nullptr;
  rcCompactHeightfield* chf = nullptr;
  rcContourSet* cset = nullptr;
  rcPolyMesh* pmesh = nullptr;
  rcPolyMeshDetail* dmesh = nullptr;
  ~RecastTile() {
    rcFreeHeightField(hf);
    rcFreeCompactHeightfield(chf);
    rcFreeContourSet(cset);
    rcFreePolyMesh(pmesh);
    rcFreePolyMeshDetail(dmesh);
  }
};

// One tile's navigation data, or null when the tile has nothing walkable.
unsigned char* buildTile(BuildContext& ctx, const Triangles& geo, const NavBuildInput& input,
                         const NavConfig& nc, int tx, int tz, const float* tileMin, const float* tileMax,
                         int& dataSize) {
  rcConfig cfg{};
  cfg.cs = nc.cellSize;
  cfg.ch = nc.cellHeight;
  cfg.walkableSlopeAngle = nc.agentMaxSlope;
  // Height and radius round up and climb rounds down, so the voxel walker is never smaller or more
  // able than the configured one. The defaults give 8 / 0.25 = 32 cells of height, 8 of climb and
  // 1 / 0.5 = 2 of radius.
  cfg.walkableHeight = static_cast<int>(std::ceil(nc.agentHeight / cfg.ch));
  cfg.walkableClimb = static_cast<int>(std::floor(nc.agentMaxClimb / cfg.ch));
  cfg.walkableRadius = static_cast<int>(std::ceil(nc.agentRadius / cfg.cs));
  cfg.maxEdgeLen = static_cast<int>(nc.edgeMaxLength / cfg.cs);
  cfg.maxSimplificationError = nc.edgeMaxError;
  // Recast wants an area in cells, so the configured side length is squared: 8 becomes 64 cells
  // and the merge size of 20 becomes 400.
  cfg.minRegionArea = static_cast<int>(nc.regionMinSize * nc.regionMinSize);
  cfg.mergeRegionArea = static_cast<int>(nc.regionMergeSize * nc.regionMergeSize);
  cfg.maxVertsPerPoly = nc.vertsPerPoly;
  cfg.tileSize = nc.tileSize;
  // Tiles are built with a margin of their neighbours' geometry, so that erosion and regions come
  // out right at the seams. With a radius of 2 cells the margin is 5, and a 64-cell tile is
  // voxelised as 74 by 74.
  cfg.borderSize = cfg.walkableRadius + 3;
  cfg.width = cfg.tileSize + cfg.borderSize * 2;
  cfg.height = cfg.tileSize + cfg.borderSize * 2;
  // Recast's detail pass fails on sample distances under a cell (0 included):
  // finer settings sample every cell.
  cfg.detailSampleDist = cfg.cs * std::max(nc.detailSampleDistance, kMinDetailSampleCells);
  cfg.detailSampleMaxError = cfg.ch * nc.detailSampleMaxError;
  rcVcopy(cfg.bmin, tileMin);
  rcVcopy(cfg.bmax, tileMax);
  const float border = cfg.borderSize * cfg.cs;
  cfg.bmin[0] -= border;
  cfg.bmin[2] -= border;
  cfg.bmax[0] += border;
  cfg.bmax[2] += border;

  RecastTile t;
  t.hf = rcAllocHeightfield();
  if (!t.hf || !rcCreateHeightfield(&ctx, *t.hf, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch))
    return nullptr;
  std::vector<int> tris;
  std::vector<uint8_t> floors;  // per triangle taken, whether it may be walkable
  for (size_t i = 0; i < geo.triBounds.size(); ++i) {
    const auto& b = geo.triBounds[i];
    // The margin is included and touching counts as overlapping, so a triangle may go to several
    // tiles. build must use the same margin when it chooses tiles.
    if (b[0] > cfg.bmax[0] || b[2] < cfg.bmin[0] || b[1] > cfg.bmax[2] || b[3] < cfg.bmin[2]) continue;
    tris.insert(tris.end(), geo.tris.begin() + static_cast<long>(i * 3),
                geo.tris.begin() + static_cast<long>(i * 3 + 3));
    floors.push_back(geo.triWalkable[i]);
  }
  // Also the ordinary outcome for a tile with nothing in it, hence no error line.
  if (tris.empty()) return nullptr;
  const int nverts = static_cast<int>(geo.verts.size() / 3);
  const int ntris = static_cast<int>(tris.size() / 3);
  std::vector<unsigned char> areas(static_cast<size_t>(ntris), 0);
  // Only triangles within the slope limit are marked; the rest keep the 0 they were given above.
  // Steepness is judged from the winding, so a face turned the wrong way would not become floor.
  rcMarkWalkableTriangles(&ctx, cfg.walkableSlopeAngle, geo.verts.data(), nverts, tris.data(), ntris,
                          areas.data());
  // A shape that is no floor is still rasterized as solid, so it blocks and
  // erodes as before, but no span on it is walkable.
  for (size_t i = 0; i < floors.size(); ++i)
    if (!floors[i]) areas[i] = RC_NULL_AREA;
  if (!rcRasterizeTriangles(&ctx, geo.verts.data(), nverts, tris.data(), areas.data(), ntris, *t.hf,
                            cfg.walkableClimb))
    return nullptr;
  // This filter can make spans walkable again, so it runs before the two that take walkability
  // away; run later, it could undo their work.
  rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *t.hf);
  rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *t.hf);
  rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *t.hf);

  t.chf = rcAllocCompactHeightfield();
  if (!t.chf || !rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *t.hf, *t.chf))
    return nullptr;
  rcFreeHeightField(t.hf);
  // Cleared so that the destructor does not free it a second time.
  t.hf = nullptr;
  // Recast voxelises surfaces: cut solids out before eroding, so walkers keep a
  // radius away from them too.
  for (const CutVolume& c : geo.cuts) {
    if (c.minX > cfg.bmax[0] || c.maxX < cfg.bmin[0] || c.minZ > cfg.bmax[2] || c.maxZ < cfg.bmin[2])
      continue;
    rcMarkConvexPolyArea(&ctx, c.footprint.data(), static_cast<int>(c.footprint.size() / 3), c.hmin, c.hmax,
                         RC_NULL_AREA, *t.chf);
  }
  if (!rcErodeWalkableArea(&ctx, cfg.walkableRadius, *t.chf)) return nullptr;
  for (const NavDoorway& d : input.doorways) {
    // The box is extended down by one climb to catch a floor lying somewhat below it. A doorway
    // centred at y = 4 with half height 4 is marked from -2 to 8. Marking comes after erosion and
    // leaves null areas alone, so a doorway cannot reopen blocked ground.
    const Vec3 lo = d.center - d.halfExtents - Vec3(0, nc.agentMaxClimb, 0);
    const Vec3 hi = d.center + d.halfExtents;
    rcMarkBoxArea(&ctx, &lo.x, &hi.x, kAreaDoorway, *t.chf);
  }
  // rcBuildRegions floods outward using these distances, so they must exist first. Regions do not
  // mix area types, which is what gives doorways polygons of their own.
  if (!rcBuildDistanceField(&ctx, *t.chf)) return nullptr;
  if (!rcBuildRegions(&ctx, *t.chf, cfg.borderSize, cfg.minRegionArea, cfg.mergeRegionArea)) return nullptr;
  t.cset = rcAllocContourSet();
  if (!t.cset || !rcBuildContours(&ctx, *t.chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *t.cset))
    return nullptr;
  // Everything walkable may have been cut or eroded away; that is no error.
  if (t.cset->nconts == 0) return nullptr;
  t.pmesh = rcAllocPolyMesh();
  if (!t.pmesh || !rcBuildPolyMesh(&ctx, *t.cset, cfg.maxVertsPerPoly, *t.pmesh)) return nullptr;
  t.dmesh = rcAllocPolyMeshDetail();
  if (!t.dmesh || !rcBuildPolyMeshDetail(&ctx, *t.pmesh, *t.chf, cfg.detailSampleDist,
                                         cfg.detailSampleMaxError, *t.dmesh))
    return nullptr;
  if (t.pmesh->npolys == 0) return nullptr;
  if (t.pmesh->nverts >= 0xffff) {
    Log::error("Navigation build: tile " + std::to_string(tx) + "," + std::to_string(tz) +
               " has too many vertices; lower tileSize");
    return nullptr;
  }
  for (int i = 0; i < t.pmesh->npolys; ++i) {
    const unsigned char a = t.pmesh->areas[i];
    // Doorway polygons are walkable as well, so both filters let them through until a door is
    // flagged closed.
    t.pmesh->flags[i] = a == kAreaDoorway ? (kPolyWalk | kPolyDoorway) : a == RC_NULL_AREA ? 0 : kPolyWalk;
  }
  dtNavMeshCreateParams p{};
  p.verts = t.pmesh->verts;
  p.vertCount = t.pmesh->nverts;
  p.polys = t.pmesh->polys;
  p.polyAreas = t.pmesh->areas;
  p.polyFlags = t.pmesh->flags;
  p.polyCount = t.pmesh->npolys;
  p.nvp = t.pmesh->nvp;
  p.detailMeshes = t.dmesh->meshes;
  p.detailVerts = t.dmesh->verts;
  p.detailVertsCount = t.dmesh->nverts;
  p.detailTris = t.dmesh->tris;
  p.detailTriCount = t.dmesh->ntris;
  // Detour takes these three in world units, unlike the cell counts in cfg.
  p.walkableHeight = nc.agentHeight;
  p.walkableRadius = nc.agentRadius;
  p.walkableClimb = nc.agentMaxClimb;
  p.tileX = tx;
  p.tileY = tz;
  p.tileLayer = 0;
  // The bounds come from the polygon mesh rather than cfg, because Recast has already taken the
  // margin off them there.
  rcVcopy(p.bmin, t.pmesh->bmin);
  rcVcopy(p.bmax, t.pmesh->bmax);
  p.cs = cfg.cs;
  p.ch = cfg.ch;
  p.buildBvTree = true;
  unsigned char* data = nullptr;
  // The block comes from Detour's allocator and passes to the caller, who must hand it to the mesh
  // or release it with dtFree.
  if (!dtCreateNavMeshData(&p, &data, &dataSize)) return nullptr;
  return data;
}

std::string clippedLine(bool tooManyTiles) {
  std::string line = "Navigation build: geometry beyond " + std::to_string(static_cast<int>(kMaxCoordinate)) +
                     " units of the origin";
  if (tooManyTiles)
    line += ", or in tiles past the " + std::to_string(kMaxTiles) + " allowed (only the " +
            std::to_string(2 * kMaxTileReach + 1) + " by " + std::to_string(2 * kMaxTileReach + 1) +
            " around the origin are built),";
  return line + " left out";
}

// Shoelace formula in xz, so slopes count by their ground footprint. The absolute value makes the
// winding irrelevant; a 10 by 10 square gives 100.
float polyArea(const dtMeshTile& tile, const dtPoly& poly) {
  float a = 0;
  for (int j = 0; j < poly.vertCount; ++j) {
    const float* v0 = &tile.verts[poly.verts[j] * 3];
    const float* v1 = &tile.verts[poly.verts[(j + 1) % poly.vertCount] * 3];
    a += v0[0] * v1[2] - v1[0] * v0[2];
  }
  return std::abs(a) * 0.5f;
}

// Connected pieces over the polygon links; all but the largest and those of at least
// minArea lose their flags, so nothing finds, enters or plans through them.
void removeIslands(detail::NavMeshData& d, float minArea) {
  const dtNavMesh& mesh = *d.mesh;
  const int maxTiles = mesh.getMaxTiles();
  // The piece each polygon belongs to, by tile and polygon index, with -1 for one not reached yet.
  std::vector<std::vector<int>> piece(static_cast<size_t>(maxTiles));
  std::vector<float> pieceArea;
  std::vector<dtPolyRef> stack;
  for (int ti = 0; ti < maxTiles; ++ti) {
    const dtMeshTile* tile = mesh.getTile(ti);
    if (tile->header) piece[static_cast<size_t>(ti)].assign(static_cast<size_t>(tile->header->polyCount), -1);
  }
  for (int ti = 0; ti < maxTiles; ++ti) {
    const dtMeshTile* tile = mesh.getTile(ti);
    if (!tile->header) continue;
    for (int pi = 0; pi < tile->header->polyCount; ++pi) {
      if (piece[static_cast<size_t>(ti)][static_cast<size_t>(pi)] >= 0) continue;
      const int id = static_cast<int>(pieceArea.size());
      pieceArea.push_back(0);
      piece[static_cast<size_t>(ti)][static_cast<size_t>(pi)] = id;
      stack.assign(1, mesh.getPolyRefBase(tile) | static_cast<dtPolyRef>(pi));
      // A flood fill with its own stack, so a large mesh cannot exhaust the call stack. Polygons
      // are marked when pushed, not when popped, so each is pushed once and its area is counted
      // once.
      while (!stack.empty()) {
        const dtPolyRef ref = stack.back();
        stack.pop_back();
        const dtMeshTile* t = nullptr;
        const dtPoly* poly = nullptr;
        mesh.getTileAndPolyByRefUnsafe(ref, &t, &poly);
        pieceArea[static_cast<size_t>(id)] += polyArea(*t, *poly);
        for (unsigned k = poly->firstLink; k != DT_NULL_LINK; k = t->links[k].next) {
          const dtPolyRef nb = t->links[k].ref;
          if (!nb) continue;
          unsigned salt, it, ip;
          // Links may lead into another tile, so the neighbour's tile and polygon indices are both
          // taken from its reference.
          mesh.decodePolyId(nb, salt, it, ip);
          int& mark = piece[it][ip];
          if (mark >= 0) continue;
          mark = id;
          stack.push_back(nb);
        }
      }
    }
  }
  // On equal areas the piece found first counts as the largest.
  size_t largest = 0;
  for (size_t i = 1; i < pieceArea.size(); ++i)
    if (pieceArea[i] > pieceArea[largest]) largest = i;
  d.polys = d.islandPolys = d.doorwayCount = 0;
  for (int ti = 0; ti < maxTiles; ++ti) {
    const dtMeshTile* tile = mesh.getTile(ti);
    if (!tile->header) continue;
    const dtPolyRef base = mesh.getPolyRefBase(tile);
    for (int pi = 0; pi < tile->header->polyCount; ++pi) {
      const size_t id = static_cast<size_t>(piece[static_cast<size_t>(ti)][static_cast<size_t>(pi)]);
      const dtPolyRef ref = base | static_cast<dtPolyRef>(pi);
      // The largest piece stays even when it is smaller than minArea, so a small world is not
      // emptied. With pieces of 5000, 120 and 40 and a minimum of 100, only the last is cut.
      if (id != largest && pieceArea[id] < minArea) {
        // The polygon stays in the mesh with its links; without flags no filter passes it.
        d.mesh->setPolyFlags(ref, 0);
        ++d.islandPolys;
      } else {
        ++d.polys;
        if (tile->polys[pi].flags & kPolyDoorway) ++d.doorwayCount;
      }
    }
  }
}

}  // namespace

// Sums the straight stretches between corners; fewer than two corners give 0.
float NavPath::length() const {
  float l = 0;
  for (size_t i = 1; i < corners.size(); ++i) l += math::distance(corners[i - 1], corners[i]);
  return l;
}

NavMesh::NavMesh() = default;
NavMesh::~NavMesh() = default;

void NavMesh::clear() {
  data_.reset();
  ++version_;
}

// Kept here as well as in the data, so the setting carries over to later builds.
void NavMesh::setThorough(bool on) {
  thorough_ = on;
  if (data_) data_->thorough = on;
}

bool NavMesh::empty() const { return !data_ || data_->polys == 0; }
int NavMesh::polyCount() const { return data_ ? data_->polys : 0; }
int NavMesh::islandPolysRemoved() const { return data_ ? data_->islandPolys : 0; }
int NavMesh::doorwayPolyCount() const { return data_ ? data_->doorwayCount : 0; }

int NavMesh::tileCount() const {
  if (!data_ || !data_->mesh) return 0;
  int n = 0;
  const dtNavMesh& m = *data_->mesh;
  for (int i = 0; i < m.getMaxTiles(); ++i)
    if (m.getTile(i)->header) ++n;
  return n;
}

// Builds again from the geometry source with the last configuration used. Without a source the
// current mesh is left as it is.
bool NavMesh::rebuild() {
  if (!source_) {
    Log::error("Navigation: rebuild asked with no geometry source");
    return false;
  }
  return build(source_(), config_);
}

// Replaces the mesh. The new one is assembled in a local object and moved to data_ only at the
// end, so any failure leaves the mesh empty, never half built; config is remembered even then.
bool NavMesh::build(const NavBuildInput& input, const NavConfig& config) {
  config_ = config;
  data_.reset();
  ++version_;
  Triangles geo;
  for (const NavGeometry& g : input.shapes) addShape(geo, g, config);
  if (geo.tris.empty()) {
    if (geo.clipped) Log::error(clippedLine(false));
    Log::error("Navigation build: no walkable geometry in the loaded scenes");
    return false;
  }
  int gw = 0, gh = 0;
  rcCalcGridSize(&geo.bmin.x, &geo.bmax.x, config.cellSize, &gw, &gh);
  const int ts = config.tileSize;
  // Rounded up, so a partly filled last tile counts: 130 cells at 64 per tile make 3 tiles.
  const int tw = (gw + ts - 1) / ts, th = (gh + ts - 1) / ts;
  const float tcs = static_cast<float>(ts) * config.cellSize;
  // The tiles with geometry in them (or in their border), as z * tw + x in build
  // order; when there are too many, those near the origin's tile.
  const float border = (std::ceil(config.agentRadius / config.cellSize) + 3) * config.cellSize;
  auto range = [&](float lo, float hi, float orig, int n, int& a, int& b) {
    // With tiles 32 wide from 0 and a margin of 2.5, a triangle from x = 33 to 40 goes from
    // floor(30.5 / 32) = 0 to floor(42.5 / 32) = 1, so tile 0 gets it as well.
    a = std::clamp(static_cast<int>(std::floor((lo - border - orig) / tcs)), 0, n - 1);
    b = std::clamp(static_cast<int>(std::floor((hi + border - orig) / tcs)), 0, n - 1);
  };
  std::vector<int64_t> tiles;
  // Fills tiles with the sorted, distinct keys inside the given tile range, and returns false when
  // there are more than kMaxTiles. After a false return the list may be incomplete.
  auto collect = [&](int cx0, int cz0, int cx1, int cz1) {
    tiles.clear();
    size_t checked = 0;
    for (const auto& b : geo.triBounds) {
      int x0, x1, z0, z1;
      range(b[0], b[2], geo.bmin.x, tw, x0, x1);
      range(b[1], b[3], geo.bmin.z, th, z0, z1);
      for (int z = std::max(z0, cz0); z <= std::min(z1, cz1); ++z) {
        for (int x = std::max(x0, cx0); x <= std::min(x1, cx1); ++x) {
          tiles.push_back(static_cast<int64_t>(z) * tw + x);
          // Overlapping triangles repeat the same tiles, so duplicates are squeezed out after
          // every 32768 or so additions. That bounds memory and lets a hopeless count stop early.
          if (tiles.size() > checked + 8 * kMaxTiles) {
            std::sort(tiles.begin(), tiles.end());
            tiles.erase(std::unique(tiles.begin(), tiles.end()), tiles.end());
            if (tiles.size() > static_cast<size_t>(kMaxTiles)) return false;
            checked = tiles.size();
          }
        }
      }
    }
    std::sort(tiles.begin(), tiles.end());
    tiles.erase(std::unique(tiles.begin(), tiles.end()), tiles.end());
    return tiles.size() <= static_cast<size_t>(kMaxTiles);
  };
  const bool tooMany = !collect(0, 0, tw - 1, th - 1);
  if (tooMany) {
    // The tile holding the origin, clamped to the grid when the geometry lies to one side. With
    // bmin.x = -100 and tiles of 32, floor(100 / 32) gives tile 3. The 63 by 63 block around it is
    // below the limit, so this second pass always completes.
    const int ox = std::clamp(static_cast<int>(std::floor(-geo.bmin.x / tcs)), 0, tw - 1);
    const int oz = std::clamp(static_cast<int>(std::floor(-geo.bmin.z / tcs)), 0, th - 1);
    collect(ox - kMaxTileReach, oz - kMaxTileReach, ox + kMaxTileReach, oz + kMaxTileReach);
  }
  if (geo.clipped || tooMany) Log::error(clippedLine(tooMany));
  const int tileCount = std::max(static_cast<int>(tiles.size()), 1);

  auto d = std::make_unique<detail::NavMeshData>();
  d->mesh = dtAllocNavMesh();
  dtNavMeshParams params{};
  rcVcopy(params.orig, &geo.bmin.x);
  params.tileWidth = tcs;
  params.tileHeight = tcs;
  // Tile and polygon indices share 22 bits of a 32-bit reference, leaving 10 for the salt. 100
  // tiles round up to 128, which takes 7 bits and leaves 15, or 32768 polygons per tile.
  const int tileBits = std::min(static_cast<int>(dtIlog2(dtNextPow2(static_cast<unsigned>(tileCount)))), 14);
  params.maxTiles = 1 << tileBits;
  params.maxPolys = 1 << (22 - tileBits);
  if (!d->mesh || dtStatusFailed(d->mesh->init(&params))) {
    Log::error("Navigation build: cannot set up a mesh of " + std::to_string(tileCount) + " tiles");
    return false;
  }
  BuildContext ctx;
  for (const int64_t key : tiles) {
    // Undoes the z * tw + x packing.
    const int x = static_cast<int>(key % tw), z = static_cast<int>(key / tw);
    const float tmin[3] = {geo.bmin.x + static_cast<float>(x) * tcs, geo.bmin.y,
                           geo.bmin.z + static_cast<float>(z) * tcs};
    const float tmax[3] = {tmin[0] + tcs, geo.bmax.y, tmin[2] + tcs};
    int size = 0;
    unsigned char* tile = buildTile(ctx, geo, input, config, x, z, tmin, tmax, size);
    if (!tile) continue;
    // On success the mesh owns the block and frees it with the tile; on failure it is still ours
    // to free.
    if (dtStatusFailed(d->mesh->addTile(tile, size, DT_TILE_FREE_DATA, 0, nullptr))) dtFree(tile);
  }
  // Has to wait for the last tile, because addTile makes the links across tile borders; run
  // earlier, it would take a piece spanning several tiles for separate small ones.
  removeIslands(*d, config.minIslandArea);
  d->findFlatPolys();
  if (d->polys == 0) {
    Log::error("Navigation build: nothing walkable came out of " + std::to_string(input.shapes.size()) +
               " shapes");
    return false;
  }
  d->query = dtAllocNavMeshQuery();
  if (!d->query || dtStatusFailed(d->query->init(d->mesh, config.maxSearchNodes))) {
    Log::error("Navigation build: cannot set up path searches");
    return false;
  }
  d->thorough = thorough_;
  data_ = std::move(d);
  return true;
}

// The range is the half side of a cube around the point. Ground in a closed doorway still counts,
// since pathFilter does not exclude it.
bool NavMesh::samplePosition(const Vec3& point, float range, Vec3& out) const {
  if (empty()) return false;
  return data_->nearest(point, range, range, range, data_->pathFilter, out) != 0;
}

bool NavMesh::isWalkable(const Vec3& point, float verticalRange) const {
  if (empty()) return false;
  // A thin column picks the polygons at this spot. Their boxes may overlap it while the surface
  // does not, so the loop asks for the real height there, which fails when the point is off the
  // polygon.
  const Vec3 half(0.05f, verticalRange, 0.05f);
  constexpr int kMax = 16;
  dtPolyRef polys[kMax];
  int n = 0;
  data_->query->queryPolygons(detail::ptr(point), detail::ptr(half), &data_->pathFilter, polys, &n, kMax);
  for (int i = 0; i < n; ++i) {
    float h = 0;
    if (dtStatusSucceed(data_->query->getPolyHeight(polys[i], detail::ptr(point), &h)) &&
        std::abs(h - point.y) <= verticalRange)
      return true;
  }
  return false;
}

// Snaps both ends to the mesh, searches for a chain of polygons, then pulls it straight into
// corners. When either end has no ground near it or the search fails, the path comes back without
// corners.
NavPath NavMesh::findPath(const Vec3& from, const Vec3& to) const {
  NavPath path;
  if (empty()) return path;
  const detail::NavMeshData& d = *data_;
  const float horizontal = std::max(2.0f, config_.agentRadius * 2);
  Vec3 s, e;
  // The ends may drop by a full agent height but rise only by a climb, so a point at a person's
  // centre finds the floor under it rather than one overhead.
  const dtPolyRef sref =
      d.nearest(from, horizontal, config_.agentHeight, config_.agentMaxClimb, d.pathFilter, s);
  const dtPolyRef eref =
      d.nearest(to, horizontal, config_.agentHeight, config_.agentMaxClimb, d.pathFilter, e);
  if (!sref || !eref) return path;
  std::vector<dtPolyRef> polys(static_cast<size_t>(config_.maxPathPolys));
  int n = 0;
  const dtStatus st = d.query->findPath(sref, eref, detail::ptr(s), detail::ptr(e), &d.pathFilter,
                                        polys.data(), &n, config_.maxPathPolys);
  if (dtStatusFailed(st) || n == 0) return path;
  // The chain ends elsewhere when the goal is cut off, the node budget runs out or the buffer
  // fills. The end point is then moved to the nearest place on the last polygon reached, so the
  // corners finish there.
  const bool partial = polys[static_cast<size_t>(n - 1)] != eref;
  if (partial)
    d.query->closestPointOnPoly(polys[static_cast<size_t>(n - 1)], detail::ptr(e), detail::ptr(e), nullptr);
  constexpr int kMaxCorners = 256;
  std::vector<float> pts(kMaxCorners * 3);
  int nc = 0;
  d.query->findStraightPath(detail::ptr(s), detail::ptr(e), polys.data(), n, pts.data(), nullptr, nullptr,
                            &nc, kMaxCorners);
  for (int i = 0; i < nc; ++i) path.corners.emplace_back(pts[i * 3], pts[i * 3 + 1], pts[i * 3 + 2]);
  path.status = partial ? NavPathStatus::Partial : NavPathStatus::Complete;
  return path;
}

}  // namespace hv
