#pragma once
// Points wandering creatures pick as destinations: fixed points (the map's
// "RaycastSpawner" markers, taken once) and movable points (the positions of
// "Interactable" things, refreshed by the map's PointOfInterest).
#include <cmath>
#include <vector>

#include "engine/core/math.h"

namespace hv {
class World;
}

namespace Halvane {

struct InterestingObjects {
  static std::vector<hv::Vec3> StaticPoints;     // 64 points at the origin at first
  static std::vector<hv::Vec3> NonStaticPoints;  // 128 points at the origin at first
  // Back to the start-up contents (a new map, tests).
  static void Reset();
  // The positions of the World's live objects with that tag, in creation order,
  // living things (an IAliveForm on the object) left out; the list keeps its
  // size and contents when no such object carries the tag.
  static void Fill(hv::World& world, std::vector<hv::Vec3>& points, const char* tag);
};

// One search for the nearest point of a list. Use a fresh searcher per search.
class InterestingObjectsSearcher {
 public:
  float distance = INFINITY;
  float distanceMinus = -INFINITY;
  hv::Vec3 closest{0, 0, 0};

  // The nearest point seen; a point nearer than nearBreaker stops the scan at once
  // (with a log line), so a first point that near gives the origin.
  hv::Vec3 GetOnlyStaticNearestPoints(const hv::Vec3& selfPosition, float nearBreaker);
  hv::Vec3 GetOnlyNonStaticNearestPoints(const hv::Vec3& selfPosition, float nearBreaker);

 private:
  hv::Vec3 nearest(const std::vector<hv::Vec3>& points, const hv::Vec3& selfPosition, float nearBreaker);
};

}  // namespace Halvane
