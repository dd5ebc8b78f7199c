// Nothing passes through a slab or a wall: fast throws and falls are swept,
// velocities driven into a floor step after step (a drag) stop at it, and a
// body that enters the world sunk through a slab or a wall comes out on its
// object's side. The map is a slab 2 thick with its top at 0, as the Lab's
// floors are, a wall 2 thick standing on it, and a floor far below that keeps
// whatever gets through.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include "engine/core/transform.h"
#include "physics_fixture.h"

namespace {

using hv::Rigidbody;
using hv::Vec3;

struct Tunnelling : physics_test::PhysicsFixture {
  void slabAndWall(const Vec3& at) {
    fixed("slab", at + Vec3(0, -1, 0), {100, 2, 100});
    fixed("wall", at + Vec3(0, 10, -2), {100, 20, 2});  // faces the room at z = -1
    fixed("catch", at + Vec3(0, -41, 0), {300, 2, 300});
  }
  void fixed(const char* name, const Vec3& centre, const Vec3& size, const char* layer = "Default") {
    hv::SceneObject* o = object(name, centre, layer);
    auto* m = o->addComponent<hv::MeshCollider>();
    m->shape = hv::MeshShape::Box;
    m->size = size;
  }
  Rigidbody* crate(const Vec3& at, const Vec3& size, const Vec3& centre = Vec3(0),
                   const char* layer = "Default") {
    hv::SceneObject* o = object("crate", at, layer);
    auto* c = o->addComponent<hv::BoxCollider>();
    c->size = size;
    c->center = centre;
    return o->addComponent<Rigidbody>();
  }
};

struct Case {
  const char* name;
  Vec3 at, size, centre;  // the object's origin, its box and the box's offset
  Vec3 velocity;          // at the start
  // Set every step to the drag's velocity towards this point, when given.
  bool dragged = false;
  Vec3 dragTo{0, 0, 0};
  bool withBack = false;  // a second box above the first, as a chair's back
};

TEST_F(Tunnelling, NothingEndsUpBeyondTheSlabOrTheWall) {
  const Case cases[] = {
      {"a small item thrown at the floor", {0, 6, 0}, {1.2f, 0.4f, 0.8f}, {0, 0, 0}, {0, -180, 0}},
      {"a plant flung down at a slant", {0, 10, 8}, {2.4f, 6, 2.4f}, {0, 3, 0}, {30, -400, 0}},
      {"a thin item dropped from far above", {0, 320, 0}, {0.6f, 0.3f, 0.6f}, {0, 0, 0}, {0, 0, 0}},
      {"a small item thrown at the wall", {0, 3, 8}, {0.5f, 0.5f, 0.5f}, {0, 0, 0}, {0, 0, -220}},
      {"an item dragged to a point under the floor",
       {0, 1, 0},
       {1.2f, 0.4f, 0.8f},
       {0, 0, 0},
       {0, 0, 0},
       true,
       {0, -40, 0}},
      {"a chair dragged to a point behind the wall",
       {0, 1.5f, 4},
       {2.8f, 2.8f, 2.8f},
       {0, 0, 0},
       {0, 0, 0},
       true,
       {0, 1.5f, -60}},
      {"a chair thrown at the floor",
       {0, 6, 4},
       {2.8f, 2.8f, 2.8f},
       {0, 0, 0},
       {0, -400, 0},
       false,
       {0, 0, 0},
       true},
      {"a chair thrown at the wall",
       {0, 4, 8},
       {2.8f, 2.8f, 2.8f},
       {0, 0, 0},
       {0, 0, -400},
       false,
       {0, 0, 0},
       true},
      // A corpse: its origin at the feet, its box lying behind them, here
      // through the wall and out past its far face.
      {"a body lying across the wall", {0, 0, 0.5f}, {2.6f, 1.6f, 8.4f}, {0, 0.8f, -4}, {0, 0, 0}},
      // A crate placed with its base on the floor and its box sunk past the
      // slab's middle.
      {"a crate sunk through the slab", {0, 0.3f, 6}, {4, 4, 4}, {0, -1.6f, 0}, {0, 0, 0}},
  };
  // Each case on a map of its own, side by side.
  constexpr size_t n = std::size(cases);
  Rigidbody* bodies[n];
  hv::Ref<hv::SceneObject> alive[n];
  for (size_t i = 0; i < n; ++i) {
    const Vec3 apart(300.f * static_cast<float>(i), 0, 0);
    slabAndWall(apart);
    bodies[i] = crate(cases[i].at + apart, cases[i].size, cases[i].centre);
    if (cases[i].withBack) {
      hv::SceneObject* back = world.createObject("back");
      back->transform().setParent(&bodies[i]->transform(), false);
      auto* c = back->addComponent<hv::BoxCollider>();
      c->size = {cases[i].size.x, 3, 0.4f};
      c->center = cases[i].centre + Vec3(0, cases[i].size.y / 2 + 1.5f, -cases[i].size.z / 2);
    }
    bodies[i]->setVelocity(cases[i].velocity);
    alive[i] = hv::Ref<hv::SceneObject>(&bodies[i]->sceneObject());
  }
  for (int k = 0; k < 400; ++k) {
    for (size_t i = 0; i < n; ++i)
      if (cases[i].dragged && alive[i]) {
        const Vec3 to = cases[i].dragTo + Vec3(300.f * static_cast<float>(i), 0, 0);
        bodies[i]->setVelocity((to - bodies[i]->transform().position()) * 5.f);
      }
    step();
  }
  for (size_t i = 0; i < n; ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_TRUE(alive[i]) << "fell out of the world";
    if (!alive[i]) continue;
    const Vec3 centre = bodies[i]->position() + bodies[i]->rotation() * cases[i].centre;
    EXPECT_GT(centre.y, 0) << "through the slab, at " << centre.y;
    EXPECT_GT(centre.z, -1) << "through the wall, at " << centre.z;
  }
}

// A body on the floor squeezed between two walls that stand on it (a person at
// the foot of a ramp, beside a wall): out of either wall sideways is into the
// other, and out of both downwards is one move under their bottoms, not the two
// added together, which would carry it on through the slab.
TEST_F(Tunnelling, ABodySqueezedBetweenTwoWallsStaysAboveTheFloor) {
  fixed("slab", {0, -1, 0}, {100, 2, 100});
  fixed("left", {-5.6f, 5, 0}, {10, 10, 100});  // its face at x = -0.6
  fixed("right", {5.6f, 5, 0}, {10, 10, 100});  // its face at x = 0.6
  fixed("catch", {0, -41, 0}, {300, 2, 300});
  Rigidbody* body = crate({0, 0.3f, 0}, {2, 2, 2}, {0, 1, 0});
  step(5);
  EXPECT_GT(body->position().y, -0.5f) << "moved under the floor";
}

// Corpses laid out behind people who stood by the open front of a storey, a
// desk a little way into the room. Across the unseen pane that closes the
// front (4 thick, from under the slab to the roof), out of the pane into the
// room is into the desk; into the desk with the feet beside it, out of the
// desk towards the feet is into the pane. Each comes out sideways and lies on
// the floor, not left sunk in for the solver to push down through the slab.
TEST_F(Tunnelling, ACorpseLaidBetweenTheFrontPaneAndADeskComesOutOntoTheFloor) {
  struct Corpse {
    const char* name;
    Vec3 at;
    float yaw;
  };
  const Corpse corpses[] = {{"across the pane", {0, 0.25f, 1.5f}, 10.8f},
                            {"into the desk", {3.6f, 0.25f, 4.9f}, 180}};
  for (size_t i = 0; i < std::size(corpses); ++i) {
    const Vec3 apart(300.f * static_cast<float>(i), 0, 0);
    fixed("slab", apart + Vec3(0, -1, 50), {100, 2, 100});       // the floor from z = 0 back
    fixed("pane", apart + Vec3(0, 27, -2), {100, 58, 4});        // the front, z = -4 to 0
    fixed("desk", apart + Vec3(0.6f, 1.8f, 10), {10, 3.6f, 5});  // x = -4.4 to 5.6, z = 7.5 to 12.5
    fixed("catch", apart + Vec3(0, -41, 0), {300, 2, 300});
  }
  Rigidbody* bodies[std::size(corpses)];
  for (size_t i = 0; i < std::size(corpses); ++i) {
    bodies[i] =
        crate(corpses[i].at + Vec3(300.f * static_cast<float>(i), 0, 0), {2.6f, 1.6f, 8.4f}, {0, 0.8f, -4});
    bodies[i]->transform().setEulerAngles({0, corpses[i].yaw, 0});
  }
  step(50);
  for (size_t i = 0; i < std::size(corpses); ++i) {
    SCOPED_TRACE(corpses[i].name);
    const Vec3 centre = bodies[i]->position() + bodies[i]->rotation() * Vec3(0, 0.8f, -4);
    EXPECT_GT(centre.y, 0.5f) << "sank into the slab";
    EXPECT_GT(centre.z, 3.9f) << "still in the pane";
  }
}

// People (kinematic: no contact moves them) who come to stand against a chair
// by the open front press it into the unseen pane there, step after step. Its
// centre stays on the room's side of the pane, however deep they stand: the
// solver alone lets it in, and once past the pane's middle pushes it out of
// the far side and off the building.
TEST_F(Tunnelling, AChairPressedIntoThePaneByPeopleKeepsItsCentreInTheRoom) {
  fixed("slab", {0, -1, 50}, {100, 2, 100});                   // the floor from z = 0 back
  fixed("pane", {0, 27, -2}, {100, 58, 4}, "Ignore Raycast");  // z = -4 to 0
  fixed("catch", {0, -41, 0}, {300, 2, 300});
  Rigidbody* chair = crate({0, 0, 1.5f}, {2.8f, 2.8f, 2.8f}, {0, 1.4f, 0}, "Props");
  auto* back = chair->sceneObject().addComponent<hv::BoxCollider>();
  back->size = {2.8f, 3, 0.4f};
  back->center = {0, 4.3f, 1.2f};
  chair->mass = 3;
  // Two side by side, so the chair is not pushed aside; their front ends 1.5
  // from the pane, less than the chair is deep.
  hv::SceneObject* people = object("people", {0, 0, 9}, "Creatures");
  auto* front = people->addComponent<hv::BoxCollider>();
  front->size = {10, 8, 2};
  front->center = {0, 4, 0};
  people->addComponent<Rigidbody>()->setKinematic(true);
  step(2);
  for (int s = 0; s < 300; ++s) {
    people->transform().setPosition({0, 0, std::max(9 - 0.1f * s, 1.5f)});
    step();
  }
  const Vec3 centre = chair->position() + chair->rotation() * Vec3(0, 1.4f, 0);
  EXPECT_GT(centre.z, 0) << "its centre went into the pane";
  EXPECT_GT(centre.y, 0.5f) << "sank into the slab";
}

// Pressed on slowly, a step moves the centre less than the collision margin, and a
// ray starting that near the face does not see it: a gun lying across the slab's
// front edge, pushed along by a crate someone walks into, went in and sank out of
// the bottom of the pane's column.
TEST_F(Tunnelling, AGunPushedSlowlyIntoThePaneStaysInTheRoom) {
  fixed("slab", {0, -1, 50}, {100, 2, 100});                   // the floor from z = 0 back
  fixed("pane", {0, 27, -2}, {100, 58, 4}, "Ignore Raycast");  // z = -4 to 0
  fixed("catch", {0, -41, 0}, {300, 2, 300});
  Rigidbody* gun = crate({0, 0.7f, 0.3f}, {5, 1.4f, 0.5f}, Vec3(0), "Items");
  gun->mass = 3.6f;
  hv::SceneObject* pusher = object("pusher", {0, 0, 3}, "Props");
  auto* face = pusher->addComponent<hv::BoxCollider>();
  face->size = {8, 4, 1};
  face->center = {0, 2, 0};
  pusher->addComponent<Rigidbody>()->setKinematic(true);
  step(2);
  for (int s = 0; s < 400; ++s) {
    pusher->transform().setPosition({0, 0, std::max(3 - 0.01f * s, 0.4f)});
    step();
  }
  EXPECT_GT(gun->position().z, 0) << "its centre went into the pane";
  EXPECT_GT(gun->position().y, 0.3f) << "sank into the slab";
}

// The sweep stops a body only at what its layers collide with: a fast body
// passes straight through a slab on a layer its own ignores.
TEST_F(Tunnelling, ASweptBodyPassesThroughLayersItIgnores) {
  hv::Physics::reloadLayerCollisions();
  hv::Physics::ignoreLayerCollision(hv::Layers::nameToLayer("Ragdoll"), hv::Layers::nameToLayer("Creatures"));
  fixed("creatures' slab", {0, -1, 0}, {100, 2, 100}, "Creatures");
  fixed("catch", {0, -41, 0}, {400, 2, 400});
  Rigidbody* corpse = crate({0, 6, 0}, {1, 1, 1}, Vec3(0), "Ragdoll");
  corpse->setVelocity({0, -150, 0});
  step(100);
  EXPECT_NEAR(corpse->position().y, -39.5f, 0.2f) << "stopped above the layer it ignores";
  hv::Physics::reloadLayerCollisions();
}

}  // namespace
