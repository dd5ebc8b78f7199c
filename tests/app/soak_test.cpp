// The soak runner: what its world check finds, and a short seeded soak in which
// the player really plays (chooses, places, keeps a crowd) and the checks hold.
#include "app/soak.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "engine/core/scene_object.h"
#include "engine/core/templates.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A floor 200 x 4 x 200 whose top is y = 0: the map's box is y -4..0.
struct SoakWorld : ::testing::Test {
  hv::World world;
  SoakWorld() {
    world.useVirtualClock(60);
    hv::SceneObject* floor = world.createObject("Floor");
    floor->transform().setPosition({0, -2, 0});
    floor->addComponent<hv::BoxCollider>()->size = {200, 4, 200};
    world.frame();
  }
  hv::SceneObject* body(const std::string& name, const hv::Vec3& at) {
    hv::SceneObject* o = world.createObject(name);
    o->transform().setPosition(at);
    o->addComponent<hv::BoxCollider>()->size = {1, 1, 1};
    o->addComponent<hv::Rigidbody>()->isKinematic = true;
    return o;
  }
};

TEST_F(SoakWorld, TheMapsBoxIsWhatItsFixedCollidersFill) {
  body("Loose", {500, 500, 500});  // a rigid body is no part of the map
  world.frame();
  const halvane_app::MapBounds b = halvane_app::mapBounds(world);
  ASSERT_FALSE(b.empty);
  EXPECT_NEAR(b.min.x, -100, 1e-3);
  EXPECT_NEAR(b.min.y, -4, 1e-3);
  EXPECT_NEAR(b.max.y, 0, 1e-3);
  EXPECT_NEAR(b.max.z, 100, 1e-3);
}

TEST_F(SoakWorld, TheCheckNamesWhatIsWrongAndWhere) {
  const halvane_app::MapBounds bounds = halvane_app::mapBounds(world);
  struct Case {
    const char* name;
    std::function<hv::SceneObject*()> make;
    const char* expected;  // the start of the line; "" for none
  } cases[] = {
      {"a body standing on the floor",
       [&] {
         return body("Crate", {10, 1, 10});
       },
       ""},
      {"a body just inside the margin",
       [&] {
         return body("Crate", {100 + halvane_app::kOutsideMargin - 1, 1, 0});
       },
       ""},
      {"an interface thing far off, with no body",
       [&] {
         hv::SceneObject* o = world.createObject("Preview model");
         o->transform().setPosition({0, 5000, 0});
         return o;
       },
       ""},
      {"a body beyond the map",
       [&] {
         return body("Crate", {100 + halvane_app::kOutsideMargin + 1, 1, 0});
       },
       "out of the world"},
      {"a body fallen far below",
       [&] {
         return body("Barrel", {0, -900, 0});
       },
       "out of the world"},
      {"a position that is not a number",
       [&] {
         hv::SceneObject* o = world.createObject("Lost");
         o->transform().setPosition({kNaN, 0, 0});
         return o;
       },
       "position not finite"},
      {"a person below the floor",
       [&] {
         hv::SceneObject* tpl = world.templates().load("People/D-class");
         EXPECT_NE(tpl, nullptr);
         hv::SceneObject* o =
             world.instantiate(*tpl, {0, -4 - halvane_app::kBelowMargin - 1, 0}, hv::Quat(1, 0, 0, 0));
         return o;
       },
       "living thing below the map"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hv::SceneObject* o = c.make();
    ASSERT_NE(o, nullptr);
    const std::string id = "#" + std::to_string(o->instanceId());
    const std::string line = halvane_app::checkWorld(world, bounds);
    if (*c.expected == 0) {
      EXPECT_EQ(line, "");
    } else {
      EXPECT_EQ(line.rfind(c.expected, 0), 0u) << line;
      EXPECT_NE(line.find(id), std::string::npos) << "names the object: " << line;
    }
    world.destroy(o);
    world.frame();
  }
}

TEST(SoakGrowth, CountsMayRiseInTheWarmUpButNotPastTwiceItsPeakAfter) {
  halvane_app::GrowthCheck growth(1000);
  const size_t mb = size_t{1} << 20;
  auto counts = [](size_t objects, size_t bodies) {
    halvane_app::WorldCounts c;
    c.objects = objects;
    c.components["Rigidbody"] = bodies;
    return c;
  };
  // Anything goes while warming up, and nothing is bounded yet.
  EXPECT_TRUE(growth.sample(0, counts(100, 10), 50 * mb).empty());
  EXPECT_TRUE(growth.sample(500, counts(3000, 300), 80 * mb).empty());
  EXPECT_FALSE(growth.bounding());
  // After it: up to twice the peak plus the margin is fine...
  EXPECT_TRUE(growth.sample(1000, counts(7000, 800), 672 * mb).empty());
  EXPECT_TRUE(growth.bounding());
  // ...one more of each is growth, named by kind; a class the warm-up never saw
  // gets the margin alone.
  halvane_app::WorldCounts more = counts(7001, 801);
  more.components["Leaky"] = 201;
  const auto grown = growth.sample(2000, more, 673 * mb);
  std::vector<std::string> kinds;
  for (const auto& [kind, line] : grown) kinds.push_back(kind);
  EXPECT_EQ(kinds, (std::vector<std::string>{"objects", "Leaky", "Rigidbody", "memory"}));
  ASSERT_EQ(grown.size(), 4u);
  EXPECT_EQ(grown[0].second, "objects keep growing: 7001 live, the warm-up's peak was 3000");
  EXPECT_EQ(grown[1].second, "components Leaky keep growing: 201 live, the warm-up's peak was 0");
}

// The counts the player reports for one kind of action in the summary line.
long actions(const std::string& summary, const std::string& kind) {
  const size_t at = summary.find(" " + kind + "=");
  if (at == std::string::npos) return -1;
  return std::strtol(summary.c_str() + at + kind.size() + 2, nullptr, 10);
}

TEST(Soak, AShortSeededSoakPlaysThroughThePlayersPathsAndPasses) {
  char* buf = nullptr;
  size_t len = 0;
  std::FILE* f = open_memstream(&buf, &len);
  halvane_app::SoakOptions o;
  o.steps = 3000;
  o.seed = 1;
  o.reloadEvery = 1200;
  o.out = f;
  const int status = halvane_app::runSoak(o);
  std::fclose(f);
  const std::string out(buf, len);
  std::free(buf);
  EXPECT_EQ(status, 0) << out;
  ASSERT_EQ(out.rfind("soak: ok steps=3000 seed=1 ", 0), 0u) << out;
  // The catalogue was used, things were placed and the crowd was raised, all
  // through fingers on the screen; and the map was opened again.
  for (const char* kind : {"catalogue", "spawn", "crowd", "pan", "window", "reload"}) {
    SCOPED_TRACE(kind);
    EXPECT_GT(actions(out, kind), 0) << out;
  }
  EXPECT_NE(out.find("peak objects="), std::string::npos);
  EXPECT_GT(halvane_app::residentBytes(), 0u);
}

}  // namespace
