// Interface layout, hit tests and controls driven by scripted touches, headless.
#include "engine/ui/ui.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/base/log.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/platform/files.h"
#include "engine/platform/image.h"
#include "engine/platform/resources.h"
#include "engine/render/texture.h"
#include "engine/ui/text_shaping.h"
#include "engine/ui/ui_system.h"
#include "support/temp_dir.h"

namespace {

using hv::Vec2;
namespace ui = hv::ui;

// Fixture for the interface tests: a world on a virtual 60-per-second clock with one canvas. At
// 1920 x 1080 the canvas scale is 1, so positions and sizes in the tests read directly as screen
// pixels until a test changes the screen size.
struct UiWorld : ::testing::Test {
  hv::World world;
  hv::SceneObject* canvasObj = nullptr;
  UiWorld() {
    world.useVirtualClock(60);
    world.service<hv::UiSystem>().setScreenSize({1920, 1080});
    canvasObj = world.createObject("Canvas");
    canvasObj->addComponent<ui::Canvas>();
  }
  // Builds one rectangle under parent, or directly under the canvas when parent is null. When aMin
  // and aMax are equal, size is the plain size; when they differ, size is added to the span
  // between the anchors, so a negative value leaves a margin.
  ui::RectTransform* element(const char* name, hv::SceneObject* parent, Vec2 aMin, Vec2 aMax, Vec2 pivot,
                             Vec2 pos, Vec2 size) {
    hv::SceneObject* o = world.createObject(name);
    o->transform().setParent(&(parent ? parent : canvasObj)->transform(), false);
    auto* r = o->addComponent<ui::RectTransform>();
    r->anchorMin = aMin;
    r->anchorMax = aMax;
    r->pivot = pivot;
    r->anchoredPosition = pos;
    r->sizeDelta = size;
    return r;
  }
  // Screen corners of a rectangle: bottom left, top right.
  static std::pair<Vec2, Vec2> corners(const ui::RectTransform& r) {
    // Maps just two opposite corners through the full transform, so the pair reads as bottom left
    // and top right only while the rectangle is not turned.
    const auto m = r.localToScreen();
    const auto box = r.rect();
    return {m.apply(box.min), m.apply(box.max())};
  }
  // A press lasting one frame, then a frame with no finger. The empty step is what makes it a tap:
  // without it the finger would never be scripted as lifted.
  void tap(Vec2 at) { touches({{at}, {}}); }
  // Plays a one-finger path, one entry per frame, where an empty entry means the finger is up. It
  // replaces the input script and runs exactly as many frames as there are entries, so the whole
  // path has been played when it returns.
  void touches(const std::vector<std::vector<Vec2>>& path) {
    std::vector<hv::ScriptedFrame> frames;
    for (const auto& p : path) {
      hv::ScriptedFrame f;
      // Just the first point of an entry is used, always as finger 0. Tests that need two fingers
      // build their own ScriptedFrame.
      if (!p.empty()) f.touches.push_back({0, p[0]});
      frames.push_back(f);
    }
    hv::Input::script(frames);
    for (size_t i = 0; i < path.size(); ++i) world.frame();
  }
};

// The tolerance absorbs float rounding from canvas scaling, such as the square root of two in the
// layout cases.
void expectNear(Vec2 a, Vec2 b) {
  EXPECT_NEAR(a.x, b.x, 1e-3f);
  EXPECT_NEAR(a.y, b.y, 1e-3f);
}

TEST_F(UiWorld, LayoutFromAnchorsPivotAndPosition) {
  struct Case {
    const char* name;
    Vec2 aMin, aMax, pivot, pos, size;
    Vec2 screen;
    Vec2 low, high;
  };
  // Worked values: the centred box has its pivot at (960, 540) and reaches 100 and 50 either way,
  // giving 860..1060 and 490..590. The stretched one is 1920 - 40 = 1880 wide about 960, so
  // 20..1900. At 960 x 540 the scale is 0.5, so x 100..300 lands on 50..150. At 3840 x 1080 the
  // width ratio is 2 and the height ratio 1; half way between them is sqrt(2), so a half size of
  // 50 becomes 50 * sqrt(2).
  const std::vector<Case> cases = {
      {"centred",
       {.5f, .5f},
       {.5f, .5f},
       {.5f, .5f},
       {0, 0},
       {200, 100},
       {1920, 1080},
       {860, 490},
       {1060, 590}},
      {"bottom left corner", {0, 0}, {0, 0}, {0, 0}, {10, 20}, {100, 50}, {1920, 1080}, {10, 20}, {110, 70}},
      {"top right, pivot at its corner",
       {1, 1},
       {1, 1},
       {1, 1},
       {-10, -10},
       {100, 50},
       {1920, 1080},
       {1810, 1020},
       {1910, 1070}},
      {"stretched with a margin",
       {0, 0},
       {1, 1},
       {.5f, .5f},
       {0, 0},
       {-40, -40},
       {1920, 1080},
       {20, 20},
       {1900, 1060}},
      {"half size window scales everything",
       {0, 0},
       {0, 0},
       {0, 0},
       {100, 100},
       {200, 100},
       {960, 540},
       {50, 50},
       {150, 100}},
      {"wider window, matched half way",
       {.5f, .5f},
       {.5f, .5f},
       {.5f, .5f},
       {0, 0},
       {100, 100},
       {3840, 1080},
       {1920 - 50 * std::sqrt(2.f), 540 - 50 * std::sqrt(2.f)},
       {1920 + 50 * std::sqrt(2.f), 540 + 50 * std::sqrt(2.f)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The elements of earlier cases stay on the canvas; siblings do not influence each other's
    // layout, so they need no clearing.
    world.service<hv::UiSystem>().setScreenSize(c.screen);
    auto* r = element(c.name, nullptr, c.aMin, c.aMax, c.pivot, c.pos, c.size);
    auto [lo, hi] = corners(*r);
    expectNear(lo, c.low);
    expectNear(hi, c.high);
  }
}

TEST_F(UiWorld, ChildrenLayOutInTheirParentRotatedAndScaled) {
  auto* panel = element("Panel", nullptr, {0, 0}, {0, 0}, {0, 0}, {100, 100}, {400, 200});
  // Anchor and pivot are both the top right corner, so the child's top right meets the panel's at
  // (100 + 400, 100 + 200) = (500, 300) and its bottom left lies 50 units back on both axes.
  auto* child = element("Child", &panel->sceneObject(), {1, 1}, {1, 1}, {1, 1}, {0, 0}, {50, 50});
  auto [lo, hi] = corners(*child);
  expectNear(lo, {450, 250});
  expectNear(hi, {500, 300});

  // A quarter turn about the panel's pivot (its bottom left) and a double scale.
  panel->transform().setLocalEulerAngles({0, 0, 90});
  // Now the panel's x axis points up the screen and its y axis points left, two pixels to the
  // unit. Screen (100, 300) is 200 pixels above the pivot, hence local (100, 0). The panel covers
  // x from -300 to 100, so (50, 300) is inside at local y 25 and (150, 300) is outside at local y
  // -25.
  panel->transform().setLocalScale({2, 2, 1});
  Vec2 local;
  ASSERT_TRUE(hv::RectTransformUtility::screenPointToLocalPointInRectangle(*panel, {100, 300}, local));
  expectNear(local, {100, 0});
  EXPECT_TRUE(hv::RectTransformUtility::rectangleContainsScreenPoint(*panel, {50, 300}));
  EXPECT_FALSE(hv::RectTransformUtility::rectangleContainsScreenPoint(*panel, {150, 300}));
}

TEST_F(UiWorld, ScreenPointToLocalPointIsRelativeToThePivot) {
  // With a central pivot, position (500, 500) is the middle of the box, so its corners have local
  // coordinates of plus and minus (100, 50) rather than starting at zero.
  auto* r = element("Box", nullptr, {0, 0}, {0, 0}, {.5f, .5f}, {500, 500}, {200, 100});
  struct Case {
    Vec2 screen, local;
  } cases[] = {{{500, 500}, {0, 0}}, {{600, 550}, {100, 50}}, {{400, 450}, {-100, -50}}};
  // The cases are written for a full size screen, so the loop halves their points: (600, 550) is
  // asked for as (300, 275) and must still give local (100, 50). Local results stay in canvas
  // units whatever the window size.
  world.service<hv::UiSystem>().setScreenSize({960, 540});  // canvas units are 2 pixels now
  for (auto& c : cases) {
    Vec2 local;
    ASSERT_TRUE(hv::RectTransformUtility::screenPointToLocalPointInRectangle(*r, c.screen * 0.5f, local));
    expectNear(local, c.local);
  }
  // A zero scale flattens the box to a line, so no single local point matches a screen point. The
  // conversion has to report failure through its return value instead of dividing by zero.
  r->transform().setLocalScale({0, 1, 1});
  Vec2 local;
  EXPECT_FALSE(hv::RectTransformUtility::screenPointToLocalPointInRectangle(*r, {0, 0}, local));
}

// Front is created after Back under the same parent, so it is drawn and hit above it where they
// overlap. The Label is later still, but must not catch.
TEST_F(UiWorld, HitTestFindsTheTopmostCatchingGraphic) {
  auto* back = element("Back", nullptr, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {500, 500});
  auto* backImg = back->sceneObject().addComponent<ui::Image>();
  auto* front = element("Front", nullptr, {0, 0}, {0, 0}, {0, 0}, {100, 100}, {100, 100});
  auto* frontImg = front->sceneObject().addComponent<ui::Image>();
  auto* label = element("Label", nullptr, {0, 0}, {0, 0}, {0, 0}, {300, 300}, {100, 100});
  auto* text = label->sceneObject().addComponent<ui::Text>();
  // The point (350, 350) lies inside the Label; with raycastTarget off, the hit falls through to
  // Back beneath it.
  text->raycastTarget = false;
  auto& sys = world.service<hv::UiSystem>();
  struct Case {
    Vec2 at;
    hv::ui::Graphic* expected;
  } cases[] = {{{150, 150}, frontImg}, {{50, 50}, backImg}, {{350, 350}, backImg}, {{600, 600}, nullptr}};
  for (auto& c : cases) EXPECT_EQ(sys.hitTest(c.at), c.expected) << c.at.x << "," << c.at.y;
  // The same point is asked for twice more as layers are switched off: first Front goes and Back
  // is found, then the canvas goes and nothing is.
  front->sceneObject().setActive(false);
  EXPECT_EQ(sys.hitTest({150, 150}), backImg);
  canvasObj->setActive(false);
  EXPECT_EQ(sys.hitTest({150, 150}), nullptr) << "an inactive canvas catches nothing";
}

// A picture that cannot be had is read and reported once, not on every frame it is drawn.
TEST_F(UiWorld, ABrokenSpriteIsReportedOnceOverManyFrames) {
  hvtest::TempDir dir;
  std::filesystem::create_directories(dir / "Icons");
  ASSERT_TRUE(
      hv::savePng(dir / "Icons/whole.png", hv::Image{64, 64, std::vector<uint8_t>(64 * 64 * 4, 200)}));
  auto png = hv::files::readText(dir / "Icons/whole.png");
  // The size check keeps the subtraction below from wrapping round. Cutting 20 bytes off the end
  // leaves a file that exists and starts as a PNG but cannot be read in full, a different failure
  // from the missing one.
  ASSERT_TRUE(png && png->size() > 20);
  ASSERT_TRUE(hv::files::writeTextAtomic(dir / "Icons/cut.png", png->substr(0, png->size() - 20)));
  // The resource root and texture cache are shared beyond this world, so the cache is emptied here
  // to keep earlier loads from hiding a report, and both are put back at the end of the test.
  hv::Resources::setRootForTests(dir.path());
  hv::Texture::clearCache();
  struct Case {
    const char* sprite;
    const char* named;  // the fragment its log line names
  };
  const Case cases[] = {{"Icons/missing", "Icons/missing"}, {"Icons/cut", "cut.png"}};
  // Capture starts after the files are prepared, so the counts below cover just what loading and
  // drawing the two sprites log.
  hv::LogCapture log;
  for (const Case& c : cases) {
    auto* img = element(c.sprite, nullptr, {0, 0}, {0, 0}, {0, 0}, {10, 10}, {32, 32})
                    ->sceneObject()
                    .addComponent<ui::Image>();
    img->sprite.path = c.sprite;
  }
  // Two seconds of frames at 60 a second: a failed load that was retried while drawing would leave
  // far more than one line.
  for (int i = 0; i < 120; ++i) world.frame();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sprite);
    size_t lines = 0;
    for (const auto& l : log.lines())
      if (l.level != hv::LogLevel::Info && l.text.find(c.named) != std::string::npos) ++lines;
    EXPECT_EQ(lines, 1u);
  }
  // The per-sprite counts miss lines that name neither sprite; this total catches those.
  EXPECT_EQ(log.warnings().size() + log.errors().size(), 2u) << "one line for each, nothing else";
  // Another resources folder that has the picture: it is looked for again and found.
  hvtest::TempDir other;
  std::filesystem::create_directories(other / "Icons");
  ASSERT_TRUE(hv::savePng(other / "Icons/missing.png", hv::Image{1, 1, {1, 2, 3, 4}}));
  // The cache is deliberately not cleared here: changing the root alone must make the remembered
  // failures be tried again.
  hv::Resources::setRootForTests(other.path());
  log.clear();
  world.frame();
  EXPECT_NE(hv::Texture::load("Icons/missing"), nullptr);
  EXPECT_EQ(log.warnings().size() + log.errors().size(), 1u) << "only the cut picture, gone from this folder";
  hv::Resources::setRootForTests({});
  hv::Texture::clearCache();
}

TEST_F(UiWorld, PointerOverUiPerFinger) {
  auto* r = element("Panel", nullptr, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {300, 300});
  r->sceneObject().addComponent<ui::Image>();
  hv::ScriptedFrame f;
  // Finger 0 is inside the 300 x 300 panel and finger 1 well outside, so the answer has to depend
  // on the finger id and not on touches in general.
  f.touches = {{0, {100, 100}}, {1, {900, 900}}};
  hv::Input::script({f});
  world.frame();
  EXPECT_TRUE(hv::EventSystem::isPointerOverUI(0));
  EXPECT_FALSE(hv::EventSystem::isPointerOverUI(1));
  EXPECT_FALSE(hv::EventSystem::isPointerOverUI(7)) << "no such finger";
  EXPECT_TRUE(hv::EventSystem::isPointerOverUI()) << "any pointer";
}

// A button covering x 100..300 and y 100..180, with a code listener that counts clicks. The Image
// is what gives the button an area to be hit on.
struct ButtonFixture : UiWorld {
  ui::Button* button = nullptr;
  int clicks = 0;
  ButtonFixture() {
    auto* r = element("Button", nullptr, {0, 0}, {0, 0}, {0, 0}, {100, 100}, {200, 80});
    r->sceneObject().addComponent<ui::Image>();
    button = r->sceneObject().addComponent<ui::Button>();
    button->onClick.addListener([this] { ++clicks; });
  }
};

// The counter is never reset, so staying at 1 shows that a step added no click. The paths end with
// an empty entry, so the finger is up before the next one starts.
TEST_F(ButtonFixture, ClicksOnlyWhenPressedAndReleasedOverIt) {
  tap({150, 120});
  EXPECT_EQ(clicks, 1);
  touches({{{150, 120}}, {{800, 800}}, {}});
  EXPECT_EQ(clicks, 1) << "released elsewhere";
  touches({{{800, 800}}, {{150, 120}}, {}});
  EXPECT_EQ(clicks, 1) << "pressed elsewhere";
  button->interactable = false;
  tap({150, 120});
  EXPECT_EQ(clicks, 1) << "not interactable";
}

TEST_F(ButtonFixture, TintFollowsTheState) {
  auto* img = button->sceneObject().getComponent<ui::Image>();
  hv::ScriptedFrame held;
  held.touches = {{0, {150, 120}}};
  // The script holds the finger for two frames and then runs out, which counts as lifting it. The
  // tint is refreshed while a frame runs, so it is read after a frame and not straight after a
  // change of state.
  hv::Input::script({held, held});
  world.frame();
  EXPECT_EQ(img->tint, button->colors.pressedColor);
  world.frame();
  world.frame();
  world.frame();
  EXPECT_EQ(img->tint, button->colors.normalColor);
  button->interactable = false;
  world.frame();
  EXPECT_EQ(img->tint, button->colors.disabledColor);
}

// A bound call finds its target by names: the component by its class name and the method by the
// name registered in reflect. The argument kind picks which stored argument is passed, here
// intArgument, 4.
TEST_F(ButtonFixture, BoundCallsReachComponentMethodsByName) {
  struct Counter : hv::Component {
    int hits = 0;
    int last = 0;
    void hit(int v) {
      ++hits;
      last = v;
    }
    static void reflect(hv::ClassBuilder<Counter>& c) { c.method("hit", &Counter::hit); }
  };
  auto* target = world.createObject("Target");
  auto* counter = target->addComponent<Counter>();
  hv::ui::PersistentCall call;
  call.target = target;
  // Taken from the component itself, so the test does not depend on how a local class is named.
  call.component = std::string(counter->className());
  call.method = "hit";
  call.argument = hv::ui::CallArgument::Int;
  call.intArgument = 4;
  button->onClick.calls.push_back(call);
  tap({150, 120});
  EXPECT_EQ(counter->hits, 1);
  EXPECT_EQ(counter->last, 4);
  // The call remains in the button's list while its target is gone. The second tap must skip it
  // and still reach the listener, which makes two clicks in all.
  world.destroy(target);
  tap({150, 120});
  EXPECT_EQ(clicks, 2) << "a destroyed target is skipped, code listeners still run";
}

TEST_F(ButtonFixture, BoundSetActiveShowsAndHidesTheTargetObject) {
  auto* window = world.createObject("Window");
  // Sets both arguments whatever the kind, so a case can put a contradicting value in the one that
  // must be ignored: Bool with false and 1 has to hide the window.
  auto call = [&](hv::ui::CallArgument kind, bool b, int i) {
    hv::ui::PersistentCall c;
    c.target = window;
    c.component = "SceneObject";
    c.method = "SetActive";
    c.argument = kind;
    c.boolArgument = b;
    c.intArgument = i;
    return c;
  };
  struct Case {
    hv::ui::PersistentCall call;
    bool active;
  };
  // The window starts active and the expected state flips with every case, so a call that did
  // nothing would fail its check.
  const Case cases[] = {{call(hv::ui::CallArgument::Bool, false, 1), false},
                        {call(hv::ui::CallArgument::Bool, true, 0), true},
                        {call(hv::ui::CallArgument::Int, false, 0), false},
                        {call(hv::ui::CallArgument::Int, false, 1), true}};
  for (const Case& c : cases) {
    // Assigning the list replaces the previous case's call but leaves the code listener alone,
    // hence four clicks after four taps.
    button->onClick.calls = {c.call};
    tap({150, 120});
    EXPECT_EQ(window->activeSelf(), c.active);
  }
  EXPECT_EQ(clicks, 4) << "code listeners still run after the bound call";
}

// A slider from 0 to 10 on a track covering x 100..500. The handle is placed by its horizontal
// anchors, which follow the value as a fraction of the track, and its height stretches with the
// track.
struct SliderFixture : UiWorld {
  ui::Slider* slider = nullptr;
  ui::RectTransform* handle = nullptr;
  std::vector<float> changes;
  SliderFixture() {
    auto* r = element("Slider", nullptr, {0, 0}, {0, 0}, {0, 0}, {100, 100}, {400, 40});
    r->sceneObject().addComponent<ui::Image>();
    handle = element("Handle", &r->sceneObject(), {0, 0}, {0, 1}, {.5f, .5f}, {0, 0}, {20, 0});
    slider = r->sceneObject().addComponent<ui::Slider>();
    slider->minValue = 0;
    slider->maxValue = 10;
    slider->handleRect = handle;
    slider->onValueChanged.addListener([this](float v) { changes.push_back(v); });
  }
};

TEST_F(SliderFixture, DragSetsTheValueAlongTheTrack) {
  // The value is (x - 100) / 400 of the range: 200 gives 0.25 and 2.5, 300 gives 5, and 900 is
  // past the end and stops at 10. Lifting the finger adds no further change.
  touches({{{200, 120}}, {{300, 120}}, {{900, 120}}, {}});
  EXPECT_EQ(changes, (std::vector<float>{2.5f, 5.f, 10.f}));
  EXPECT_FLOAT_EQ(handle->anchorMin.x, 1.f) << "the handle sits at the value";
  slider->wholeNumbers = true;
  // 113 / 400 of 10 is 2.825, which whole numbers round to 3.
  touches({{{213, 120}}, {}});
  EXPECT_FLOAT_EQ(slider->value(), 3.f);
}

TEST_F(SliderFixture, SetValueClampsAndNotifiesOnlyOnChange) {
  // 25 is clamped to 10 and reported; the repeat clamps to the same value and stays silent. The
  // last call changes the value without telling the listeners, so the list keeps its single entry.
  slider->setValue(25);
  slider->setValue(25);
  slider->setValueWithoutNotify(3);
  EXPECT_EQ(changes, (std::vector<float>{10.f}));
  EXPECT_FLOAT_EQ(slider->value(), 3.f);
}

TEST_F(UiWorld, ScrollbarKeepsTheGripWhileDragging) {
  auto* r = element("Bar", nullptr, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {1000, 40});
  r->sceneObject().addComponent<ui::Image>();
  auto* bar = r->sceneObject().addComponent<ui::Scrollbar>();
  // The handle takes a fifth of the 1000 units, 200, which leaves 800 for it to travel. Dragging
  // on from 500 to 600 then adds 100 / 800 = 0.125 to the 0.5 the press gave.
  bar->size = 0.2f;
  // Pressing beside the handle centres it there: (500 - 100) / 800.
  touches({{{500, 20}}, {{600, 20}}, {}});
  EXPECT_NEAR(bar->value(), 0.625f, 1e-4f);
  // Pressing near the end and dragging past it stops at the end.
  touches({{{990, 20}}, {{1200, 20}}, {}});
  EXPECT_FLOAT_EQ(bar->value(), 1.f);
}

TEST_F(UiWorld, JoystickAxesFollowTheFingerAndReset) {
  auto* base = element("Stick", nullptr, {0, 0}, {0, 0}, {.5f, .5f}, {200, 200}, {200, 200});
  base->sceneObject().addComponent<ui::Image>();
  auto* knob = element("Knob", &base->sceneObject(), {.5f, .5f}, {.5f, .5f}, {.5f, .5f}, {0, 0}, {60, 60});
  auto* stick = base->sceneObject().addComponent<ui::Joystick>();
  // The base is 200 across and centred on (200, 200), so full deflection is 100 units. (250, 200)
  // is half way; (400, 400) is about 283 away and is cut back to length 1 with its direction kept,
  // so the knob stays on the rim.
  struct Case {
    Vec2 at;
    Vec2 axes;
  } cases[] = {{{250, 200}, {.5f, 0}}, {{200, 100}, {0, -1}}, {{400, 400}, {std::sqrt(.5f), std::sqrt(.5f)}}};
  for (auto& c : cases) {
    hv::ScriptedFrame down;
    down.touches = {{0, {200, 200}}};
    hv::ScriptedFrame moved;
    moved.touches = {{0, c.at}};
    // One frame presses at the centre and the next moves the finger. The script is then used up,
    // so the third frame below sees no touch and must return the axes to zero.
    hv::Input::script({down, moved});
    world.frame();
    world.frame();
    EXPECT_NEAR(stick->Horizontal(), c.axes.x, 1e-4f);
    EXPECT_NEAR(stick->Vertical(), c.axes.y, 1e-4f);
    expectNear(knob->anchoredPosition, c.axes * 100.f);
    world.frame();  // lifts
    EXPECT_EQ(stick->Direction(), Vec2(0, 0));
  }
}

TEST_F(UiWorld, InputFieldAppliesLimitAndContentType) {
  auto* r = element("Field", nullptr, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {300, 60});
  auto* label = r->sceneObject().addComponent<ui::Text>();
  auto* field = r->sceneObject().addComponent<ui::InputField>();
  field->textComponent = label;
  std::vector<std::string> changes;
  field->onValueChanged.addListener([&](const std::string& s) { changes.push_back(s); });
  // A limit of 0 means no limit, and the limit counts letters, not bytes: three Cyrillic letters
  // take six bytes. A minus is kept only at the front of a number, and the second decimal point is
  // dropped while the digits after it stay.
  struct Case {
    hv::ui::ContentType type;
    int limit;
    const char* in;
    const char* out;
  } cases[] = {{hv::ui::ContentType::Standard, 0, "Привет", "Привет"},
               {hv::ui::ContentType::Standard, 3, "Привет", "При"},
               {hv::ui::ContentType::IntegerNumber, 0, "a1b2-3", "123"},
               {hv::ui::ContentType::IntegerNumber, 0, "-12", "-12"},
               {hv::ui::ContentType::DecimalNumber, 0, "1.2.3", "1.23"}};
  for (auto& c : cases) {
    field->contentType = c.type;
    field->characterLimit = c.limit;
    field->setText(c.in);
    EXPECT_EQ(field->text(), c.out);
    EXPECT_EQ(label->text, c.out);
  }
  // The five results all differ from the one before, so there is one notification per case.
  EXPECT_EQ(changes.size(), 5u);
  field->setText("1.23");
  EXPECT_EQ(changes.size(), 5u) << "same text, no notification";
}

TEST_F(UiWorld, TapFocusesAnInputFieldAndAPressElsewhereEndsEditing) {
  auto* r = element("Field", nullptr, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {300, 60});
  // Touches are matched to graphics, so the field needs an image to be tapped. The limit test sets
  // the text directly and does without one.
  r->sceneObject().addComponent<ui::Image>();
  auto* field = r->sceneObject().addComponent<ui::InputField>();
  int ended = 0;
  field->onEndEdit.addListener([&](const std::string&) { ++ended; });
  tap({100, 30});
  EXPECT_TRUE(field->focused());
  EXPECT_EQ(world.service<hv::UiSystem>().focusedField(), field);
  tap({900, 900});
  EXPECT_FALSE(field->focused());
  EXPECT_EQ(ended, 1);
}

// --- Text -------------------------------------------------------------------------

TEST(TextShaping, ArabicJoinsAndReadsRightToLeftLatinIsUntouched) {
  // The input is in reading order and the output in display order, left to right, with Arabic
  // letters replaced by their joined shapes. A line that opens with Latin keeps its order and only
  // the Arabic run is reversed in place; one that opens with Arabic runs from the right, so the
  // trailing Latin word moves to the left end.
  struct Case {
    const char* name;
    std::u32string in, out;
  } cases[] = {
      {"latin", U"Ciao, mondo", U"Ciao, mondo"},
      {"cyrillic", U"Привет, мир", U"Привет, мир"},
      // meem-initial, reh-final, hah-initial, beh-medial, alef-final, shown reversed.
      {"arabic word", U"\u0645\u0631\u062D\u0628\u0627", U"\uFE8E\uFE92\uFEA3\uFEAE\uFEE3"},
      {"lam-alef ligature leaves no filler", U"\u0644\u0627", U"\uFEFB"},
      {"arabic inside a latin line", U"abc \u0645\u0631\u062D\u0628\u0627 d",
       U"abc \uFE8E\uFE92\uFEA3\uFEAE\uFEE3 d"},
      {"latin inside an arabic line keeps its order", U"\u0628\u0627 ok", U"ok \uFE8E\uFE91"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(hv::shapeLine(c.in), c.out);
  }
}

TEST(TextShaping, Utf8RoundTripsAndBadBytesBecomeReplacements) {
  const std::string s = "Ciao мир مرحبا";
  EXPECT_EQ(hv::utf32ToUtf8(hv::utf8ToUtf32(s)), s);
  // The literal is split because b is a hex digit and would otherwise be read as part of the
  // escape.
  EXPECT_EQ(hv::utf8ToUtf32("a\xFF"
                            "b"),
            (std::u32string{U'a', 0xFFFD, U'b'}));
  // This byte announces a two-byte letter whose second byte never comes; it must give one
  // replacement and not read past the end.
  EXPECT_EQ(hv::utf8ToUtf32("\xD0"), std::u32string{0xFFFD}) << "cut short";
}

TEST(TextLayout, WrapsBetweenWordsAndAlignsEachLine) {
  hv::TextLayoutParams p;
  p.boxWidth = 100;
  p.boxHeight = 90;
  p.lineHeight = 20;
  // A fixed 10 units per letter makes the widths countable without a font: 9 letters with the
  // space are 90 wide, and 10 fill the box.
  p.advance = [](char32_t) { return 10.f; };
  // Centred, the spare room is halved: (100 - 90) / 2 = 5 and (100 - 40) / 2 = 30 across, (90 -
  // 80) / 2 = 5 down. At the lower right all of it goes in front: 10, 60 and 10. Offsets count
  // down from the top of the box, so the fourth line sits 3 * 20 = 60 below the first.
  struct Case {
    hv::TextAnchor anchor;
    float x0, x3, y0;  // first line 90 wide, last 40; the block is 80 high
  } cases[] = {{hv::TextAnchor::UpperLeft, 0, 0, 0},
               {hv::TextAnchor::MiddleCenter, 5, 30, 5},
               {hv::TextAnchor::LowerRight, 10, 60, 10}};
  for (auto& c : cases) {
    p.alignment = c.anchor;
    auto lines = hv::layoutText("aaaa bbbb\ncccc\nabcdefghijklmn", p);
    // "aaaa bbbb" fits (90), the long word breaks after 10 letters.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].glyphs, U"aaaa bbbb");
    EXPECT_EQ(lines[2].glyphs, U"abcdefghij");
    EXPECT_EQ(lines[3].glyphs, U"klmn");
    EXPECT_FLOAT_EQ(lines[0].origin.x, c.x0);
    EXPECT_FLOAT_EQ(lines[3].origin.x, c.x3);
    EXPECT_FLOAT_EQ(lines[0].origin.y, c.y0);
    EXPECT_FLOAT_EQ(lines[3].origin.y, c.y0 + 60);
  }
  p.wrap = false;
  EXPECT_EQ(hv::layoutText("aaaa bbbb cccc dddd", p).size(), 1u);
}

TEST_F(UiWorld, LabelsMeasureWithTheInterfaceFont) {
  // Without a loaded font the widths below would mean nothing, so the test stops here.
  ASSERT_TRUE(world.service<hv::UiSystem>().fontLoaded());
  auto* r = element("Label", nullptr, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {400, 200});
  auto* t = r->sceneObject().addComponent<ui::Text>();
  t->text = "مرحبا بالعالم";
  t->fontSize = 40;
  t->alignment = hv::TextAnchor::UpperRight;
  auto lines = t->layout();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_GT(lines[0].width, 100.f);
  // The line's start plus its width must meet the right edge of the 400 wide box, which ties the
  // measured width to the alignment.
  EXPECT_NEAR(lines[0].origin.x + lines[0].width, 400.f, 1e-3f) << "right aligned";
  EXPECT_EQ(lines[0].glyphs.front(), U'\uFEE2') << "the last word's final meem comes first";
}

}  // namespace

namespace {

TEST(ShowcaseScene, LoadsWithoutErrorsAndItsControlsAreWired) {
  hv::World world;
  world.useVirtualClock(60);
  world.service<hv::UiSystem>().setScreenSize({1920, 1080});
  // Capture has to begin before the scene loads, so that errors from the loading itself are
  // counted as well as those from the first frame.
  hv::LogCapture log;
  ASSERT_TRUE(world.scenes().loadScene("showcase_ui", hv::LoadMode::Additive));
  world.frame();
  EXPECT_TRUE(log.errors().empty()) << (log.errors().empty() ? "" : log.errors().front());
  auto sliders = world.findObjectsOfType<hv::ui::Slider>();
  ASSERT_EQ(sliders.size(), 1u);
  EXPECT_FLOAT_EQ(sliders[0]->value(), 2.f);
  ASSERT_TRUE(sliders[0]->handleRect);
  // The handle stands half way along the track, so the loaded value reached the handle through the
  // scene's own reference and not just the slider's field.
  EXPECT_FLOAT_EQ(sliders[0]->handleRect->anchorMin.x, 0.5f);
  auto fields = world.findObjectsOfType<hv::ui::InputField>();
  ASSERT_EQ(fields.size(), 1u);
  EXPECT_EQ(fields[0]->textComponent->text, "1234");
}

}  // namespace
