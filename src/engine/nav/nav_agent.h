#pragma once
// A walker on the navigation mesh. While enabled it drives its object: position on
// the surface, yaw towards its motion, its rigid body kinematic. Disabled, it lets
// go (the body turns dynamic: dragged, thrown, falling); enabled again it lands on
// the surface under the object. The NavWorld service moves every agent once per
// physics step, after the fixedUpdate hooks and before the physics world steps, so
// a destination set in fixedUpdate is used in the same step.
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/reflect.h"

namespace hv {

class NavWorld;
namespace detail {
struct AgentState;
}

class NavAgent : public Component {
  HV_CLASS(NavAgent, Component)
 public:
  float speed = 16;            // units per second
  float acceleration = 60;     // units per second squared
  float angularSpeed = 360;    // degrees per second
  float stoppingDistance = 0;  // arrives this far from the destination
  float radius = 1;            // for keeping apart from other agents
  float height = 8;
  float baseOffset = 0;    // the object's origin above the surface
  bool isStopped = false;  // keeps the path, brakes to a stand

 private:
  // Here, in the padding after isStopped, so the component keeps its size.
  bool onMesh_ = false;  // registered and placed (the service keeps it so)
  // What setting the destination it already has would do, as far as the component
  // can tell (walkers and standing people repeat it every step), so that such a
  // repeat is answered without reading the service's state: 0, look; 1, nothing
  // (it follows a path, waits for one or cannot reach the destination); 2 and up,
  // nothing while max(stoppingDistance, 0.05) is at least repeatReach(repeat_) (it
  // stands that near the destination). Set by setDestination when it finds so, kept
  // by the service only while it still holds.
  uint8_t repeat_ = 0;

 public:
  NavAgent();
  ~NavAgent() override;

  Vec3 destination() const { return destination_; }
  // Heads for the walkable point nearest to `target`. Setting the same destination
  // again costs nothing. False when the agent is not on the surface (the target is
  // kept and used once it is).
  bool setDestination(const Vec3& target);
  Vec3 velocity() const { return velocity_; }
  void setVelocity(const Vec3& v);
  // Enabled and standing on the surface. Asked by animation and game code every
  // frame: answered from the component itself, without reaching the service's state.
  bool isOnNavMesh() const { return onMesh_; }
  // A path is being followed (or searched for) and the agent has not arrived.
  bool hasPath() const;
  bool pathPending() const;
  // Along the path to the destination; 0 without a path.
  float remainingDistance() const;
  void resetPath();
  // Jumps to the walkable point nearest to `position`; false when there is none in
  // reach (the agent is then off the surface).
  bool warp(const Vec3& position);

  void onEnable() override;
  void onDisable() override;
  static void reflect(ClassBuilder<NavAgent>& c);

  // Wakes c's resting hook when this agent is next switched off (or destroyed):
  // for a check with nothing to do while the agent is on.
  void wakeOnDisable(Component& c, Hook hook);

 private:
  friend class NavWorld;
  // In this order so that what the service's step reads of a standing agent
  // (radius to baseOffset, velocity_) and what a repeated setDestination reads
  // (stoppingDistance, repeat_, destination_) each lie close together.
  Vec3 velocity_{0, 0, 0};
  Vec3 destination_{0, 0, 0};
  NavWorld* nav_ = nullptr;  // set while registered
  std::unique_ptr<detail::AgentState> state_;
  std::vector<std::pair<Ref<Component>, Hook>> wakeOnDisable_;
};

}  // namespace hv
