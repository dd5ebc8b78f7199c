// The frame-time read-out: its figures over the last second from a clock of our
// own, and in the gameplay scene the settings key and F3 that show it.
#include "game/hud/frame_time_readout.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/platform/settings_store.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_system.h"
#include "support/temp_dir.h"

namespace {

using Halvane::FrameTimeReadout;
using Halvane::FrameTimeWindow;

// Nanoseconds in a millisecond; the window takes its times in nanoseconds and reports in
// milliseconds.
constexpr int64_t kMs = 1'000'000;

// A clock that only moves when a frame of a given length ends.
struct FakeClock {
  FrameTimeWindow window;
  int64_t now = 0;
  // The clock moves first, because a frame is added with the time at which it ended.
  void frames(int n, int64_t lengthNs, int64_t droppedNs = 0) {
    for (int i = 0; i < n; ++i) {
      now += lengthNs;
      window.add(now, lengthNs, droppedNs);
    }
  }
};

TEST(FrameTimeWindow, FramesPerSecondAndTheSlowestFrameOfTheLastSecond) {
  // The phases run one after another on the same clock, so each row's figures also depend on the
  // frames the rows before it left in the window.
  struct Phase {
    const char* what;
    int frames;
    int64_t lengthNs, droppedNs;
    float fps, slowestMs, droppedMs;
    // A frame counts while it ended less than a second ago. At 40 ms a frame the 25th last ended
    // 960 ms ago and stays, the 26th ended exactly 1000 ms ago and is out. The rate is the count
    // over the summed lengths of those frames, so two of 10 ms give 2 / 0.02 s = 100.
    size_t inWindow;
  } phases[] = {
      {"two quick frames: the rate so far", 2, 10 * kMs, 0, 100, 10, 0, 2},
      {"steady 60", 120, 16'666'667, 0, 60, 16.666667f, 0, 60},
      {"one hitch", 1, 50 * kMs, 0, 1000.f * 58 / (57 * 16.666667f + 50), 50, 0, 58},
      // 950 ms later the hitch is still within the second...
      {"still in the window", 57, 16'666'667, 0, 1000.f * 58 / (57 * 16.666667f + 50), 50, 0, 58},
      // ...and once a whole second has passed it is gone.
      {"the hitch has left", 4, 16'666'667, 0, 60, 16.666667f, 0, 60},
      {"steady 25", 50, 40 * kMs, 0, 25, 40, 0, 25},
      {"fast-forward on slow frames lets game time go", 10, 100 * kMs, 240 * kMs, 10, 100, 2400, 10},
      {"a two-second stall is the whole window", 1, 2000 * kMs, 0, 0.5f, 2000, 0, 1},
  };
  FakeClock clock;
  // Before the first frame there is no time to divide by, and the figures read 0.
  EXPECT_EQ(clock.window.fps(), 0);
  EXPECT_EQ(clock.window.slowestMs(), 0);
  for (const Phase& p : phases) {
    SCOPED_TRACE(p.what);
    clock.frames(p.frames, p.lengthNs, p.droppedNs);
    EXPECT_EQ(clock.window.frames(), p.inWindow);
    EXPECT_NEAR(clock.window.fps(), p.fps, 0.01f);
    EXPECT_NEAR(clock.window.slowestMs(), p.slowestMs, 1e-3f);
    EXPECT_NEAR(clock.window.droppedMs(), p.droppedMs, 1e-3f);
  }
}

TEST(FrameTimeWindow, TheLabelRoundsTheRateAndKeepsATenthOfAMillisecond) {
  FakeClock clock;
  clock.frames(60, 16'666'667);
  EXPECT_EQ(FrameTimeReadout::Describe(clock.window), "60 fps\nslowest 16.7 ms");
  clock.frames(1, 123'456'000);
  // The long frame leaves 53 of the short ones in the window: 54 frames over about 1006.8 ms is
  // 53.6, rounded to 54.
  EXPECT_EQ(FrameTimeReadout::Describe(clock.window), "54 fps\nslowest 123.5 ms");
  clock.frames(1, 16'666'667, 7'600'000);
  // The third line comes only once time has been let go, and is rounded to whole milliseconds: 7.6
  // becomes 8.
  EXPECT_EQ(FrameTimeReadout::Describe(clock.window), "54 fps\nslowest 123.5 ms\nbehind 8 ms");
}

struct ReadoutScene : ::testing::Test {
  hvtest::TempDir dir;
  hv::World world;
  FrameTimeReadout* readout = nullptr;
  ReadoutScene() {
    // Comes before the scene loads, so the scene starts from an empty store in which the key is
    // absent.
    hv::SettingsStore::resetInstance(dir / "settings.json");
    world.useVirtualClock(60);
    world.service<hv::UiSystem>().setScreenSize({1280, 720});
    EXPECT_NE(world.scenes().loadScene("Gameplay"), nullptr);
    frames(2);
    auto all = world.findObjectsOfType<FrameTimeReadout>();
    // A constructor cannot use the ASSERT macros, which return, so a missing read-out leaves the
    // pointer null and each test checks it first.
    EXPECT_EQ(all.size(), 1u);
    if (!all.empty()) readout = all.front();
  }
  // Runs before the members are destroyed, so the store has let go of its file by the time the
  // temporary folder goes.
  ~ReadoutScene() override { hv::SettingsStore::resetInstance({}); }
  void frames(int n) {
    for (int i = 0; i < n; ++i) world.frame();
  }
  void key(const std::string& name) {
    // One input frame with the key and one without, played by the two frames below, so a second
    // call counts as a new press.
    hv::Input::script({{{}, {name}, {}, {}}, {}});
    frames(2);
  }
  bool shown() const { return readout->panel->activeInHierarchy(); }
};

TEST_F(ReadoutScene, TheKeyShowsItLiveAndF3FlipsTheKey) {
  ASSERT_NE(readout, nullptr);
  hv::SettingsStore& settings = hv::SettingsStore::instance();
  EXPECT_FALSE(shown()) << "an absent key reads as off";
  settings.setInt("FrameTime", 1);
  // More than the 60 frames of a whole second, so the window is full.
  frames(70);
  ASSERT_TRUE(shown());
  EXPECT_EQ(readout->label->text, "60 fps\nslowest 16.7 ms") << "the headless clock runs at 60";
  settings.setInt("FrameTime", 0);
  frames(1);
  EXPECT_FALSE(shown());
  key("f3");
  EXPECT_TRUE(shown());
  EXPECT_EQ(settings.getInt("FrameTime", 0), 1) << "F3 flips the stored key, so the view settings agree";
  key("f3");
  EXPECT_FALSE(shown());
  // The fallback is the opposite of the value expected, here and above, so a key that was never
  // stored would fail the check.
  EXPECT_EQ(settings.getInt("FrameTime", 1), 0);
  settings.setInt("FrameTime", 2);
  frames(1);
  EXPECT_TRUE(shown()) << "any value but 0 is on";
}

// It stays in the bottom left corner, whole, on every screen.
TEST_F(ReadoutScene, ItSitsWholeInTheBottomLeftCorner) {
  ASSERT_NE(readout, nullptr);
  hv::SettingsStore::instance().setInt("FrameTime", 1);
  const hv::Vec2 screens[] = {{1280, 720}, {1080, 2340}, {3840, 2160}};
  for (hv::Vec2 screen : screens) {
    SCOPED_TRACE(std::to_string(int(screen.x)) + " x " + std::to_string(int(screen.y)));
    world.service<hv::UiSystem>().setScreenSize(screen);
    frames(2);
    auto* r = readout->panel->getComponent<hv::ui::RectTransform>();
    const hv::ui::Rect local = r->rect();
    // The two opposite corners are mapped to screen pixels; y grows upwards, so the first is the
    // bottom left one.
    const hv::Vec2 a = r->localToScreen().apply(local.min), b = r->localToScreen().apply(local.max());
    EXPECT_GE(a.x, 0.f);
    EXPECT_GE(a.y, 0.f);
    EXPECT_LT(b.x, screen.x / 2);
    EXPECT_LT(b.y, screen.y / 2);
    // 16 dp text on two lines, at 160 dpi 16 pixels.
    EXPECT_GE(b.y - a.y, 2 * 16.f);
    EXPECT_GE(b.x - a.x, 8 * 16.f);
  }
}

// The figures are of real time: fast-forward and pause change nothing in them.
TEST_F(ReadoutScene, TheFiguresAreOfRealFramesAtEverySpeed) {
  ASSERT_NE(readout, nullptr);
  hv::SettingsStore::instance().setInt("FrameTime", 1);
  for (double scale : {0.0, 4.0}) {
    SCOPED_TRACE(scale);
    hv::Time::setTimeScale(scale);
    // One frame more than a second holds, so no frame from the previous speed is left in the
    // window.
    frames(61);
    EXPECT_NEAR(readout->window().fps(), 60, 0.01f);
    EXPECT_NEAR(readout->window().slowestMs(), 16.667f, 1e-3f);
    // At 4x a 60 Hz frame asks for about 67 ms of game time, some three steps of 20 ms and below
    // the eight a frame may run, so nothing is let go.
    EXPECT_EQ(readout->window().droppedMs(), 0);
  }
  // 4x on frames of 100 ms: 20 steps asked, 8 run each frame, 240 ms let go.
  hv::Time::setTimeScale(4);
  // Twelve frames last 1.2 s, of which the window keeps ten: 10 * 240 ms = 2400 ms.
  for (int i = 0; i < 12; ++i) world.frame(100 * kMs);
  EXPECT_NEAR(readout->window().fps(), 10, 0.01f);
  EXPECT_NEAR(readout->window().droppedMs(), 2400, 0.01f);
  EXPECT_EQ(readout->label->text, "10 fps\nslowest 100.0 ms\nbehind 2400 ms");
}

}  // namespace
