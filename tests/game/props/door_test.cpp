// Doors: the leaf, the doorway for walkers and rays, and the timer that holds it open.
#include <gtest/gtest.h>

#include <vector>

#include "engine/anim/animator.h"
#include "engine/core/scene_object.h"
#include "engine/core/templates.h"
#include "engine/core/world.h"
#include "engine/nav/nav_components.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics.h"
#include "game/entities/near_obj_utilities.h"
#include "game/props/door_leaf.h"
#include "support/stepped_world.h"

using namespace Halvane;

namespace {

struct Doors : hv::test::SteppedWorld {};

// The door template: opens while its "Timer" is above 0, closes when the count runs
// out; walkers and rays pass only while it stands open.
TEST_F(Doors, DoorOpensForItsTimerAndClosesAfter) {
  const hv::SceneObject* tpl = world.templates().load("Doors/Door");
  ASSERT_NE(tpl, nullptr);
  hv::SceneObject* door = world.instantiate(*tpl, {0, 0, 10}, hv::math::identity());
  EXPECT_EQ(door->tag(), "DoorGates");
  auto* anim = door->getComponent<hv::Animator>();
  auto* nav = door->getComponent<hv::NavDoor>();
  auto* leaf = door->getComponent<DoorLeaf>();
  ASSERT_TRUE(anim && nav && leaf);
  auto rayPasses = [] { return !hv::Physics::raycast({0, 7, 0}, {0, 0, 1}, 30.f); };
  step(3);
  // People look for doors among the colliders around them by tag: the one found
  // must be the object that holds the animator.
  hv::SceneObject* walker = world.createObject("Walker");
  walker->transform().setPosition({3, 0, 3});
  std::vector<hv::Collider*> near = hv::Physics::overlapSphere(walker->transform().position(), 10);
  hv::Ref<hv::SceneObject> found;
  NearObiUtilitiesSimpleStatic::NearestTargetTag(walker->transform(), 7, near, "DoorGates", found);
  EXPECT_EQ(found.get(), door);
  EXPECT_FALSE(nav->isOpen);
  EXPECT_FALSE(rayPasses()) << "a closed door blocks rays";

  for (int timer : {45, 150}) {
    SCOPED_TRACE(timer);
    anim->setInteger("Timer", timer);
    int openedAt = -1, closedAt = -1;
    for (int i = 1; i <= timer + 60 && closedAt < 0; ++i) {
      step();
      if (openedAt < 0 && nav->isOpen) openedAt = i;
      if (openedAt >= 0 && !nav->isOpen) closedAt = i;
      if (openedAt >= 0 && closedAt < 0 && i == openedAt + 1) {
        EXPECT_TRUE(rayPasses()) << "an open door lets rays through";
      }
    }
    ASSERT_GT(openedAt, 0) << "the door opened";
    EXPECT_LT(openedAt, 20) << "opens quickly enough for a walker to use it";
    ASSERT_GT(closedAt, 0) << "the door closed again";
    EXPECT_NEAR(closedAt, timer, 2) << "closes when its count runs out";
    EXPECT_EQ(anim->getInteger("Timer"), 0) << "the count stops at 0";
    step(20);
    EXPECT_FLOAT_EQ(leaf->openness(), 0.f);
    EXPECT_FALSE(rayPasses()) << "closed again: rays are blocked";
  }
}

}  // namespace
