// Points of interest: filling the lists (things, not the living), refreshing the
// movable points, and the nearest-point search with its near limit.
#include <gtest/gtest.h>

#include "engine/base/log.h"
#include "entities_fixture.h"
#include "game/entities/interesting_objects.h"
#include "game/entities/point_of_interest.h"
#include "game/entities/test_living_form.h"

using namespace Halvane;
using entities_test::EntitiesFixture;

TEST(InterestSearch, NearestPointAndTheNearLimit) {
  hv::World world;  // which puts the point lists back as it goes
  const std::vector<hv::Vec3> points = {{10, 0, 0}, {1, 0, 0}, {4, 0, 0}, {3, 0, 0}};
  struct Case {
    hv::Vec3 self;
    hv::Vec3 want;
    bool logs;
  } cases[] = {
      {{20, 0, 0}, {10, 0, 0}, false},
      {{-5, 0, 0}, {1, 0, 0}, false},
      {{9.5f, 0, 0}, {0, 0, 0}, true},   // within 2 of the first point: the origin
      {{1.5f, 0, 0}, {10, 0, 0}, true},  // stops at the second point, keeping the first
  };
  InterestingObjects::StaticPoints = points;
  InterestingObjects::NonStaticPoints = points;
  for (const Case& c : cases) {
    hv::LogCapture log;
    InterestingObjectsSearcher s;
    const hv::Vec3 got = s.GetOnlyStaticNearestPoints(c.self, 2);
    EXPECT_TRUE(hv::math::approx(got, c.want)) << c.self.x;
    EXPECT_EQ(log.contains("very near"), c.logs) << c.self.x;
    InterestingObjectsSearcher s2;
    EXPECT_TRUE(hv::math::approx(s2.GetOnlyNonStaticNearestPoints(c.self, 2), got));
  }
  hv::LogCapture log;
  InterestingObjectsSearcher s;
  s.GetOnlyStaticNearestPoints({9, 0, 0}, 2);
  EXPECT_TRUE(log.contains("(10.00, 0.00, 0.00) very near"));
}

TEST_F(EntitiesFixture, PointListsFillFromTagsAndFollowMovedObjects) {
  hv::SceneObject* crate = object("Crate", {5, 0, 5});
  crate->setTag("Interactable");
  // Living things carry the tag too (the camera takes them) but are no points.
  hv::SceneObject* person = object("Person", {9, 0, 9});
  person->setTag("Interactable");
  person->addComponent<TestLivingForm>();
  auto* poi = object("Points", {})->addComponent<PointOfInterest>();
  poi->updateTickrate = 3;
  step();
  EXPECT_EQ(InterestingObjects::StaticPoints.size(), 64u) << "no markers: the list is kept";
  for (const hv::Vec3& p : InterestingObjects::StaticPoints) EXPECT_EQ(p, hv::Vec3(0, 0, 0));
  ASSERT_EQ(InterestingObjects::NonStaticPoints.size(), 1u);
  EXPECT_EQ(InterestingObjects::NonStaticPoints[0], hv::Vec3(5, 0, 5));

  crate->transform().setPosition({7, 0, 7});
  // The first frame set the timer to 3 and counted it to 2; then 1, 0, refresh:
  // updateTickrate + 1 frames after the start at most.
  int frames = 0;
  while (InterestingObjects::NonStaticPoints[0] != hv::Vec3(7, 0, 7) && frames < 10) {
    step();
    ++frames;
  }
  EXPECT_EQ(frames, 3);

  hv::destroy(crate);
  step(10);
  EXPECT_EQ(InterestingObjects::NonStaticPoints.size(), 1u) << "no tagged objects: the old points stay";
}
