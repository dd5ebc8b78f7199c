#pragma once
// Detour pieces shared by the module's .cpp files. Game code never includes this.
#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>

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

  NavMeshData();
  ~NavMeshData();
  NavMeshData(const NavMeshData&) = delete;
  NavMeshData& operator=(const NavMeshData&) = delete;

  // The walkable polygon nearest to p within the box p - (h, down, h) .. p + (h, up, h),
  // measured from p itself; 0 when none.
  dtPolyRef nearest(const Vec3& p, float horizontal, float down, float up, const dtQueryFilter& filter,
                    Vec3& out) const;
  // Doorway polygons overlapping the box.
  void doorwayPolys(const Vec3& center, const Vec3& halfExtents, std::vector<dtPolyRef>& out) const;
};

inline const float* ptr(const Vec3& v) { return &v.x; }
inline Vec3 vec(const float* p) { return {p[0], p[1], p[2]}; }
inline float* ptr(Vec3& v) { return &v.x; }

}  // namespace hv::detail
