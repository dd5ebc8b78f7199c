// Drawing with a real GL context (off-screen): what ends up in the picture.
#include <cmath>
#include <set>

#include "engine/base/log.h"
#include "engine/core/scene.h"
#include "engine/platform/resources.h"
#include "engine/render/quality_settings.h"
#include "engine/render/texture.h"
#include "render_fixture.h"
#include "support/temp_dir.h"

using namespace hv;
using rtest::RenderTest;

TEST_F(RenderTest, ShowcaseSceneRendersAPictureWithoutErrors) {
  LogCapture log;
  ASSERT_NE(world->scenes().loadScene("showcase_world"), nullptr);
  Image img;
  for (int i = 0; i < 5; ++i) img = frame();
  ASSERT_EQ(img.width, 160);
  ASSERT_EQ(img.height, 120);
  // Not blank: many distinct colours, some lit shapes, sky above, floor below.
  std::set<int> colours;
  for (int y = 0; y < img.height; y += 3)
    for (int x = 0; x < img.width; x += 3) {
      auto p = rtest::pixel(img, x, y);
      // Each channel drops to 16 levels and gets four bits of its own, so near-equal shades count
      // once: {200, 100, 50} becomes 12, 6, 3, packed as 0xC63.
      colours.insert((p.r / 16) << 8 | (p.g / 16) << 4 | (p.b / 16));
    }
  EXPECT_GT(colours.size(), 20u);
  auto top = rtest::pixel(img, 80, 2);
  EXPECT_GT(top.b, top.r) << "sky is bluish at the top";
  EXPECT_GT(renderer->stats().drawCalls, 8);
  EXPECT_GT(renderer->stats().particles, 0);
  // The macro evaluates the streamed message only on failure, so front() is not called on an empty
  // list.
  EXPECT_TRUE(log.errors().empty()) << log.errors().front();
}

TEST_F(RenderTest, ObjectShowsItsColourWhereTheCameraProjectsIt) {
  Camera* cam = camera();
  SceneObject* cube = shape("Cube", {3, 1.5f, 12}, Color(1, 0, 0));
  Image img = frame();
  Vec3 s = cam->worldToScreenPoint(cube->transform().position());
  // The point has to be in front of the camera, or its x and y would not name a pixel where the
  // cube shows.
  ASSERT_GT(s.z, 0);
  // Screen points count from the bottom; the image's rows from the top.
  int x = int(s.x), y = int(img.height - 1 - s.y);
  EXPECT_GT(x, 80) << "+x is to the right";
  EXPECT_LT(y, 60) << "+y is up";
  EXPECT_LT(rtest::distance(rtest::pixel(img, x, y), {255, 0, 0}), 12);
  // The point mirrored through the picture's centre must stay background, so a picture turned
  // round or filled with red fails.
  EXPECT_LT(rtest::distance(rtest::pixel(img, img.width - 1 - x, img.height - 1 - y), {0, 0, 0}), 12);
}

TEST_F(RenderTest, LitFacesFacingTheLightAreBrighter) {
  camera();
  shape("Sphere", {0, 0, 6}, Color(0.8f, 0.8f, 0.8f), ShaderKind::Lit, 4);
  SceneObject* sun = world->createObject("Sun");
  sun->transform().setForward(Vec3(1, 0, 0));  // light travels to +x: the left side is lit
  sun->addComponent<Light>();
  Image img = frame();
  // Both samples lie on the middle row, 30 pixels either side of the centre column 80, so they hit
  // the sphere at mirrored places and differ only by the light.
  auto left = rtest::pixel(img, 50, 60), right = rtest::pixel(img, 110, 60);
  EXPECT_GT(left.r, right.r + 60);
}

TEST_F(RenderTest, PostEffectsChangeThePicture) {
  struct Case {
    const char* name;
    bool bloom, chromatic;
  };
  camera()->sceneObject().addComponent<PostProcessVolume>();
  auto* volume = world->findObjectsOfType<PostProcessVolume>().front();
  shape("Sphere", {0, 0, 10}, Color(1, 1, 1), ShaderKind::Unlit, 3);
  shape("Cube", {-3, 0, 10}, Color(0.9f, 0.2f, 0.1f), ShaderKind::Unlit, 1.5f);
  volume->bloom = false;
  volume->chromaticAberration = false;
  Image plain = frame();
  // One effect at a time, each compared with the same plain picture, so a change can be put down
  // to that effect alone.
  for (const Case& c : {Case{"bloom", true, false}, Case{"chromatic aberration", false, true}}) {
    SCOPED_TRACE(c.name);
    volume->bloom = c.bloom;
    volume->bloomThreshold = 0.8f;
    volume->chromaticAberration = c.chromatic;
    volume->chromaticAberrationIntensity = 1;
    Image fx = frame();
    // The bar is 4800 summed over 76,800 bytes: low enough for an effect that touches only the
    // edges of shapes, but above a few stray rounding differences.
    EXPECT_GT(rtest::difference(plain, fx), 160L * 120 / 4);
    if (c.bloom) {
      // Glow spills onto the black background beside the white sphere.
      auto before = rtest::pixel(plain, 104, 60), after = rtest::pixel(fx, 104, 60);
      // This sample, 24 pixels right of the centre, must be pure black beforehand; otherwise the
      // brightness checked next could come from the sphere itself.
      EXPECT_EQ(before.r + before.g + before.b, 0);
      EXPECT_GT(after.r + after.g + after.b, 30);
    }
  }
  volume->bloom = false;
  volume->chromaticAberration = false;
  // The match must be exact, so neither effect may leave anything behind in later frames.
  EXPECT_EQ(rtest::difference(plain, frame()), 0) << "switching off restores the picture";
}

TEST_F(RenderTest, FogModeSetsTheFarColour) {
  camera();
  // At scale 400 the quad fills the view centre at distance 100, so the sampled pixel has one
  // known distance for the fog formulas.
  shape("Quad", {0, 0, 100}, Color(0.2f, 0.2f, 0.2f), ShaderKind::Unlit, 400);
  const Color fogColor(0.9f, 0.5f, 0.1f);
  auto& env = renderer->environment();
  env.fogColor = fogColor;
  env.fogDensity = 0.02f;
  env.fogStartDistance = 0;
  env.fogEndDistance = 200;
  struct Case {
    FogMode mode;
    float visible;  // share of the object's colour left at distance 100
  };
  // Linear fog leaves (200 - 100) / (200 - 0) = 0.5. Density times distance is 0.02 * 100 = 2, so
  // the exponential modes leave exp(-2), about 0.135, and exp(-2 * 2), about 0.018.
  for (Case c : {Case{FogMode::Linear, 0.5f}, Case{FogMode::Exponential, std::exp(-2.f)},
                 Case{FogMode::ExponentialSquared, std::exp(-4.f)}}) {
    SCOPED_TRACE(int(c.mode));
    env.fog = true;
    env.fogMode = c.mode;
    auto p = rtest::pixel(frame(), 80, 60);
    // Blends fog and object by the visible share and scales to a byte. Red under linear fog: 255 *
    // (0.9 * 0.5 + 0.2 * 0.5) = 140.25, so 140.
    auto expect = [&](float fog, float obj) {
      return int(std::lround(255 * (fog * (1 - c.visible) + obj * c.visible)));
    };
    EXPECT_NEAR(p.r, expect(fogColor.r, 0.2f), 4);
    EXPECT_NEAR(p.g, expect(fogColor.g, 0.2f), 4);
    EXPECT_NEAR(p.b, expect(fogColor.b, 0.2f), 4);
  }
  env.fog = false;
  EXPECT_LT(rtest::distance(rtest::pixel(frame(), 80, 60), {51, 51, 51}), 4);
}

TEST_F(RenderTest, TexturesFromPixelsAndPngWithOffsetAndMipLimit) {
  hvtest::TempDir dir;
  // Red | blue, two pixels wide.
  const uint8_t px[] = {255, 0, 0, 255, 0, 0, 255, 255};
  Image two{2, 1, {px, px + 8}};
  std::filesystem::create_directories(dir / "Tex");
  ASSERT_TRUE(savePng(dir / "Tex/TwoColours.png", two));
  // Root and cache are static state shared by all tests. The cache is emptied after the switch so
  // that load() has to read from the new folder.
  Resources::setRootForTests(dir.path());
  Texture::clearCache();

  auto fromFile = Texture::load("Tex/TwoColours");
  ASSERT_NE(fromFile, nullptr);
  EXPECT_EQ(fromFile, Texture::load("Tex/TwoColours")) << "cached by path";
  EXPECT_EQ(fromFile->width(), 2);
  EXPECT_EQ(fromFile->image().rgba, two.rgba);
  {
    LogCapture log;
    // A missing file yields null and exactly one warning; the capture has its own scope so that it
    // covers this call alone.
    EXPECT_EQ(Texture::load("Tex/Missing"), nullptr);
    EXPECT_EQ(log.warnings().size(), 1u);
  }
  auto fromCode = Texture::fromPixels(2, 1, px);

  camera();
  SceneObject* quad = shape("Quad", {0, 0, 2}, Color(1, 1, 1), ShaderKind::Unlit, 3);
  auto mat = quad->getComponent<MeshRenderer>()->material();
  struct Case {
    std::shared_ptr<Texture> tex;
    float offset;
    int mipLimit;
    rtest::Rgb left, right;
  };
  // An offset of 0.5 swaps the halves: the left one reads the second texel and the right one wraps
  // round to the first. A mip limit of 1 skips the 2x1 level and leaves a single texel, the mean
  // of red and blue: 255 / 2 rounds to 128.
  for (const Case& c :
       {Case{fromFile, 0, 0, {255, 0, 0}, {0, 0, 255}}, Case{fromCode, 0, 0, {255, 0, 0}, {0, 0, 255}},
        Case{fromCode, 0.5f, 0, {0, 0, 255}, {255, 0, 0}},
        Case{fromCode, 0, 1, {128, 0, 128}, {128, 0, 128}}}) {
    SCOPED_TRACE(testing::Message() << "offset " << c.offset << " mip limit " << c.mipLimit);
    // Nearest sampling keeps each half one flat colour; a linear filter would blend red into blue
    // across the quad and upset the samples at 60 and 100.
    c.tex->filter = Texture::Filter::Nearest;
    mat->mainTexture = c.tex;
    mat->mainTextureOffset = {c.offset, 0};
    QualitySettings::setTextureMipLimit(c.mipLimit);
    Image img = frame();
    EXPECT_NE(c.tex->glHandle(), 0u);
    EXPECT_LT(rtest::distance(rtest::pixel(img, 60, 60), c.left), 8);
    EXPECT_LT(rtest::distance(rtest::pixel(img, 100, 60), c.right), 8);
  }
  // Pixels changed in code show after apply().
  fromCode->setPixel(0, 0, Color(0, 1, 0));
  fromCode->apply();
  // The last case left the limit at 1, which would average the new green texel with its blue
  // neighbour instead of showing it pure.
  QualitySettings::setTextureMipLimit(0);
  mat->mainTextureOffset = {0, 0};
  EXPECT_LT(rtest::distance(rtest::pixel(frame(), 60, 60), {0, 255, 0}), 8);
  // Undo the static root and drop the cached textures, so that later tests do not get files from
  // this temporary folder.
  Resources::setRootForTests({});
  Texture::clearCache();
}

TEST_F(RenderTest, HigherCameraDepthDrawsOnTop) {
  Camera* a = camera({0, 0, 0}, "A");
  Camera* b = camera({0, 0, 0}, "B");
  a->backgroundColor = Color(0, 1, 0);
  b->backgroundColor = Color(0, 0, 1);
  b->rect = {0.5f, 0, 0.5f, 1};  // B covers the right half only
  struct Case {
    float depthA, depthB;
    rtest::Rgb right;
  };
  // With A on top, its full-window view hides B's half as well. At equal depth the camera created
  // later, B, ends up on top.
  for (Case c : {Case{0, 2048, {0, 0, 255}}, Case{2048, 0, {0, 255, 0}}, Case{5, 5, {0, 0, 255}}}) {
    SCOPED_TRACE(testing::Message() << c.depthA << " vs " << c.depthB);
    a->depth = c.depthA;
    b->depth = c.depthB;
    Image img = frame();
    EXPECT_LT(rtest::distance(rtest::pixel(img, 20, 60), {0, 255, 0}), 4);
    EXPECT_LT(rtest::distance(rtest::pixel(img, 140, 60), c.right), 4);
  }
}

TEST_F(RenderTest, ScreenshotIsWrittenAtTheEndOfTheFrameAsTheFinishedPicture) {
  hvtest::TempDir dir;
  camera()->backgroundColor = Color(0.2f, 0.4f, 0.6f);
  bool overlayRan = false;
  // The callback holds a reference to a local variable, so it has to be removed before this test
  // returns.
  int id = renderer->addOverlay(0, [&] { overlayRan = true; });
  renderer->captureScreenshot(dir / "shot.png");
  EXPECT_FALSE(std::filesystem::exists(dir / "shot.png")) << "not before the frame ends";
  world->frame();
  EXPECT_TRUE(overlayRan);
  renderer->removeOverlay(id);
  auto saved = loadImageFile(dir / "shot.png");
  ASSERT_TRUE(saved.has_value());
  // The saved file must match the window's final contents byte for byte, so it cannot have been
  // taken before the last drawing step.
  auto finished = renderer->readPixels();
  ASSERT_TRUE(finished.has_value());
  EXPECT_EQ(saved->width, 160);
  EXPECT_EQ(saved->rgba, finished->rgba);
  EXPECT_LT(rtest::distance(rtest::pixel(*saved, 10, 10), {51, 102, 153}), 4);
  // Only the picture is left in the folder: no half-written temporary file.
  int files = 0;
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir.path())) ++files;
  EXPECT_EQ(files, 1);
}

TEST_F(RenderTest, ResolutionFactorSetsTheRenderSize) {
  camera();
  shape("Cube", {0, 0, 5}, Color(1, 1, 0));
  struct Case {
    float dpiFactor;
    int width, height;
  };
  // A factor of 3 gives full size here and the others scale from it: 160 * 2 / 3 = 106.7 rounds to
  // 107, and 160 / 3 = 53.3 rounds to 53.
  for (Case c : {Case{3, 160, 120}, Case{2, 107, 80}, Case{1, 53, 40}}) {
    SCOPED_TRACE(c.dpiFactor);
    QualitySettings::setResolutionScalingFixedDpiFactor(c.dpiFactor);
    Image img = frame();
    EXPECT_EQ(renderer->stats().renderWidth, c.width);
    EXPECT_EQ(renderer->stats().renderHeight, c.height);
    EXPECT_EQ(img.width, 160) << "the picture still fills the window";
    EXPECT_LT(rtest::distance(rtest::pixel(img, 80, 60), {255, 255, 0}), 8);
  }
}

TEST_F(RenderTest, TemporalAntialiasingLeavesATrailBehindMovingThings) {
  Camera* cam = camera();
  SceneObject* cube = shape("Cube", {-1.5f, 0, 6}, Color(1, 1, 1));
  auto trailAt = [&](bool taa) {
    // The component is added and not taken off again, so the run without it has to come first.
    if (taa) cam->sceneObject().addComponent<TemporalAntialiasing>();
    cube->transform().setPosition({-1.5f, 0, 6});
    // Four frames at the old place fill the history with the cube; the single frame after the move
    // then shows whether any of it remains.
    for (int i = 0; i < 4; ++i) frame();
    cube->transform().setPosition({1.5f, 0, 6});
    return rtest::pixel(frame(), 60, 60).r;  // where the cube just was
  };
  EXPECT_EQ(trailAt(false), 0);
  EXPECT_GT(trailAt(true), 30) << "the last frames still show through";
}

// Renderers draw in the order they were last switched on: three cubes in one
// place show whichever a tie in depth leaves on top, and switching one off and on
// sends it to the end. The order holds while many others come and go, including
// ones destroyed while on, whose handle slots new objects then take.
TEST_F(RenderTest, RenderersDrawInTheOrderTheyWereLastSwitchedOn) {
  camera();
  const Color red(1, 0, 0), green(0, 1, 0), blue(0, 0, 1);
  SceneObject* a = shape("Cube", {0, 0, 6}, red);
  shape("Cube", {0, 0, 6}, green);
  shape("Cube", {0, 0, 6}, blue);
  auto centre = [&] {
    Image img = frame();
    return rtest::pixel(img, img.width / 2, img.height / 2);
  };
  // Which cube wins a depth tie depends on the depth comparison: a strict one keeps the first
  // drawn, one that accepts equality keeps the last. The test measures it instead of assuming;
  // green, the middle one, would fit neither.
  const rtest::Rgb tie = centre();
  const bool firstOnTop = rtest::distance(tie, {255, 0, 0}) < 12;
  ASSERT_TRUE(firstOnTop || rtest::distance(tie, {0, 0, 255}) < 12) << "one of the ends of the order shows";

  std::vector<SceneObject*> others;
  for (int i = 0; i < 60; ++i) others.push_back(shape("Cube", {float(i % 10) * 3, 0, -20}, green));  // behind
  // 180 switch-offs, each followed by a switch-on, churn the order list while the three cubes in
  // view stay untouched and must keep their relative order.
  for (int round = 0; round < 3; ++round)
    for (SceneObject* o : others) {
      o->getComponent<MeshRenderer>()->setEnabled(false);
      o->getComponent<MeshRenderer>()->setEnabled(true);
    }
  // Half of the others are destroyed while switched on. A frame passes before 30 new ones are
  // made, so stale entries would show up as extra or missing draws.
  for (size_t i = 0; i < others.size(); i += 2) world->destroy(others[i]);
  frame();
  for (int i = 0; i < 30; ++i) shape("Cube", {float(i % 10) * 3, 0, -20}, green);
  // The surviving half is only switched off, so those objects still exist but must no longer be
  // drawn.
  for (size_t i = 1; i < others.size(); i += 2) others[i]->getComponent<MeshRenderer>()->setEnabled(false);

  // Red was the first of the three; off and on moves it behind blue and the newcomers, leaving
  // green first.
  a->getComponent<MeshRenderer>()->setEnabled(false);
  a->getComponent<MeshRenderer>()->setEnabled(true);
  // Now green, blue, red: the first is green, the last red.
  EXPECT_LT(rtest::distance(centre(), firstOnTop ? rtest::Rgb{0, 255, 0} : rtest::Rgb{255, 0, 0}), 12);
  // Cubes behind the camera are counted too, so the total reflects the whole list: a leftover or
  // doubled entry would change 33.
  EXPECT_EQ(renderer->stats().drawCalls, 3 + 30)
      << "the three and the new ones, each once; none switched off or gone";
}
