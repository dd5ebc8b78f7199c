// The figure poser moves the parts by the animator's states, only figures a
// view can see are posed, and the shipped figure template cycles through every
// pose without an error line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "engine/anim/animator.h"
#include "engine/anim/figure_poser.h"
#include "engine/anim/pose_set.h"
#include "engine/base/log.h"
#include "engine/core/math.h"
#include "engine/core/scene_object.h"
#include "engine/core/templates.h"
#include "engine/core/world.h"

namespace {

using hv::FigurePoser;
using hv::FigurePosing;
using hv::PoseView;

// A view that takes in the whole world.
std::vector<PoseView> seeEverything() {
  return {PoseView{glm::ortho(-1e4f, 1e4f, -1e4f, 1e4f, -1e4f, 1e4f), -1}};
}

// A camera at the origin looking along +z, 60 degrees high, 16:9.
PoseView cameraAtOrigin(int32_t mask = -1) {
  const hv::Mat4 view = glm::lookAtLH(hv::Vec3(0), hv::Vec3(0, 0, 1), hv::Vec3(0, 1, 0));
  return {glm::perspectiveLH_NO(glm::radians(60.f), 16.f / 9.f, 0.3f, 1000.f) * view, mask};
}

struct PoserTest : ::testing::Test {
  hv::World world;
  hv::SceneObject* root = nullptr;
  hv::Animator* anim = nullptr;
  FigurePoser* poser = nullptr;

  void SetUp() override {
    hv::AnimatorController::registerSource("Test/Figure",
                                           R"({"format": 1, "poses": "People/Figure", "layers": [
      {"states": [{"name": "Idle", "length": 1}, {"name": "Dead", "length": 1, "loop": false},
                  {"name": "Wave", "length": 1, "pose": "scared"}]},
      {"weight": 0, "states": [{"name": "Empty"}, {"name": "Xhurt", "length": 1, "loop": false}]},
      {"weight": 0, "states": [{"name": "walking", "length": 1}]}]})");
    root = world.createObject("Figure");
    root->setActive(false);
    for (const std::string& name : hv::FigurePoseSet::load("People/Figure")->parts) {
      auto* part = world.createObject(name);
      part->transform().setParent(&root->transform(), false);
      part->transform().setLocalPosition({0, 4, 0});
    }
    anim = root->addComponent<hv::Animator>();
    anim->controller.path = "Test/Figure";
    poser = root->addComponent<FigurePoser>();
    root->setActive(true);
    world.service<FigurePosing>().setViewSource(seeEverything);
  }
  void TearDown() override { hv::AnimatorController::clearCache(); }
  void run(int frames) {
    for (int i = 0; i < frames; ++i) world.frame(20'000'000);
  }
  hv::Transform& part(const char* name) { return *root->transform().find(name); }
  // The offsets of a part of the shipped set, by name.
  const hv::PartOffset& offset(const char* name) {
    const int i = poser->poseSet()->partIndex(name);
    EXPECT_GE(i, 0) << name;
    return poser->current().parts[static_cast<size_t>(std::max(i, 0))];
  }
  float legSwing() { return std::abs(offset("LegL").euler.x); }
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
  EXPECT_LT(offset("ArmL").euler.x, -100.f);
  anim->setLayerWeight(1, 1);
  anim->play("Xhurt", 1, 0);  // guessed from the name, over the layer below
  run(1);
  EXPECT_LT(offset("Body").euler.x, -10.f);
  EXPECT_GT(offset("ArmL").euler.x, -100.f);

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

TEST_F(PoserTest, UnseenFiguresStayAtRestWhileTheirAnimatorRuns) {
  // No view at all: what a headless run has.
  world.service<FigurePosing>().setViewSource([] { return std::vector<PoseView>{}; });
  const hv::Quat rest = part("ArmL").localRotation();
  anim->play("Wave", 0, 0);
  run(10);
  EXPECT_EQ(world.service<FigurePosing>().posedLastFrame(), 0u);
  EXPECT_EQ(part("ArmL").localRotation(), rest);
  EXPECT_EQ(anim->currentState(0)->name, "Wave");
  EXPECT_GT(anim->currentNormalizedTime(0), 0.1f);
  // Asked for, the pose is the one the animator's state gives.
  poser->poseNow();
  EXPECT_LT(offset("ArmL").euler.x, -100.f);
  EXPECT_GT(hv::math::angle(part("ArmL").localRotation() * hv::Vec3(0, -1, 0), {0, -1, 0}), 100.f);
  // From a child (a held gun asking before it fires) the figure above is posed too.
  poser->poseNow();
  const hv::Quat raised = part("ArmL").localRotation();
  anim->play("Idle", 0, 0);
  FigurePoser::poseFigureOf(part("ArmL"));
  EXPECT_NE(part("ArmL").localRotation(), raised);
}

TEST_F(PoserTest, OnlyFiguresSomeViewSeesArePosed) {
  struct Case {
    const char* what;
    hv::Vec3 at;
    int32_t mask;
    bool posed;
  };
  const int layer = 9;
  root->setLayer(layer);
  const hv::Quat rest = part("ArmL").localRotation();
  for (const Case& c : {Case{"ahead", {0, 0, 50}, -1, true}, Case{"behind", {0, 0, -50}, -1, false},
                        Case{"far to the side", {200, 0, 50}, -1, false},
                        Case{"just off the edge, its limbs in view", {60, 0, 50}, -1, true},
                        Case{"beyond the far plane", {0, 0, 1200}, -1, false},
                        Case{"ahead, layer not drawn", {0, 0, 50}, ~(1 << layer), false}}) {
    SCOPED_TRACE(c.what);
    root->transform().setPosition(c.at);
    world.service<FigurePosing>().setViewSource(
        [&c] { return std::vector<PoseView>{cameraAtOrigin(c.mask)}; });
    hv::Transform& arm = part("ArmL");
    arm.setLocalRotation(rest);
    anim->play("Idle", 0, 0);
    run(1);
    EXPECT_EQ(world.service<FigurePosing>().posedLastFrame(), c.posed ? 1u : 0u);
    EXPECT_EQ(arm.localRotation() != rest, c.posed);
  }
  // Two views: seen by either is enough.
  root->transform().setPosition({0, 0, -50});
  world.service<FigurePosing>().setViewSource([] {
    PoseView back = cameraAtOrigin();
    back.viewProjection = back.viewProjection * glm::mat4_cast(hv::math::euler({0, 180, 0}));
    return std::vector<PoseView>{cameraAtOrigin(), back};
  });
  run(1);
  EXPECT_EQ(world.service<FigurePosing>().posedLastFrame(), 1u);
}

TEST(IdleVariants, EachStandsItsOwnWay) {
  hv::LogCapture log;
  auto set = hv::FigurePoseSet::load("People/Figure");
  const char* variants[] = {"idle",
                            "idle_arms_crossed",
                            "idle_hands_behind",
                            "idle_hands_on_hips",
                            "idle_look_around",
                            "idle_shift_weight",
                            "idle_scratch_head"};
  // A quarter into the cycle every pair differs somewhere by more than a breath
  // (the plain idle sways 3 degrees).
  auto gap = [&](const FigurePoser::Offsets& a, const FigurePoser::Offsets& b) {
    float most = 0;
    for (size_t i = 0; i < set->parts.size(); ++i)
      most = std::max(most, glm::length(a.parts[i].euler - b.parts[i].euler));
    return most;
  };
  for (const char* v : variants) ASSERT_TRUE(set->find(v)) << v;
  for (size_t i = 0; i < std::size(variants); ++i)
    for (size_t j = i + 1; j < std::size(variants); ++j) {
      SCOPED_TRACE(testing::Message() << variants[i] << " vs " << variants[j]);
      EXPECT_GT(gap(FigurePoser::evaluate(set->find(variants[i]), 0.25f, true),
                    FigurePoser::evaluate(set->find(variants[j]), 0.25f, true)),
                8.f);
    }
  EXPECT_TRUE(log.errors().empty()) << log.errors()[0];
}

// The person's idle variant number picks one of several stances through the
// shipped controller: people standing about do not all stand alike.
TEST_F(PoserTest, PersonIdleVariantsLookDifferent) {
  hv::LogCapture log;
  anim->controller.path = "People/Person";
  anim->rebind();
  std::set<const hv::FigurePose*> stances;
  for (int set = 11; set <= 20; ++set) {
    anim->setInteger("AmSet", set);
    run(30);  // out of the last variant, through Idle, into this one
    const hv::AnimState* st = anim->currentState(0);
    ASSERT_TRUE(st);
    EXPECT_EQ(st->name, "Idle" + std::to_string(set));
    stances.insert(st->pose);
  }
  EXPECT_GE(stances.size(), 5u);
  EXPECT_FALSE(stances.count(poser->poseSet()->find("idle")));
  EXPECT_TRUE(log.errors().empty()) << log.errors()[0];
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
  std::set<const hv::FigurePose*> seen;
  for (int i = 0; i < 60 * 30; ++i) {
    world.frame(16'666'667);
    seen.insert(anim->currentState(0)->pose);
  }
  EXPECT_EQ(seen.size(), 8u);  // idle, walk, punch, shoot, hurt, scared, stun, death
  EXPECT_TRUE(log.errors().empty()) << log.errors()[0];
  EXPECT_TRUE(log.warnings().empty()) << log.warnings()[0];
}

}  // namespace
