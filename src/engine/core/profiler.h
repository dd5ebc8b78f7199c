#pragma once
// Where a frame's time goes: each hook of each component class, each phase of
// each system and the loop's own work between them, timed one call at a time
// while World::setProfiling(true) holds a Profiler.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace hv {

class ComponentClass;
class EngineSystem;

struct ProfileEntry {
  std::string name;  // "update Dclass", "physicsStep PhysicsWorld", ...
  int64_t ns = 0;
  uint64_t calls = 0;
};

class Profiler {
 public:
  struct Cell {
    int64_t ns = 0;
    uint64_t calls = 0;
    void add(int64_t spentNs) {
      ns += spentNs;
      ++calls;
    }
  };
  enum Phase { kBeginFrame, kPhysicsStep, kAfterPhysicsStep, kRender, kEndFrame, kPhases };
  // The loop's own work between the hooks and the systems.
  enum Work { kStarts, kScenes, kRoutines, kDestruction, kSettings, kWorks };

  static int64_t nowNs();

  // The cell of one hook list (Component::Hook) for one class.
  Cell& hook(int list, const ComponentClass& cls) { return hooks_[list][&cls]; }
  Cell& system(int phase, const EngineSystem& s);
  Cell& work(Work w) { return works_[w]; }

  // Everything counted, most time first.
  std::vector<ProfileEntry> entries() const;

 private:
  std::unordered_map<const ComponentClass*, Cell> hooks_[3];
  std::unordered_map<const EngineSystem*, std::pair<std::string, Cell>> systems_[kPhases];
  Cell works_[kWorks];
};

}  // namespace hv
