#pragma once
// The navigation service of a World (world.service<NavWorld>(), order 50). Each
// physics step, after the fixedUpdate hooks and before the physics world (order
// 100) steps: builds the mesh when asked, applies door states, runs the queued
// path searches (at most pathSearchesPerStep, first asked first served), then moves
// every enabled agent in the order they were enabled, keeping them a little apart.
// Agents follow their own path corridors; there is no crowd simulation.
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "engine/core/engine_system.h"
#include "engine/core/ref.h"
#include "engine/nav/nav_config.h"
#include "engine/nav/nav_mesh.h"

namespace hv {

class World;
class NavAgent;
class NavDoor;

class NavWorld : public EngineSystem {
 public:
  // Reads assets/config/navigation.json.
  explicit NavWorld(World& world);
  ~NavWorld() override;
  int order() const override { return 50; }
  void physicsStep(float dt) override;

  NavMesh& mesh() { return mesh_; }
  const NavConfig& config() const { return mesh_.config(); }
  // Used from the next build on.
  void setConfig(const NavConfig& config) { mesh_.setConfig(config); }
  // Builds at the start of the next physics step. Without any request the mesh is
  // built once, the first time an agent needs it.
  void requestBuild() { buildRequested_ = true; }
  // Collects the loaded scenes' geometry and builds at once.
  bool buildNow();
  // Static colliders without a rigid body (MeshCollider always, BoxCollider) of
  // active objects, triggers, walkers and doors left out; the doors' boxes.
  NavBuildInput collectGeometry() const;

  size_t agentCount() const { return live_; }
  // Path searches run so far (for tests and benchmarks).
  uint64_t pathSearches() const { return pathSearches_; }
  size_t queuedSearches() const { return queue_.size(); }

  // Registration, from the components' onEnable / onDisable.
  void addAgent(NavAgent& agent);
  void removeAgent(NavAgent& agent);
  void addDoor(NavDoor& door);
  void removeDoor(NavDoor& door);

  // For NavAgent.
  bool retarget(NavAgent& agent);
  bool place(NavAgent& agent, const Vec3& objectPosition);
  void stopAgent(NavAgent& agent);

 private:
  struct DoorEntry {
    Ref<NavDoor> door;
    std::vector<uint32_t> polys;
    uint64_t meshVersion = 0;  // of the mesh the polygons were found in
    bool closedApplied = false;
  };
  void ensureMesh();
  void syncMeshVersion();
  void applyDoors(bool force);
  void runSearches();
  void buildSeparationGrid();
  void moveAgent(NavAgent& agent, float dt);
  Vec3 separation(const NavAgent& agent, size_t index) const;
  void writePose(NavAgent& agent, float dt);

  World& world_;
  NavMesh mesh_;
  uint64_t meshVersionSeen_ = 0;
  bool buildRequested_ = false;
  bool builtOnce_ = false;
  std::vector<NavAgent*> agents_;  // enable order; null where one left
  size_t live_ = 0;
  std::vector<DoorEntry> doors_;
  std::deque<Ref<NavAgent>> queue_;
  uint64_t pathSearches_ = 0;
  std::vector<uint32_t> searchBuffer_;
  // Separation grid: agents bucketed by a hash of their cell.
  std::vector<uint32_t> bucketStart_;
  std::vector<uint32_t> bucketItems_;
  std::vector<uint32_t> bucketFill_;
  // Per agent slot, what separation reads of its neighbours, packed so a crowded
  // cell is read without going to each neighbour's component.
  struct GridAgent {
    Vec3 pos;
    float radius;
    float height;
  };
  std::vector<GridAgent> grid_;
  uint32_t bucketMask_ = 0;
  float cell_ = 5;
};

}  // namespace hv
