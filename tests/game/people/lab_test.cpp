// The Lab map as shipped: it loads cleanly, every room has spawn markers on the
// walkable surface, the storeys are joined so a walker gets from the ground floor
// to the top, and loose props rest on the floors instead of falling through.
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <string>
#include <vector>

#include "engine/anim/animator.h"
#include "engine/base/log.h"
#include "engine/core/random.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/core/templates.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/nav/nav_agent.h"
#include "engine/nav/nav_components.h"
#include "engine/nav/nav_world.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/camera.h"
#include "game/entities/interesting_objects.h"
#include "game/entities/point_of_interest.h"
#include "game/entities/room_volume.h"
#include "game/people/dclass.h"

namespace {

// The storeys' walkable heights and the room columns along x, as laid out in the map.
constexpr float kStoreys[] = {-27, -9, 9};
struct Column {
  const char* name;
  float x0, x1;
};
constexpr Column kColumns[] = {
    {"west", -75, -25}, {"middle", -25, 25}, {"east", 25, 75}, {"stairwell", 75, 130}};

struct LabMap : ::testing::Test {
  hv::World world;
  hv::LogCapture log;
  hv::Scene* scene = nullptr;

  LabMap() {
    hv::Random::seed(1);
    scene = world.scenes().loadScene("Lab");
  }

  void step(int n = 1) {
    for (int i = 0; i < n; ++i) world.frame(20'000'000);
  }
  std::vector<hv::Vec3> markers() const {
    std::vector<hv::Vec3> out;
    for (hv::SceneObject* o : world.findAllWithTag("RaycastSpawner"))
      out.push_back(o->transform().position());
    return out;
  }
  static int storeyOf(const hv::Vec3& p) {
    for (int i = 0; i < 3; ++i)
      if (std::abs(p.y - kStoreys[i]) < 3) return i;
    return -1;
  }
};

TEST_F(LabMap, LoadsWithoutErrorsAndHasItsCameraSurfaceAndMarkers) {
  ASSERT_NE(scene, nullptr);
  step(3);
  EXPECT_TRUE(log.errors().empty()) << log.errors().front();
  EXPECT_TRUE(log.warnings().empty()) << log.warnings().front();

  hv::SceneObject* cam = world.findWithTag("MainCamera");
  ASSERT_NE(cam, nullptr);
  EXPECT_NE(cam->getComponent<hv::Camera>(), nullptr);
  EXPECT_LT(glm::length(cam->transform().position()), 1e-4f);
  EXPECT_GT(glm::dot(cam->transform().forward(), hv::Vec3(0, 0, 1)), 0.999f);
  EXPECT_EQ(world.findObjectsOfType<hv::NavMeshSurface>().size(), 1u);
  EXPECT_EQ(world.findObjectsOfType<Halvane::PointOfInterest>().size(), 1u);

  // Every room of every storey has somewhere for people to wander to.
  const std::vector<hv::Vec3> points = markers();
  for (int s = 0; s < 3; ++s)
    for (const Column& c : kColumns) {
      int n = 0;
      for (const hv::Vec3& p : points)
        if (storeyOf(p) == s && p.x > c.x0 && p.x < c.x1) ++n;
      EXPECT_GE(n, 1) << "no spawn marker in the " << c.name << " room of storey " << s;
    }
}

TEST_F(LabMap, EveryMarkerIsWalkableAndReachableFromEveryStorey) {
  ASSERT_NE(scene, nullptr);
  hv::NavWorld& nav = world.service<hv::NavWorld>();
  ASSERT_TRUE(nav.buildNow());
  const hv::NavMesh& mesh = nav.mesh();
  const std::vector<hv::Vec3> points = markers();
  ASSERT_FALSE(points.empty());

  for (const hv::Vec3& p : points) {
    EXPECT_TRUE(mesh.isWalkable(p, 1.0f))
        << "marker off the surface at " << p.x << ", " << p.y << ", " << p.z;
    hv::Vec3 snapped;
    ASSERT_TRUE(mesh.samplePosition(p, 2.0f, snapped));
    EXPECT_LT(glm::length(snapped - p), 1.0f);
  }
  // From one marker on each storey to every marker: complete paths ending on it.
  for (float storey : kStoreys) {
    const hv::Vec3* from = nullptr;
    for (const hv::Vec3& p : points)
      if (std::abs(p.y - storey) < 3) from = from ? from : &p;
    ASSERT_NE(from, nullptr);
    for (const hv::Vec3& to : points) {
      hv::NavPath path = mesh.findPath(*from, to);
      ASSERT_EQ(path.status, hv::NavPathStatus::Complete)
          << "no path from y=" << from->y << " to " << to.x << ", " << to.y << ", " << to.z;
      EXPECT_LT(glm::length(path.corners.back() - to), 1.0f);
    }
  }
}

TEST_F(LabMap, WalkerClimbsFromTheGroundFloorToTheTopStorey) {
  ASSERT_NE(scene, nullptr);
  const std::vector<hv::Vec3> points = markers();
  // The first marker of the ground floor's west room and the last of the top
  // storey's east room: both ramps and three doorways lie between them.
  hv::Vec3 start{0, 0, 0}, goal{0, 0, 0};
  bool haveStart = false, haveGoal = false;
  for (const hv::Vec3& p : points) {
    if (!haveStart && storeyOf(p) == 0 && p.x < -25) start = p, haveStart = true;
    if (storeyOf(p) == 2 && p.x > 25 && p.x < 75) goal = p, haveGoal = true;
  }
  ASSERT_TRUE(haveStart && haveGoal);

  ASSERT_TRUE(world.service<hv::NavWorld>().buildNow());
  hv::SceneObject* walker = world.createObject("Walker");
  walker->transform().setPosition(start);
  auto* agent = walker->addComponent<hv::NavAgent>();
  step();
  ASSERT_TRUE(agent->isOnNavMesh());
  ASSERT_TRUE(agent->setDestination(goal));

  bool climbedPastMiddle = false;
  for (int i = 0; i < 3000 && glm::length(walker->transform().position() - goal) > 1.0f; ++i) {
    step();
    if (storeyOf(walker->transform().position()) == 1) climbedPastMiddle = true;
  }
  EXPECT_LT(glm::length(walker->transform().position() - goal), 1.0f)
      << "stuck at " << walker->transform().position().x << ", " << walker->transform().position().y << ", "
      << walker->transform().position().z;
  EXPECT_TRUE(climbedPastMiddle);
}

// The containment cell's only way in is its door: shut, a walker waits outside;
// once a key card holds it open, the walker gets in.
TEST_F(LabMap, CellDoorKeepsWalkersOutUntilItOpens) {
  ASSERT_NE(scene, nullptr);
  hv::SceneObject* door = world.findByName("Cell door");
  ASSERT_NE(door, nullptr);
  EXPECT_EQ(door->tag(), "DoorGates");
  auto* animator = door->getComponent<hv::Animator>();
  ASSERT_NE(animator, nullptr);

  ASSERT_TRUE(world.service<hv::NavWorld>().buildNow());
  const hv::Vec3 inside = door->transform().position() + hv::Vec3(6, 0, 12);
  hv::SceneObject* walker = world.createObject("Walker");
  walker->transform().setPosition(door->transform().position() + hv::Vec3(10, 0, -10));
  auto* agent = walker->addComponent<hv::NavAgent>();
  step();
  ASSERT_TRUE(agent->setDestination(inside));
  step(300);
  EXPECT_LT(walker->transform().position().z, door->transform().position().z) << "walked through a shut door";

  for (int i = 0; i < 400 && glm::length(walker->transform().position() - inside) > 1.0f; ++i) {
    if (i % 50 == 0) animator->setInteger("Timer", 150);
    step();
  }
  EXPECT_LT(glm::length(walker->transform().position() - inside), 1.0f);
}

TEST_F(LabMap, LooseInteractablePropsRestOnTheirFloors) {
  ASSERT_NE(scene, nullptr);
  std::vector<hv::SceneObject*> props = world.findAllWithTag("Interactable");
  ASSERT_FALSE(props.empty());
  std::vector<hv::Vec3> before;
  for (hv::SceneObject* o : props) {
    EXPECT_NE(o->getComponent<hv::Rigidbody>(), nullptr) << o->name();
    EXPECT_NE(o->getComponent<hv::Collider>(), nullptr) << o->name();
    before.push_back(o->transform().position());
  }
  step(150);  // three seconds
  for (size_t i = 0; i < props.size(); ++i) {
    const hv::Vec3 now = props[i]->transform().position();
    EXPECT_GT(now.y, before[i].y - 1.0f) << props[i]->name() << " fell through";
    EXPECT_LT(glm::length(now - before[i]), 3.0f) << props[i]->name() << " was thrown about";
  }
}

// A wandering crowd spreads over the map as its points of interest do: five
// minutes of sixty people, sampled every fifth step. The people standing (done
// with a trip, or not setting out) are spread over the rooms like the points.
// With those on their way counted too, the stairwell, which every trip between
// storeys crosses, holds more, but never most. Nobody is ever sent to the origin.
TEST_F(LabMap, AWanderingCrowdSpreadsOverTheRoomsAsThePointsDo) {
  ASSERT_NE(scene, nullptr);
  std::vector<Halvane::RoomVolume*> rooms = world.findObjectsOfType<Halvane::RoomVolume>();
  ASSERT_EQ(rooms.size(), 10u);
  auto roomOf = [&](const hv::Vec3& p) {
    for (size_t i = 0; i < rooms.size(); ++i)
      if (rooms[i]->contains(p)) return static_cast<int>(i);
    return -1;
  };
  const size_t stairwell = 9;
  ASSERT_EQ(rooms[stairwell]->sceneObject().name(), "Stairwell");

  // The points' share of each room: a think takes either list with even chance.
  std::vector<double> pointShare(rooms.size(), 0);
  const std::vector<hv::Vec3> fixed = markers();
  std::vector<hv::Vec3> movable;
  for (hv::SceneObject* o : world.findAllWithTag("Interactable"))
    movable.push_back(o->transform().position());
  for (const hv::Vec3& p : fixed)
    if (int r = roomOf(p); r >= 0)
      pointShare[static_cast<size_t>(r)] += 0.5 / static_cast<double>(fixed.size());
  for (const hv::Vec3& p : movable)
    if (int r = roomOf(p); r >= 0)
      pointShare[static_cast<size_t>(r)] += 0.5 / static_cast<double>(movable.size());

  hv::SceneObject* tpl = world.templates().load(world.templates().findPath("D-class"));
  ASSERT_NE(tpl, nullptr);
  std::vector<hv::Ref<Halvane::Dclass>> people;
  for (int i = 0; i < 60; ++i) {
    const hv::Vec3 at = fixed[static_cast<size_t>(hv::Random::range(0, static_cast<int>(fixed.size())))];
    hv::SceneObject* o = world.instantiate(*tpl, at, hv::math::identity());
    Halvane::Dclass* d = o->getComponent<Halvane::Dclass>();
    d->DClassConfigs.PointOfInterests = at;
    people.emplace_back(d);
  }

  constexpr int kSteps = 15000, kWindows = 5;
  std::vector<std::vector<double>> all(kWindows, std::vector<double>(rooms.size(), 0));
  std::vector<double> standing(rooms.size(), 0);
  double standingSamples = 0;
  int origins = 0;
  for (int s = 1; s <= kSteps; ++s) {
    step();
    if (s % 5) continue;
    for (const hv::Ref<Halvane::Dclass>& ref : people) {
      Halvane::Dclass* d = ref.get();
      if (!d) continue;
      if (d->DClassConfigs.PointOfInterests == hv::Vec3(0, 0, 0)) ++origins;
      const int r = roomOf(d->transform().position());
      if (r < 0) continue;
      all[static_cast<size_t>((s - 1) * kWindows / kSteps)][static_cast<size_t>(r)] += 1;
      const hv::NavAgent* a = d->agent();
      if (a && a->hasPath() && a->remainingDistance() > 2) continue;
      standing[static_cast<size_t>(r)] += 1;
      standingSamples += 1;
    }
  }
  EXPECT_EQ(origins, 0);
  for (size_t r = 0; r < rooms.size(); ++r)
    EXPECT_NEAR(standing[r] / standingSamples, pointShare[r], 0.07)
        << rooms[r]->sceneObject().name() << ", of the people standing";
  // In every minute the stairwell holds at most its points' share and those on
  // their way; over the five, the storeys share the others as their points do.
  std::vector<double> run(rooms.size(), 0);
  for (int w = 0; w < kWindows; ++w) {
    const std::vector<double>& n = all[static_cast<size_t>(w)];
    double total = 0;
    for (size_t r = 0; r < rooms.size(); ++r) total += n[r], run[r] += n[r];
    EXPECT_LT(n[stairwell] / total, pointShare[stairwell] + 0.3) << "minute " << w;
  }
  double others = 0;
  for (size_t r = 0; r < rooms.size(); ++r)
    if (r != stairwell) others += run[r];
  for (size_t storey = 0; storey < 3; ++storey) {
    double people = 0, points = 0;
    for (size_t r = storey * 3; r < storey * 3 + 3; ++r) people += run[r], points += pointShare[r];
    EXPECT_NEAR(people / others, points / (1 - pointShare[stairwell]), 0.08) << "storey " << storey;
  }
}

// The front is open to the camera and the roof only drawn, yet nothing flung
// about inside leaves the building: every loose prop, thrown hard out of the
// front, the back, either side or the roof, is still inside after it lands.
// The unseen shell that holds them lets rays through to the rooms.
TEST_F(LabMap, PropsThrownAtTheOpenFrontAndTheWallsStayInside) {
  ASSERT_NE(scene, nullptr);
  step();
  const hv::Vec3 throws[] = {{0, 10, -120}, {0, 10, 120}, {-120, 10, 0}, {120, 10, 0}, {10, 150, -10}};
  std::vector<hv::SceneObject*> props = world.findAllWithTag("Interactable");
  ASSERT_FALSE(props.empty());
  std::vector<hv::Ref<hv::SceneObject>> kept;
  for (size_t i = 0; i < props.size(); ++i) {
    props[i]->getComponent<hv::Rigidbody>()->setVelocity(throws[i % std::size(throws)]);
    kept.emplace_back(props[i]);
  }
  step(300);
  for (size_t i = 0; i < props.size(); ++i) {
    ASSERT_TRUE(kept[i]) << "a prop thrown along " << i % std::size(throws) << " fell out of the world";
    const hv::Vec3 p = props[i]->transform().position();
    EXPECT_TRUE(p.x > -77 && p.x < 132 && p.z > 30 && p.z < 82 && p.y > -29 && p.y < 27)
        << props[i]->name() << " left the building, at " << p.x << " " << p.y << " " << p.z;
  }

  // Taps and drags go through the shell: from the camera, a ray into the
  // middle room meets its back wall.
  hv::RaycastHit hit;
  ASSERT_TRUE(hv::Physics::raycast({0, -20, 0}, {0, 0, 1}, hit));
  EXPECT_NEAR(hit.point.z, 80, 0.01f) << hit.object->name();
  ASSERT_TRUE(hv::Physics::raycast({0, -20, 0}, {0, 0, 1}, hit, INFINITY, 17409u));  // the drag's layers
  EXPECT_NEAR(hit.point.z, 80, 0.01f) << hit.object->name();
}

// A tap on a slab's cut face places the catalogue's choice two units in front
// of it, turned any way: a crate put there, across the slab's edge and in the
// front pane, comes to rest inside the building.
TEST_F(LabMap, ACratePlacedAtASlabsCutFaceStaysInside) {
  ASSERT_NE(scene, nullptr);
  step();
  hv::SceneObject* original = world.findByName("Storage crate D");
  ASSERT_NE(original, nullptr);
  std::vector<hv::Ref<hv::SceneObject>> placed;
  for (float yaw : {0.f, 30.f, 45.f, 80.f})
    placed.emplace_back(world.instantiate(*original, {yaw - 40, -10, 28},
                                          glm::angleAxis(glm::radians(yaw), hv::Vec3(0, 1, 0))));
  step(300);
  for (const hv::Ref<hv::SceneObject>& o : placed) {
    ASSERT_TRUE(o) << "fell out of the world";
    const hv::Vec3 p = o->transform().position();
    EXPECT_TRUE(p.z > 30 && p.y > -29) << "left the building, at " << p.x << " " << p.y << " " << p.z;
  }
}

}  // namespace
