// The open part of the screen: the largest rectangle no panel covers, and which
// elements count as covering.
#include "engine/ui/open_area.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/scene_object.h"
#include "engine/core/world.h"
#include "engine/ui/ui_system.h"

namespace {

using hv::OpenArea;
using hv::Vec2;
namespace ui = hv::ui;

const ui::Rect kScreen{{0, 0}, {1920, 1080}};

void expectRect(const ui::Rect& r, Vec2 min, Vec2 size) {
  EXPECT_NEAR(r.min.x, min.x, 1e-3f);
  EXPECT_NEAR(r.min.y, min.y, 1e-3f);
  EXPECT_NEAR(r.size.x, size.x, 1e-3f);
  EXPECT_NEAR(r.size.y, size.y, 1e-3f);
}

TEST(OpenArea, TheLargestRectangleClearOfEveryPanel) {
  struct Case {
    const char* name;
    std::vector<ui::Rect> covered;
    Vec2 min, size;
  };
  const Case cases[] = {
      {"nothing covered", {}, {0, 0}, {1920, 1080}},
      {"the left third", {{{0, 0}, {640, 1080}}}, {640, 0}, {1280, 1080}},
      {"columns both sides", {{{0, 0}, {440, 1080}}, {{1340, 0}, {580, 1080}}}, {440, 0}, {900, 1080}},
      // Two windows along the top: the strip under them beats the gap between.
      {"two top windows", {{{0, 800}, {300, 280}}, {{1500, 800}, {300, 280}}}, {0, 0}, {1920, 800}},
      // A panel low in the middle: the strip above it (1920 x 580) beats the
      // side right of it (920 x 1080).
      {"a middle panel", {{{800, 300}, {200, 200}}}, {0, 500}, {1920, 580}},
      {"partly off screen", {{{-500, -100}, {800, 2000}}}, {300, 0}, {1620, 1080}},
      {"entirely off screen", {{{2000, 0}, {100, 100}}}, {0, 0}, {1920, 1080}},
      // A narrow strip is still a place to look through (a tall phone's panels)...
      {"a strip", {{{0, 0}, {1780, 1080}}}, {1780, 0}, {140, 1080}},
      // ...but with next to nothing left, the whole screen rather than a sliver.
      {"all but a sliver", {{{0, 0}, {1850, 1080}}}, {0, 0}, {1920, 1080}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ui::Rect r = OpenArea::largest(kScreen, c.covered);
    expectRect(r, c.min, c.size);
    for (const ui::Rect& p : c.covered) {
      const bool apart =
          r.max().x <= p.min.x || p.max().x <= r.min.x || r.max().y <= p.min.y || p.max().y <= r.min.y;
      if (c.size.x < 1920 || c.size.y < 1080) EXPECT_TRUE(apart) << "overlaps a panel";
    }
  }
}

TEST(OpenArea, OnEqualAreasTheOneNearestTheMiddle) {
  // A band across the middle leaves two equal halves, and a thin bar at the top
  // makes the lower half the larger: it wins whichever order the panels come in.
  const ui::Rect band{{0, 500}, {1920, 80}}, bar{{0, 1040}, {1920, 40}};
  expectRect(OpenArea::largest(kScreen, {band, bar}), {0, 0}, {1920, 500});
  expectRect(OpenArea::largest(kScreen, {bar, band}), {0, 0}, {1920, 500});
  // A centred column: left and right are the same size and equally near; the
  // result is one of them and clear of the column.
  const ui::Rect r = OpenArea::largest(kScreen, {{{900, 0}, {120, 1080}}});
  EXPECT_NEAR(r.size.x, 900, 1e-3f);
  EXPECT_TRUE(r.max().x <= 900 || r.min.x >= 1020);
}

struct Interface : ::testing::Test {
  hv::World world;
  hv::SceneObject* canvasObj = nullptr;
  Interface() {
    world.service<hv::UiSystem>().setScreenSize({1920, 1080});
    canvasObj = world.createObject("Canvas");
    canvasObj->addComponent<ui::Canvas>();
  }
  // An element with an image, bottom-left corner at pos, under parent (the canvas).
  ui::Image* panel(const std::string& name, Vec2 pos, Vec2 size, hv::SceneObject* parent = nullptr) {
    hv::SceneObject* o = world.createObject(name);
    o->transform().setParent(&(parent ? parent : canvasObj)->transform(), false);
    auto* r = o->addComponent<ui::RectTransform>();
    r->anchorMin = r->anchorMax = r->pivot = {0, 0};
    r->anchoredPosition = pos;
    r->sizeDelta = size;
    return o->addComponent<ui::Image>();
  }
};

TEST_F(Interface, VisiblePanelsCoverAndSmallPicturesFloat) {
  ui::Image* left = panel("Left", {0, 0}, {640, 1080});
  panel("Button inside", {20, 20}, {100, 60}, &left->sceneObject());  // within Left: dropped
  panel("Pointer", {1700, 500}, {60, 60})->raycastTarget = false;     // small, lets touches through
  panel("Frame", {1720, 0}, {200, 300})->raycastTarget = false;       // a large picture: a panel
  panel("Fader", {0, 0}, {1920, 1080})->color.a = 0;                  // invisible
  panel("Closed", {1500, 0}, {420, 1080})->sceneObject().setActive(false);
  const auto covered = OpenArea::coveredRects(world.service<hv::UiSystem>());
  ASSERT_EQ(covered.size(), 2u);
  expectRect(covered[0], {0, 0}, {640, 1080});
  expectRect(covered[1], {1720, 0}, {200, 300});
  expectRect(OpenArea::of(world.service<hv::UiSystem>()), {640, 0}, {1080, 1080});

  // The canvas scales with the window: at 1280 x 720 everything is two thirds the size.
  world.service<hv::UiSystem>().setScreenSize({1280, 720});
  expectRect(OpenArea::of(world.service<hv::UiSystem>()), {640 * 2.f / 3, 0}, {1080 * 2.f / 3, 720});
}

}  // namespace
