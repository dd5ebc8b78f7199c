/*
 * Passes a body's motion calls on to the physics world while the body is registered there, and
 * falls back to local state while it is not. Enabling adds the body to the PhysicsWorld service
 * and disabling removes it; in between, the accessors ask physicsFor() for that world and read or
 * change the simulated body through it. Outside the world, velocities live in two members and the
 * pose in the transform, while forces and wake-ups are dropped.
 */
#include "engine/physics/rigidbody.h"

#include "engine/core/scene_object.h"
#include "engine/core/world.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"

namespace hv {

namespace {
// Slot -1 means out of the world, other negative values mean waiting to join, and 0 or more is a
// live body. Null tells the caller to use its fallback.
PhysicsWorld* physicsFor(const Rigidbody& b) {
  if (b.physicsSlot() == -1) return nullptr;
  PhysicsWorld* pw = b.sceneObject().world().findService<PhysicsWorld>();
  if (pw && b.physicsSlot() < 0) pw->flushPending();  // enabled this frame: join now
  // Read the slot again: flushPending() may just have changed it.
  return pw && b.physicsSlot() >= 0 ? pw : nullptr;
}
}  // namespace

Vec3 Rigidbody::velocity() const {
  if (auto* pw = physicsFor(*this)) return pw->bodyVelocity(*this);
  return velocity_;
}

void Rigidbody::setVelocity(const Vec3& v) {
  if (auto* pw = physicsFor(*this)) return pw->setBodyVelocity(*this, v);
  velocity_ = v;
}

Vec3 Rigidbody::angularVelocity() const {
  if (auto* pw = physicsFor(*this)) return pw->bodyAngularVelocity(*this);
  return angularVelocity_;
}

void Rigidbody::setAngularVelocity(const Vec3& w) {
  if (auto* pw = physicsFor(*this)) return pw->setBodyAngularVelocity(*this, w);
  angularVelocity_ = w;
}

void Rigidbody::addForce(const Vec3& force, ForceMode mode) {
  if (auto* pw = physicsFor(*this)) pw->addBodyForce(*this, force, mode);
}

void Rigidbody::addExplosionForce(float force, const Vec3& position, float radius, float upwardsModifier,
                                  ForceMode mode) {
  Vec3 centre = this->position();
  // Distance to the nearest point of the body's colliders.
  float distance = glm::length(centre - position);
  for (Collider* c : sceneObject().getComponentsInChildren<Collider>()) {
    // Child colliders can belong to another body, so only those attached to this one count.
    if (c->attachedRigidbody() != this || !c->isActiveAndEnabled() || c->isTrigger) continue;
    distance = std::min(distance, glm::length(c->closestPoint(position) - position));
  }
  float scale = 1;
  // A radius of 0 or less skips the falloff and applies the full force at any distance. With
  // radius 10 and distance 2.5 the scale is 0.75.
  if (radius > 0) {
    if (distance > radius) return;
    scale = 1 - distance / radius;
  }
  Vec3 from = position - Vec3(0, upwardsModifier, 0);
  Vec3 dir = centre - from;
  float len = glm::length(dir);
  // When both points coincide the division would give NaN, so the push goes straight up.
  dir = len > 1e-6f ? dir / len : Vec3(0, 1, 0);
  addForce(dir * (force * scale), mode);
}

void Rigidbody::setKinematic(bool kinematic) {
  if (isKinematic == kinematic) return;
  isKinematic = kinematic;
  // The flag is stored first because the world is handed only the body, not the new value.
  if (auto* pw = physicsFor(*this)) pw->bodySettingsChanged(*this);
}

void Rigidbody::movePosition(const Vec3& p) {
  if (auto* pw = physicsFor(*this)) return pw->moveBody(*this, &p, nullptr);
  transform().setPosition(p);
}

void Rigidbody::moveRotation(const Quat& q) {
  if (auto* pw = physicsFor(*this)) return pw->moveBody(*this, nullptr, &q);
  transform().setRotation(q);
}

Vec3 Rigidbody::position() const {
  if (auto* pw = physicsFor(*this)) return pw->bodyPosition(*this);
  return transform().position();
}

Quat Rigidbody::rotation() const {
  if (auto* pw = physicsFor(*this)) return pw->bodyRotation(*this);
  return transform().rotation();
}

bool Rigidbody::isSleeping() const {
  if (auto* pw = physicsFor(*this)) return pw->bodySleeping(*this);
  return false;
}

void Rigidbody::wakeUp() {
  if (auto* pw = physicsFor(*this)) pw->wakeBody(*this);
}

void Rigidbody::onEnable() { sceneObject().world().service<PhysicsWorld>().addBody(*this); }

void Rigidbody::onDisable() {
  // A body still waiting to join is flushed in by physicsFor() and then removed, so no queued
  // entry outlives the disable.
  if (auto* pw = physicsFor(*this)) pw->removeBody(*this);
}

void Rigidbody::reflect(ClassBuilder<Rigidbody>& c) {
  c.field("mass", &Rigidbody::mass)
      .field("drag", &Rigidbody::drag)
      .field("angularDrag", &Rigidbody::angularDrag)
      .field("useGravity", &Rigidbody::useGravity)
      .field("isKinematic", &Rigidbody::isKinematic)
      .field("collisionDetectionMode", &Rigidbody::collisionDetectionMode)
      .field("interpolation", &Rigidbody::interpolation)
      .field("freezeRotation", &Rigidbody::freezeRotation);
}

HV_REGISTER_COMPONENT(Rigidbody);

}  // namespace hv
