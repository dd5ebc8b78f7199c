// The physics switch of loose and carried items.
#include "game/props/rigid_body_switcher.h"

#include "game/camera/camera_fixture.h"

namespace props_test {
namespace {

using camera_test::CameraFixture;

TEST_F(CameraFixture, AnItemHasPhysicsLooseAndNoneUnderAParent) {
  hv::SceneObject* hand = world.createObject("Hand");
  hand->transform().setPosition({0, 20, 30});
  hv::SceneObject* item = world.createObject("Item");
  item->transform().setPosition({0, 10, 30});
  auto* sw = item->addComponent<Halvane::RigidBodySwitcher>();
  auto* body = item->getComponent<hv::Rigidbody>();
  ASSERT_NE(body, nullptr);
  EXPECT_NE(item->getComponent<hv::BoxCollider>(), nullptr);
  EXPECT_EQ(sw->_rbSource.get(), body);
  EXPECT_EQ(body->collisionDetectionMode, hv::CollisionDetectionMode::ContinuousDynamic);
  EXPECT_EQ(body->interpolation, hv::RigidbodyInterpolation::Extrapolate);
  EXPECT_FALSE(sw->isParented);
  step(10);
  EXPECT_LT(item->transform().position().y, 10.f) << "a loose item falls";

  // Picked up: physics goes in the same frame.
  item->transform().setParent(&hand->transform());
  step();
  EXPECT_EQ(item->getComponent<hv::Rigidbody>(), nullptr);
  EXPECT_EQ(item->getComponent<hv::BoxCollider>(), nullptr);
  EXPECT_TRUE(sw->isParented);

  // Dropped: physics comes back when the item is next enabled, only once.
  item->transform().setParent(nullptr);
  step();
  EXPECT_EQ(item->getComponent<hv::Rigidbody>(), nullptr);
  item->setActive(false);
  item->setActive(true);
  item->setActive(false);
  item->setActive(true);
  EXPECT_EQ(item->getComponents<hv::Rigidbody>().size(), 1u);
  EXPECT_EQ(item->getComponents<hv::BoxCollider>().size(), 1u);
  EXPECT_FALSE(sw->isParented);

  // Enabled while already under a parent: no physics at all.
  hv::SceneObject* held = world.createObject("Held");
  held->transform().setParent(&hand->transform());
  auto* heldSwitch = held->addComponent<Halvane::RigidBodySwitcher>();
  EXPECT_EQ(held->getComponent<hv::Rigidbody>(), nullptr);
  EXPECT_TRUE(heldSwitch->isParented);
}

}  // namespace
}  // namespace props_test
