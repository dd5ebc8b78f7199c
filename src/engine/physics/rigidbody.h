#pragma once
// A rigid body makes its object's colliders (on the object and its children)
// move as one. Dynamic bodies are simulated and write their pose back to the
// transform after every step; kinematic bodies follow their transform (whoever
// moves it: the navigation agent, a script) and push dynamic bodies aside.
#include <cstdint>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/reflect.h"

namespace hv {

namespace physics_detail {
struct Bodies;
}

// Every dynamic body is swept against what it would pass in a step that moves
// it further than 0.4 of its thinnest size (a compound of several colliders,
// which the sweep cannot take, is held below that speed instead); the
// continuous modes sweep from a quarter of it.
enum class CollisionDetectionMode { Discrete, Continuous, ContinuousDynamic };
// How a dynamic body is drawn between physics steps: at the last step's pose
// (None), between the last two steps' poses (Interpolate, a step behind but
// smooth), or ahead of the last one along its velocity (Extrapolate). Only the
// drawn pose changes; the physics pose, and the transform that game code sees
// in its hooks, stay exactly as simulated.
enum class RigidbodyInterpolation { None, Interpolate, Extrapolate };
// Force and Acceleration act over the next physics step; Impulse and
// VelocityChange change the velocity at once. Acceleration and VelocityChange
// ignore the mass.
enum class ForceMode { Force, Impulse, VelocityChange, Acceleration };

class Rigidbody : public Component {
  HV_CLASS(Rigidbody, Component)
 public:
  float mass = 1;
  float drag = 0;  // linear: v *= 1 / (1 + dt * drag) per step
  float angularDrag = 0.05f;
  bool useGravity = true;
  bool isKinematic = false;
  CollisionDetectionMode collisionDetectionMode = CollisionDetectionMode::Discrete;
  RigidbodyInterpolation interpolation = RigidbodyInterpolation::None;
  bool freezeRotation = false;

  Vec3 velocity() const;
  void setVelocity(const Vec3& v);
  Vec3 angularVelocity() const;  // radians per second
  void setAngularVelocity(const Vec3& w);
  void addForce(const Vec3& force, ForceMode mode = ForceMode::Force);
  // Pushes the body away from `position`. The strength falls linearly from `force`
  // at the explosion to 0 at `radius`, measured to the nearest point of the body's
  // colliders; beyond the radius nothing happens. The push points from the
  // explosion, lowered by `upwardsModifier`, to the body's centre, so a positive
  // modifier throws things upwards.
  void addExplosionForce(float force, const Vec3& position, float radius, float upwardsModifier = 0,
                         ForceMode mode = ForceMode::Force);
  void setKinematic(bool kinematic);
  // Kinematic: the body goes there during the next step (its velocity follows);
  // dynamic: it is placed there at once.
  void movePosition(const Vec3& position);
  void moveRotation(const Quat& rotation);
  // Where the physics world has the body (the transform's position for a body not
  // yet simulated).
  Vec3 position() const;
  Quat rotation() const;
  bool isSleeping() const;
  void wakeUp();

  void onEnable() override;
  void onDisable() override;
  static void reflect(ClassBuilder<Rigidbody>& c);

  int32_t physicsSlot() const { return slot_; }

 private:
  friend class PhysicsWorld;
  friend struct physics_detail::Bodies;
  int32_t slot_ = -1;
  // Held while the body is out of the physics world.
  Vec3 velocity_{0, 0, 0};
  Vec3 angularVelocity_{0, 0, 0};
};

}  // namespace hv

HV_ENUM_NAMES(hv::CollisionDetectionMode, {"Discrete", hv::CollisionDetectionMode::Discrete},
              {"Continuous", hv::CollisionDetectionMode::Continuous},
              {"ContinuousDynamic", hv::CollisionDetectionMode::ContinuousDynamic})
HV_ENUM_NAMES(hv::RigidbodyInterpolation, {"None", hv::RigidbodyInterpolation::None},
              {"Interpolate", hv::RigidbodyInterpolation::Interpolate},
              {"Extrapolate", hv::RigidbodyInterpolation::Extrapolate})
HV_ENUM_NAMES(hv::ForceMode, {"Force", hv::ForceMode::Force}, {"Impulse", hv::ForceMode::Impulse},
              {"VelocityChange", hv::ForceMode::VelocityChange},
              {"Acceleration", hv::ForceMode::Acceleration})
