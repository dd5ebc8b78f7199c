// Catalogue pictures drawn off-screen from templates: framing, background, and
// the templates that cannot give a picture.
#include "app/pictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <set>

#include "engine/base/log.h"
#include "engine/core/scene.h"
#include "engine/core/templates.h"
#include "engine/core/world.h"
#include "engine/platform/image.h"
#include "engine/render/window.h"
#include "support/temp_dir.h"

using namespace halvane_app;

namespace {

constexpr int kSize = 64;

void registerTemplate(hv::World& world, const std::string& path, const std::string& object) {
  world.templates().registerSource(path, R"({"format": 1, "object": )" + object + "}");
}

// A lit cube standing on the origin, a little wider than tall.
const char* kCube = R"({"name": "PictureCube", "children": [
  {"name": "Box", "position": [0, 1, 0], "scale": [2.5, 2, 2],
   "components": [{"type": "MeshFilter", "mesh": "builtin:Cube"}, {"type": "MeshRenderer"}]}]})";

int channelDistance(const uint8_t* p, const uint8_t* q) {
  return std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]);
}

class Pictures : public ::testing::Test {
 protected:
  void SetUp() override {
    hv::WindowOptions o;
    o.width = o.height = kSize * PictureStudio::supersample(kSize);
    o.vsync = false;
    window = hv::Window::create(o);
    ASSERT_NE(window, nullptr) << "needs SDL_VIDEODRIVER=offscreen (set by ctest)";
    world = std::make_unique<hv::World>();
    world->useVirtualClock(60);
    registerTemplate(*world, "Test/PictureCube", kCube);
  }
  void TearDown() override {
    world.reset();
    window.reset();
  }

  // Pixels that differ from the background by more than a rounding step.
  static bool isObject(const hv::Image& img, int x, int y) {
    uint8_t back[3];
    pictureBackground(x, y, img.width, back);
    return channelDistance(&img.rgba[(size_t(y) * img.width + x) * 4], back) > 6;
  }

  hvtest::TempDir dir;
  std::unique_ptr<hv::Window> window;
  std::unique_ptr<hv::World> world;
};

TEST_F(Pictures, CubeIsCentredFillsMostOfTheSquareAndLeavesTheEdgesToTheBackground) {
  hv::LogCapture log;
  ASSERT_EQ(writeCataloguePictures(*world, {"Test/PictureCube"}, dir.path(), kSize), 0);
  EXPECT_TRUE(log.errors().empty()) << log.errors().front();
  EXPECT_TRUE(log.contains("Catalogue picture: Test/PictureCube -> "));

  auto img = hv::loadImageFile(dir / "PictureCube.png");
  ASSERT_TRUE(img.has_value());
  ASSERT_EQ(img->width, kSize);
  ASSERT_EQ(img->height, kSize);

  int x0 = kSize, x1 = -1, y0 = kSize, y1 = -1;
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x)
      if (isObject(*img, x, y))
        x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
  ASSERT_GE(x1, 0) << "the cube is nowhere in the picture";
  EXPECT_TRUE(isObject(*img, kSize / 2, kSize / 2)) << "the middle shows the cube";
  // Centred, and its larger side covers about 80 % of the picture.
  EXPECT_NEAR((x0 + x1) / 2.0, (kSize - 1) / 2.0, 2.0);
  EXPECT_NEAR((y0 + y1) / 2.0, (kSize - 1) / 2.0, 2.0);
  const int larger = std::max(x1 - x0, y1 - y0) + 1;
  EXPECT_NEAR(larger, 0.8 * kSize, 0.06 * kSize);
  // The border is untouched background all round.
  for (int i = 0; i < kSize; ++i)
    for (auto [x, y] : {std::pair{i, 0}, {i, kSize - 1}, {0, i}, {kSize - 1, i}})
      ASSERT_FALSE(isObject(*img, x, y)) << "at " << x << "," << y;
  // The faces in view are lit differently, so the shading shows the shape.
  std::set<int> shades;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x)
      if (isObject(*img, x, y)) shades.insert(img->rgba[(size_t(y) * kSize + x) * 4] / 24);
  EXPECT_GE(shades.size(), 3u);
  // The gradient is lighter behind the object than at the corners.
  uint8_t corner[3], middle[3];
  pictureBackground(0, 0, kSize, corner);
  pictureBackground(kSize / 2, kSize / 2, kSize, middle);
  EXPECT_GT(channelDistance(middle, corner), 60);
}

TEST_F(Pictures, TemplatesThatGiveNoPictureAreErrorLinesAndTheRestAreStillMade) {
  registerTemplate(*world, "Test/NoRenderers",
                   R"({"name": "NoRenderers", "components": [{"type": "BoxCollider"}],
                       "children": [{"name": "Hidden", "active": false, "components": [
                         {"type": "MeshFilter", "mesh": "builtin:Cube"}, {"type": "MeshRenderer"}]}]})");
  registerTemplate(*world, "Test/SameName", kCube);  // object name taken by Test/PictureCube
  hv::LogCapture log;
  const int failures = writeCataloguePictures(
      *world, {"Test/NoRenderers", "Test/Missing", "Test/PictureCube", "Test/SameName"}, dir.path(), kSize);
  EXPECT_EQ(failures, 3);
  struct Case {
    const char* line;
  } cases[] = {
      {"Catalogue picture not made for Test/NoRenderers: nothing to draw"},
      {"Catalogue picture not made for Test/Missing: template not found"},
      {"Catalogue picture not made for Test/SameName: the picture name PictureCube is already taken by "
       "Test/PictureCube"},
  };
  for (const Case& c : cases) EXPECT_TRUE(log.contains(c.line)) << c.line;
  EXPECT_FALSE(std::filesystem::exists(dir / "NoRenderers.png"));
  EXPECT_TRUE(std::filesystem::exists(dir / "PictureCube.png"));
  size_t files = 0;
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir.path())) ++files;
  EXPECT_EQ(files, 1u);
}

TEST_F(Pictures, PersonIsDrawnWithoutItsGameCodeRunningOnOrLeavingAnythingBehind) {
  hv::LogCapture log;
  ASSERT_EQ(writeCataloguePictures(*world, {"People/D-class"}, dir.path(), kSize), 0);
  EXPECT_TRUE(log.errors().empty()) << log.errors().front();
  EXPECT_TRUE(log.warnings().empty()) << log.warnings().front();
  auto img = hv::loadImageFile(dir / "D-class.png");
  ASSERT_TRUE(img.has_value());
  // A standing person, taller than wide, spanning about 80 % of the height; its
  // speech bubble, hidden by its own creation code, is neither drawn nor framed.
  int y0 = kSize, y1 = -1, x0 = kSize, x1 = -1;
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x)
      if (isObject(*img, x, y))
        x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
  ASSERT_GE(y1, 0);
  EXPECT_NEAR(y1 - y0 + 1, 0.8 * kSize, 0.06 * kSize);
  EXPECT_LT(x1 - x0, y1 - y0);
  // The bubble is a white panel; nothing else on a test subject is that white.
  int white = 0;
  for (size_t i = 0; i < img->rgba.size(); i += 4)
    if (std::min({img->rgba[i], img->rgba[i + 1], img->rgba[i + 2]}) > 225) ++white;
  EXPECT_LT(white, 4) << "the speech bubble shows";
  // Only the studio's camera and light are left; a few more frames change nothing.
  EXPECT_EQ(world->objectCount(), 2u);
  for (int i = 0; i < 5; ++i) world->frame();
  EXPECT_TRUE(log.errors().empty());
}

TEST_F(Pictures, CatalogueListsAreReadInCategoryOrderWithoutRepeatsOrEmptyEntries) {
  world->scenes().registerSource("PictureCatalogue", R"({"format": 1, "objects": [
    {"name": "Catalogue", "components": [{"type": "SPAWN_lists",
      "PropsArray": ["Test/PictureCube", "", "Maps/Lab/LabCrate"],
      "NPCArray": ["People/D-class", "Test/PictureCube"],
      "ToolsArray": ["Tools/Medkit"]}]}]})");
  auto paths = catalogueTemplatePaths(*world, "PictureCatalogue");
  ASSERT_TRUE(paths.has_value());
  EXPECT_EQ(*paths, (std::vector<std::string>{"Test/PictureCube", "Maps/Lab/LabCrate", "People/D-class",
                                              "Tools/Medkit"}));

  world->scenes().registerSource("NoCatalogue", R"({"format": 1, "objects": [{"name": "Empty"}]})");
  hv::LogCapture log;
  EXPECT_FALSE(catalogueTemplatePaths(*world, "NoCatalogue").has_value());
  EXPECT_TRUE(log.contains("scene NoCatalogue has no SPAWN_lists"));
  EXPECT_FALSE(catalogueTemplatePaths(*world, "NoSuchScene").has_value());
  EXPECT_TRUE(log.contains("Catalogue pictures: cannot load scene NoSuchScene"));
}

}  // namespace
