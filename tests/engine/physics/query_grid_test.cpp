// The query grid is brought up to date in place as colliders move: a collider
// that changed cells leaves the old ones and joins the new ones, the grid's box
// takes in the room around the map once a collider goes beyond the map's box,
// and a full build happens only when colliders come or go, one leaves the
// grid's box or comes back, or a cell runs out of room.
// However it got there, every query must give the brute-force answer, to the bit.
#include "engine/physics/internal/query_grid.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/core/random.h"
#include "engine/physics/internal/geometry.h"
#include "physics_fixture.h"

namespace {

using hv::Collider;
using hv::Physics;
using hv::QueryTriggers;
using hv::RaycastHit;
using hv::Rigidbody;
using hv::Vec3;
using physics_test::PhysicsFixture;

std::string numbered(const char* prefix, int i) {
  std::string s = prefix;
  s += std::to_string(i);
  return s;
}

struct QueryGrid : PhysicsFixture {
  std::vector<Collider*> all;  // registered colliders, in creation order
  struct Walker {
    Rigidbody* rb;
    Vec3 heading;
  };
  std::vector<Walker> walkers;
  std::vector<Collider*> reused;  // kept from one query to the next, as the game's searches keep theirs
  std::vector<hv::SceneObject*> reusedObjects;

  hv::PhysicsWorld& pw() { return world.service<hv::PhysicsWorld>(); }

  // A person as the templates have them: a kinematic body with a capsule 8 tall
  // standing on its feet; every third one has the capsule on a child object and
  // every fifth a second collider (a box at the head), so its body is a compound.
  Walker& walker(int i, const Vec3& feet) {
    hv::SceneObject* o = object(numbered("w", i), feet, "Creatures");
    auto* rb = o->addComponent<Rigidbody>();
    rb->setKinematic(true);
    hv::SceneObject* holder = o;
    if (i % 3 == 0) {
      holder = object(numbered("hull", i), feet, "Creatures");
      holder->transform().setParent(&o->transform());
    }
    auto* cap = holder->addComponent<hv::CapsuleCollider>();
    cap->radius = 1;
    cap->height = 8;
    cap->center = {0, 4, 0};
    all.push_back(cap);
    if (i % 5 == 0) {
      auto* head = o->addComponent<hv::BoxCollider>();
      head->size = {1.5f, 1.5f, 1.5f};
      head->center = {0, 8.5f, 0};
      all.push_back(head);
    }
    float a = hv::Random::range(0.f, 6.2831853f);
    walkers.push_back({rb, Vec3(std::cos(a), 0, std::sin(a)) * hv::Random::range(0.3f, 4.f)});
    return walkers.back();
  }
  Rigidbody* ball(int i, const Vec3& at) {
    Rigidbody* rb = PhysicsFixture::ball(numbered("b", i), at, hv::Random::range(0.5f, 2.f));
    all.push_back(rb->sceneObject().getComponent<Collider>());
    return rb;
  }
  hv::SceneObject* wall(int i, const Vec3& at, bool trigger) {
    hv::SceneObject* w = box(numbered(trigger ? "t" : "wall", i), at,
                             i % 2 ? Vec3(30, 18, 1) : Vec3(1, 18, 30), trigger ? "Triggers" : "Walls");
    w->getComponent<hv::BoxCollider>()->isTrigger = trigger;
    if (i % 4 == 0) w->transform().setEulerAngles({0, 25, 0});
    all.push_back(w->getComponent<Collider>());
    return w;
  }
  // Takes an object's colliders out of `all` and destroys it.
  void destroy(hv::SceneObject* o) {
    std::erase_if(all, [&](Collider* c) { return &c->sceneObject() == o || &c->bodyObject() == o; });
    std::erase_if(walkers, [&](const Walker& w) { return &w.rb->sceneObject() == o; });
    world.destroy(o);
  }

  // The brute-force answers, over `all` at the poses the physics world has.
  std::vector<std::string> touching(const Vec3& c, float r) {
    std::vector<std::string> out;
    for (Collider* col : all) {
      if (!col->alive()) continue;
      Vec3 d = col->closestPoint(c) - c;
      if (glm::dot(d, d) <= r * r) out.push_back(col->sceneObject().name());
    }
    return out;
  }
  struct Hit {
    Collider* c;
    float t;
    bool operator==(const Hit&) const = default;
  };
  std::vector<Hit> rayHits(const Vec3& o, const Vec3& direction, float maxT, bool triggers) {
    const Vec3 d = direction / glm::length(direction);
    std::vector<Hit> out;
    for (Collider* col : all) {
      if (!col->alive() || (col->isTrigger && !triggers)) continue;
      hv::physics_detail::ShapeDesc s;
      if (!pw().colliderShape(*col, s)) continue;
      float t;
      Vec3 n;
      if (hv::physics_detail::rayHit(s, o, d, maxT, t, n)) out.push_back({col, t});
    }
    std::sort(out.begin(), out.end(), [](const Hit& a, const Hit& b) {
      return a.t < b.t || (a.t == b.t && a.c->instanceId() < b.c->instanceId());
    });
    return out;
  }

  static std::vector<std::string> names(const std::vector<Collider*>& cs) {
    std::vector<std::string> out;
    for (Collider* c : cs) out.push_back(c->sceneObject().name());
    return out;
  }

  // Spheres of the radii the game asks for (and others) around walkers and at
  // random, and rays from the top of walkers' capsules towards others and at
  // random, against the brute force.
  void checkQueries(const std::string& when) {
    SCOPED_TRACE(when);
    for (int q = 0; q < 14; ++q) {
      Vec3 c;
      if (q % 2 == 0 && !walkers.empty())
        c = walkers[static_cast<size_t>(hv::Random::range(0, static_cast<int>(walkers.size())))]
                .rb->position() +
            Vec3(0, 4, 0);
      else
        c = {hv::Random::range(-160.f, 160.f), hv::Random::range(-5.f, 25.f),
             hv::Random::range(-160.f, 160.f)};
      const float radii[] = {6, 7, 25, hv::Random::range(0.f, 60.f)};
      const float r = radii[q % 4];
      SCOPED_TRACE(testing::Message() << "sphere at " << c.x << "," << c.y << "," << c.z << " radius " << r);
      const std::vector<Collider*> found =
          Physics::overlapSphere(c, r, Physics::kAllLayers, QueryTriggers::Collide);
      EXPECT_EQ(names(found), touching(c, r));
      // The same into reused buffers, objects beside their colliders, and the
      // one-collider test agreeing with the list on every collider there is
      // (triggers left out for every other query, so the filter is tried too).
      const QueryTriggers triggers = q % 3 == 0 ? QueryTriggers::Ignore : QueryTriggers::Collide;
      Physics::overlapSphere(c, r, reused, reusedObjects, Physics::kAllLayers, triggers);
      ASSERT_EQ(reusedObjects.size(), reused.size());
      for (size_t i = 0; i < reused.size(); ++i) EXPECT_EQ(reusedObjects[i], &reused[i]->sceneObject());
      if (triggers == QueryTriggers::Collide) {
        EXPECT_EQ(reused, found);
      }
      for (Collider* col : all) {
        const bool listed = std::find(reused.begin(), reused.end(), col) != reused.end();
        EXPECT_EQ(Physics::sphereHolds(*col, c, r, Physics::kAllLayers, triggers), listed)
            << col->sceneObject().name();
      }
    }
    for (int q = 0; q < 14 && walkers.size() > 1; ++q) {
      const Walker& from =
          walkers[static_cast<size_t>(hv::Random::range(0, static_cast<int>(walkers.size())))];
      const Walker& to = walkers[static_cast<size_t>(hv::Random::range(0, static_cast<int>(walkers.size())))];
      const Vec3 eye = from.rb->position() + Vec3(0, 8, 0);
      Vec3 dir = to.rb->position() + Vec3(0, 0.2f, 0) - eye;
      if (q % 3 == 2)
        dir = {hv::Random::range(-1.f, 1.f), hv::Random::range(-0.3f, 0.1f), hv::Random::range(-1.f, 1.f)};
      if (!(glm::length(dir) > 1e-3f)) continue;
      const float maxT = q % 4 == 3 ? 40.0f : q % 4 == 1 ? INFINITY : 1000.0f;
      SCOPED_TRACE(testing::Message() << "ray from " << eye.x << "," << eye.y << "," << eye.z << " along "
                                      << dir.x << "," << dir.y << "," << dir.z);
      const std::vector<Hit> want = rayHits(eye, dir, maxT, false);
      RaycastHit hit;
      const bool got = pw().raycast(eye, dir, &hit, maxT, Physics::kAllLayers, QueryTriggers::Ignore);
      ASSERT_EQ(got, !want.empty());
      if (got) {
        EXPECT_EQ((Hit{hit.collider, hit.distance}), want.front());
      }
      if (q % 4 == 0) {
        std::vector<RaycastHit> every;
        pw().raycastAll(eye, dir, maxT, Physics::kAllLayers, QueryTriggers::Collide, every);
        std::vector<Hit> gotAll;
        for (const RaycastHit& h : every) gotAll.push_back({h.collider, h.distance});
        EXPECT_EQ(gotAll, rayHits(eye, dir, maxT, true));
      }
    }
    // Box overlaps: balls (spheres) by the exact sphere test; anything else it
    // returns at least has its box touching the query's.
    for (int q = 0; q < 3; ++q) {
      const Vec3 c{hv::Random::range(-100.f, 100.f), hv::Random::range(0.f, 10.f),
                   hv::Random::range(-100.f, 100.f)};
      const Vec3 half{hv::Random::range(1.f, 20.f), hv::Random::range(1.f, 10.f),
                      hv::Random::range(1.f, 20.f)};
      hv::physics_detail::ShapeDesc box;
      box.kind = hv::physics_detail::ShapeKind::Box;
      box.position = c;
      box.half = half;
      std::vector<Collider*> got;
      pw().overlapBox(c, half, hv::Quat(1, 0, 0, 0), Physics::kAllLayers, QueryTriggers::Collide, got);
      std::vector<std::string> gotBalls, wantBalls;
      for (Collider* col : got) {
        if (dynamic_cast<hv::SphereCollider*>(col)) gotBalls.push_back(col->sceneObject().name());
        const hv::Bounds b = col->bounds();
        EXPECT_TRUE(b.max.x >= c.x - half.x && b.min.x <= c.x + half.x && b.max.z >= c.z - half.z &&
                    b.min.z <= c.z + half.z)
            << col->sceneObject().name();
      }
      for (Collider* col : all) {
        if (!col->alive() || !dynamic_cast<hv::SphereCollider*>(col)) continue;
        hv::physics_detail::ShapeDesc s;
        ASSERT_TRUE(pw().colliderShape(*col, s));
        const Vec3 d = hv::physics_detail::closestPoint(box, s.position) - s.position;
        if (glm::dot(d, d) <= s.half.x * s.half.x) wantBalls.push_back(col->sceneObject().name());
      }
      EXPECT_EQ(gotBalls, wantBalls);
    }
  }
};

TEST_F(QueryGrid, QueriesStayExactWhileCollidersMoveComeAndGo) {
  hv::Random::seed(21);
  all.push_back(floor()->getComponent<Collider>());
  std::vector<hv::SceneObject*> walls;
  for (int i = 0; i < 12; ++i)
    walls.push_back(wall(i, {hv::Random::range(-80.f, 80.f), 9, hv::Random::range(-80.f, 80.f)}, i % 4 == 1));
  int made = 0;
  for (; made < 160; ++made)
    walker(made, {hv::Random::range(-90.f, 90.f), 0, hv::Random::range(-90.f, 90.f)});
  std::vector<Rigidbody*> balls;
  for (int i = 0; i < 12; ++i)
    balls.push_back(ball(
        i, {hv::Random::range(-80.f, 80.f), hv::Random::range(2.f, 30.f), hv::Random::range(-80.f, 80.f)}));
  // Walkers at the map's edges walk out of its box and back, on the low side
  // (where the grid starts) and the high one: the grid's box grows to all the
  // room around the map, and is laid out afresh whenever a wall at the map's
  // edge moves; one walker goes far off the map altogether and comes back.
  Rigidbody* lowRb = walker(made++, {-95, 0, 10}).rb;
  Rigidbody* highRb = walker(made++, {95, 0, -10}).rb;
  Rigidbody* rover = walker(made++, {0, 0, 95}).rb;
  auto special = [&](const Walker& w) { return w.rb == lowRb || w.rb == highRb || w.rb == rover; };
  auto anyWalker = [&]() -> Walker& {
    for (;;) {
      Walker& w = walkers[static_cast<size_t>(hv::Random::range(0, static_cast<int>(walkers.size())))];
      if (!special(w)) return w;
    }
  };
  step();
  checkQueries("at the start");

  for (int s = 1; s <= 150; ++s) {
    const std::string when = "step " + std::to_string(s);
    for (Walker& w : walkers) {
      if (special(w)) continue;
      Vec3 p = w.rb->transform().position() + w.heading;
      if (std::fabs(p.x) > 95) w.heading.x = -w.heading.x;
      if (std::fabs(p.z) > 95) w.heading.z = -w.heading.z;
      if (s % 9 != 0 || (&w - walkers.data()) % 2 == 0) w.rb->transform().setPosition(p);  // some stand still
    }
    const float out = 20.0f * std::sin(static_cast<float>(s) * 0.11f);
    lowRb->transform().setPosition({-95 - std::fabs(out) * 2.5f, 0, 10});
    highRb->transform().setPosition({95 + std::fabs(out) * 2.5f, 0, -10});
    rover->transform().setPosition(s >= 40 && s < 70 ? Vec3(3000, 0, 95) : Vec3(0, 0, 95));
    // Teleports across the map.
    if (s % 7 == 0)
      for (int k = 0; k < 5; ++k)
        anyWalker().rb->transform().setPosition(
            {hv::Random::range(-90.f, 90.f), 0, hv::Random::range(-90.f, 90.f)});
    // A crowd squeezes into one place, more than a cell has room for, and
    // scatters again.
    if (s == 50 || s == 51)
      for (size_t k = 0; k < 90 && k < walkers.size(); ++k)
        if (!special(walkers[k]))
          walkers[k].rb->transform().setPosition({40.0f + 0.05f * static_cast<float>(k), 0, -40.0f});
    // A wall moves (the map's fixed box moves with it at the edge).
    if (s % 20 == 0) walls[0]->transform().setPosition({hv::Random::range(-99.f, 99.f), 9, 99});
    // Colliders come and go.
    if (s % 10 == 3) {
      for (int k = 0; k < 3; ++k)
        walker(made++, {hv::Random::range(-90.f, 90.f), 0, hv::Random::range(-90.f, 90.f)});
      balls.push_back(ball(made++, {hv::Random::range(-80.f, 80.f), 20, hv::Random::range(-80.f, 80.f)}));
    }
    if (s % 10 == 6) {
      for (int k = 0; k < 3; ++k) destroy(&anyWalker().rb->sceneObject());
      step();
      checkQueries(when + ", after a step with fewer colliders");
      // Destroyed and not yet freed: queries leave it out at once.
      destroy(&anyWalker().rb->sceneObject());
      checkQueries(when + ", just after a destroy");
    }
    step();
    checkQueries(when);
    if (HasFailure()) return;
  }
}

// A walker crossing cells in every direction (and the rows of the sphere lists,
// by climbing) is found where it is and not where it was.
TEST_F(QueryGrid, AWalkerIsFoundInEachCellItCrosses) {
  all.push_back(floor()->getComponent<Collider>());
  for (int i = 0; i < 40; ++i) walker(i, {-80.0f + 4.0f * static_cast<float>(i), 0, 60});  // company
  Rigidbody* w = walker(100, {0, 0, 0}).rb;
  const Vec3 path[] = {{0, 0, 0},    {17, 0, 0},    {17, 0, 17},   {-17, 0, 17}, {-17, 0, -40},
                       {60, 0, -40}, {60, 70, -40}, {60, 140, 30}, {60, 0, 30},  {0, 0, 0}};
  Vec3 was = path[0];
  for (const Vec3& p : path) {
    for (int k = 1; k <= 8; ++k) {
      const Vec3 at = glm::mix(was, p, static_cast<float>(k) / 8.0f);
      w->transform().setPosition(at);
      step();
      SCOPED_TRACE(testing::Message() << "at " << at.x << "," << at.y << "," << at.z);
      std::vector<std::string> here = names(Physics::overlapSphere(at + Vec3(0, 4, 0), 1.5f));
      EXPECT_NE(std::find(here.begin(), here.end(), "w100"), here.end());
      EXPECT_EQ(here, touching(at + Vec3(0, 4, 0), 1.5f));
      RaycastHit hit;
      ASSERT_TRUE(Physics::raycast(at + Vec3(-10, 4, 0), {1, 0, 0}, hit, 20));
      EXPECT_EQ(hit.body, &w->sceneObject());
      EXPECT_EQ(names(Physics::overlapSphere(was + Vec3(0, 4, 0), 25)), touching(was + Vec3(0, 4, 0), 25));
    }
    was = p;
  }
}

// The grid spans the fixed colliders' box with a margin (a quarter of its size).
// A wall moving outwards stretches that box: a walker standing just outside it
// (and so on the list every query tries) is inside once the wall has moved far
// enough, and outside again when it moves back, without moving itself. Two
// bodies far off either side keep the grid cut to that box, so its cells keep
// their number and size and the grid is moved rather than built anew.
TEST_F(QueryGrid, TheMapGrowingTakesInWhatWasOutsideIt) {
  all.push_back(floor()->getComponent<Collider>());       // x from -100 to 100
  hv::SceneObject* moving = wall(1, {103, 9, 0}, false);  // 30 wide along x
  for (int i = 0; i < 30; ++i) walker(i, {-60.0f + 4.0f * static_cast<float>(i), 0, 20});
  // Its capsule reaches x = 171.5: inside the grid's box while the wall's
  // centre is beyond x = 102.2 (the box ends at 1.25 (x + 15) + 25).
  Rigidbody* still = walker(100, {170.5f, 0, 5}).rb;
  for (float x : {-1000.0f, 1000.0f}) {
    hv::SceneObject* pin = sphere(x < 0 ? "west" : "east", {x, 3, 0}, 1);
    pin->addComponent<Rigidbody>()->setKinematic(true);
    all.push_back(pin->getComponent<Collider>());
  }
  step();
  checkQueries("at the start, the walker inside");
  for (int s = 0; s < 40; ++s) {
    const float x = 101.8f + 1.0f * std::sin(static_cast<float>(s) * 0.7f);
    moving->transform().setPosition({x, 9, 0});
    for (Walker& w : walkers)
      if (w.rb != still)
        w.rb->transform().setPosition(w.rb->transform().position() + Vec3(0, 0, s % 2 ? 1.5f : -1.5f));
    step();
    SCOPED_TRACE("step " + std::to_string(s) + ", the wall at " + std::to_string(x));
    for (float r : {0.5f, 2.0f, 6.0f, 25.0f}) {
      const Vec3 c = still->position() + Vec3(r < 1 ? 1.2f : 3.0f, 4, 0);
      EXPECT_EQ(names(Physics::overlapSphere(c, r)), touching(c, r)) << "radius " << r;
    }
    RaycastHit hit;
    ASSERT_TRUE(Physics::raycast(still->position() + Vec3(8, 4, 0), {-1, 0, 0}, hit, 30));
    EXPECT_EQ(hit.body, &still->sceneObject());
    checkQueries("the rest");
    if (HasFailure()) return;
  }
}

// A cell number is clamped while still a float: NaN, infinities and values far
// beyond int's range land on the first or last cell, never outside the grid.
TEST(QueryGridCells, ACellNumberIsAlwaysOnTheGrid) {
  using hv::physics_detail::QueryGrid;
  const struct {
    float x;
    int top;
    int want;
  } cases[] = {
      {0.0f, 9, 0}, {0.99f, 9, 0},    {1.0f, 9, 1},      {4.5f, 9, 4},         {8.999f, 9, 8},
      {9.0f, 9, 9}, {9.5f, 9, 9},     {-0.5f, 9, 0},     {-1e30f, 9, 0},       {1e30f, 9, 9},
      {NAN, 9, 0},  {INFINITY, 9, 9}, {-INFINITY, 9, 0}, {3e9f, 70000, 70000}, {5.0f, 0, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(QueryGrid::clampedCell(c.x, c.top), c.want) << c.x << " of " << c.top;
}

// Cells are 16 wide, doubled while there would be more than 65,536 of them; an
// axis without a finite extent has one cell, and a box of any size ends up
// within the limit.
TEST(QueryGridCells, TheCellsGrowUntilTheyAreFewEnough) {
  using hv::physics_detail::QueryGrid;
  float cell = 0;
  int n[3];
  EXPECT_EQ(QueryGrid::gridCells({{0, 0, 0}, {150, 10, 150}}, cell, n), 100u);
  EXPECT_EQ(cell, 16.0f);
  EXPECT_EQ((std::vector<int>{n[0], n[1], n[2]}), (std::vector<int>{10, 1, 10}));
  // At 16 that would be 313 x 1 x 313 cells.
  EXPECT_EQ(QueryGrid::gridCells({{-2500, 0, -2500}, {2500, 10, 2500}}, cell, n), 157u * 157u);
  EXPECT_EQ(cell, 32.0f);
  EXPECT_EQ((std::vector<int>{n[0], n[1], n[2]}), (std::vector<int>{157, 1, 157}));
  EXPECT_EQ(QueryGrid::gridCells({{0, 0, 0}, {INFINITY, 10, NAN}}, cell, n), 1u);
  EXPECT_EQ(cell, 16.0f);
  EXPECT_LE(QueryGrid::gridCells({{-1e30f, 0, 0}, {1e30f, 1, 1}}, cell, n), 65536u);
  EXPECT_GE(n[0], 1);
}

}  // namespace
