// The mesh built from a map's static colliders: floors walkable, solids cut out,
// islands removed, settings read from the config file.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "engine/base/log.h"
#include "engine/nav/nav_config.h"
#include "nav_support.h"
#include "support/temp_dir.h"

namespace {

using hv::MeshShape;
using hv::Vec3;
using navtest::floorSlab;
using navtest::meshBox;
using navtest::solidBox;

// Builds navigation meshes and checks what can be walked on them, then checks how navigation
// settings are read from text and from disk. Some tests place colliders in a World and let its
// NavWorld service collect them, so the objects must exist before the build. Others hand a NavMesh
// a ready-made NavBuildInput, which allows sizes and settings to be varied without a scene.
// Failures are counted with a LogCapture, created ahead of the call it watches, and the expected
// result is often exactly one error line.
struct FloorCase {
  const char* name;
  MeshShape shape;
  bool boxColliderObstacle;
};

class FloorAndBlock : public ::testing::TestWithParam<FloorCase> {};

// A 60 x 60 floor with a solid 10 x 10 x 10 block in its middle.
TEST_P(FloorAndBlock, FloorIsWalkableAndTheBlockIsCutOut) {
  const FloorCase& fc = GetParam();
  hv::World world;
  // Both floors have their surface at y = 0: the plane has no thickness, and the slab is one unit
  // thick with its centre half a unit lower. One table of probes therefore serves both.
  if (fc.shape == MeshShape::Plane)
    meshBox(world, {0, 0, 0}, {60, 0, 60}, MeshShape::Plane);
  else
    floorSlab(world, {0, 0, 0}, 60, 60);
  // Centred at y = 5 with height 10, the block stands on the floor and covers -5 to 5 in x and z,
  // whichever collider type supplies it.
  if (fc.boxColliderObstacle)
    solidBox(world, {0, 5, 0}, {10, 10, 10});
  else
    meshBox(world, {0, 5, 0}, {10, 10, 10});
  auto& nav = world.service<hv::NavWorld>();
  ASSERT_TRUE(nav.buildNow());
  const hv::NavMesh& mesh = nav.mesh();
  EXPECT_GT(mesh.tileCount(), 1) << "a 60-unit floor spans several 32-unit tiles";

  struct Probe {
    Vec3 p;
    bool walkable;
    const char* what;
  };
  // The floor ends at 30 and the block's face is at 5, so x = 5.4 is open floor only 0.4 from the
  // face, while x = 40 is 10 past the edge.
  const Probe probes[] = {
      {{-20, 0, -20}, true, "open floor"},
      {{20, 0, 25}, true, "near the floor's far edge"},
      {{15, 0, -3}, true, "beside the block, clear of it"},
      {{0, 0, 0}, false, "inside the block, on the floor under it"},
      {{3, 0, 4}, false, "inside the block, off centre"},
      {{5.4f, 0, 0}, false, "within a walker's radius of the block"},
      {{0, 10, 0}, false, "the block's top: a small island"},
      {{40, 0, 0}, false, "beyond the floor"},
  };
  for (const Probe& pr : probes)
    EXPECT_EQ(mesh.isWalkable(pr.p, 1.0f), pr.walkable) << fc.name << ": " << pr.what;
  EXPECT_GT(mesh.islandPolysRemoved(), 0) << "the block's top was removed as an island";

  const hv::NavPath path = mesh.findPath({-20, 0, 0}, {20, 0, 0});
  ASSERT_EQ(path.status, hv::NavPathStatus::Complete);
  // This looks at corners only, so a path with just its two ends would pass even if it ran
  // straight through the block; the length check below catches that.
  for (const Vec3& c : path.corners)
    EXPECT_FALSE(std::abs(c.x) < 5.5f && std::abs(c.z) < 5.5f)
        << "a corner inside the block: " << c.x << "," << c.z;
  // The straight line is 40 long. Round a bare 10-unit block the shortest way is about 15.8 + 10 +
  // 15.8 = 41.6, so 40.5 separates the two.
  EXPECT_GT(path.length(), 40.5f) << "the path goes round the block";
}

// The test name comes from the shape alone, because gtest allows neither spaces nor commas in it.
// Names must also be unique, so a second case with the same shape needs a different naming rule.
INSTANTIATE_TEST_SUITE_P(
    Shapes, FloorAndBlock,
    ::testing::Values(FloorCase{"slab floor, mesh block", MeshShape::Box, false},
                      FloorCase{"plane floor, box collider block", MeshShape::Plane, true}),
    [](const auto& info) { return std::string(info.param.shape == MeshShape::Plane ? "Plane" : "Slab"); });

TEST(NavMeshBuild, LeavesOutTriggersBodiesAndWalkers) {
  hv::World world;
  floorSlab(world, {0, 0, 0}, 40, 40);
  hv::SceneObject* trigger = solidBox(world, {-10, 5, 0}, {6, 10, 6});
  trigger->getComponent<hv::BoxCollider>()->isTrigger = true;
  hv::SceneObject* crate = solidBox(world, {10, 2, 0}, {6, 4, 6});
  crate->addComponent<hv::Rigidbody>();
  auto& nav = world.service<hv::NavWorld>();
  // Collecting separately from building shows which objects were taken: three have colliders, and
  // one shape must come back.
  const hv::NavBuildInput in = nav.collectGeometry();
  EXPECT_EQ(in.shapes.size(), 1u) << "only the floor is map geometry";
  ASSERT_TRUE(nav.buildNow());
  // Both points are at the middle of a left-out object's footprint, where a solid that counted
  // would have cut the floor away.
  EXPECT_TRUE(nav.mesh().isWalkable({-10, 0, 0}, 1));
  EXPECT_TRUE(nav.mesh().isWalkable({10, 0, 0}, 1));
}

TEST(NavMeshBuild, NoGeometryIsOneErrorAndAnEmptyMesh) {
  hv::World world;
  hv::LogCapture log;
  auto& nav = world.service<hv::NavWorld>();
  EXPECT_FALSE(nav.buildNow());
  EXPECT_TRUE(nav.mesh().empty());
  // The count is taken before the queries below, so it covers the build alone.
  EXPECT_EQ(log.errors().size(), 1u);
  Vec3 out;
  EXPECT_FALSE(nav.mesh().samplePosition({0, 0, 0}, 10, out));
  EXPECT_EQ(nav.mesh().findPath({0, 0, 0}, {1, 0, 1}).status, hv::NavPathStatus::None);
}

TEST(NavMeshBuild, RebuildPicksUpChangedGeometry) {
  hv::World world;
  floorSlab(world, {0, 0, 0}, 40, 40);
  auto& nav = world.service<hv::NavWorld>();
  ASSERT_TRUE(nav.buildNow());
  ASSERT_TRUE(nav.mesh().isWalkable({0, 0, 0}, 1));
  // Copied as a number, since the rebuild changes the mesh's own value. The test asks only that it
  // differs, not that it grows.
  const uint64_t before = nav.mesh().version();
  solidBox(world, {0, 5, 0}, {12, 10, 12});
  ASSERT_TRUE(nav.mesh().rebuild());
  EXPECT_NE(nav.mesh().version(), before);
  EXPECT_FALSE(nav.mesh().isWalkable({0, 0, 0}, 1));
}

// A box floor of this scale whose top is at y = 0, as a map's scaled floor gives it.
hv::NavBuildInput scaledFloor(const Vec3& scale) {
  hv::NavGeometry g;
  g.shape = hv::NavGeometry::Shape::Box;
  g.toWorld = hv::Mat4(1.0f);
  g.toWorld[0][0] = scale.x;
  g.toWorld[1][1] = scale.y;
  g.toWorld[2][2] = scale.z;
  // The fourth column is the translation. With scale.y = 2 the centre goes to y = -1, and the box
  // reaches from -2 up to 0.
  g.toWorld[3] = hv::Vec4(0, -scale.y * 0.5f, 0, 1);
  hv::NavBuildInput in;
  in.shapes.push_back(g);
  return in;
}

// Every accepted detail sample distance builds; below one cell the surface keeps
// its polygons' own heights.
TEST(NavMeshBuild, SmallDetailSampleDistancesBuild) {
  for (float dist : {0.0f, 0.05f, 0.3f, 0.5f, 0.89f, 0.9f, 1.0f, 6.0f, 100.0f}) {
    hv::NavConfig cfg;
    cfg.detailSampleDistance = dist;
    hv::NavMesh mesh;
    // A new capture for each distance ties any error to the value being tried.
    hv::LogCapture log;
    ASSERT_TRUE(mesh.build(scaledFloor({60, 2, 60}), cfg)) << dist;
    EXPECT_TRUE(log.errors().empty()) << dist;
    EXPECT_TRUE(mesh.isWalkable({10, 0, 10}, 1)) << dist;
    EXPECT_EQ(mesh.findPath({-20, 0, -20}, {20, 0, 20}).status, hv::NavPathStatus::Complete) << dist;
  }
}

// Floors of hostile sizes build over a bounded world: one error line, a bounded
// tile count, the part near the origin walkable.
TEST(NavMeshBuild, HugeGeometryIsClippedToABoundedWorld) {
  hv::NavConfig coarse;  // coarse cells keep the bounded world quick to build
  coarse.cellSize = 10;
  coarse.cellHeight = 1;
  coarse.tileSize = 16;
  coarse.agentRadius = 0;
  coarse.agentHeight = 4;
  coarse.minIslandArea = 0;
  struct Case {
    const char* name;
    Vec3 scale;
    hv::NavConfig cfg;
  };
  // The narrowest floor is 55 wide and so reaches 27.5 from the origin, which keeps the probe at
  // (20, 0, 20) on every floor here. 1e30 still fits a float, but its square does not, so an area
  // worked out in floats would overflow to infinity.
  const Case cases[] = {
      {"long floor, default cells", {55, 2, 1e9f}, hv::NavConfig{}},
      {"wide floor, default cells", {1e5f, 2, 60}, hv::NavConfig{}},
      {"1e7 square, coarse cells", {1e7f, 2, 1e7f}, coarse},
      {"1e30 square, tall, coarse cells", {1e30f, 1e9f, 1e30f}, coarse},
  };
  for (const Case& c : cases) {
    hv::NavMesh mesh;
    hv::LogCapture log;
    ASSERT_TRUE(mesh.build(scaledFloor(c.scale), c.cfg)) << c.name;
    // This must stop the test on failure, because the next line indexes the first error.
    ASSERT_EQ(log.errors().size(), 1u) << c.name;
    EXPECT_NE(log.errors()[0].find("left out"), std::string::npos) << log.errors()[0];
    EXPECT_LE(mesh.tileCount(), 64 * 64) << c.name;
    EXPECT_GT(mesh.tileCount(), 0) << c.name;
    EXPECT_TRUE(mesh.isWalkable({0, 0, 0}, 2)) << c.name;
    EXPECT_TRUE(mesh.isWalkable({20, 0, 20}, 2)) << c.name;
  }
}

// The name is used directly as the gtest name, so it must be unique and free of spaces.
struct ConfigCase {
  const char* name;
  const char* text;
  float agentRadius;  // what the read settings hold afterwards
  float cellSize;
};

class BadConfig : public ::testing::TestWithParam<ConfigCase> {};

TEST_P(BadConfig, GivesOneErrorLineAndDefaults) {
  const ConfigCase& c = GetParam();
  hv::LogCapture log;
  const hv::NavConfig cfg = hv::parseNavConfig(c.text, "navigation.json");
  ASSERT_EQ(log.errors().size(), 1u) << c.name;
  EXPECT_NE(log.errors()[0].find("navigation.json"), std::string::npos) << log.errors()[0];
  EXPECT_FLOAT_EQ(cfg.agentRadius, c.agentRadius) << c.name;
  EXPECT_FLOAT_EQ(cfg.cellSize, c.cellSize) << c.name;
  // Holds for every case, including the one whose text sets tileSize to 5: that value is refused
  // and the default stays.
  EXPECT_EQ(cfg.tileSize, hv::NavConfig{}.tileSize) << c.name;
}

// Expected values come from a default-constructed config, so the table follows the defaults if
// they change.
const hv::NavConfig kDefaults;
// The first four texts are rejected whole. The last two fall back key by key: agentRadius -3 gives
// way to the default while cellSize 0.25 from the same text is kept, and all the complaints share
// one line.
INSTANTIATE_TEST_SUITE_P(
    Files, BadConfig,
    ::testing::Values(
        ConfigCase{"NotJson", "{ agentRadius: 1", kDefaults.agentRadius, kDefaults.cellSize},
        ConfigCase{"NotAnObject", "[1, 2]", kDefaults.agentRadius, kDefaults.cellSize},
        ConfigCase{"NoFormat", R"({"agentRadius": 2})", kDefaults.agentRadius, kDefaults.cellSize},
        ConfigCase{"WrongFormat", R"({"format": 7, "agentRadius": 2})", kDefaults.agentRadius,
                   kDefaults.cellSize},
        ConfigCase{"WrongTypeKeepsTheGoodKeys", R"({"format": 1, "agentRadius": 1.5, "cellSize": "fine"})",
                   1.5f, kDefaults.cellSize},
        ConfigCase{"SeveralBadValuesStillOneLine",
                   R"({"format": 1, "agentRadius": -3, "tileSize": 5, "cellSize": 0.25, "colour": 1})",
                   kDefaults.agentRadius, 0.25f}),
    [](const auto& info) { return std::string(info.param.name); });

// Values exactly at a documented bound are read without an error line.
TEST(NavConfigFile, ValuesAtTheBoundsAreAccepted) {
  struct Case {
    const char* text;
    // A pointer to member lets one loop check a different setting in each case.
    float hv::NavConfig::*member;
    float expected;
  };
  // 0.05f is really about 0.0500000007, slightly more than the double 0.05. Comparing a parsed
  // double with a float bound would therefore refuse a value written exactly at the limit.
  const Case cases[] = {
      {R"({"format": 1, "cellSize": 0.05})", &hv::NavConfig::cellSize, 0.05f},
      {R"({"format": 1, "cellHeight": 0.05})", &hv::NavConfig::cellHeight, 0.05f},
      {R"({"format": 1, "agentHeight": 0.1})", &hv::NavConfig::agentHeight, 0.1f},
      {R"({"format": 1, "edgeMaxError": 0.1})", &hv::NavConfig::edgeMaxError, 0.1f},
      {R"({"format": 1, "cellSize": 10})", &hv::NavConfig::cellSize, 10.0f},
      {R"({"format": 1, "agentMaxSlope": 89})", &hv::NavConfig::agentMaxSlope, 89.0f},
  };
  for (const Case& c : cases) {
    hv::LogCapture log;
    const hv::NavConfig cfg = hv::parseNavConfig(c.text, "navigation.json");
    // gtest evaluates the streamed message only on failure, so front() is not called on an empty
    // list.
    EXPECT_TRUE(log.errors().empty()) << c.text << ": " << log.errors().front();
    EXPECT_EQ(cfg.*c.member, c.expected) << c.text;
  }
  hv::LogCapture log;
  // 0.0499 is just under the 0.05 limit, and 1e300 is beyond what a float can hold (about 3.4e38).
  // Two bad values in one text still give one line.
  hv::parseNavConfig(R"({"format": 1, "cellSize": 0.0499, "cellHeight": 1e300})", "navigation.json");
  EXPECT_EQ(log.errors().size(), 1u) << "just below a bound and far beyond one are still refused";
}

TEST(NavConfigFile, MissingFileIsOneErrorAndTheShippedFileReadsClean) {
  hvtest::TempDir dir;
  {
    // The inner scope ends this capture before the next begins, keeping the expected missing-file
    // error out of the second count. Nothing is written to the temporary directory, so the load
    // has no file to find.
    hv::LogCapture log;
    const hv::NavConfig cfg = hv::loadNavConfig(dir / "navigation.json");
    EXPECT_EQ(log.errors().size(), 1u);
    EXPECT_EQ(cfg, hv::NavConfig{});
  }
  hv::LogCapture log;
  hv::loadNavConfig(hv::defaultNavConfigPath());
  EXPECT_TRUE(log.errors().empty()) << log.errors().front();
}

}  // namespace
