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
}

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
  uint32_t separationLayers() const { return gridD_; }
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
  void buildSeparationGrid();
  void moveAgent(const Slot& slot, float dt);
  // The push on an agent at p of the given size (slot `index`) from those near it.
  Vec3 separation(const Vec3& p, float radius, float height, size_t index);
  // Appends to near_ (from `count` on) the entries of [from, to) within reach of
  // an agent at p, itself (packed at selfAt) left out; the new count.
  uint32_t gatherNear(uint32_t from, uint32_t to, const Vec3& p, float radius, float height, uint32_t selfAt,
                      uint32_t count);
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
  // Per step: the agents on the surface, and those among them that may move (the
  // rest stand still with nothing to do: no path, no velocity, the object where
  // the agent left it), both in enable order.
  std::vector<uint32_t> placed_;
  std::vector<uint32_t> moving_;
  float widest_ = 0.5f;  // the widest agent's radius, at least 0.5
  // Separation grid: square cells as wide as the widest agent's reach, laid out
  // row by row in a grid of gridW_ x gridH_ (powers of two, at least 4) that wraps
  // round, so the three cells of a row around an agent are one run of entries.
  // Sized to hold every agent's cell without wrapping when the agents are not
  // spread too far apart.
  std::vector<uint32_t> cellStart_;                // per grid cell, then one past the last
  std::vector<uint32_t> keys_;                     // per entry of placed_, its grid cell
  std::vector<int32_t> cellIx_, cellIz_, cellIy_;  // per entry of placed_, its cell's column, row and layer
  // Per entry of placed_, what separation reads of a neighbour.
  struct GridAgent {
    Vec3 pos;
    float radius;
    float height;
  };
  std::vector<GridAgent> grid_;
  // The same, packed in cell order (within a cell in slot order), so the agents of
  // a crowded row of cells are read one after another, with each one's slot, and
  // per slot where it was packed (for agents on the surface). One array per field,
  // for the tests that take four neighbours at once.
  std::vector<float> cellX_, cellY_, cellZ_, cellR_, cellH_;
  std::vector<uint32_t> cellSlot_;
  std::vector<uint32_t> packedAt_;
  std::vector<uint32_t> near_;  // scratch: the entries within reach of one agent, in the order pushes add up
  uint32_t gridShift_ = 2;      // log2(gridW_)
  uint32_t layerShift_ = 4;     // log2(gridW_ * gridH_)
  uint32_t gridW_ = 4, gridH_ = 4;
  // Layers of height (y) stacked one after another, each a grid as above: 1, or
  // with agents on several storeys a power of two, at least 4 (so the layers round
  // an agent are all different; they wrap round too). An agent's layer is
  // floor(y * layerScale_).
  uint32_t gridD_ = 1;
  float layerScale_ = 0;
  // The pushes add up cell by cell in an order that once came from a hash table
  // of this many buckets (cells of one bucket together, in slot order); where two
  // cells round an agent share a bucket their agents still add up so.
  uint32_t bucketMask_ = 0;
  float cell_ = 5;
};

}  // namespace hv
