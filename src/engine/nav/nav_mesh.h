#pragma once
// The navigation mesh of the loaded map, built by Recast from the walkable static
// geometry and searched with Detour. The NavWorld service owns the one mesh of a
// World; rebuild() collects the scenes' static colliders again and builds anew.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/math.h"
#include "engine/nav/nav_config.h"

namespace hv {

// One piece of map geometry in world space. The shape sits in a local frame centred
// on the origin with extents `size`; `toWorld` places it (scale included).
struct NavGeometry {
  enum class Shape : uint8_t {
    Box,    // solid: what lies inside is cut out of the mesh
    Ramp,   // solid wedge, its top rising from the -z edge to the +z edge
    Plane,  // a flat surface of size.x by size.z at local y = 0
  };
  Shape shape = Shape::Box;
  Mat4 toWorld{1.0f};
  Vec3 size{1, 1, 1};
  // False for a shape that is solid but no floor: it blocks and cuts like any other,
  // and nothing on its top is walkable.
  bool walkable = true;
};

// A doorway: an axis-aligned box whose polygons are kept apart so a closed door can
// block them while paths still run through.
struct NavDoorway {
  Vec3 center{0, 0, 0};
  Vec3 halfExtents{5, 7, 1};
};

struct NavBuildInput {
  std::vector<NavGeometry> shapes;
  std::vector<NavDoorway> doorways;
};

enum class NavPathStatus : uint8_t { None, Partial, Complete };

struct NavPath {
  NavPathStatus status = NavPathStatus::None;
  std::vector<Vec3> corners;  // start point first, end point last
  float length() const;
};

namespace detail {
struct NavMeshData;
}

class NavMesh {
 public:
  NavMesh();
  ~NavMesh();
  NavMesh(const NavMesh&) = delete;
  NavMesh& operator=(const NavMesh&) = delete;

  // Builds from this geometry with these settings; false (and one error line) when
  // nothing walkable came out. The previous mesh is replaced either way.
  bool build(const NavBuildInput& input, const NavConfig& config);
  // Collects the geometry again through the source the service set, and builds.
  bool rebuild();
  void setSource(std::function<NavBuildInput()> source) { source_ = std::move(source); }
  void clear();
  // Settings for rebuild(); build() takes its own.
  void setConfig(const NavConfig& config) { config_ = config; }

  bool empty() const;
  // Changes with every build or clear; agents re-place themselves when it does.
  uint64_t version() const { return version_; }
  const NavConfig& config() const { return config_; }
  int tileCount() const;
  int polyCount() const;  // walkable polygons, islands left out
  int islandPolysRemoved() const;
  int doorwayPolyCount() const;

  // The nearest walkable point within `range` (a box of that half size); false when
  // there is none.
  bool samplePosition(const Vec3& point, float range, Vec3& out) const;
  // Whether a walkable polygon lies directly under or over the point, within
  // verticalRange.
  bool isWalkable(const Vec3& point, float verticalRange) const;
  // A path between the walkable points nearest to both ends (closed doors do not
  // block paths; they stop walkers).
  NavPath findPath(const Vec3& from, const Vec3& to) const;

  // For the module's own code (internal/nav_detail.h).
  detail::NavMeshData* data() const { return data_.get(); }

  // On, the nearest-point searches work out every polygon in range in full instead
  // of passing by those that cannot be nearest: the same answers, slower (for tests
  // that check they are the same).
  void setThorough(bool on);

 private:
  std::unique_ptr<detail::NavMeshData> data_;
  std::function<NavBuildInput()> source_;
  NavConfig config_;
  uint64_t version_ = 0;
  bool thorough_ = false;
};

}  // namespace hv
