#pragma once
// A World on the virtual clock (one 20 ms frame is one physics step) with helpers
// to place living things, walls and markers.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/layers.h"
#include "engine/core/random.h"
#include "engine/core/scene_object.h"
#include "engine/core/world.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics.h"
#include "game/entities/alive_form.h"
#include "game/entities/consistent_obj_container.h"
#include "game/entities/danger_checker.h"
#include "game/entities/interesting_objects.h"

namespace entities_test {

// Counts thinks instead of drawing, so counters can be checked exactly.
struct CountingMan : Halvane::Man {
  int thinks = 0;
  void IsThinked() override { ++thinks; }
};

struct EntitiesFixture : ::testing::Test {
  hv::World world;

  EntitiesFixture() { hv::Random::seed(1); }

  void step(int n = 1) {
    for (int i = 0; i < n; ++i) world.frame(20'000'000);
  }
  hv::SceneObject* object(const std::string& name, const hv::Vec3& pos) {
    hv::SceneObject* o = world.createObject(name);
    o->transform().setPosition(pos);
    return o;
  }
  // A person-sized capsule standing at pos.
  hv::SceneObject* body(const std::string& name, const hv::Vec3& pos) {
    hv::SceneObject* o = object(name, pos);
    o->setLayer(hv::Layers::nameToLayer("Creatures"));
    auto* c = o->addComponent<hv::CapsuleCollider>();
    c->radius = 1;
    c->height = 8;
    c->center = {0, 4, 0};
    return o;
  }
  hv::SceneObject* wall(const hv::Vec3& center, const hv::Vec3& size) {
    hv::SceneObject* o = object("Wall", center);
    o->setLayer(hv::Layers::nameToLayer("Walls"));
    o->addComponent<hv::BoxCollider>()->size = size;
    return o;
  }
};

}  // namespace entities_test
