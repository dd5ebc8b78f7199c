// Ray casts, sphere and box overlaps, layer masks and trigger modes.
#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "engine/base/log.h"
#include "engine/core/random.h"
#include "physics_fixture.h"

namespace {

using hv::Collider;
using hv::Physics;
using hv::QueryTriggers;
using hv::RaycastHit;
using hv::Vec3;
using physics_test::PhysicsFixture;

std::vector<std::string> names(const std::vector<Collider*>& cs) {
  std::vector<std::string> out;
  for (Collider* c : cs) out.push_back(c->sceneObject().name());
  return out;
}

// The brute-force answer of a sphere overlap: the colliders whose nearest point
// lies within r of c, in the order given.
std::vector<std::string> touching(const std::vector<Collider*>& all, const Vec3& c, float r) {
  std::vector<std::string> out;
  for (Collider* col : all) {
    Vec3 d = col->closestPoint(c) - c;
    if (glm::dot(d, d) <= r * r) out.push_back(col->sceneObject().name());
  }
  return out;
}

using RayQueries = PhysicsFixture;

TEST_F(RayQueries, WallStopsTheRayAndTheHitNamesTheBodyOfAChildCollider) {
  box("wall", {0, 0, 20}, {40, 20, 1}, "Walls");
  // A creature: kinematic body on the root, its capsule on a child.
  hv::SceneObject* creature = object("creature", {0, -4, 40}, "Creatures");
  creature->addComponent<hv::Rigidbody>()->setKinematic(true);
  hv::SceneObject* hull = object("hull", {0, 0, 40}, "Creatures");
  hull->transform().setParent(&creature->transform());
  auto* cap = hull->addComponent<hv::CapsuleCollider>();
  cap->radius = 1;
  cap->height = 8;

  RaycastHit hit;
  ASSERT_TRUE(Physics::raycast({0, 0, 0}, {0, 0, 1}, hit));
  EXPECT_EQ(hit.object->name(), "wall");
  EXPECT_EQ(hit.body->name(), "wall");
  EXPECT_NEAR(hit.distance, 19.5f, 1e-4f);
  EXPECT_TRUE(hv::math::approx(hit.normal, {0, 0, -1}));
  EXPECT_TRUE(hv::math::approx(hit.point, {0, 0, 19.5f}));

  ASSERT_TRUE(Physics::raycast({0, 0, 0}, {0, 0, 1}, hit, INFINITY, Physics::layerMask({"Creatures"})));
  EXPECT_EQ(hit.collider, cap);
  EXPECT_EQ(hit.object->name(), "hull");
  EXPECT_EQ(hit.body->name(), "creature");
  EXPECT_NEAR(hit.distance, 39.0f, 1e-4f);

  // The body moves its child collider with it.
  creature->transform().setPosition({0, -4, 60});
  step();
  ASSERT_TRUE(Physics::raycast({0, 0, 0}, {0, 0, 1}, hit, INFINITY, Physics::layerMask({"Creatures"})));
  EXPECT_NEAR(hit.distance, 59.0f, 1e-3f);
}

TEST_F(RayQueries, EachShapeAnswersAsItsGeometrySays) {
  box("box", {0, 0, 10}, {2, 2, 2});
  sphere("sphere", {10, 0, 10}, 1);
  hv::SceneObject* cap = object("capsule", {20, 0, 10});
  cap->addComponent<hv::CapsuleCollider>()->height = 4;  // radius 0.5: segment y in [-1.5, 1.5]
  hv::SceneObject* ramp = object("ramp", {30, 0, 10});
  auto* rc = ramp->addComponent<hv::MeshCollider>();
  rc->shape = hv::MeshShape::Ramp;
  rc->size = {2, 2, 2};
  hv::SceneObject* turned = box("turned", {40, 0, 10}, {2, 2, 2});
  turned->transform().setEulerAngles({0, 45, 0});
  hv::SceneObject* plane = object("plane", {50, 0, 10});
  auto* pc = plane->addComponent<hv::MeshCollider>();
  pc->shape = hv::MeshShape::Plane;
  pc->size = {4, 1, 4};

  struct Case {
    Vec3 origin, dir;
    float maxDistance;
    std::optional<std::string> expect;
    float distance;
    Vec3 normal;
  };
  const float diag = 10 - std::sqrt(2.0f);
  const Case cases[] = {
      {{0, 0, 0}, {0, 0, 1}, INFINITY, "box", 9, {0, 0, -1}},
      {{0, 0, 0}, {0, 0, 5}, INFINITY, "box", 9, {0, 0, -1}},  // direction need not be unit
      {{0, 0, 0}, {0, 0, 1}, 8.9f, std::nullopt, 0, {}},       // too short
      {{0, 0, 10}, {0, 0, 1}, INFINITY, std::nullopt, 0, {}},  // starts inside the box
      {{0, 0, 0}, {0, 0, 0}, INFINITY, std::nullopt, 0, {}},   // no direction
      {{10, 0, 0}, {0, 0, 1}, INFINITY, "sphere", 9, {0, 0, -1}},
      {{20, 1.2f, 0}, {0, 0, 1}, INFINITY, "capsule", 9.5f, {0, 0, -1}},             // side
      {{20, 1.8f, 0}, {0, 0, 1}, INFINITY, "capsule", 10 - 0.4f, {0, 0.6f, -0.8f}},  // cap
      {{20, 10, 10}, {0, -1, 0}, INFINITY, "capsule", 8, {0, 1, 0}},                 // along the axis
      {{19.6f, 1.9f, 0}, {0, 0, 1}, INFINITY, std::nullopt, 0, {}},  // through the box's corner, past the cap
      {{30, 5, 10}, {0, -1, 0}, INFINITY, "ramp", 5, {0, 0.70710678f, -0.70710678f}},
      {{30, 5, 10.5f}, {0, -1, 0}, INFINITY, "ramp", 4.5f, {0, 0.70710678f, -0.70710678f}},
      {{30, 0.5f, 0}, {0, 0, 1}, INFINITY, "ramp", 10.5f, {0, 0.70710678f, -0.70710678f}},
      {{30, 0, 20}, {0, 0, -1}, INFINITY, "ramp", 9, {0, 0, 1}},  // the tall back face
      {{40, 0, 0}, {0, 0, 1}, INFINITY, "turned", diag, {-0.70710678f, 0, -0.70710678f}},
      {{50, 5, 10}, {0, -1, 0}, INFINITY, "plane", 5, {0, 1, 0}},
      {{50, 5, 13}, {0, -1, 0}, INFINITY, std::nullopt, 0, {}},  // beside the plane
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "ray from (" << c.origin.x << "," << c.origin.y << "," << c.origin.z
                                    << ")");
    RaycastHit hit;
    bool got = Physics::raycast(c.origin, c.dir, hit, c.maxDistance);
    ASSERT_EQ(got, c.expect.has_value());
    if (!got) continue;
    EXPECT_EQ(hit.object->name(), *c.expect);
    EXPECT_NEAR(hit.distance, c.distance, 1e-3f);
    // The turned box is hit on an edge: either face normal is right there.
    if (*c.expect != "turned") {
      EXPECT_TRUE(hv::math::approx(hit.normal, c.normal, 1e-3f))
          << hit.normal.x << "," << hit.normal.y << "," << hit.normal.z;
    }
  }
}

TEST_F(RayQueries, AllHitsComeNearestFirstAndTheBufferKeepsTheNearest) {
  // Created out of distance order.
  sphere("far", {0, 0, 30}, 1);
  sphere("near", {0, 0, 10}, 1);
  sphere("mid", {0, 0, 20}, 1);
  sphere("aside", {5, 0, 15}, 1);

  auto all = Physics::raycastAll({0, 0, 0}, {0, 0, 1});
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].object->name(), "near");
  EXPECT_EQ(all[1].object->name(), "mid");
  EXPECT_EQ(all[2].object->name(), "far");
  EXPECT_NEAR(all[2].distance, 29, 1e-4f);

  EXPECT_EQ(Physics::raycastAll({0, 0, 0}, {0, 0, 1}, 25).size(), 2u);

  RaycastHit buffer[2];
  ASSERT_EQ(Physics::raycastNonAlloc({0, 0, 0}, {0, 0, 1}, buffer), 2);
  EXPECT_EQ(buffer[0].object->name(), "near");
  EXPECT_EQ(buffer[1].object->name(), "mid");
  RaycastHit big[8];
  EXPECT_EQ(Physics::raycastNonAlloc({0, 0, 0}, {0, 0, 1}, big), 3);
  EXPECT_EQ(Physics::raycastNonAlloc({0, 0, 0}, {0, 1, 0}, big), 0);
}

TEST_F(RayQueries, LayerMasksAndTriggerModes) {
  box("ghost", {0, 0, 5}, {4, 4, 1})->getComponent<hv::BoxCollider>()->isTrigger = true;
  box("hidden", {0, 0, 10}, {4, 4, 1}, "Ignore Raycast");
  box("wall", {0, 0, 15}, {4, 4, 1}, "Walls");

  struct Case {
    uint32_t mask;
    QueryTriggers triggers;
    bool global;
    const char* expect;
  };
  const uint32_t walls = Physics::layerMask({"Walls"});
  const Case cases[] = {
      {Physics::kDefaultRaycastLayers, QueryTriggers::UseGlobal, true, "ghost"},
      {Physics::kDefaultRaycastLayers, QueryTriggers::UseGlobal, false, "wall"},
      {Physics::kDefaultRaycastLayers, QueryTriggers::Collide, false, "ghost"},
      {Physics::kDefaultRaycastLayers, QueryTriggers::Ignore, true, "wall"},
      {Physics::kAllLayers, QueryTriggers::Ignore, true, "hidden"},
      {walls, QueryTriggers::Collide, true, "wall"},
      {0, QueryTriggers::Collide, true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mask " << c.mask << " triggers " << static_cast<int>(c.triggers)
                                    << " global " << c.global);
    Physics::queriesHitTriggers = c.global;
    RaycastHit hit;
    bool got = Physics::raycast({0, 0, 0}, {0, 0, 1}, hit, INFINITY, c.mask, c.triggers);
    std::vector<Collider*> overlap = Physics::overlapSphere({0, 0, 5}, 0.1f, c.mask, c.triggers);
    Physics::queriesHitTriggers = true;
    ASSERT_EQ(got, c.expect != nullptr);
    if (got) {
      EXPECT_EQ(hit.object->name(), c.expect);
    }
    // The sphere sits inside the trigger only.
    bool ghostSeen = !overlap.empty();
    EXPECT_EQ(ghostSeen, c.expect && std::string(c.expect) == "ghost");
  }
  EXPECT_EQ(Physics::layerMask({"Walls", "Creatures"}),
            (1u << hv::Layers::nameToLayer("Walls")) | (1u << hv::Layers::nameToLayer("Creatures")));
  hv::LogCapture log;
  EXPECT_EQ(Physics::layerMask({"NoSuchLayer"}), 0u);
  EXPECT_TRUE(log.contains("NoSuchLayer"));
}

// Rays keep each collider's layer from one query to the next: an object moved
// to another layer counts for the very next ray, with no step in between.
TEST_F(RayQueries, ALayerChangeCountsForTheNextRay) {
  hv::SceneObject* nearWall = box("near", {0, 0, 5}, {4, 4, 1}, "Walls");
  box("far", {0, 0, 10}, {4, 4, 1}, "Walls");
  const uint32_t walls = Physics::layerMask({"Walls"});
  auto firstHit = [&]() -> std::string {
    RaycastHit hit;
    return Physics::raycast({0, 0, 0}, {0, 0, 1}, hit, INFINITY, walls) ? hit.object->name() : "nothing";
  };
  EXPECT_EQ(firstHit(), "near");
  nearWall->setLayer(hv::Layers::nameToLayer("Creatures"));
  EXPECT_EQ(firstHit(), "far");
  nearWall->setLayer(hv::Layers::nameToLayer("Walls"));
  EXPECT_EQ(firstHit(), "near");
}

using OverlapQueries = PhysicsFixture;

TEST_F(OverlapQueries, SphereIncludesASurfaceJustInsideAndExcludesOneJustOutside) {
  sphere("ball", {10, 0, 0}, 1);        // surface 9 from the origin
  box("crate", {0, 0, 20}, {2, 2, 2});  // surface 19
  hv::SceneObject* cap = object("pillar", {-30, 0, 0});
  cap->addComponent<hv::CapsuleCollider>()->height = 10;  // radius 0.5: surface 29.5
  hv::SceneObject* turned = box("turned", {0, 40, 0}, {2, 2, 2});
  turned->transform().setEulerAngles({0, 0, 45});  // corner points down: surface 40 - sqrt(2)
  Physics::syncTransforms();

  struct Case {
    float radius;
    std::vector<std::string> expect;
  };
  const float corner = 40 - std::sqrt(2.0f);
  const Case cases[] = {
      {8.99f, {}},
      {9.01f, {"ball"}},
      {19.01f, {"ball", "crate"}},
      {29.49f, {"ball", "crate"}},
      {29.51f, {"ball", "crate", "pillar"}},
      {corner - 0.01f, {"ball", "crate", "pillar"}},
      {corner + 0.01f, {"ball", "crate", "pillar", "turned"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.radius);
    EXPECT_EQ(names(Physics::overlapSphere({0, 0, 0}, c.radius)), c.expect);
  }
  // A sphere wholly inside a collider touches it.
  EXPECT_EQ(names(Physics::overlapSphere({0, 0, 20}, 0.1f)), std::vector<std::string>{"crate"});
}

TEST_F(OverlapQueries, ResultsFollowCreationOrderAndTheBufferKeepsTheFirst) {
  // Placed so that distance order and grid cell order both differ from creation order.
  const Vec3 spots[] = {{30, 0, 0}, {-30, 0, 0}, {0, 0, 5}, {0, 30, -30}, {5, -20, 20}};
  std::vector<std::string> created;
  for (int i = 0; i < 5; ++i) {
    created.push_back("s" + std::to_string(i));
    sphere(created.back(), spots[i], 1);
  }
  EXPECT_EQ(names(Physics::overlapSphere({0, 0, 0}, 60)), created);

  Collider* buffer[3] = {};
  ASSERT_EQ(Physics::overlapSphereNonAlloc({0, 0, 0}, 60, buffer), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(buffer[i]->sceneObject().name(), created[i]);
  EXPECT_EQ(Physics::overlapSphereNonAlloc({0, 0, 100}, 1, buffer), 0);

  // A disabled collider leaves the results; a destroyed one at once.
  world.findByName("s0")->getComponent<hv::SphereCollider>()->setEnabled(false);
  world.destroy(world.findByName("s1"));
  EXPECT_EQ(names(Physics::overlapSphere({0, 0, 0}, 60)), (std::vector<std::string>{"s2", "s3", "s4"}));

  // A newcomer takes a freed slot but still comes last; a collider enabled again
  // keeps its place.
  sphere("s5", {0, 0, -5}, 1);
  EXPECT_EQ(names(Physics::overlapSphere({0, 0, 0}, 60)), (std::vector<std::string>{"s2", "s3", "s4", "s5"}));
  world.findByName("s0")->getComponent<hv::SphereCollider>()->setEnabled(true);
  EXPECT_EQ(names(Physics::overlapSphere({0, 0, 0}, 60)),
            (std::vector<std::string>{"s0", "s2", "s3", "s4", "s5"}));
}

// How the crowd below is laid out: its height, and which colliders are scaled up
// and by how much. A tall crowd spans several of the overlap's cell rows; one
// scaled up throughout holds so many large colliders that they get cells of
// their own instead of being tried one by one.
struct CrowdLayout {
  const char* name;
  float height;
  int scaleEvery;
  float scale;
};
void PrintTo(const CrowdLayout& l, std::ostream* os) { *os << l.name; }
struct SphereCrowd : PhysicsFixture, ::testing::WithParamInterface<CrowdLayout> {};

// Every shape kind, turned, some on moving bodies: the sphere overlap must agree
// with the colliders' own nearest points, near the surface as well as far from it.
TEST_P(SphereCrowd, SphereAgreesWithNearestPoints) {
  const CrowdLayout layout = GetParam();
  hv::Random::seed(3);
  std::vector<Collider*> all;
  std::vector<hv::SceneObject*> movers;
  for (int i = 0; i < 160; ++i) {
    float h = layout.height * 0.5f;
    Vec3 at{hv::Random::range(-60.f, 60.f), hv::Random::range(-h, h), hv::Random::range(-60.f, 60.f)};
    hv::SceneObject* o = object("c" + std::to_string(i), at);
    Vec3 turn{hv::Random::range(0.f, 90.f), hv::Random::range(0.f, 90.f), 0};
    if (i % 10 != 2) o->transform().setEulerAngles(turn);  // half the boxes stay square to the axes
    switch (i % 5) {
      case 0: all.push_back(o->addComponent<hv::SphereCollider>()); break;
      case 1: {
        auto* cap = o->addComponent<hv::CapsuleCollider>();
        cap->height = hv::Random::range(1.f, 12.f);
        cap->direction = i % 3;
        all.push_back(cap);
        break;
      }
      case 2: all.push_back(o->addComponent<hv::BoxCollider>()); break;
      case 3: {
        auto* ramp = o->addComponent<hv::MeshCollider>();
        ramp->shape = hv::MeshShape::Ramp;
        ramp->size = {4, 2, 6};
        all.push_back(ramp);
        break;
      }
      case 4: {
        o->addComponent<hv::Rigidbody>()->isKinematic = true;
        auto* cap = o->addComponent<hv::CapsuleCollider>();
        cap->radius = 1;
        cap->height = 8;
        all.push_back(cap);
        movers.push_back(o);
        break;
      }
    }
    if (i % layout.scaleEvery == 0) o->transform().setLocalScale(Vec3(layout.scale));
  }
  step();
  for (hv::SceneObject* o : movers) o->transform().setPosition(o->transform().position() + Vec3(7, 0, -3));
  step();

  auto expected = [&](const Vec3& c, float r) { return touching(all, c, r); };
  for (int q = 0; q < 60; ++q) {
    float h = layout.height * 0.5f + 2;
    Vec3 c{hv::Random::range(-70.f, 70.f), hv::Random::range(-h, h), hv::Random::range(-70.f, 70.f)};
    // Radii right at some collider's surface, a little either side, and plain ones.
    Collider* near = all[static_cast<size_t>(q * 7) % all.size()];
    float d = glm::length(near->closestPoint(c) - c);
    for (float r :
         {d * 0.999f, d * 1.001f, d + 0.3f, std::max(0.f, d - 0.3f), hv::Random::range(0.f, 90.f)}) {
      SCOPED_TRACE(testing::Message() << "query " << q << " radius " << r);
      std::vector<std::string> want = expected(c, r);
      EXPECT_EQ(names(Physics::overlapSphere(c, r)), want);
      Collider* buffer[5] = {};
      int n = Physics::overlapSphereNonAlloc(c, r, buffer);
      ASSERT_EQ(static_cast<size_t>(n), std::min<size_t>(5, want.size()));
      for (int k = 0; k < n; ++k) EXPECT_EQ(buffer[k]->sceneObject().name(), want[static_cast<size_t>(k)]);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(OverlapQueries, SphereCrowd,
                         ::testing::Values(CrowdLayout{"Flat", 20, 7, 2.5f},
                                           CrowdLayout{"Tall", 300, 7, 2.5f},
                                           CrowdLayout{"ManyLarge", 20, 1, 9}),
                         [](const auto& info) { return std::string(info.param.name); });

// Bodies far outside the map (one carried thousands of units below the floor,
// one far off sideways) are still found, and so is everything on the map,
// exactly as a brute-force test has it.
TEST_F(OverlapQueries, BodiesFarOffTheMapAreStillFoundWithEverythingElse) {
  hv::Random::seed(5);
  floor();
  std::vector<Collider*> all;
  for (int i = 0; i < 60; ++i) {
    hv::SceneObject* o =
        object("p" + std::to_string(i), {hv::Random::range(-50.f, 50.f), 0, hv::Random::range(-50.f, 50.f)});
    o->addComponent<hv::Rigidbody>()->isKinematic = true;
    auto* cap = o->addComponent<hv::CapsuleCollider>();
    cap->height = 8;
    cap->center = {0, 4, 0};
    all.push_back(cap);
  }
  hv::SceneObject* fallen = sphere("fallen", {10, -40000, 5}, 1);
  fallen->addComponent<hv::Rigidbody>()->isKinematic = true;  // a dynamic one that far down is removed
  hv::SceneObject* thrown = sphere("thrown", {90000, 3, -20}, 2);
  thrown->addComponent<hv::Rigidbody>()->isKinematic = true;
  all.push_back(fallen->getComponent<Collider>());
  all.push_back(thrown->getComponent<Collider>());
  step();

  auto expected = [&](const Vec3& c, float r) { return touching(all, c, r); };
  struct Query {
    Vec3 at;
    float r;
  };
  std::vector<Query> queries = {{{10, -40000, 5}, 3}, {{90000, 0, -20}, 5}, {{10, -39990, 5}, 5}};
  for (int q = 0; q < 40; ++q)
    queries.push_back(
        {{hv::Random::range(-55.f, 55.f), hv::Random::range(1.f, 7.f), hv::Random::range(-55.f, 55.f)},
         hv::Random::range(1.f, 20.f)});
  for (const Query& q : queries) {
    SCOPED_TRACE(testing::Message() << q.at.x << "," << q.at.y << "," << q.at.z << " r " << q.r);
    std::vector<std::string> got;
    for (Collider* c : Physics::overlapSphere(q.at, q.r))
      if (c->sceneObject().name() != "floor") got.push_back(c->sceneObject().name());
    EXPECT_EQ(got, expected(q.at, q.r));
  }
  RaycastHit hit;
  ASSERT_TRUE(Physics::raycast({10, -39000, 5}, {0, -1, 0}, hit, 2000));
  EXPECT_EQ(hit.body, fallen);
  ASSERT_TRUE(Physics::raycast({0, 3, -20}, {1, 0, 0}, hit, 1e6f, Physics::kAllLayers));
  EXPECT_NE(hit.body, nullptr);
  ASSERT_TRUE(Physics::raycast({89000, 3, -20}, {1, 0, 0}, hit, 2000));
  EXPECT_EQ(hit.body, thrown);
  EXPECT_NEAR(hit.distance, 1000 - 2, 1e-2f);
}

// A map's shape: a floor spanning most cells, long walls (some of them triggers,
// on a layer of their own) and a crowd spanning more than one word of results.
// Walls and creatures leave, come back, move and are destroyed between queries;
// each time the sphere overlap must still give the brute-force answer in creation
// order, whole and cut to a small buffer, with masks and trigger modes.
TEST_F(OverlapQueries, MapCollidersComingAndGoingKeepTheExactAnswer) {
  hv::Random::seed(11);
  std::vector<Collider*> all;  // creation order
  all.push_back(floor()->getComponent<Collider>());
  auto addWall = [&](int i) {
    Vec3 at{hv::Random::range(-90.f, 90.f), 9, hv::Random::range(-90.f, 90.f)};
    hv::SceneObject* w =
        box("wall" + std::to_string(i), at, i % 2 ? Vec3(40, 18, 1) : Vec3(1, 18, 40), "Walls");
    if (i % 5 == 0) w->getComponent<hv::BoxCollider>()->isTrigger = true;
    if (i % 7 == 0) w->transform().setEulerAngles({0, 30, 0});
    all.push_back(w->getComponent<Collider>());
  };
  for (int i = 0; i < 30; ++i) addWall(i);
  for (int i = 0; i < 70; ++i) {
    hv::SceneObject* o =
        object("c" + std::to_string(i), {hv::Random::range(-90.f, 90.f), 4, hv::Random::range(-90.f, 90.f)},
               "Creatures");
    auto* cap = o->addComponent<hv::CapsuleCollider>();
    cap->radius = 1;
    cap->height = 8;
    all.push_back(cap);
  }
  Physics::syncTransforms();

  const uint32_t walls = Physics::layerMask({"Walls"});
  auto check = [&](const char* phase) {
    for (int q = 0; q < 12; ++q) {
      Vec3 c{hv::Random::range(-100.f, 100.f), hv::Random::range(-5.f, 25.f),
             hv::Random::range(-100.f, 100.f)};
      for (float r : {0.f, 5.f, 30.f, 90.f, 1e9f}) {
        for (auto [mask, triggers] : {std::pair{Physics::kAllLayers, QueryTriggers::Collide},
                                      std::pair{walls, QueryTriggers::Ignore}}) {
          SCOPED_TRACE(testing::Message() << phase << " query " << q << " radius " << r << " mask " << mask);
          std::vector<std::string> want;
          for (Collider* col : all) {
            if (!col->isActiveAndEnabled()) continue;
            if (!((mask >> col->sceneObject().layer()) & 1u)) continue;
            if (col->isTrigger && triggers == QueryTriggers::Ignore) continue;
            Vec3 d = col->closestPoint(c) - c;
            if (glm::dot(d, d) <= r * r) want.push_back(col->sceneObject().name());
          }
          EXPECT_EQ(names(Physics::overlapSphere(c, r, mask, triggers)), want);
          Collider* buffer[10] = {};
          int n = Physics::overlapSphereNonAlloc(c, r, buffer, mask, triggers);
          ASSERT_EQ(static_cast<size_t>(n), std::min<size_t>(10, want.size()));
          for (int k = 0; k < n; ++k)
            EXPECT_EQ(buffer[k]->sceneObject().name(), want[static_cast<size_t>(k)]);
        }
      }
    }
  };
  check("placed");
  for (int i = 1; i <= 30; i += 4) all[static_cast<size_t>(i)]->setEnabled(false);
  for (int i = 40; i < 60; i += 3) all[static_cast<size_t>(i)]->setEnabled(false);
  check("some disabled");
  for (int i = 1; i <= 30; i += 8) all[static_cast<size_t>(i)]->setEnabled(true);
  all[3]->sceneObject().transform().setPosition({0, 9, 0});
  for (int i = 0; i < 20; ++i) {
    world.destroy(&all.back()->sceneObject());
    all.pop_back();
  }
  for (int i = 30; i < 45; ++i) addWall(i);  // newcomers come last, in freed slots
  Physics::syncTransforms();
  check("re-enabled, moved, destroyed, added");
}

TEST_F(OverlapQueries, BoxHonoursItsRotation) {
  sphere("ball", {3, 0, 3}, 0.5f);
  hv::SceneObject* cap = object("capsule", {-3, 0, 3});
  cap->addComponent<hv::CapsuleCollider>()->radius = 0.5f;
  box("crate", {0, 0, -4.8f}, {1, 1, 1});

  const Vec3 half{4.5f, 0.5f, 0.25f};  // a long thin box along x
  struct Case {
    float yaw;
    std::vector<std::string> expect;
  };
  const Case cases[] = {
      {0, {}},
      {-45, {"ball"}},    // long axis along (1, 0, 1)
      {45, {"capsule"}},  // along (-1, 0, 1)
      {90, {"crate"}},    // along z: reaches the crate's face at z = -4.3
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.yaw);
    auto found = Physics::overlapBox({0, 0, 0}, half, hv::math::euler(0, c.yaw, 0));
    EXPECT_EQ(names(found), c.expect);
  }
}

}  // namespace

// Query boxes far beyond the grid, where cell numbers would leave int's range.
TEST_F(OverlapQueries, HugeAndFarSpheresStillSeeEveryCell) {
  sphere("ball", {10, 0, 0}, 1);
  box("crate", {0, 0, 40}, {2, 2, 2});  // a cell away from the ball
  struct Case {
    Vec3 center;
    float radius;
    std::vector<std::string> expect;
  };
  const std::vector<std::string> both{"ball", "crate"};
  const Case cases[] = {
      {{0, 0, 0}, 1e9f, both},       {{0, 0, 0}, 1e12f, both},   {{0, 0, 0}, 3e38f, both},
      {{-1e12f, 0, 0}, 2e12f, both}, {{1e12f, 0, 0}, 1e11f, {}}, {{0, 0, 3e10f}, 1e9f, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.center.x << "," << c.center.z << " radius " << c.radius);
    EXPECT_EQ(names(Physics::overlapSphere(c.center, c.radius)), c.expect);
  }
}
