// Agents walking the mesh: round obstacles, up to a second storey, waiting at closed
// doors, velocity writes, handing the object to physics and landing again, and
// seeded runs that repeat; agents that stand still (passed by in a step unless
// something asks them to act) and walkers crossing a packed crowd of them; the
// step's shortcuts against working every move and nearest point out in full.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <string>
#include <vector>

#include "engine/base/log.h"
#include "engine/core/random.h"
#include "engine/nav/nav_components.h"
#include "engine/physics/rigidbody.h"
#include "nav_support.h"

namespace {

using hv::MeshShape;
using hv::NavAgent;
using hv::Vec3;
using namespace navtest;

// Sizes beyond the sane range (they size the boxes searched each step) are brought
// back in range with one error line per value, and the agent still walks.
TEST(NavAgentWalk, OutOfRangeSizesAreBounded) {
  struct Case {
    const char* name;
    float radius, height;
    float boundRadius, boundHeight;
    size_t errors;
  };
  const Case cases[] = {
      {"huge radius", 1e6f, 8, 50, 8, 1},     {"huge radius and height", 1e6f, 1e9f, 50, 200, 2},
      {"negative radius", -3, 8, 0, 8, 1},    {"not a number", NAN, NAN, 1, 8, 2},
      {"at the bounds", 50, 200, 50, 200, 0},
  };
  for (const Case& c : cases) {
    hv::World world;
    floorSlab(world, {0, 0, 0}, 60, 60);
    NavAgent* a = walker(world, {-10, 0, 0});
    a->radius = c.radius;
    a->height = c.height;
    hv::LogCapture log;
    steps(world, 1);
    ASSERT_TRUE(a->isOnNavMesh()) << c.name;
    EXPECT_TRUE(a->setDestination({10, 0, 0})) << c.name;
    steps(world, 5);
    size_t agentErrors = 0;
    for (const std::string& e : log.errors()) agentErrors += e.find("NavAgent") != std::string::npos;
    EXPECT_EQ(agentErrors, c.errors) << c.name;
    EXPECT_EQ(a->radius, c.boundRadius) << c.name;
    EXPECT_EQ(a->height, c.boundHeight) << c.name;
    EXPECT_GT(a->transform().position().x, -9.95f) << c.name << ": left its start";
  }
}

TEST(NavAgentWalk, GoesRoundAWallToItsDestination) {
  hv::World world;
  floorSlab(world, {0, 0, 0}, 60, 60);
  solidBox(world, {0, 5, -6.5f}, {2, 10, 47});  // a wall from the floor's edge at z = -30 to 17
  NavAgent* a = walker(world, {-20, 0, -10});
  steps(world, 1);
  ASSERT_TRUE(a->isOnNavMesh());
  EXPECT_TRUE(a->setDestination({20, 0, -10}));
  bool crossedWall = false;
  float walked = 0;
  Vec3 last = a->transform().position();
  for (int i = 0; i < 500 && a->hasPath(); ++i) {
    steps(world, 1);
    const Vec3 p = a->transform().position();
    walked += flatDistance(p, last);
    last = p;
    if (std::abs(p.x) < 2 && p.z < 17) crossedWall = true;
  }
  EXPECT_FALSE(a->hasPath()) << "still walking at " << last.x << "," << last.z;
  EXPECT_LT(flatDistance(last, {20, 0, -10}), 0.1f);
  EXPECT_FALSE(crossedWall);
  EXPECT_GT(walked, 60.0f) << "went round the wall's open end";
  EXPECT_NEAR(a->remainingDistance(), 0, 0.1f);
}

struct ClimbCase {
  const char* name;
  bool stairs;
};

class SecondStorey : public ::testing::TestWithParam<ClimbCase> {};

// Ground floor at 0, an upper floor at 16 on the right, joined by a ramp or by
// stairs of boxes (8 steps of 2).
TEST_P(SecondStorey, WalkerClimbsToIt) {
  hv::World world;
  floorSlab(world, {0, 0, 50}, 100, 40);
  floorSlab(world, {35, 16, 50}, 30, 40);
  meshBox(world, {35, 8, 50}, {30, 15, 40});  // the storey's solid base
  if (GetParam().stairs) {
    for (int i = 0; i < 8; ++i) {
      const float top = 2.0f * static_cast<float>(i + 1);
      const float x = 20.0f - 2.5f * static_cast<float>(7 - i);  // each step 2.5 deep, the last at the storey
      solidBox(world, {x - 1.25f, top * 0.5f, 36}, {2.5f, top, 12});
    }
  } else {
    // A wedge rising along +z, turned to rise along +x.
    meshBox(world, {0, 8, 36}, {12, 16, 40}, MeshShape::Ramp, 90);
  }
  NavAgent* a = walker(world, {-30, 0, 50});
  a->setDestination({40, 16, 55});
  steps(world, 1);
  ASSERT_TRUE(a->isOnNavMesh());
  const int taken = walkUntilArrived(world, *a, 1500);
  const Vec3 p = a->transform().position();
  ASSERT_GT(taken, 0) << GetParam().name << ": stuck at " << p.x << "," << p.y << "," << p.z;
  EXPECT_NEAR(p.y, 16, 0.5f);
  EXPECT_LT(flatDistance(p, {40, 16, 55}), 0.2f);
}

INSTANTIATE_TEST_SUITE_P(Ways, SecondStorey,
                         ::testing::Values(ClimbCase{"ramp", false}, ClimbCase{"stairs", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Two rooms side by side, a wall between them with a doorway 10 wide and a door in it.
struct TwoRooms {
  hv::World world;
  hv::NavDoor* door = nullptr;
  TwoRooms() {
    floorSlab(world, {0, 0, 50}, 100, 40);
    solidBox(world, {0, 10, 37.5f}, {2, 20, 15});  // wall, z 30..45
    solidBox(world, {0, 10, 62.5f}, {2, 20, 15});  // wall, z 55..70
    hv::SceneObject* d = world.createObject("Door");
    d->setTag("DoorGates");
    d->transform().setPosition({0, 7, 50});
    d->transform().setEulerAngles({0, 90, 0});
    d->addComponent<hv::BoxCollider>()->size = {10, 14, 1};  // the panel, not map geometry
    door = d->addComponent<hv::NavDoor>();
    door->size = {10, 14, 2};
  }
};

TEST(NavDoorBlock, WalkerWaitsAtAClosedDoorAndGoesOnWhenItOpens) {
  TwoRooms rooms;
  NavAgent* a = walker(rooms.world, {-30, 0, 50});
  a->setDestination({30, 0, 50});
  steps(rooms.world, 300);  // six seconds: far more than the walk takes
  Vec3 p = a->transform().position();
  EXPECT_TRUE(a->hasPath()) << "the path runs through the closed door";
  EXPECT_LT(p.x, 0) << "did not pass the door";
  EXPECT_GT(p.x, -4) << "waits right at the door, not short of it";
  EXPECT_NEAR(p.z, 50, 4);
  EXPECT_LT(glm::length(a->velocity()), 0.5f) << "stands while it waits";

  rooms.door->open();
  const int taken = walkUntilArrived(rooms.world, *a, 300);
  ASSERT_GT(taken, 0);
  EXPECT_LT(flatDistance(a->transform().position(), {30, 0, 50}), 0.1f);
  EXPECT_GT(rooms.world.service<hv::NavWorld>().mesh().doorwayPolyCount(), 0);
}

TEST(NavDoorBlock, AnOpenOrDisabledDoorLetsWalkersThrough) {
  for (bool disable : {false, true}) {
    TwoRooms rooms;
    if (disable)
      rooms.door->setEnabled(false);
    else
      rooms.door->isOpen = true;
    NavAgent* a = walker(rooms.world, {-30, 0, 50});
    a->setDestination({30, 0, 50});
    EXPECT_GT(walkUntilArrived(rooms.world, *a, 300), 0) << (disable ? "disabled door" : "open door");
  }
}

TEST(NavAgentVelocity, WrittenVelocityIsWhatTheNextStepStartsFrom) {
  hv::World world;
  floorSlab(world, {0, 0, 0}, 100, 40);
  NavAgent* a = walker(world, {-40, 0, 0});
  a->speed = 20;
  a->acceleration = 40;
  a->setDestination({40, 0, 0});
  steps(world, 50);
  ASSERT_NEAR(glm::length(a->velocity()), 20, 0.5f) << "at full speed";
  a->setVelocity({0, 0, 0});
  EXPECT_EQ(a->velocity(), Vec3(0, 0, 0));
  const Vec3 before = a->transform().position();
  steps(world, 1);
  const float moved = flatDistance(a->transform().position(), before);
  const float dt = 0.02f;
  EXPECT_LE(moved, a->acceleration * dt * dt + 1e-3f) << "restarted from a stand";
  EXPECT_GT(moved, 0) << "and goes on";
  EXPECT_NEAR(glm::length(a->velocity()), a->acceleration * dt, 0.05f);
}

TEST(NavAgentPhysics, DisabledAgentFallsAndLandsOnTheSurfaceWhenEnabled) {
  hv::World world;
  floorSlab(world, {0, 0, 0}, 60, 60);
  NavAgent* a = walker(world, {0, 0, 0});
  hv::SceneObject& o = a->sceneObject();
  auto* body = o.addComponent<hv::Rigidbody>();
  body->freezeRotation = true;
  auto* capsule = o.addComponent<hv::CapsuleCollider>();
  capsule->radius = 1;
  capsule->height = 8;
  capsule->center = {0, 4, 0};
  steps(world, 2);
  ASSERT_TRUE(a->isOnNavMesh());
  EXPECT_TRUE(body->isKinematic) << "an enabled agent drives its body";

  // Picked up: the agent lets go, the body is lifted and dropped.
  a->setEnabled(false);
  EXPECT_FALSE(a->isOnNavMesh());
  EXPECT_FALSE(body->isKinematic);
  o.transform().setPosition({10, 12, 5});
  steps(world, 5);
  EXPECT_LT(o.transform().position().y, 12) << "falling";
  steps(world, 100);
  EXPECT_NEAR(o.transform().position().y, 0, 0.5f) << "came to rest on the floor";
  EXPECT_NEAR(o.transform().position().x, 10, 0.5f);

  a->setEnabled(true);
  steps(world, 1);
  ASSERT_TRUE(a->isOnNavMesh());
  EXPECT_TRUE(body->isKinematic);
  EXPECT_NEAR(o.transform().position().y, 0, 0.3f) << "on the surface, within a voxel";
  a->setDestination({-20, 0, -20});
  EXPECT_GT(walkUntilArrived(world, *a, 400), 0);
}

TEST(NavAgentPlacement, LandsOnlyOnASurfaceBelowWithinReach) {
  hv::World world;
  floorSlab(world, {0, 0, 0}, 60, 60);
  floorSlab(world, {0, 16, 0}, 20, 20);  // a gallery 16 above the floor's middle
  meshBox(world, {0, 8, 0}, {20, 15, 20});
  NavAgent* onGallery = walker(world, {0, 17, 0});
  NavAgent* beside = walker(world, {25, 5, 25});
  NavAgent* tooHigh = walker(world, {-25, 30, -25});
  steps(world, 1);
  EXPECT_TRUE(onGallery->isOnNavMesh());
  EXPECT_NEAR(onGallery->transform().position().y, 16, 0.3f) << "the nearest surface below, not the floor";
  EXPECT_TRUE(beside->isOnNavMesh());
  EXPECT_NEAR(beside->transform().position().y, 0, 0.3f);
  EXPECT_FALSE(tooHigh->isOnNavMesh());
  EXPECT_FALSE(tooHigh->setDestination({0, 0, -25}));
  EXPECT_TRUE(tooHigh->warp({-25, 0, -25}));
  EXPECT_TRUE(tooHigh->isOnNavMesh());
}

// An unseen pane (on the layer rays pass, like the shell over a map's roof) is
// solid but no floor: a walker whose feet reach into it from below is not put on
// its top, nor is one set down on it, while the same box on another layer is a
// floor; standing on the floor, the pane still has to be walked round.
TEST(NavAgentPlacement, AnUnseenPaneIsSolidButNoFloor) {
  constexpr int kIgnoreRaycast = 2;
  hv::World world;
  floorSlab(world, {0, 0, 0}, 80, 80);
  meshBox(world, {-20, 17, 0}, {20, 2, 20})->setLayer(kIgnoreRaycast);  // a ceiling pane, top at 18
  meshBox(world, {20, 17, 0}, {20, 2, 20});                             // a drawn slab, top at 18
  meshBox(world, {0, 5, -10}, {2, 10, 60})->setLayer(kIgnoreRaycast);   // a pane wall from z = -40 to 20
  NavAgent* underPane = walker(world, {-20, 16.5f, 0});  // feet in the pane, within a climb of its top
  NavAgent* onPane = walker(world, {-20, 18, 0});
  NavAgent* onSlab = walker(world, {20, 18, 0});
  NavAgent* crossing = walker(world, {-20, 0, -30});
  steps(world, 1);
  EXPECT_FALSE(underPane->isOnNavMesh()) << "put at y " << underPane->transform().position().y;
  EXPECT_FALSE(onPane->isOnNavMesh()) << "put at y " << onPane->transform().position().y;
  ASSERT_TRUE(onSlab->isOnNavMesh());
  EXPECT_NEAR(onSlab->transform().position().y, 18, 0.3f);
  ASSERT_TRUE(crossing->isOnNavMesh());
  ASSERT_TRUE(crossing->setDestination({20, 0, -30}));
  bool crossedPane = false;
  for (int i = 0; i < 600 && crossing->hasPath(); ++i) {
    steps(world, 1);
    const Vec3 p = crossing->transform().position();
    if (std::abs(p.x) < 2 && p.z < 20) crossedPane = true;
  }
  EXPECT_FALSE(crossing->hasPath());
  EXPECT_LT(flatDistance(crossing->transform().position(), {20, 0, -30}), 0.1f);
  EXPECT_FALSE(crossedPane) << "walked through the pane";
}

TEST(NavAgentPlacement, FollowsItsObjectWhenSomethingElseMovesIt) {
  hv::World world;
  floorSlab(world, {0, 0, 0}, 60, 60);
  NavAgent* a = walker(world, {-20, 0, 0});
  a->setDestination({20, 0, 0});
  steps(world, 10);
  a->transform().setPosition({0, 0, 20});  // placed by a skill
  steps(world, 1);
  EXPECT_LT(flatDistance(a->transform().position(), {0, 0, 20}), 1.0f) << "kept the new place";
  EXPECT_GT(walkUntilArrived(world, *a, 300), 0) << "and still got to the destination";
  EXPECT_LT(flatDistance(a->transform().position(), {20, 0, 0}), 0.1f);
}

std::vector<Vec3> seededRun(uint64_t seed) {
  hv::World world;
  floorSlab(world, {0, 0, 0}, 100, 100);
  solidBox(world, {0, 5, 0}, {40, 10, 4});
  solidBox(world, {20, 5, 25}, {4, 10, 30});
  hv::Random::seed(seed);
  std::vector<NavAgent*> agents;
  for (int i = 0; i < 40; ++i)
    agents.push_back(walker(world, {hv::Random::range(-45.f, 45.f), 0, hv::Random::range(-45.f, -10.f)}));
  std::vector<Vec3> out;
  for (int s = 0; s < 200; ++s) {
    if (s % 50 == 0)
      for (NavAgent* a : agents)
        a->setDestination({hv::Random::range(-45.f, 45.f), 0, hv::Random::range(-45.f, 45.f)});
    steps(world, 1);
  }
  for (NavAgent* a : agents) out.push_back(a->transform().position());
  return out;
}

TEST(NavDeterminism, SeededRunsRepeat) {
  const std::vector<Vec3> a = seededRun(7), b = seededRun(7), c = seededRun(8);
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i], b[i]) << "agent " << i;
  EXPECT_NE(a, c);
}

TEST(NavAgentCrowd, WalkersSentThroughEachOtherKeepApart) {
  hv::World world;
  floorSlab(world, {0, 0, 0}, 100, 40);
  NavAgent* left = walker(world, {-30, 0, 0});
  NavAgent* right = walker(world, {30, 0, 0});
  left->setDestination({30, 0, 0});
  right->setDestination({-30, 0, 0});
  float closest = 100;
  for (int i = 0; i < 300; ++i) {
    steps(world, 1);
    closest = std::min(closest, flatDistance(left->transform().position(), right->transform().position()));
  }
  EXPECT_GT(closest, 1.0f) << "passed each other, not through each other";
  EXPECT_FALSE(left->hasPath());
  EXPECT_FALSE(right->hasPath());
}

// Agents standing on the surface with nothing to do cost the step almost nothing;
// each of these asks one of them to act and expects what any agent would do.
struct Standing {
  hv::World world;
  NavAgent* a = nullptr;
  Vec3 at;  // where it stands (object position)
  Standing() {
    floorSlab(world, {0, 0, 0}, 60, 60);
    a = walker(world, {0, 0, 0});
    a->setDestination({10, 0, 5});
    walkUntilArrived(world, *a, 300);
    steps(world, 30);  // braked to a stand
    at = a->transform().position();
  }
};

TEST(NavAgentStanding, StaysExactlyWhereItStood) {
  Standing st;
  ASSERT_EQ(st.a->velocity(), Vec3(0, 0, 0));
  ASSERT_LT(flatDistance(st.at, {10, 0, 5}), 0.5f) << "it coasts a little after arriving";
  const hv::Quat turned = st.a->transform().rotation();
  steps(st.world, 50);
  EXPECT_EQ(st.a->transform().position(), st.at);
  EXPECT_EQ(st.a->transform().rotation(), turned);
  EXPECT_EQ(st.a->velocity(), Vec3(0, 0, 0));
  EXPECT_TRUE(st.a->isOnNavMesh());
  EXPECT_FALSE(st.a->hasPath());
}

TEST(NavAgentStanding, IsPutBackWhenNudgedLessThanATeleport) {
  Standing st;
  st.a->transform().setPosition(st.at + Vec3(0.0005f, 0, 0));
  steps(st.world, 1);
  EXPECT_EQ(st.a->transform().position(), st.at) << "the agent writes its own position again";
}

TEST(NavAgentStanding, LandsWhereItIsMovedFurther) {
  Standing st;
  st.a->transform().setPosition(st.at + Vec3(-15, 0, 3));
  steps(st.world, 1);
  EXPECT_LT(flatDistance(st.a->transform().position(), st.at + Vec3(-15, 0, 3)), 0.01f);
  steps(st.world, 20);
  EXPECT_LT(flatDistance(st.a->transform().position(), st.at + Vec3(-15, 0, 3)), 0.01f) << "and stands there";
}

TEST(NavAgentStanding, AWrittenVelocityMovesItAndItBrakesToAStandAgain) {
  Standing st;
  st.a->setVelocity({10, 0, 0});
  steps(st.world, 1);
  const Vec3 moved = st.a->transform().position();
  EXPECT_GT(moved.x, st.at.x) << "coasts on the velocity it was given";
  EXPECT_GT(glm::length(st.a->velocity()), 0.0f);
  steps(st.world, 30);
  EXPECT_EQ(st.a->velocity(), Vec3(0, 0, 0));
  const Vec3 rest = st.a->transform().position();
  steps(st.world, 5);
  EXPECT_EQ(st.a->transform().position(), rest);
}

TEST(NavAgentStanding, ANewBaseOffsetIsAppliedAtTheNextStep) {
  Standing st;
  st.a->baseOffset = 0.5f;
  steps(st.world, 1);
  EXPECT_NEAR(st.a->transform().position().y, st.at.y + 0.5f, 1e-5f);
  EXPECT_NEAR(flatDistance(st.a->transform().position(), st.at), 0, 1e-5f);
}

TEST(NavAgentStanding, ANewDestinationStartsItWalking) {
  Standing st;
  EXPECT_TRUE(st.a->setDestination({-20, 0, -20}));
  EXPECT_GT(walkUntilArrived(st.world, *st.a, 400), 0);
  EXPECT_LT(flatDistance(st.a->transform().position(), {-20, 0, -20}), 0.1f);
}

// Game code sends the destination it already has every step; a repeat must change
// nothing, and must not be taken for a repeat once the agent's state has moved on.
struct Repeat {
  hv::World world;
  NavAgent* a = nullptr;
  Repeat() {
    floorSlab(world, {0, 0, 0}, 60, 60);
    solidBox(world, {0, 5, -6.5f}, {2, 10, 47});
    a = walker(world, {-20, 0, -10});
    steps(world, 1);
  }
  uint64_t searches() { return world.service<hv::NavWorld>().pathSearches(); }
};

TEST(NavAgentRepeat, TheSameDestinationEveryStepWalksExactlyAsOnce) {
  Repeat once, every;
  const Vec3 goal{20, 0, -10};
  once.a->setDestination(goal);
  every.a->setDestination(goal);
  int walked = 0;
  for (; walked < 400 && once.a->hasPath(); ++walked) {
    EXPECT_TRUE(every.a->setDestination(goal));
    steps(once.world, 1);
    steps(every.world, 1);
    ASSERT_EQ(every.a->transform().position(), once.a->transform().position()) << "step " << walked;
    ASSERT_EQ(every.a->velocity(), once.a->velocity()) << "step " << walked;
    ASSERT_EQ(every.a->hasPath(), once.a->hasPath()) << "step " << walked;
  }
  EXPECT_GT(walked, 100) << "went round the wall";
  EXPECT_FALSE(every.a->hasPath());
  EXPECT_LT(flatDistance(every.a->transform().position(), goal), 0.1f);
  EXPECT_EQ(every.searches(), once.searches()) << "the path was kept, not searched again";
  // Arrived, it coasts past the point (no stopping distance): the same destination
  // sends it back.
  steps(every.world, 5);
  ASSERT_GT(flatDistance(every.a->transform().position(), goal), 0.1f);
  EXPECT_TRUE(every.a->setDestination(goal));
  EXPECT_TRUE(every.a->hasPath());
}

// As people do while they stand: the destination is where they stand, every step.
TEST(NavAgentRepeat, StandingAtItsDestinationItStaysUntilMovedOffThenWalksBack) {
  Repeat r;
  const Vec3 here = r.a->transform().position();
  EXPECT_TRUE(r.a->setDestination(here));
  steps(r.world, 1);
  EXPECT_FALSE(r.a->hasPath());
  const uint64_t searches = r.searches();
  for (int i = 0; i < 20; ++i) {
    EXPECT_TRUE(r.a->setDestination(here));
    EXPECT_FALSE(r.a->hasPath());
    steps(r.world, 1);
  }
  EXPECT_EQ(r.a->transform().position(), here);
  EXPECT_EQ(r.searches(), searches);
  // Carried to the other side of the wall: the same destination is far now.
  r.a->transform().setPosition({20, 0, -10});
  steps(r.world, 1);
  EXPECT_TRUE(r.a->setDestination(here));
  EXPECT_TRUE(r.a->hasPath()) << "the repeat is a new request";
  EXPECT_GT(walkUntilArrived(r.world, *r.a, 400), 0);
  EXPECT_LT(flatDistance(r.a->transform().position(), here), 0.1f);
}

TEST(NavAgentRepeat, AfterResetPathOrAWarpTheSameDestinationStartsAgain) {
  for (const bool warp : {false, true}) {
    SCOPED_TRACE(warp ? "warp" : "resetPath");
    Repeat r;
    const Vec3 goal{20, 0, -10};
    r.a->setDestination(goal);
    steps(r.world, 20);
    EXPECT_TRUE(r.a->setDestination(goal));  // a repeat while walking
    ASSERT_TRUE(r.a->hasPath());
    if (warp)
      ASSERT_TRUE(r.a->warp({-25, 0, 20}));
    else
      r.a->resetPath();
    EXPECT_FALSE(r.a->hasPath());
    EXPECT_TRUE(r.a->setDestination(goal));
    EXPECT_TRUE(r.a->hasPath()) << "the repeat is a new request";
    EXPECT_GT(walkUntilArrived(r.world, *r.a, 500), 0);
    EXPECT_LT(flatDistance(r.a->transform().position(), goal), 0.1f);
  }
}

TEST(NavAgentRepeat, ArrivedWithinTheStoppingDistanceAnswersByTheCurrentOne) {
  Repeat r;
  const Vec3 goal{-20, 0, 10};
  r.a->stoppingDistance = 3;
  r.a->setDestination(goal);
  ASSERT_GT(walkUntilArrived(r.world, *r.a, 400), 0);
  steps(r.world, 30);
  const float off = flatDistance(r.a->transform().position(), goal);
  ASSERT_GT(off, 1.0f) << "stopped short of the point";
  ASSERT_LT(off, 3.5f);
  EXPECT_TRUE(r.a->setDestination(goal));
  EXPECT_FALSE(r.a->hasPath()) << "there, by its stopping distance";
  r.a->stoppingDistance = 0;
  EXPECT_TRUE(r.a->setDestination(goal));
  EXPECT_TRUE(r.a->hasPath()) << "no longer there once the stopping distance shrinks";
  EXPECT_GT(walkUntilArrived(r.world, *r.a, 400), 0);
  EXPECT_LT(flatDistance(r.a->transform().position(), goal), 0.1f);
}

TEST(NavAgentStanding, OnTheSurfaceFollowsLandingLeavingAndRebuilds) {
  hv::World world;
  floorSlab(world, {0, 0, 0}, 60, 60);
  NavAgent* a = walker(world, {0, 0, 0});
  EXPECT_FALSE(a->isOnNavMesh()) << "not landed before the first step";
  steps(world, 1);
  EXPECT_TRUE(a->isOnNavMesh());
  a->setEnabled(false);
  EXPECT_FALSE(a->isOnNavMesh());
  a->setEnabled(true);
  EXPECT_FALSE(a->isOnNavMesh()) << "lands at the next step";
  steps(world, 1);
  EXPECT_TRUE(a->isOnNavMesh());
  world.service<hv::NavWorld>().requestBuild();
  steps(world, 1);
  EXPECT_TRUE(a->isOnNavMesh()) << "landed again on the rebuilt mesh";
  a->transform().setPosition({0, 40, 0});  // out of reach of any surface
  steps(world, 1);
  EXPECT_FALSE(a->isOnNavMesh());
}

TEST(NavAgentCrowd, WalkersCrossAPackedCrowdThatStandsStill) {
  hv::World world;
  floorSlab(world, {0, 0, 0}, 120, 60);
  // Sixty people packed in a 6 x 6 square in the middle, overlapping one another
  // as the crowds at a map's spawn markers do; they have nowhere to go.
  hv::Random::seed(3);
  std::vector<NavAgent*> crowd;
  for (int i = 0; i < 60; ++i)
    crowd.push_back(walker(world, {hv::Random::range(-3.f, 3.f), 0, hv::Random::range(-3.f, 3.f)}));
  NavAgent* east = walker(world, {-40, 0, 0.5f});
  NavAgent* west = walker(world, {40, 0, -0.5f});
  steps(world, 1);
  std::vector<Vec3> before;
  for (NavAgent* c : crowd) before.push_back(c->transform().position());
  east->setDestination({40, 0, 0.5f});
  west->setDestination({-40, 0, -0.5f});
  float nearest = 100;
  for (int i = 0; i < 600 && (east->hasPath() || west->hasPath()); ++i) {
    steps(world, 1);
    for (const Vec3& c : before) nearest = std::min(nearest, flatDistance(east->transform().position(), c));
  }
  EXPECT_FALSE(east->hasPath());
  EXPECT_FALSE(west->hasPath());
  EXPECT_LT(flatDistance(east->transform().position(), {40, 0, 0.5f}), 0.5f);
  EXPECT_LT(flatDistance(west->transform().position(), {-40, 0, -0.5f}), 0.5f);
  EXPECT_GT(nearest, 0.5f) << "kept off the people standing in the way";
  for (size_t i = 0; i < crowd.size(); ++i)
    EXPECT_EQ(crowd[i]->transform().position(), before[i]) << "standing agent " << i << " is not pushed";
}

// The agents far away, wherever they stand, change nothing for walkers meeting
// here: with them spread over the whole floor the separation grid cannot hold
// every cell and wraps round, and some stand where the wrapped cells meet the
// walkers' own.
std::vector<Vec3> crossing(bool farAgents) {
  hv::World world;
  floorSlab(world, {0, 0, 0}, 400, 400);
  NavAgent* left = walker(world, {-30, 0, 0.3f});
  NavAgent* right = walker(world, {30, 0, -0.3f});
  if (farAgents)
    for (const Vec3& p : std::vector<Vec3>{
             {-190, 0, -190}, {190, 0, 190}, {-190, 0, 190}, {190, 0, -190}, {160, 0, 0}, {0, 0, 160}})
      walker(world, p);
  steps(world, 1);
  left->setDestination({30, 0, 0.3f});
  right->setDestination({-30, 0, -0.3f});
  std::vector<Vec3> track;
  for (int i = 0; i < 300; ++i) {
    steps(world, 1);
    track.push_back(left->transform().position());
    track.push_back(right->transform().position());
  }
  return track;
}

TEST(NavAgentCrowd, AgentsFarAwayDoNotPushWalkers) {
  const std::vector<Vec3> alone = crossing(false), withOthers = crossing(true);
  ASSERT_EQ(alone.size(), withOthers.size());
  for (size_t i = 0; i < alone.size(); ++i) ASSERT_EQ(alone[i], withOthers[i]) << "position " << i;
  float closest = 100;
  for (size_t i = 0; i + 1 < alone.size(); i += 2)
    closest = std::min(closest, flatDistance(alone[i], alone[i + 1]));
  EXPECT_GT(closest, 1.0f) << "the walkers did push each other";
}

// Everything the game can see of every agent after every step of a busy run on two
// storeys joined by a ramp, with a door: people packed standing at two spots,
// others walking, and at random one of them poked the ways game code does (a
// velocity, a nudge, a shove, a new base offset, a destination on the surface, in
// the air or off it, a warp, a reset, switched off and on, the door). With
// `thorough` every move and nearest point is worked out in full. Every other agent
// is `height` tall, the rest half that: short enough, the storeys and the ramp
// between them fall in different layers of the separation grid.
struct ShortcutRun {
  std::vector<uint32_t> seen;  // float bits and flags, agent by agent, step by step
  int standing = 0;            // agent-steps spent standing with nothing to do
  int walking = 0;
  uint32_t layers = 1;  // the most the separation grid had
};

ShortcutRun busyRun(bool thorough, float height) {
  hv::World world;
  floorSlab(world, {0, 0, 50}, 100, 40);
  floorSlab(world, {35, 16, 50}, 30, 40);
  meshBox(world, {35, 8, 50}, {30, 15, 40});
  meshBox(world, {0, 8, 36}, {12, 16, 40}, MeshShape::Ramp, 90);
  solidBox(world, {-20, 10, 42.5f}, {2, 20, 25});  // a wall with a doorway at z 55..65
  hv::SceneObject* d = world.createObject("Door");
  d->transform().setPosition({-20, 7, 60});
  d->transform().setEulerAngles({0, 90, 0});
  hv::NavDoor* door = d->addComponent<hv::NavDoor>();
  door->size = {10, 14, 2};
  hv::NavWorld& nav = world.service<hv::NavWorld>();
  nav.setThorough(thorough);
  hv::Random::seed(11);
  auto anywhere = [] { return Vec3(hv::Random::range(-48.f, 48.f), 0, hv::Random::range(32.f, 68.f)); };
  std::vector<NavAgent*> agents;
  for (int i = 0; i < 24; ++i)
    agents.push_back(
        walker(world, {-35 + hv::Random::range(-2.f, 2.f), 0, 45 + hv::Random::range(-2.f, 2.f)}));
  for (int i = 0; i < 16; ++i)
    agents.push_back(
        walker(world, {40 + hv::Random::range(-2.f, 2.f), 16, 50 + hv::Random::range(-2.f, 2.f)}));
  // On the ramp, milling about across the heights where the short ones' layers
  // meet.
  auto onRamp = [] { return Vec3(3 + hv::Random::range(-3.f, 3.f), 10, 36 + hv::Random::range(-3.f, 3.f)); };
  const size_t ramp = agents.size();
  for (int i = 0; i < 14; ++i) agents.push_back(walker(world, onRamp()));
  const size_t wanderers = agents.size();
  for (int i = 0; i < 12; ++i) agents.push_back(walker(world, anywhere()));
  for (size_t i = 0; i < agents.size(); ++i) agents[i]->height = i % 2 ? height * 0.5f : height;
  ShortcutRun run;
  std::vector<hv::Quat> lastTurn(agents.size());
  for (int step = 0; step < 700; ++step) {
    for (size_t i = ramp; i < wanderers; ++i)
      if (!agents[i]->hasPath() && hv::Random::range(0, 20) == 0) agents[i]->setDestination(onRamp());
    for (size_t i = wanderers; i < agents.size(); ++i)
      if (!agents[i]->hasPath() && hv::Random::range(0, 40) == 0) agents[i]->setDestination(anywhere());
    NavAgent& a = *agents[static_cast<size_t>(hv::Random::range(0, static_cast<int>(agents.size())))];
    hv::Transform& t = a.transform();
    switch (step % 5 == 0 ? hv::Random::range(0, 11) : -1) {
      case 0: a.setVelocity({hv::Random::range(-5.f, 5.f), 0, hv::Random::range(-5.f, 5.f)}); break;
      case 1: t.setPosition(t.position() + Vec3(0.0004f, 0, -0.0003f)); break;  // less than a teleport
      case 2:
        t.setPosition(t.position() + Vec3(hv::Random::range(-6.f, 6.f), 1, hv::Random::range(-6.f, 6.f)));
        break;
      case 3: a.baseOffset = a.baseOffset == 0 ? 0.5f : 0; break;
      case 4: a.setDestination(anywhere()); break;
      case 5:
        a.setDestination(anywhere() + Vec3(0, hv::Random::range(-6.f, 22.f), 0));
        break;  // nearest point
      case 6: a.warp(anywhere() + Vec3(0, hv::Random::range(0.f, 16.f), 0)); break;
      case 7: a.resetPath(); break;
      case 8: a.setEnabled(false); break;
      case 9: door->isOpen = !door->isOpen; break;
      case 10: a.setDestination(a.destination()); break;
      default: break;
    }
    for (NavAgent* x : agents)
      if (!x->enabled() && hv::Random::range(0, 8) == 0) x->setEnabled(true);
    steps(world, 1);
    run.layers = std::max(run.layers, nav.separationLayers());
    for (size_t i = 0; i < agents.size(); ++i) {
      const NavAgent& x = *agents[i];
      const Vec3 p = x.transform().position();
      const hv::Quat q = x.transform().rotation();
      const Vec3 v = x.velocity();
      for (float f : {p.x, p.y, p.z, q.w, q.x, q.y, q.z, v.x, v.y, v.z, x.remainingDistance()})
        run.seen.push_back(std::bit_cast<uint32_t>(f));
      run.seen.push_back((x.isOnNavMesh() ? 1u : 0u) | (x.hasPath() ? 2u : 0u) | (x.pathPending() ? 4u : 0u));
      const bool still = x.isOnNavMesh() && !x.hasPath() && v == Vec3(0) && q == lastTurn[i];
      run.standing += still ? 1 : 0;
      run.walking += x.hasPath() ? 1 : 0;
      lastTurn[i] = q;
    }
  }
  return run;
}

TEST(NavShortcuts, GiveWhatWorkingEverythingOutInFullGives) {
  // People of the usual height on two storeys share layers; short ones do not.
  for (const float height : {8.0f, 3.0f}) {
    SCOPED_TRACE(height);
    const ShortcutRun fast = busyRun(false, height), full = busyRun(true, height);
    ASSERT_EQ(fast.seen.size(), full.seen.size());
    constexpr size_t kPerAgent = 12, kAgents = 66;
    const auto diff = std::mismatch(fast.seen.begin(), fast.seen.end(), full.seen.begin());
    if (diff.first != fast.seen.end()) {
      const size_t at = static_cast<size_t>(diff.first - fast.seen.begin());
      ADD_FAILURE() << "step " << at / (kPerAgent * kAgents) << ", agent " << at / kPerAgent % kAgents
                    << ", value " << at % kPerAgent;
    }
    // The run has to exercise both: crowds standing, people walking.
    EXPECT_GT(fast.standing, 10000);
    EXPECT_GT(fast.walking, 2000);
    EXPECT_EQ(full.layers, 1u);
    if (height < 4) {
      EXPECT_GT(fast.layers, 1u) << "the grid never looked for neighbours by storey";
    }
  }
}

}  // namespace
