/*
 * Gives an unparented item a rigid body and a box when it is enabled, and takes them away once it
 * hangs under a parent. onEnable decides the starting state, and lateUpdate catches an item that
 * gets a parent while enabled. Both use dropPhysics for the removal.
 */
#include "game/props/rigid_body_switcher.h"

#include "engine/core/scene_object.h"
#include "engine/core/world.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"

namespace Halvane {

void RigidBodySwitcher::onEnable() {
  hv::SceneObject& self = sceneObject();
  if (self.parentObject()) {
    dropPhysics();
    return;
  }
  // Reuse what is already there: an object carries at most one rigid body, and a
  // second box would double the item's collisions.
  hv::Rigidbody* body = self.getComponent<hv::Rigidbody>();
  if (!body) body = self.addComponent<hv::Rigidbody>();
  hv::BoxCollider* box = self.getComponent<hv::BoxCollider>();
  if (!box) box = self.addComponent<hv::BoxCollider>();
  // These settings are applied to a reused body too, overriding what it had.
  body->collisionDetectionMode = hv::CollisionDetectionMode::ContinuousDynamic;
  body->interpolation = hv::RigidbodyInterpolation::Extrapolate;
  _rbSource = body;
  _bcSource = box;
  isParented = false;
}

void RigidBodySwitcher::lateUpdate() {
  hv::SceneObject& self = sceneObject();
  // Once the components are gone this test fails, so the removal isn't repeated each frame.
  if (self.getComponent<hv::Rigidbody>() && self.getComponent<hv::BoxCollider>() && self.parentObject())
    dropPhysics();
}

void RigidBodySwitcher::dropPhysics() {
  hv::SceneObject& self = sceneObject();
  hv::World& world = self.world();
  // Each component is looked up separately, so an item carrying just one of them is handled too.
  if (auto* body = self.getComponent<hv::Rigidbody>()) world.destroy(body);
  if (auto* box = self.getComponent<hv::BoxCollider>()) world.destroy(box);
  _rbSource.reset();
  _bcSource.reset();
  isParented = true;
}

HV_REGISTER_COMPONENT(RigidBodySwitcher);

}  // namespace Halvane
