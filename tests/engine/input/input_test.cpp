// Touches, mouse-as-finger and keys, as the game reads them once per frame.
#include "engine/input/input.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/log.h"
#include "engine/core/world.h"
#include "engine/input/input_system.h"
#include "engine/input/internal/events.h"

namespace {

using hv::Input;
using hv::TouchPhase;
using hv::Vec2;

// Checks what the game reads through Input after each world frame, fed in two ways: scripted
// frames queued with Input::script or scriptJson, and events pushed into SDL's own queue.
// InputWorld holds the world whose frames pump the input, and phases() boils the current touches
// down to a short string such as "S0B1" for comparison. Input goes in first, then frame(), then
// the reads, since the static Input functions answer for the latest frame. SdlInput adds the
// events subsystem and builders for single events. The last test reads with no world at all.
hv::ScriptedFrame fingers(std::vector<hv::ScriptedTouch> t) {
  hv::ScriptedFrame f;
  f.touches = std::move(t);
  return f;
}
// Lists the keys held during the frame, not presses: a key missing from the following frame counts
// as released.
hv::ScriptedFrame keys(std::vector<std::string> k) {
  hv::ScriptedFrame f;
  f.keys = std::move(k);
  return f;
}

struct InputWorld : ::testing::Test {
  hv::World world;
  InputWorld() {
    world.useVirtualClock(60);
    world.service<hv::InputSystem>();  // pumping starts with the first frame
  }
  void frame() { world.frame(); }
  // "B", "M", "S", "E", "C" per touch, in touch order; "-" when there is none.
  static std::string phases() {
    // The phase indexes the letters, so their order has to match the values of TouchPhase. The
    // letter is a char added to a std::string, so it is prepended as text: phase Began of finger 0
    // gives "B0".
    std::string s;
    for (const hv::Touch& t : Input::touches())
      s += "BMSEC"[static_cast<int>(t.phase)] + std::to_string(t.fingerId);
    return s.empty() ? "-" : s;
  }
};

TEST_F(InputWorld, ScriptedTouchesFollowTheEnginePhases) {
  struct Case {
    const char* name;
    std::vector<std::vector<hv::ScriptedTouch>> frames;
    std::vector<std::string> expected;  // one entry per frame, then one more after
  };
  // A script says only which fingers are down and where; phases come from comparing neighbouring
  // frames. In "drag", x goes 10, 15, 15, which reads as began, moved, stationary, and the end of
  // the script then lifts the finger.
  const std::vector<Case> cases = {
      {"tap", {{{0, {10, 10}}}}, {"B0", "E0", "-"}},
      {"hold then lift",
       {{{0, {10, 10}}}, {{0, {10, 10}}}, {{0, {10, 10}}}, {}},
       {"B0", "S0", "S0", "E0", "-"}},
      {"drag", {{{0, {10, 10}}}, {{0, {15, 10}}}, {{0, {15, 10}}}}, {"B0", "M0", "S0", "E0"}},
      {"second finger joins and leaves first",
       {{{0, {0, 0}}}, {{0, {0, 0}}, {1, {50, 50}}}, {{0, {0, 0}}}, {{0, {0, 0}}}},
       {"B0", "S0B1", "S0E1", "S0", "E0"}},
      {"first finger lifts, second stays",
       {{{0, {0, 0}}, {1, {5, 5}}}, {{1, {5, 6}}}, {{1, {5, 6}}}},
       {"B0B1", "E0M1", "S1", "E1"}},
      {"same finger lands again", {{{0, {1, 1}}}, {}, {{0, {1, 1}}}}, {"B0", "E0", "B0", "E0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<hv::ScriptedFrame> frames;
    for (auto& t : c.frames) frames.push_back(fingers(t));
    Input::script(frames);
    for (size_t i = 0; i < c.expected.size(); ++i) {
      frame();
      EXPECT_EQ(phases(), c.expected[i]) << "frame " << i;
    }
    // One frame past the expected ones shows that an ended touch is gone, and leaves no touch
    // behind for the next case, which runs in the same world.
    frame();
    EXPECT_EQ(phases(), "-");
  }
}

TEST_F(InputWorld, DeltaIsTheMoveSinceLastFrameAndEndedKeepsThePosition) {
  // The moves are (13-10, 24-20) = (3, 4), then (0, 6). The empty last frame lifts the finger, and
  // the ended touch still reports (13, 30), the last place it was seen.
  Input::script({fingers({{0, {10, 20}}}), fingers({{0, {13, 24}}}), fingers({{0, {13, 30}}}), {}});
  frame();
  EXPECT_EQ(Input::getTouch(0).deltaPosition, Vec2(0, 0));
  frame();
  EXPECT_EQ(Input::getTouch(0).deltaPosition, Vec2(3, 4));
  frame();
  EXPECT_EQ(Input::getTouch(0).deltaPosition, Vec2(0, 6));
  frame();
  ASSERT_EQ(Input::touchCount(), 1);
  EXPECT_EQ(Input::getTouch(0).phase, TouchPhase::Ended);
  EXPECT_EQ(Input::getTouch(0).position, Vec2(13, 30));
  EXPECT_EQ(Input::getTouch(5).fingerId, 0) << "out of range reads a default touch";
}

TEST_F(InputWorld, ScriptedKeysGiveDownHeldAndUp) {
  // The empty third frame releases both keys at once, though "space" was held for one frame only
  // and "a" for two.
  Input::script({keys({"a"}), keys({"a", "space"}), keys({})});
  frame();
  EXPECT_TRUE(Input::getKeyDown("a"));
  EXPECT_TRUE(Input::getKey("a"));
  frame();
  EXPECT_FALSE(Input::getKeyDown("a"));
  EXPECT_TRUE(Input::getKey("a"));
  EXPECT_TRUE(Input::getKeyDown("space"));
  frame();
  EXPECT_TRUE(Input::getKeyUp("a"));
  EXPECT_TRUE(Input::getKeyUp("space"));
  EXPECT_FALSE(Input::getKey("a"));
  EXPECT_FALSE(Input::getKey("no such key"));
}

TEST_F(InputWorld, JsonScriptMatchesTheStructForm) {
  // The repeat of 2 makes the first entry last two frames, so the finger begins and then rests at
  // x = 10 before the second entry moves it to 12.
  ASSERT_TRUE(Input::scriptJson(
      R"([{"touches": [[0, 10, 20]], "repeat": 2}, {"touches": [[0, 12, 20]], "keys": ["escape"],
          "scroll": [0, 1], "acceleration": [0, 0, -1]}])"));
  frame();
  EXPECT_EQ(phases(), "B0");
  frame();
  EXPECT_EQ(phases(), "S0");
  frame();
  EXPECT_EQ(phases(), "M0");
  EXPECT_TRUE(Input::getKeyDown("escape"));
  EXPECT_EQ(Input::mouseScrollDelta(), Vec2(0, 1));
  EXPECT_EQ(Input::acceleration(), hv::Vec3(0, 0, -1));
  frame();
  EXPECT_EQ(phases(), "E0") << "the script ran out and its finger lifts";
}

// Each text breaks one rule: not JSON, an object instead of a list, a touch without its y, touches
// that are no list, a key that is no string, a repeat below 1, a scroll with one value, an entry
// that is no object.
TEST_F(InputWorld, MalformedJsonScriptsAreRefusedWithOneErrorLine) {
  const char* bad[] = {
      "not json",           R"({"touches": []})", R"([{"touches": [[0, 1]]}])", R"([{"touches": 3}])",
      R"([{"keys": [1]}])", R"([{"repeat": 0}])", R"([{"scroll": [1]}])",       R"([1])",
  };
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    hv::LogCapture log;
    EXPECT_FALSE(Input::scriptJson(text));
    EXPECT_EQ(log.errors().size(), 1u);
  }
  frame();
  EXPECT_EQ(Input::touchCount(), 0) << "nothing was queued";
}

// SDL events pushed into the queue, as a window would deliver them. Without a
// window the screen counts as 1920x1080, so y flips against 1080.
struct SdlInput : InputWorld {
  // Runs after the InputWorld constructor, so the input system already exists. The flush drops
  // events left in the process-wide queue, which would otherwise be read as this test's input.
  void SetUp() override {
    ASSERT_TRUE(hv::InputSystem::initEvents()) << SDL_GetError();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  }
  void TearDown() override { SDL_QuitSubSystem(SDL_INIT_EVENTS); }
  // SDL copies the event into its queue, so a local one will do and the same one can be pushed
  // twice. A result of 1 means it was queued; 0 means a filter dropped it.
  static void push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }
  // Takes SDL's window pixels, with y counted down from the top; the tests expect y counted up
  // from the bottom.
  static void button(bool down, uint8_t b, int x, int y) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = b;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.x = x;
    e.button.y = y;
    push(e);
  }
  static void motion(int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    push(e);
  }
  // SDL gives finger positions as fractions of the window from its top left, not pixels. The touch
  // device is the same for each finger, so fingerId alone tells them apart.
  static void finger(uint32_t type, int64_t id, float x, float y) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.touchId = 7;
    e.tfinger.fingerId = id;
    e.tfinger.x = x;
    e.tfinger.y = y;
    push(e);
  }
  static void key(bool down, SDL_Keycode k) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.sym = k;
    push(e);
  }
};

// y = 80 from the top reads as 1080 - 80 = 1000. Moving to 70 gives 1010, so a move up the screen
// is a positive delta: (10, 10).
TEST_F(SdlInput, LeftButtonIsFingerZeroWithBottomLeftOrigin) {
  button(true, SDL_BUTTON_LEFT, 100, 80);
  frame();
  EXPECT_EQ(phases(), "B0");
  EXPECT_EQ(Input::getTouch(0).position, Vec2(100, 1000));
  EXPECT_EQ(Input::mousePosition(), Vec2(100, 1000));
  EXPECT_TRUE(Input::getMouseButtonDown(0));
  EXPECT_TRUE(Input::getMouseButton(0));
  motion(110, 70);
  frame();
  EXPECT_EQ(phases(), "M0");
  EXPECT_EQ(Input::getTouch(0).deltaPosition, Vec2(10, 10));
  EXPECT_FALSE(Input::getMouseButtonDown(0));
  frame();
  EXPECT_EQ(phases(), "S0");
  button(false, SDL_BUTTON_LEFT, 110, 70);
  frame();
  EXPECT_EQ(phases(), "E0");
  EXPECT_TRUE(Input::getMouseButtonUp(0));
  EXPECT_FALSE(Input::getMouseButton(0));
  frame();
  EXPECT_EQ(phases(), "-");
}

TEST_F(SdlInput, MotionWithoutAButtonMakesNoTouch) {
  motion(5, 5);
  frame();
  EXPECT_EQ(phases(), "-");
  EXPECT_EQ(Input::mousePosition(), Vec2(5, 1075));
}

// The second finger mirrors the pointer through the centre (960, 540): 2 * 960 - 760 = 1160.
// Moving the pointer to 660 puts the mirror at 1260, so the gap grows from 400 to 600.
TEST_F(SdlInput, RightButtonPinchesAboutTheCentre) {
  button(true, SDL_BUTTON_RIGHT, 760, 540);  // 200 px left of the centre
  frame();
  ASSERT_EQ(phases(), "B0B1");
  EXPECT_EQ(Input::getTouch(0).position, Vec2(760, 540));
  EXPECT_EQ(Input::getTouch(1).position, Vec2(1160, 540));
  motion(660, 540);
  frame();
  EXPECT_EQ(phases(), "M0M1");
  EXPECT_FLOAT_EQ(Input::getTouch(1).position.x - Input::getTouch(0).position.x, 600.f);
  button(false, SDL_BUTTON_RIGHT, 660, 540);
  frame();
  EXPECT_EQ(phases(), "E0E1");
}

// Both events arrive before a single frame, so the end has to be held over to the next one;
// otherwise the game would miss the tap or never see it begin.
TEST_F(SdlInput, ClickWithinOneFrameStillBeginsThenEnds) {
  button(true, SDL_BUTTON_LEFT, 10, 10);
  button(false, SDL_BUTTON_LEFT, 10, 10);
  frame();
  EXPECT_EQ(phases(), "B0");
  frame();
  EXPECT_EQ(phases(), "E0");
}

// Fractions scale to the screen and y flips: 0.25 * 1920 = 480 and (1 - 0.5) * 1080 = 540, while y
// = 0 at the top gives 1080.
TEST_F(SdlInput, RealFingersGetSmallIdsAndPixelPositions) {
  finger(SDL_FINGERDOWN, 1001, 0.25f, 0.5f);
  finger(SDL_FINGERDOWN, 1002, 0.75f, 0.0f);
  frame();
  ASSERT_EQ(phases(), "B0B1");
  EXPECT_EQ(Input::getTouch(0).position, Vec2(480, 540));
  EXPECT_EQ(Input::getTouch(1).position, Vec2(1440, 1080));
  finger(SDL_FINGERUP, 1001, 0.25f, 0.5f);
  finger(SDL_FINGERMOTION, 1002, 0.5f, 0.0f);
  frame();
  EXPECT_EQ(phases(), "E0M1");
  // The new finger reuses id 0 but is listed after finger 1, so a touch's index is not its id.
  finger(SDL_FINGERDOWN, 1003, 0.1f, 0.1f);
  frame();
  EXPECT_EQ(phases(), "S1B0") << "the freed id 0 is taken again";
}

// The button is never released here: losing the focus alone ends the touch, as canceled rather
// than ended, and it does not come back in the next frame.
TEST_F(SdlInput, FocusLossCancelsTouches) {
  button(true, SDL_BUTTON_LEFT, 10, 10);
  frame();
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  push(e);
  frame();
  EXPECT_EQ(phases(), "C0");
  frame();
  EXPECT_EQ(phases(), "-");
}

TEST_F(SdlInput, KeysByLowerCaseName) {
  key(true, SDLK_ESCAPE);
  key(true, SDLK_a);
  key(true, SDLK_LSHIFT);
  frame();
  EXPECT_TRUE(Input::getKeyDown("escape"));
  EXPECT_TRUE(Input::getKey("a"));
  EXPECT_TRUE(Input::getKey("left shift"));
  // Only "a" is released. Escape gets no further event, so it stays held while its down flag lasts
  // just the one frame.
  key(false, SDLK_a);
  frame();
  EXPECT_TRUE(Input::getKeyUp("a"));
  EXPECT_FALSE(Input::getKey("a"));
  EXPECT_TRUE(Input::getKey("escape"));
  EXPECT_FALSE(Input::getKeyDown("escape"));
}

// Two events of 1.5 add up to 3. Only preciseY is set, so the whole-step y of the event stays 0
// and cannot be the source of the result.
TEST_F(SdlInput, WheelAddsUpWithinAFrameAndResets) {
  SDL_Event e{};
  e.type = SDL_MOUSEWHEEL;
  e.wheel.preciseY = 1.5f;
  push(e);
  push(e);
  frame();
  EXPECT_EQ(Input::mouseScrollDelta(), Vec2(0, 3));
  frame();
  EXPECT_EQ(Input::mouseScrollDelta(), Vec2(0, 0));
}

TEST_F(SdlInput, ListenersSeeRawEventsInOrder) {
  auto& sys = world.service<hv::InputSystem>();
  std::vector<uint32_t> seen;
  // The listener writes to a local vector by reference, so it must not be called once the test has
  // returned; the id is what removes it.
  int id = hv::input_internal::addEventListener(sys, [&](const SDL_Event& ev) { seen.push_back(ev.type); });
  key(true, SDLK_b);
  motion(1, 1);
  frame();
  EXPECT_EQ(seen, (std::vector<uint32_t>{SDL_KEYDOWN, SDL_MOUSEMOTION}));
  hv::input_internal::removeEventListener(sys, id);
  key(false, SDLK_b);
  frame();
  EXPECT_EQ(seen.size(), 2u);
}

// A plain TEST without the fixture, so no world is current. Reads must then give empty defaults
// instead of reaching for an input system.
TEST(InputWithoutWorld, ReadsNothing) {
  EXPECT_EQ(hv::World::currentOrNull(), nullptr);
  EXPECT_EQ(Input::touchCount(), 0);
  EXPECT_FALSE(Input::getKey("a"));
  EXPECT_EQ(Input::acceleration(), hv::Vec3(0, 0, 0));
}

}  // namespace
