#pragma once
// The navigation service of a World (world.service<NavWorld>(), order 50). Each
// physics step, after the fixedUpdate hooks and before the physics world (order
// 100) steps: builds the mesh when asked, applies door states, runs the queued
// path searches (at most pathSearchesPerStep, first asked first served), then moves
// every enabled agent in the order they were enabled, keeping them a little apart.
// Agents follow their own path corridors; there is no crowd simulation. An agent
// standing on the surface with no path, no search waiting, no velocity and its
// object where it left it has nothing to do and is passed by after one look (in
// crowds most people stand most of the time); walkers are pushed apart by
// everyone near them, standing or walking, as before.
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
class Transform;
namespace detail {
struct AgentState;
class Separation;
}  // namespace detail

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
  // Storey layers in the separation grid the last step built (for tests).
  uint32_t separationLayers() const;
  // On, agents' moves and nearest points are worked out in full, without the
  // shortcuts that give the same results (moves within one polygon, heights read
  // off flat polygons, nearest points found without trying every polygon in range,
  // neighbours looked for by storey): for tests that check the results are the
  // same.
  void setThorough(bool on);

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
  // One registered agent, its state's and its object's transform's addresses
  // beside the component's, so a pass over thousands of agents can fetch all three
  // ahead of use without going through the component first. An agent the step
  // passed by also keeps here what the step read of its state: its position and
  // the object position it last wrote. While `idle`, nothing has changed the state
  // since (whatever could clears it: place, retarget, stopAgent, a new mesh), so
  // the next step passes the agent by again without reading the state at all.
  struct Slot {
    NavAgent* agent = nullptr;  // null where one left
    detail::AgentState* state = nullptr;
    Transform* transform = nullptr;
    bool idle = false;
    Vec3 idlePos{0, 0, 0};
    Vec3 idleWritten{0, 0, 0};
  };
  void unsetIdle(const detail::AgentState& s);  // the agent's state is about to change
  void ensureMesh();
  void syncMeshVersion();
  void applyDoors(bool force);
  void runSearches();
  void moveAgent(const Slot& slot, float dt);
  void writePose(NavAgent& agent, Transform& t, float dt);
  static void setPlaced(NavAgent& agent, bool placed);

  World& world_;
  NavMesh mesh_;
  uint64_t meshVersionSeen_ = 0;
  bool buildRequested_ = false;
  bool builtOnce_ = false;
  bool thorough_ = false;
  std::vector<Slot> agents_;  // enable order
  size_t live_ = 0;
  std::vector<DoorEntry> doors_;
  std::deque<Ref<NavAgent>> queue_;
  uint64_t pathSearches_ = 0;
  std::vector<uint32_t> searchBuffer_;
  // Per step: the agents that may move (the others on the surface stand still
  // with nothing to do: no path, no velocity, the object where the agent left
  // it), in enable order.
  std::vector<uint32_t> moving_;
  float widest_ = 0.5f;  // the widest agent's radius, at least 0.5
  // The pushes between agents on the surface, from every agent there this step.
  std::unique_ptr<detail::Separation> separation_;
};

}  // namespace hv
