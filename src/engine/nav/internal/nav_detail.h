#pragma once
// Detour pieces shared by the module's .cpp files. Game code never includes this.
#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>

#include <cstdint>
#include <vector>

#include "engine/core/math.h"

namespace hv::detail {

// Polygon flags. Paths may run through closed doors (walkers wait there); moving
// never enters them.
enum NavPolyFlags : unsigned short {
  kPolyWalk = 0x01,
  kPolyDoorway = 0x02,
  kPolyDoorClosed = 0x04,
};
inline constexpr unsigned char kAreaGround = 63;  // RC_WALKABLE_AREA
inline constexpr unsigned char kAreaDoorway = 10;

struct NavMeshData {
  dtNavMesh* mesh = nullptr;
  dtNavMeshQuery* query = nullptr;
  dtQueryFilter pathFilter;  // walkable, closed doors included
  dtQueryFilter moveFilter;  // walkable, closed doors excluded
  int polys = 0;
  int islandPolys = 0;
  int doorwayCount = 0;
  bool thorough = false;  // nearest tries every polygon in full (NavMesh::setThorough)
  // Per tile (by index), where its polygons start in flatY; per polygon, the height
  // of its whole surface when it is flat (every corner and detail vertex at the
  // same height), NaN otherwise. See flatHeight.
  std::vector<uint32_t> flatBase;
  std::vector<float> flatY;

  NavMeshData();
  ~NavMeshData();
  NavMeshData(const NavMeshData&) = delete;
  NavMeshData& operator=(const NavMeshData&) = delete;

  // The walkable polygon nearest to p within the box p - (h, down, h) .. p + (h, up, h),
  // measured from p itself; 0 when none.
  dtPolyRef nearest(const Vec3& p, float horizontal, float down, float up, const dtQueryFilter& filter,
                    Vec3& out) const;
  // Notes which polygons are flat (after the tiles are added).
  void findFlatPolys();
  // The height getPolyHeight gives anywhere inside a flat polygon: every detail
  // triangle and edge it can read the height from lies at that one height, and
  // adding the zero its slopes give leaves the height as it is. False for sloping
  // polygons (and any at -0, where adding +0 would give +0).
  bool flatHeight(const dtMeshTile* tile, const dtPoly* poly, float& h) const {
    const size_t t = static_cast<size_t>(tile - static_cast<const dtNavMesh*>(mesh)->getTile(0));
    if (t >= flatBase.size()) return false;
    const float y = flatY[flatBase[t] + static_cast<uint32_t>(poly - tile->polys)];
    if (y != y) return false;
    h = y;
    return true;
  }
  // Doorway polygons overlapping the box.
  void doorwayPolys(const Vec3& center, const Vec3& halfExtents, std::vector<dtPolyRef>& out) const;
};

inline const float* ptr(const Vec3& v) { return &v.x; }
inline Vec3 vec(const float* p) { return {p[0], p[1], p[2]}; }
inline float* ptr(Vec3& v) { return &v.x; }

}  // namespace hv::detail
