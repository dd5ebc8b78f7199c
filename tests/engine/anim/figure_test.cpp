// The figure poser moves the parts by the animator's states, and the shipped
// figure template cycles through every pose without an error line.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "engine/anim/animator.h"
#include "engine/anim/figure_poser.h"
#include "engine/core/log.h"
#include "engine/core/math.h"
#include "engine/core/scene_object.h"
#include "engine/core/templates.h"
#include "engine/core/world.h"

namespace {

using hv::FigurePoser;

struct PoserTest : ::testing::Test {
  hv::World world;
  hv::SceneObject* root = nullptr;
  hv::Animator* anim = nullptr;
  FigurePoser* poser = nullptr;

  void SetUp() override {
    hv::AnimatorController::registerSource("Test/Figure", R"({"format": 1, "layers": [
      {"states": [{"name": "Idle", "length": 1}, {"name": "Dead", "length": 1, "loop": false},
                  {"name": "Wave", "length": 1, "pose": "scared"}]},
      {"weight": 0, "states": [{"name": "Empty"}, {"name": "Xhurt", "length": 1, "loop": false}]},
      {"weight": 0, "states": [{"name": "walking", "length": 1}]}]})");
    root = world.createObject("Figure");
    root->setActive(false);
    for (const char* name : FigurePoser::kPartNames) {
      auto* part = world.createObject(name);
      part->transform().setParent(&root->transform(), false);
      part->transform().setLocalPosition({0, 4, 0});
    }
    anim = root->addComponent<hv::Animator>();
    anim->controller.path = "Test/Figure";
    poser = root->addComponent<FigurePoser>();
    root->setActive(true);
  }
  void TearDown() override { hv::AnimatorController::clearCache(); }
  void run(int frames) {
    for (int i = 0; i < frames; ++i) world.frame(20'000'000);
  }
  hv::Transform& part(const char* name) { return *root->transform().find(name); }
  float legSwing() { return std::abs(poser->current().parts[4].euler.x); }
};

TEST_F(PoserTest, WalkLayerWeightBlendsTheStride) {
  struct Case {
    float weight;
    float swing;  // of the left leg, a quarter into the stride
  };
  for (Case c : {Case{0, 0}, Case{0.5f, 15}, Case{1, 30}, Case{3, 30}}) {
    SCOPED_TRACE(c.weight);
    anim->setLayerWeight(2, c.weight);
    anim->play("walking", 2, 0);
    run(12);  // 0.24 s, then the last frame's update brings it to 0.25
    run(1);
    EXPECT_NEAR(legSwing(), c.swing, 1.0f);
  }
  EXPECT_GT(hv::math::angle(part("LegL").localRotation() * hv::Vec3(0, -1, 0), {0, -1, 0}), 25.f);
}

TEST_F(PoserTest, StatesPickTheirPoseByNameOrByData) {
  anim->play("Wave");  // named "scared" in the data: arms up
  run(1);
  EXPECT_LT(poser->current().parts[2].euler.x, -100.f);
  anim->setLayerWeight(1, 1);
  anim->play("Xhurt", 1, 0);  // guessed from the name, over the layer below
  run(1);
  EXPECT_LT(poser->current().parts[0].euler.x, -10.f);
  EXPECT_GT(poser->current().parts[2].euler.x, -100.f);

  anim->setLayerWeight(1, 0);
  anim->play("Dead", 0, 0);
  run(50);
  // Tipped over: the body's up now lies near the ground plane, and it stays down.
  const hv::Vec3 up = part("Body").rotation() * hv::Vec3(0, 1, 0);
  EXPECT_NEAR(up.y, 0, 0.05f);
  run(100);
  EXPECT_NEAR((part("Body").rotation() * hv::Vec3(0, 1, 0)).y, 0, 0.05f);
  anim->play("Idle");
  run(1);
  EXPECT_NEAR((part("Body").rotation() * hv::Vec3(0, 1, 0)).y, 1, 0.01f);
  EXPECT_NEAR(part("Body").localPosition().y, 4, 0.1f);  // back near rest
}

TEST(ShippedFigure, CyclesThroughEveryPoseWithoutErrors) {
  hv::World world;
  hv::LogCapture log;
  hv::SceneObject* tpl = world.templates().load("Showcase/Figure/Figure");
  ASSERT_TRUE(tpl);
  hv::SceneObject* fig = world.instantiate(*tpl);
  auto* anim = fig->getComponent<hv::Animator>();
  ASSERT_TRUE(anim);
  ASSERT_TRUE(fig->getComponent<FigurePoser>());
  EXPECT_EQ(anim->layerCount(), 3);
  std::set<hv::FigurePose> seen;
  for (int i = 0; i < 60 * 30; ++i) {
    world.frame(16'666'667);
    seen.insert(anim->currentState(0)->pose);
  }
  EXPECT_EQ(seen.size(), 8u);  // idle, walk, punch, shoot, hurt, scared, stun, death
  EXPECT_TRUE(log.errors().empty()) << log.errors()[0];
  EXPECT_TRUE(log.warnings().empty()) << log.warnings()[0];
}

}  // namespace
