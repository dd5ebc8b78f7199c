/*
 * Gives each test a fresh world and builds its scene from small factories. The box, sphere and
 * floor helpers go through object(), which sets position and layer before the collider is added,
 * and they attach no rigidbody, while ball() does. Returned pointers refer to objects in that
 * world, so they must not outlive the test.
 */
#pragma once
// A World with helpers to place shapes. One frame of 20 ms is one physics step.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/layers.h"
#include "engine/core/scene_object.h"
#include "engine/core/world.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigidbody.h"

namespace physics_test {

struct PhysicsFixture : ::testing::Test {
  hv::World world;

  void step(int n = 1) {
    // The frame time is in nanoseconds, so step(3) advances 60 ms.
    for (int i = 0; i < n; ++i) world.frame(20'000'000);
  }

  hv::SceneObject* object(const std::string& name, const hv::Vec3& pos, const char* layer = "Default") {
    hv::SceneObject* o = world.createObject(name);
    o->transform().setPosition(pos);
    o->setLayer(hv::Layers::nameToLayer(layer));
    return o;
  }
  hv::SceneObject* box(const std::string& name, const hv::Vec3& pos, const hv::Vec3& size,
                       const char* layer = "Default") {
    hv::SceneObject* o = object(name, pos, layer);
    // Full edge lengths, not halves: depth 1 centred at z = 20 puts the near face at 19.5.
    o->addComponent<hv::BoxCollider>()->size = size;
    return o;
  }
  hv::SceneObject* sphere(const std::string& name, const hv::Vec3& pos, float radius,
                          const char* layer = "Default") {
    hv::SceneObject* o = object(name, pos, layer);
    o->addComponent<hv::SphereCollider>()->radius = radius;
    return o;
  }
  hv::SceneObject* floor(float y = 0) {
    // The slab is 2 thick, so centring it at y - 1 puts its top exactly at y.
    hv::SceneObject* o = object("floor", {0, y - 1, 0});
    auto* m = o->addComponent<hv::MeshCollider>();
    m->shape = hv::MeshShape::Box;
    m->size = {200, 2, 200};
    return o;
  }
  // A dynamic (or kinematic) body with a sphere collider on the same object.
  hv::Rigidbody* ball(const std::string& name, const hv::Vec3& pos, float radius = 1,
                      bool kinematic = false) {
    // Bypasses object(), so no layer is set here.
    hv::SceneObject* o = world.createObject(name);
    o->transform().setPosition(pos);
    auto* rb = o->addComponent<hv::Rigidbody>();
    rb->setKinematic(kinematic);
    o->addComponent<hv::SphereCollider>()->radius = radius;
    return rb;
  }
};

}  // namespace physics_test
