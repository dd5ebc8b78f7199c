#pragma once
// Small maps for the navigation tests, built from the same static colliders a map
// scene carries.
#include <cstdint>

#include "engine/core/math.h"
#include "engine/core/scene_object.h"
#include "engine/core/world.h"
#include "engine/nav/nav_agent.h"
#include "engine/nav/nav_world.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"

namespace navtest {

inline constexpr int64_t kStepNs = 20'000'000;

inline void steps(hv::World& world, int n) {
  for (int i = 0; i < n; ++i) world.frame(kStepNs);
}

inline hv::SceneObject* meshBox(hv::World& w, const hv::Vec3& center, const hv::Vec3& size,
                                hv::MeshShape shape = hv::MeshShape::Box, float yaw = 0) {
  hv::SceneObject* o = w.createObject("Geometry");
  o->transform().setPosition(center);
  o->transform().setEulerAngles({0, yaw, 0});
  auto* c = o->addComponent<hv::MeshCollider>();
  c->shape = shape;
  c->size = size;
  return o;
}

inline hv::SceneObject* solidBox(hv::World& w, const hv::Vec3& center, const hv::Vec3& size) {
  hv::SceneObject* o = w.createObject("Block");
  o->transform().setPosition(center);
  o->addComponent<hv::BoxCollider>()->size = size;
  return o;
}

// A floor slab whose top is at y = top.
inline hv::SceneObject* floorSlab(hv::World& w, const hv::Vec3& topCenter, float sx, float sz) {
  return meshBox(w, topCenter - hv::Vec3(0, 0.5f, 0), {sx, 1, sz});
}

inline hv::NavAgent* walker(hv::World& w, const hv::Vec3& at) {
  hv::SceneObject* o = w.createObject("Walker");
  o->transform().setPosition(at);
  return o->addComponent<hv::NavAgent>();
}

// Runs steps until the agent arrives (has no path) or the budget runs out; the
// number of steps taken, or -1.
inline int walkUntilArrived(hv::World& w, hv::NavAgent& a, int maxSteps) {
  for (int i = 1; i <= maxSteps; ++i) {
    steps(w, 1);
    if (!a.hasPath()) return i;
  }
  return -1;
}

inline float flatDistance(const hv::Vec3& a, const hv::Vec3& b) {
  return glm::length(hv::Vec2(a.x - b.x, a.z - b.z));
}

}  // namespace navtest
