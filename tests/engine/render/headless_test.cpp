// The render module without any GL context: components live, copy and answer
// questions; nothing draws and nothing is logged as an error.
#include <gtest/gtest.h>

#include "engine/base/log.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/platform/files.h"
#include "engine/platform/resources.h"
#include "engine/render/camera.h"
#include "engine/render/effects.h"
#include "engine/render/lighting.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/quality_settings.h"
#include "engine/render/renderer.h"
#include "engine/render/texture.h"
#include "engine/render/window.h"
#include "support/temp_dir.h"

using namespace hv;

namespace {

// A fresh world for each test. The renderer is fetched from the world in a member initialiser, so
// the world has to be declared before it.
struct Headless : ::testing::Test {
  World world;
  Renderer& renderer = world.service<Renderer>();
  void SetUp() override {
    // The tests depend on there being no window; with one, the renderer might have a context to
    // draw with.
    ASSERT_EQ(Window::current(), nullptr);
    // 50 steps a second, so each world.frame() advances time by 0.02 s whatever the real speed of
    // the machine.
    world.useVirtualClock(50);
  }
  // Each call adds another object with the main camera tag, which lets a test have several
  // candidates at once. The angles are in degrees.
  Camera* camera(Vec3 euler = {0, 0, 0}) {
    SceneObject* o = world.createObject("Cam");
    o->setTag("MainCamera");
    o->transform().setEulerAngles(euler);
    return o->addComponent<Camera>();
  }
};

TEST_F(Headless, ShowcaseRunsWithoutGlAndWithoutErrorLines) {
  LogCapture log;
  ASSERT_NE(world.scenes().loadScene("showcase_world"), nullptr);
  for (int i = 0; i < 10; ++i) world.frame();
  EXPECT_FALSE(renderer.hasContext());
  EXPECT_EQ(renderer.stats().drawCalls, 0);
  EXPECT_FALSE(renderer.readPixels().has_value());
  // With no window the screen still has a size, and the ray test below takes its centre (960, 540)
  // from it.
  EXPECT_EQ(renderer.screenSize(), Vec2(1920, 1080));
  // The message is evaluated only when the check fails, that is when the list has an entry, so
  // front() is not called on an empty one.
  EXPECT_TRUE(log.errors().empty()) << log.errors().front();
  EXPECT_TRUE(log.warnings().empty()) << log.warnings().front();
  // The scene's environment reached the renderer.
  EXPECT_TRUE(renderer.environment().fog);
  ASSERT_NE(renderer.environment().skybox, nullptr);
  EXPECT_EQ(renderer.environment().skybox->shader, ShaderKind::Sky);
  ASSERT_NE(Camera::main(), nullptr);
  EXPECT_EQ(Camera::main()->sceneObject().name(), "Main Camera");
}

TEST_F(Headless, ScreenshotWithoutContextIsOneWarningAndNoFile) {
  LogCapture log;
  renderer.captureScreenshot("/nonexistent-folder/shot.png");
  // The log is checked after a whole frame, so a warning given while the frame is rendered is
  // counted as well as one given by the request.
  world.frame();
  EXPECT_EQ(log.warnings().size(), 1u);
  EXPECT_TRUE(log.errors().empty());
}

// Checks rays against the camera's own axes instead of fixed directions, so the same checks hold
// for all four orientations, including one with pitch, yaw and roll together.
TEST_F(Headless, ScreenPointToRayFollowsTheCamera) {
  struct Case {
    Vec3 euler;
  };
  for (Case c : {Case{{0, 0, 0}}, Case{{30, 0, 0}}, Case{{0, 90, 0}}, Case{{-20, 135, 10}}}) {
    SCOPED_TRACE(testing::Message() << c.euler.x << "," << c.euler.y << "," << c.euler.z);
    Camera* cam = camera(c.euler);
    cam->transform().setPosition({3, 4, 5});
    Ray centre = cam->screenPointToRay({960, 540});
    EXPECT_TRUE(math::approx(centre.direction, cam->transform().forward(), 1e-4f));
    // Rays start on the near plane and not at the camera's position.
    EXPECT_NEAR(math::distance(centre.origin, {3, 4, 5}), cam->nearClipPlane, 0.01f);
    // The top edge is half the vertical field of view away, on the camera's up side.
    Ray top = cam->screenPointToRay({960, 1080});
    EXPECT_NEAR(math::angle(top.direction, centre.direction), cam->fieldOfView / 2, 0.05f);
    EXPECT_GT(glm::dot(top.direction, cam->transform().up()), 0);
    // Bottom left corner is (0, 0): left and down.
    Ray corner = cam->screenPointToRay({0, 0});
    EXPECT_LT(glm::dot(corner.direction, cam->transform().right()), 0);
    EXPECT_LT(glm::dot(corner.direction, cam->transform().up()), 0);
    // Round trip through the screen.
    Vec3 p = centre.point(40) + cam->transform().right() * 5.f;
    Vec3 s = cam->worldToScreenPoint(p);
    EXPECT_GT(s.x, 960);
    Ray back = cam->screenPointToRay(Vec2(s));
    // The cross product of two unit vectors has the sine of their angle as its length, so a value
    // near zero means that the ray points along the line to p.
    EXPECT_NEAR(glm::length(glm::cross(back.direction, glm::normalize(p - back.origin))), 0, 1e-4f);
    // Each case makes its own tagged camera, so this one is removed before the next is created.
    world.destroy(&cam->sceneObject());
    world.frame();
  }
}

TEST_F(Headless, MainCameraIsTheFirstEnabledTaggedOne) {
  EXPECT_EQ(Camera::main(), nullptr);
  SceneObject* untagged = world.createObject("Plain");
  untagged->addComponent<Camera>();
  Camera* first = camera();
  Camera* second = camera();
  EXPECT_EQ(Camera::main(), first);
  // A disabled camera is passed over and the next tagged one takes its place. When that one is
  // destroyed, the untagged camera is still there but does not stand in for it.
  first->setEnabled(false);
  EXPECT_EQ(Camera::main(), second);
  world.destroy(&second->sceneObject());
  EXPECT_EQ(Camera::main(), nullptr) << "a destroyed camera reads empty at once";
}

TEST_F(Headless, CopiesKeepMeshesAndMaterialsAndInstancesStayOwn) {
  SceneObject* o = world.createObject("Thing");
  o->addComponent<MeshFilter>()->mesh.path = "builtin:Capsule";
  auto* r = o->addComponent<MeshRenderer>();
  r->materials = {MaterialRef{"Showcase/Red"}, MaterialRef{"Showcase/Checker"}};
  SceneObject* copy = world.instantiate(*o, Vec3(1, 0, 0), math::identity());
  auto* rc = copy->getComponent<MeshRenderer>();
  ASSERT_NE(rc, nullptr);
  // Both sides must be the same object: a copied renderer names its mesh by path and gets the
  // shared mesh, not a duplicate of it.
  EXPECT_EQ(rc->drawnMesh(), Mesh::get("builtin:Capsule"));
  ASSERT_EQ(rc->sharedMaterials().size(), 2u);
  EXPECT_EQ(rc->sharedMaterial(), r->sharedMaterial()) << "shared until asked for an own copy";
  // The first call gives this renderer a material of its own, so the colour change below does not
  // reach the original or the loaded material.
  auto own = rc->material();
  own->color = Color(0, 1, 0);
  EXPECT_NE(rc->sharedMaterial(), r->sharedMaterial());
  EXPECT_EQ(r->sharedMaterial()->color, Material::load("Showcase/Red")->color);
  EXPECT_EQ(rc->material(), own) << "asking again gives the same copy";
  EXPECT_NE(r->sharedMaterials()[1]->mainTexture, nullptr);
  // A copy of the copy shares its instance, named by path.
  SceneObject* third = world.instantiate(*copy, Vec3(2, 0, 0), math::identity());
  // Copying does not split the material again: the third object uses the very instance the second
  // one made for itself.
  EXPECT_EQ(third->getComponent<MeshRenderer>()->sharedMaterial(), own);
}

TEST_F(Headless, SkinnedMeshCanBeSwapped) {
  SceneObject* body = world.createObject("Body");
  auto* s = body->addComponent<SkinnedMeshRenderer>();
  s->sharedMesh = MeshRef{"builtin:Capsule"};
  EXPECT_EQ(s->drawnMesh()->name(), "builtin:Capsule");
  // Only the reference is assigned. The next drawnMesh() call follows the new path, with no
  // separate step to refresh it.
  s->sharedMesh = MeshRef{"builtin:Cylinder"};
  EXPECT_EQ(s->drawnMesh()->name(), "builtin:Cylinder");
  // The lookup by name has to match the base class too, since the object holds a
  // SkinnedMeshRenderer and no plain MeshRenderer.
  EXPECT_NE(dynamic_cast<MeshRenderer*>(body->getComponent("MeshRenderer")), nullptr)
      << "found as a mesh renderer too";
}

TEST_F(Headless, BuiltinMeshesAreClosedAndSized) {
  struct Case {
    const char* name;
    Vec3 min, max;
  };
  // Bounds show the built-in sizes: capsule and cylinder are 2 high and 1 wide, the plane is 10 x
  // 10 and flat in y, and the quad is flat in z.
  for (Case c : {Case{"Cube", {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}},
                 Case{"Sphere", {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}},
                 Case{"Capsule", {-0.5f, -1, -0.5f}, {0.5f, 1, 0.5f}},
                 Case{"Cylinder", {-0.5f, -1, -0.5f}, {0.5f, 1, 0.5f}},
                 Case{"Cone", {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}},
                 Case{"Plane", {-5, 0, -5}, {5, 0, 5}}, Case{"Quad", {-0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}}}) {
    SCOPED_TRACE(c.name);
    auto m = Mesh::get(std::string("builtin:") + c.name);
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(math::approx(m->boundsMin(), c.min, 1e-3f));
    EXPECT_TRUE(math::approx(m->boundsMax(), c.max, 1e-3f));
    // Indices come in threes, one triangle each, and must stay within the vertex list. Normals
    // must have unit length.
    ASSERT_EQ(m->indices().size() % 3, 0u);
    for (uint32_t i : m->indices()) ASSERT_LT(i, m->vertices().size());
    for (auto& v : m->vertices()) ASSERT_NEAR(glm::length(v.normal), 1, 1e-3f);
  }
  LogCapture log;
  EXPECT_EQ(Mesh::get("builtin:Teapot"), nullptr);
  EXPECT_EQ(log.warnings().size(), 1u);
  // The failed lookup is remembered, so a renderer that asks every frame does not fill the log.
  for (int frame = 0; frame < 100; ++frame) EXPECT_EQ(Mesh::get("builtin:Teapot"), nullptr);
  EXPECT_EQ(log.warnings().size(), 1u) << "a miss is reported once, not on every later look-up";
}

TEST_F(Headless, MaterialFilesAndTheirErrors) {
  auto sky = Material::load("Showcase/Sky");
  ASSERT_NE(sky, nullptr);
  EXPECT_EQ(sky->shader, ShaderKind::Sky);
  // The default of -1 differs from the expected 0, so this passes only if the property was really
  // read.
  EXPECT_FLOAT_EQ(sky->getFloat("_Rotation", -1), 0);
  sky->setFloat("_Rotation", 45);
  EXPECT_FLOAT_EQ(Material::load("Showcase/Sky")->getFloat("_Rotation"), 45) << "one shared object";
  // The loaded material is shared and cached, so the change is undone to keep it from reaching
  // other tests in the same process.
  sky->setFloat("_Rotation", 0);
  LogCapture log;
  EXPECT_EQ(Material::load("Showcase/DoesNotExist"), nullptr);
  EXPECT_EQ(log.warnings().size(), 1u);
}

// A hex colour is '#' and exactly six or eight hex digits; anything else is one line.
TEST_F(Headless, MaterialHexColoursMustBeHexDigits) {
  hvtest::TempDir dir;
  Resources::setRootForTests(dir.path());
  struct Case {
    const char* name;
    const char* color;
    bool ok;
    Color expect;
  };
  // The signs, spaces and "0x" are forms that the C number parsers accept in a two-character
  // piece, so checking only that each pair converts would let them through. In the good cases 0x80
  // is 128 and 0x40 is 64, and upper and lower case both work.
  const Case cases[] = {
      {"Rgb", "#FF8000", true, Color(1, 128 / 255.f, 0, 1)},
      {"Rgba", "#ff800040", true, Color(1, 128 / 255.f, 0, 64 / 255.f)},
      {"Minus", "#-1-1-1", false, {}},
      {"MinusAlpha", "#-1-1-1-1", false, {}},
      {"Plus", "#+1+1+1", false, {}},
      {"Spaces", "# 1 1 1", false, {}},
      {"HexPrefix", "#0x0x0x", false, {}},
      {"NotHex", "#GGGGGG", false, {}},
      {"Short", "#FFF", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.color);
    // Each case has its own file name, so no result cached for an earlier case can answer the
    // load.
    ASSERT_TRUE(files::writeTextAtomic(dir / (std::string(c.name) + ".material.json"),
                                       std::string(R"({"format": 1, "color": ")") + c.color + "\"}"));
    LogCapture log;
    auto m = Material::load(c.name);
    if (c.ok) {
      ASSERT_NE(m, nullptr);
      EXPECT_NEAR(m->color.r, c.expect.r, 1e-6f);
      EXPECT_NEAR(m->color.g, c.expect.g, 1e-6f);
      EXPECT_NEAR(m->color.b, c.expect.b, 1e-6f);
      EXPECT_NEAR(m->color.a, c.expect.a, 1e-6f);
      EXPECT_TRUE(log.lines().empty());
    } else {
      EXPECT_EQ(m, nullptr);
      ASSERT_EQ(log.lines().size(), 1u);
      // The message must point at the faulty field in the file.
      EXPECT_TRUE(log.contains("/color")) << log.lines()[0].text;
    }
  }
  Resources::setRootForTests({});
  // Materials loaded from the temporary folder would otherwise stay cached after that folder is
  // gone.
  Material::clearCache();
}

// Renderers ask for their materials every frame; a material that cannot be had
// is looked for and reported once.
TEST_F(Headless, AMissingOrBadMaterialIsReportedOnce) {
  hvtest::TempDir dir;
  Resources::setRootForTests(dir.path());
  ASSERT_TRUE(
      files::writeTextAtomic(dir / "BadColour.material.json", R"({"format": 1, "color": "#-1-1-1"})"));
  ASSERT_TRUE(files::writeTextAtomic(dir / "NotJson.material.json", "{"));
  // Each path fails in a different way: no such file, a bad colour, broken JSON, an unknown
  // built-in name, and a path that leaves the folder. All must be remembered as failures.
  const char* paths[] = {"Missing", "BadColour", "NotJson", "builtin:NoSuch", "../Outside"};
  for (const char* path : paths) {
    SCOPED_TRACE(path);
    LogCapture log;
    for (int frame = 0; frame < 100; ++frame) EXPECT_EQ(Material::get(MaterialRef{path}), nullptr);
    EXPECT_EQ(log.lines().size(), 1u);
  }
  // Another resources folder is looked in afresh.
  Resources::setRootForTests({});
  LogCapture log;
  EXPECT_EQ(Material::load("Missing"), nullptr);
  EXPECT_EQ(log.lines().size(), 1u);
  Material::clearCache();
}

TEST_F(Headless, ParticlesEmitStopAndDie) {
  SceneObject* o = world.createObject("Sparks");
  auto* ps = o->addComponent<ParticleSystem>();
  // No particles are produced over time, so the counts below come from emit() alone.
  ps->emissionRate = 0;
  ps->startLifetime = 0.5f;
  ps->maxParticles = 30;
  EXPECT_TRUE(ps->isPlaying()) << "plays on awake";
  ps->emit(20);
  EXPECT_EQ(ps->particleCount(), 20);
  ps->emit(20);
  EXPECT_EQ(ps->particleCount(), 30) << "capped";
  ps->stop();
  for (int i = 0; i < 30; ++i) world.frame();  // 0.6 s
  EXPECT_EQ(ps->particleCount(), 0) << "living particles die out after stop";
  // The rate is set while the system is stopped, which shows that only play() starts emission
  // again.
  ps->emissionRate = 50;
  for (int i = 0; i < 10; ++i) world.frame();
  EXPECT_EQ(ps->particleCount(), 0) << "stopped: no new ones";
  ps->play();
  for (int i = 0; i < 10; ++i) world.frame();  // 0.2 s at 50/s
  // 0.2 s * 50 = 10. The lifetime of 0.5 s is longer than that, so none has died yet.
  EXPECT_EQ(ps->particleCount(), 10);
  // Gravity pulls them down.
  ps->stop(true);
  ps->gravityModifier = 1;
  // Without a starting speed, gravity alone moves the particle.
  ps->startSpeed = 0;
  ps->emit(1);
  float y0 = ps->particles()[0].position.y;
  world.frame();
  EXPECT_LT(ps->particles()[0].position.y, y0);
}

TEST_F(Headless, QualitySettingsAreClamped) {
  struct Case {
    float scale, expect;
  };
  // Values outside 0.25 to 1 are pulled to the nearest end: 0 gives 0.25 and 7 gives 1.
  for (Case c : {Case{0.5f, 0.5f}, Case{0.f, 0.25f}, Case{7.f, 1.f}}) {
    QualitySettings::setResolutionScale(c.scale);
    EXPECT_FLOAT_EQ(QualitySettings::resolutionScale(), c.expect);
  }
  QualitySettings::setResolutionScale(0.5f);
  // The scale applies to each side of the 1920 x 1080 screen, so 0.5 renders a quarter of the
  // pixels.
  EXPECT_EQ(renderer.renderSize(), Vec2(960, 540));
  QualitySettings::setTextureMipLimit(5);
  EXPECT_EQ(QualitySettings::textureMipLimit(), 2);
  QualitySettings::setTextureMipLimit(-1);
  EXPECT_EQ(QualitySettings::textureMipLimit(), 0);
}

TEST_F(Headless, TexturesWorkWithoutGl) {
  const uint8_t px[] = {1, 2, 3, 4};
  auto t = Texture::fromPixels(1, 1, px);
  // With no context no GL texture is created and both calls answer 0. The pixels are still held in
  // memory, where setPixel() changes them and turns 1.0 into 255.
  EXPECT_EQ(t->glHandle(), 0u);
  EXPECT_EQ(t->bind(), 0u);
  t->setPixel(0, 0, Color(1, 0, 0, 1));
  EXPECT_EQ(t->image().rgba, (std::vector<uint8_t>{255, 0, 0, 255}));
}

}  // namespace
