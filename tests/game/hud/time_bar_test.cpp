// The time bar of the gameplay scene as shipped: its buttons and keys set the
// game's speed; paused, the world stands still while the interface, real-time
// waits and the catalogue go on; every button is touch-sized on every screen.
#include "game/hud/time_bar.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/coroutine.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_system.h"
#include "game/catalogue/spawn_lists.h"
#include "game/skills/obx_skill_node.h"

namespace {

using Halvane::TimeBar;

struct TimeBarScene : ::testing::Test {
  hv::World world;
  TimeBar* bar = nullptr;
  TimeBarScene() {
    world.useVirtualClock(60);
    world.service<hv::UiSystem>().setScreenSize({1280, 720});
    EXPECT_NE(world.scenes().loadScene("Gameplay"), nullptr);
    frames(3);
    auto bars = world.findObjectsOfType<TimeBar>();
    EXPECT_EQ(bars.size(), 1u);
    if (!bars.empty()) bar = bars.front();
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) world.frame();
  }
  hv::ui::Button* button(const std::string& name) {
    for (hv::ui::Button* b : world.findObjectsOfType<hv::ui::Button>(true))
      if (b->sceneObject().name() == name) return b;
    return nullptr;
  }
  // The rectangle a button covers on the screen, in pixels.
  static hv::ui::Rect onScreen(const hv::ui::Button& b) {
    auto* r = b.getComponent<hv::ui::RectTransform>();
    const hv::ui::Rect local = r->rect();
    const hv::ui::Affine2 m = r->localToScreen();
    const hv::Vec2 a = m.apply(local.min), c = m.apply(local.max());
    return {glm::min(a, c), glm::abs(c - a)};
  }
  // A finger down on the button's middle and up again, as a player taps.
  void tap(const hv::ui::Button& b) {
    const hv::Vec2 at = onScreen(b).center();
    hv::Input::script({{{{0, at}}, {}, {}, {}}, {}});
    frames(2);
  }
  void key(const std::string& name) {
    hv::Input::script({{{}, {name}, {}, {}}, {}});
    frames(2);
  }
};

TEST_F(TimeBarScene, ItsButtonsAndKeysSetTheGameSpeed) {
  ASSERT_NE(bar, nullptr);
  ASSERT_EQ(bar->buttons.size(), 6u);
  EXPECT_DOUBLE_EQ(hv::Time::timeScale(), 1);
  struct Step {
    const char* tapOn;  // a button's name, or null for the key
    const char* key;
    double speed;  // the chosen speed: the time scale, or the one to resume at
    bool paused;
  } steps[] = {
      {"Speed 4", nullptr, 4, false},                                   // the 4x button
      {nullptr, "space", 4, true},       {nullptr, "space", 4, false},  // resumes at the speed it had
      {"Pause", nullptr, 4, true},       {nullptr, "3", 0.5, false},    // a speed resumes too
      {nullptr, "-", 0.25, false},       {nullptr, "-", 0.25, false},   // there is nothing slower
      {nullptr, "space", 0.25, true},    {nullptr, "=", 0.5, false},     {nullptr, "keypad +", 1, false},
      {nullptr, "6", 4, false},          {nullptr, "+", 4, false},  // nor anything faster
      {nullptr, "2", 0.25, false},       {nullptr, "1", 0.25, true},     {nullptr, "4", 1, false},
      {"Speed 0", nullptr, 0.25, false}, {"Speed 2", nullptr, 1, false},
  };
  for (const Step& s : steps) {
    const std::string what = s.tapOn ? std::string("tap ") + s.tapOn : std::string("key ") + s.key;
    SCOPED_TRACE(what);
    if (s.tapOn) {
      hv::ui::Button* b = button(s.tapOn);
      ASSERT_NE(b, nullptr);
      tap(*b);
    } else {
      key(s.key);
    }
    EXPECT_DOUBLE_EQ(hv::Time::timeScale(), s.paused ? 0 : s.speed);
    EXPECT_EQ(bar->paused(), s.paused);
    EXPECT_DOUBLE_EQ(TimeBar::kSpeeds[static_cast<size_t>(bar->speedIndex())], s.speed);
    // The bar shows it: the chosen speed stands out, paused or not (it is the one
    // the game resumes at), the pause button while paused, and the pause button
    // offers to resume while paused.
    for (int i = 0; i < 6; ++i) {
      const hv::ui::Graphic* g = bar->buttons[static_cast<size_t>(i)]->target();
      const bool lit = i == 0 ? s.paused : i - 1 == bar->speedIndex();
      const hv::Color want = !lit ? bar->buttonColor : i == 0 ? bar->pausedColor : bar->chosenColor;
      EXPECT_EQ(g->color, want) << "button " << i;
    }
    EXPECT_EQ(bar->pauseIcon->activeSelf(), !s.paused);
    EXPECT_EQ(bar->playIcon->activeSelf(), s.paused);
  }
}

// Paused, no physics step runs and game time stands; the interface still answers,
// a skill's reload still ends after its milliseconds of real time, and the
// catalogue still chooses (its clear button follows at once).
TEST_F(TimeBarScene, PausedTheWorldStandsWhileTheInterfaceAndRealTimeGoOn) {
  ASSERT_NE(bar, nullptr);
  auto* lists = Halvane::SPAWN_lists::SpawnListInstanceStatic.get();
  hv::ui::Button* clear = button("Clear");
  ASSERT_TRUE(lists && clear);
  ASSERT_FALSE(clear->interactable);

  tap(*button("Pause"));
  ASSERT_DOUBLE_EQ(hv::Time::timeScale(), 0);
  const uint64_t steps = world.time().physicsSteps;
  const double gameTime = hv::Time::time();

  auto skill = std::make_shared<Halvane::OBXSkillNode>("Run", 250);
  skill->UseSkill();
  ASSERT_TRUE(skill->isReload);
  tap(*button("NPC"));
  tap(*button("Slot 1"));
  EXPECT_NE(lists->SelectedInstance.get(), nullptr) << "the catalogue chose while paused";
  EXPECT_TRUE(clear->interactable) << "the clear button follows the choice while paused";
  frames(15);  // 19 frames since the use: over 250 ms
  EXPECT_FALSE(skill->isReload) << "the reload runs on real time";
  EXPECT_EQ(world.time().physicsSteps, steps);
  EXPECT_DOUBLE_EQ(hv::Time::time(), gameTime);

  key("space");
  frames(6);
  EXPECT_GT(world.time().physicsSteps, steps) << "resumed";
}

TEST_F(TimeBarScene, EveryButtonIsAtLeast48DpTallOnEveryScreen) {
  ASSERT_NE(bar, nullptr);
  // No display here: 160 dpi, 1 dp to the pixel.
  const hv::Vec2 screens[] = {{1280, 720},  {1920, 1080}, {1080, 2340},
                              {2340, 1080}, {800, 480},   {3840, 2160}};
  for (hv::Vec2 screen : screens) {
    SCOPED_TRACE(std::to_string(int(screen.x)) + " x " + std::to_string(int(screen.y)));
    world.service<hv::UiSystem>().setScreenSize(screen);
    frames(1);
    float left = screen.x, right = 0;
    for (const hv::Ref<hv::ui::Button>& b : bar->buttons) {
      const hv::ui::Rect r = onScreen(*b);
      EXPECT_GE(r.size.y, 48 - 1e-3f) << b->sceneObject().name();
      EXPECT_GE(r.size.x, 48 - 1e-3f) << b->sceneObject().name();
      left = std::min(left, r.min.x);
      right = std::max(right, r.max().x);
    }
    EXPECT_GE(left, 0.f) << "the bar fits across the screen";
    EXPECT_LE(right, screen.x);
    EXPECT_NEAR((left + right) / 2, screen.x / 2, 1) << "at the top centre";
  }
}

TEST(TimeBarSizes, DpToCanvasUnits) {
  struct Case {
    float dpi, canvasScale, unitsPerDp;
  } cases[] = {
      {160, 1, 1}, {480, 1, 3},    {320, 2, 1}, {160, 0.5f, 2}, {420, 2.1667f, 420.f / 160 / 2.1667f},
      {0, 1, 1},   {NAN, 0.5f, 2},  // no figure: the baseline
      {160, 0, 1},                  // no canvas scale: one pixel a unit
  };
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(TimeBar::CanvasUnitsPerDp(c.dpi, c.canvasScale), c.unitsPerDp)
        << c.dpi << " " << c.canvasScale;
}

// The command line's --time-scale: the bar keeps the speed the screen opens at,
// lights it if it offers it, and steps from the nearest speed it offers.
TEST(TimeBarStart, ABarKeepsTheSpeedTheScreenOpensAt) {
  struct Case {
    double scale;
    int nearest;
    bool lit, paused;
    double faster;  // after "+"
  } cases[] = {
      {2, 3, true, false, 4},  {0.25, 0, true, false, 0.5}, {0.3, 0, false, false, 0.5},
      {3, 4, false, false, 4}, {1.4, 2, false, false, 2},   {0, 2, false, true, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scale);
    hv::World world;
    world.useVirtualClock(60);
    world.time().timeScale = c.scale;
    ASSERT_NE(world.scenes().loadScene("Gameplay"), nullptr);
    world.frame();
    auto bars = world.findObjectsOfType<TimeBar>();
    ASSERT_EQ(bars.size(), 1u);
    TimeBar& bar = *bars[0];
    EXPECT_DOUBLE_EQ(hv::Time::timeScale(), c.scale);
    EXPECT_EQ(bar.speedIndex(), c.nearest);
    EXPECT_EQ(bar.paused(), c.paused);
    int lit = 0;
    for (size_t i = 1; i < bar.buttons.size(); ++i) lit += bar.buttons[i]->target()->color == bar.chosenColor;
    EXPECT_EQ(lit, c.lit || c.paused ? 1 : 0);
    hv::Input::script({{{}, {"+"}, {}, {}}, {}});
    world.frame();
    world.frame();
    EXPECT_DOUBLE_EQ(hv::Time::timeScale(), c.faster);
  }
}

TEST_F(TimeBarScene, LeavingTheGameplayScreenLeavesTheGameAtNormalSpeed) {
  ASSERT_NE(bar, nullptr);
  for (const char* k : {"6", "space"}) {
    SCOPED_TRACE(k);
    key(k);
    ASSERT_NE(hv::Time::timeScale(), 1);
    world.destroy(&bar->sceneObject());
    frames(1);
    EXPECT_DOUBLE_EQ(hv::Time::timeScale(), 1);
    // Another gameplay screen starts at 1x with the bar.
    ASSERT_NE(world.scenes().loadScene("Gameplay"), nullptr);
    frames(2);
    auto bars = world.findObjectsOfType<TimeBar>();
    ASSERT_EQ(bars.size(), 1u);
    bar = bars.front();
    EXPECT_FALSE(bar->paused());
    EXPECT_EQ(bar->speedIndex(), TimeBar::kNormalSpeed);
  }
}

}  // namespace
