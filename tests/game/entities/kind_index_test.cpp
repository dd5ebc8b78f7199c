// The kind index answers "does this object carry one?" exactly as getComponent
// does, through creation, removal, duplicates and destruction.
#include <gtest/gtest.h>

#include <vector>

#include "entities_fixture.h"
#include "game/entities/danger_checker.h"

using namespace Halvane;

namespace {

struct KindIndexTest : entities_test::EntitiesFixture {
  KindIndex<DangerChecker>& index = DangerChecker::Index(world);
  bool agrees(const hv::SceneObject& o) { return index.find(o) == o.getComponent<DangerChecker>(); }
};

}  // namespace

TEST_F(KindIndexTest, FollowsMarkersFromCreationToTheirEnd) {
  hv::SceneObject* plain = body("Plain", {0, 0, 0});
  hv::SceneObject* marked = body("Marked", {5, 0, 0});
  DangerChecker* first = marked->addComponent<DangerChecker>();
  hv::SceneObject* twice = body("Twice", {10, 0, 0});
  twice->addComponent<DangerChecker>();
  DangerChecker* second = twice->addComponent<DangerChecker>();
  // On an object never active the marker is not created yet: the index does not
  // know it (nothing without a live collider is searched) until it is.
  hv::SceneObject* sleeping = object("Sleeping", {15, 0, 0});
  sleeping->setActive(false);
  sleeping->addComponent<DangerChecker>();
  step();

  EXPECT_EQ(index.find(*plain), nullptr);
  EXPECT_EQ(index.find(*marked), first);
  EXPECT_TRUE(agrees(*twice));
  EXPECT_FALSE(index.has(*sleeping));
  sleeping->setActive(true);
  EXPECT_TRUE(index.has(*sleeping));

  // Destroyed: gone at once, before the deferred free drops the entry.
  hv::destroy(first);
  EXPECT_FALSE(index.has(*marked));
  hv::destroy(second);
  EXPECT_TRUE(index.has(*twice)) << "the other marker is still there";
  EXPECT_TRUE(agrees(*twice));
  step();
  EXPECT_FALSE(index.has(*marked));
  EXPECT_TRUE(agrees(*twice));

  const size_t before = index.size();
  hv::destroy(twice);
  step();
  EXPECT_EQ(index.size(), before - 1);
}

TEST_F(KindIndexTest, AnObjectGoneAndItsAddressReusedIsNotMistaken) {
  // Objects freed and made again often land at the same address.
  for (int i = 0; i < 20; ++i) {
    hv::SceneObject* o = body("Marked", {0, 0, 0});
    o->addComponent<DangerChecker>();
    step();
    ASSERT_TRUE(index.has(*o));
    hv::destroy(o);
    step();
    hv::SceneObject* plain = body("Plain", {0, 0, 0});
    ASSERT_FALSE(index.has(*plain)) << "round " << i;
    hv::destroy(plain);
    step();
  }
}

TEST_F(KindIndexTest, AgreesWithGetComponentThroughHeavyChurn) {
  // Enough objects to grow the table several times and to shift entries back on
  // removal; every answer is checked against getComponent after each round.
  std::vector<hv::SceneObject*> live;
  for (int round = 0; round < 6; ++round) {
    for (int i = 0; i < 150; ++i) {
      hv::SceneObject* o = object("O", {static_cast<float>(i), 0, 0});
      if ((i + round) % 3 == 0) o->addComponent<DangerChecker>();
      live.push_back(o);
    }
    step();
    for (size_t i = 0; i < live.size();)
      if (hv::Random::range(0, 2) == 0) {
        hv::destroy(live[i]);
        live[i] = live.back();
        live.pop_back();
      } else {
        ++i;
      }
    step();
    size_t marked = 0;
    for (hv::SceneObject* o : live) {
      ASSERT_TRUE(agrees(*o)) << "round " << round;
      marked += o->getComponent<DangerChecker>() != nullptr;
    }
    EXPECT_EQ(index.size(), marked);
  }
}

TEST_F(KindIndexTest, EachWorldKnowsOnlyItsOwnMarkers) {
  hv::SceneObject* here = object("Here", {0, 0, 0});
  here->addComponent<DangerChecker>();
  {
    hv::World other;
    hv::SceneObject* there = other.createObject("There");
    there->addComponent<DangerChecker>();
    EXPECT_EQ(DangerChecker::Index(other).size(), 1u);
    EXPECT_TRUE(DangerChecker::Index(other).has(*there));
    EXPECT_FALSE(DangerChecker::Index(other).has(*here));
    EXPECT_FALSE(index.has(*there));
  }
  EXPECT_EQ(index.size(), 1u) << "the other World's teardown leaves this one's alone";
  EXPECT_TRUE(index.has(*here));
}
