#pragma once
// The physics world of one World: a service (world.service<PhysicsWorld>(),
// order 100). Colliders and rigid bodies register themselves while enabled.
// Each physics step: kinematic bodies and moved static colliders take their
// transforms' poses, the simulation advances one step, dynamic bodies write
// their poses back; afterwards onCollisionEnter / onTriggerEnter go to both sides
// of every contact pair that is new since the previous step.
//
// Dynamic bodies with interpolation on are drawn between steps: just before the
// renderer runs, their transforms take the pose between the last two steps
// (Interpolate) or ahead of the last one along the body's velocity
// (Extrapolate), by the fraction of a step the frame's clock has run past the
// last step; the next frame puts the exact pose back before anything else runs.
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "engine/core/engine_system.h"
#include "engine/core/math.h"
#include "engine/physics/physics.h"
#include "engine/physics/rigidbody.h"

namespace hv {

class World;
class SceneObject;
class Collider;
class Rigidbody;

class PhysicsWorld : public EngineSystem {
 public:
  // The report's group counting, by template name (else object name), the
  // bodies removed for falling out of the world.
  static constexpr const char* kFellReportGroup = "fell";

  explicit PhysicsWorld(World& world);
  ~PhysicsWorld() override;
  // Just before the renderer (100), so the drawn pose is in place when it runs.
  int order() const override { return 99; }
  void beginFrame() override;
  void physicsStep(float dt) override;
  void afterPhysicsStep() override;
  void render() override;

  Vec3 gravity() const { return gravity_; }
  void setGravity(const Vec3& g);

  // Queries, as in Physics (which forwards to the current World's instance).
  // Without `withBody` the hit's body is left null.
  bool raycast(const Vec3& origin, const Vec3& direction, RaycastHit* hit, float maxDistance,
               uint32_t layerMask, QueryTriggers triggers, bool withBody = true);
  // Hits sorted nearest first; with `limit` only the nearest that many.
  void raycastAll(const Vec3& origin, const Vec3& direction, float maxDistance, uint32_t layerMask,
                  QueryTriggers triggers, std::vector<RaycastHit>& out, size_t limit = SIZE_MAX);
  // In creation order; with `limit` only the first that many; with `objects`
  // each collider's object too, side by side with `out`.
  void overlapSphere(const Vec3& center, float radius, uint32_t layerMask, QueryTriggers triggers,
                     std::vector<Collider*>& out, size_t limit = SIZE_MAX,
                     std::vector<SceneObject*>* objects = nullptr);
  // Whether overlapSphere with these arguments would list `c`, by the same test.
  bool sphereHolds(const Collider& c, const Vec3& center, float radius, uint32_t layerMask,
                   QueryTriggers triggers);
  void overlapBox(const Vec3& center, const Vec3& halfExtents, const Quat& rotation, uint32_t layerMask,
                  QueryTriggers triggers, std::vector<Collider*>& out);
  void syncTransforms();

  size_t colliderCount() const;
  size_t bodyCount() const;

  // Registration, from the components' onEnable / onDisable. A component joins at
  // the next step or query, so fields set right after addComponent count.
  void addCollider(Collider& c);
  void removeCollider(Collider& c);
  void addBody(Rigidbody& b);
  void removeBody(Rigidbody& b);
  void shapeChanged(Collider& c);
  void bodySettingsChanged(Rigidbody& b);  // kinematic switch, mass, flags

  // Body state, for Rigidbody.
  Vec3 bodyVelocity(const Rigidbody& b) const;
  void setBodyVelocity(Rigidbody& b, const Vec3& v);
  Vec3 bodyAngularVelocity(const Rigidbody& b) const;
  void setBodyAngularVelocity(Rigidbody& b, const Vec3& w);
  void addBodyForce(Rigidbody& b, const Vec3& force, ForceMode mode);
  void moveBody(Rigidbody& b, const Vec3* position, const Quat* rotation);
  Vec3 bodyPosition(const Rigidbody& b) const;
  Quat bodyRotation(const Rigidbody& b) const;
  bool bodySleeping(const Rigidbody& b) const;
  void wakeBody(Rigidbody& b);
  // The pose the physics world has for a registered collider (shape centre excluded).
  bool colliderShape(const Collider& c, physics_detail::ShapeDesc& out) const;

  struct Impl;

  // Registers what was enabled since the last step or query.
  void flushPending();

 private:
  void registerCollider(Collider& c);
  void registerBody(Rigidbody& b);

  World& world_;
  Vec3 gravity_{0, Physics::kDefaultGravity, 0};
  std::unique_ptr<Impl> impl_;
};

}  // namespace hv
