#pragma once
// The soak runner: the gameplay scene played for a long time by a seeded random
// player through scripted fingers (the same input path a player's touches take),
// with the world checked as it goes. See runSoak.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/math.h"

namespace hv {
class SceneObject;
class World;
}  // namespace hv

namespace halvane_app {

struct SoakOptions {
  std::string map = "Lab";  // loaded into the gameplay scene in place of the Lab
  uint64_t steps = 100000;  // physics steps of 0.02 s
  uint64_t seed = 1;
  int fps = 60;
  // The crowd the player keeps topped up: below minPeople it places people,
  // at maxPeople or more it places none.
  int minPeople = 20;
  int maxPeople = 40;
  // Steps between the player's clearing the world and opening the map afresh
  // (each drawn between half and one and a half times this); 0 never.
  uint64_t reloadEvery = 10000;
  // After a failed check, print its line and play on (an object that failed is
  // removed, a count that failed is not reported again); the status is still 1.
  bool keepGoing = false;
  // Steps between progress lines on stderr (step, objects, resident memory); 0 none.
  uint64_t progressEvery = 0;
  std::FILE* out = stdout;
};

// The box the map's fixed colliders fill (every enabled collider without a
// rigid body of its own); an empty box when there are none.
struct MapBounds {
  hv::Vec3 min{0, 0, 0};
  hv::Vec3 max{0, 0, 0};
  bool empty = true;
};
MapBounds mapBounds(const hv::World& world);

// How far outside the map's box something may be before it counts as out of the
// world, and how far below the box's floor a living thing may be.
inline constexpr float kOutsideMargin = 40;
inline constexpr float kBelowMargin = 4;

// Every position the world keeps (transforms, rigid bodies, navigation agents)
// is finite; no living thing is below the map; no body has left the map's box.
// Empty when all is well, otherwise the one line saying what is wrong and where
// (and, when asked, the object it is about in *culprit).
std::string checkWorld(const hv::World& world, const MapBounds& bounds, hv::SceneObject** culprit = nullptr);

// Live objects and components by class name.
struct WorldCounts {
  size_t objects = 0;
  std::map<std::string, size_t> components;
};
WorldCounts countWorld(const hv::World& world);

// Whether counts keep growing: through the warm-up it records the peaks of the
// object count, of each component class and of resident memory; after it, a
// sample past twice a peak plus a margin (1000 objects, 200 components of a
// class, 512 MB) is growth. What the game's own rules remove (bodies after 40 s,
// effects, sounds) comes and goes many times within the warm-up.
class GrowthCheck {
 public:
  explicit GrowthCheck(uint64_t warmUpSteps) : warmUp_(warmUpSteps) {}
  // One sample; the growth found, one line for each kind ("objects", a class
  // name, "memory") as (kind, line); empty when none.
  std::vector<std::pair<std::string, std::string>> sample(uint64_t step, const WorldCounts& counts,
                                                          size_t residentBytes);
  bool bounding() const { return bounding_; }  // past the warm-up

 private:
  uint64_t warmUp_;
  size_t objects_ = 0, rss_ = 0;
  std::map<std::string, size_t> components_;
  bool bounding_ = false;
};

// Resident memory of this process in bytes (from /proc/self/statm); 0 when unknown.
size_t residentBytes();

// Runs the soak; prints one line per failed check (then stops with status 1,
// unless keepGoing) or a one-line summary at the end (status 0; 1 when a check
// failed on the way). Status 1 also when the scene cannot be loaded.
int runSoak(const SoakOptions& options);

}  // namespace halvane_app
