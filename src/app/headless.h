#pragma once
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/core/ref.h"

namespace Halvane {
class Dclass;
}
namespace hv {
class World;
}

namespace halvane_app {

struct SpawnRequest {
  std::string name;
  bool atPoint = false;
  float x = 0, y = 0, z = 0;
  int count = 1;
};

struct HeadlessOptions {
  std::string scene;
  std::string map;
  std::vector<SpawnRequest> spawns;
  uint64_t steps = 100;
  uint64_t seed = 1;
  int fps = 60;
  // Game time per real second (0 < timeScale <= 4). The physics step stays 0.02 s
  // of game time, so the steps come out the same at every scale; frame hooks run
  // more or fewer times between two steps.
  double timeScale = 1;
  bool json = false;
  bool profile = false;  // time every hook and system phase; a table on stderr at the end
  // The program ends when the run does: the world is left to the system at exit
  // rather than taken apart object by object (a crowd's thousands of them take
  // a good part of a second). Its settings are saved and its systems shut down
  // all the same.
  bool leaveWorldAtExit = false;
  std::FILE* out = stdout;
  // Called once the spawns are made, just before the first step: how a test
  // watches a run step by step.
  std::function<void(hv::World&)> beforeSteps;
};

// The ground distance the people of a run walk: each sample adds, for every
// living person, how far its root moved on the ground plane (x, z) since the
// previous sample; the dead stop counting. Sampled every fifth physics step (ten
// times a simulated second) and at the end: a walker covers about a unit between
// samples, along paths that bend over many units, so the sum is the distance
// walked, while a sample every step cost a few percent of a crowd's run.
class WalkTally {
 public:
  static constexpr uint64_t kStepsPerSample = 5;
  void sample();
  double distance() const { return distance_; }
  // People ever sampled, and those alive at the last sample.
  size_t people() const { return last_.size(); }
  size_t alive() const { return alive_; }

 private:
  // The last ground position (x, z) of each person ever sampled, and where in
  // last_ each instance id is.
  std::vector<std::pair<float, float>> last_;
  std::unordered_map<uint64_t, uint32_t> index_;
  // By place in the people registry's list: whose entry of last_ that place had
  // at the previous sample. The list rarely changes from one step to the next, so
  // most people are found here without the map.
  struct Seen {
    uint64_t id = 0;
    uint32_t at = 0;
    hv::Ref<Halvane::Dclass> person;
  };
  std::vector<Seen> byPlace_;
  double distance_ = 0;
  size_t alive_ = 0;
};

// "NAME", "NAME@x,y,z" or "NAME*N"; false when it cannot be read or a
// coordinate is not finite or beyond hv::math::kMaxPlacement.
bool parseSpawn(const std::string& text, SpawnRequest& out);
// Runs the world without window, GL or audio and prints its events to stdout.
int runHeadless(const HeadlessOptions& options);

}  // namespace halvane_app
