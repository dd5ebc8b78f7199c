// Canvases in density units and the dock layout: the scale a canvas uses, panels
// along the edges and in the middle, folding the least recently opened when room
// runs out, bringing back what the layout folded, and the portrait sheet.
#include "engine/ui/layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_system.h"

namespace {

using hv::Vec2;
namespace ui = hv::ui;

// The scale factor is density times interface scale, lowered where needed so the screen still
// holds the minimum size in canvas units, but the limit itself never pushes it below the plain
// density.
TEST(PhysicalCanvas, CountsInDpTimesTheScaleHeldToTheMinimumSize) {
  struct Case {
    // Screen size in pixels, pixels per density unit, the user's interface scale, and the expected
    // number of pixels per canvas unit.
    Vec2 screen;
    float ppd, scale, want;
  };
  const Case cases[] = {
      {{2400, 1080}, 2.5f, 1, 2.5f},                // a phone at its density
      {{2400, 1080}, 2.5f, 2, 2.5f * 1080 / 1050},  // 200 % held to a 420-unit short side
      {{1080, 2400}, 2.5f, 2, 2.5f * 1080 / 1050},  // the same in portrait
      {{1280, 720}, 1, 2, 720.f / 420},             // a laptop: the short side again
      {{1280, 720}, 1, 0.75f, 0.75f},               // smaller is always possible
      {{600, 400}, 1, 1.5f, 1},                     // a screen under the minimum keeps 100 %
  };
  for (const Case& c : cases) {
    // A new world for each case keeps one case's screen size, density and scale from leaking into
    // the next.
    hv::World world;
    auto& uis = world.service<hv::UiSystem>();
    uis.setScreenSize(c.screen);
    uis.setPixelsPerDp(c.ppd);
    uis.setInterfaceScale(c.scale);
    auto* canvas = world.createObject("Canvas")->addComponent<ui::Canvas>();
    canvas->scaleMode = ui::CanvasScaleMode::ConstantPhysicalSize;
    // Matched long side to long side and short to short, whichever way the screen is turned. For
    // 1080x2400 the limit is 1080 / 420 = 2.571; taking 700 as the width would give 1.54 instead.
    canvas->minimumSize = {700, 420};
    EXPECT_NEAR(canvas->scaleFactor(), c.want, 1e-4f) << c.screen.x << "x" << c.screen.y << " at " << c.scale;
  }
}

TEST(PhysicalCanvas, SafeRectLeavesTheInsetsOut) {
  hv::World world;
  auto& uis = world.service<hv::UiSystem>();
  uis.setScreenSize({2000, 1000});
  uis.setPixelsPerDp(2);
  uis.setSafeInsets({100, 20, 60, 40});  // left, top, right, bottom pixels
  auto* canvas = world.createObject("Canvas")->addComponent<ui::Canvas>();
  canvas->scaleMode = ui::CanvasScaleMode::ConstantPhysicalSize;
  // The result is in canvas units with y counted from the bottom. At 2 pixels per unit, left is
  // 100 / 2 = 50 and right (2000 - 60) / 2 = 970; the bottom inset gives 40 / 2 = 20 and the top
  // (1000 - 20) / 2 = 490.
  const ui::Rect r = canvas->safeRect();
  EXPECT_FLOAT_EQ(r.min.x, 50);
  EXPECT_FLOAT_EQ(r.min.y, 20);
  EXPECT_FLOAT_EQ(r.max().x, 970);
  EXPECT_FLOAT_EQ(r.max().y, 490);
}

// Builds a canvas where one unit equals one pixel, so panel sizes, the 8-unit margin and screen
// coordinates can be compared directly. Tests create panels, run a frame for the layout to place
// or fold them, then check the result with shown().
struct Dock : ::testing::Test {
  hv::World world;
  hv::UiSystem* uis = nullptr;
  hv::SceneObject* canvasObj = nullptr;
  ui::DockLayout* layout = nullptr;

  Dock() {
    world.useVirtualClock(60);
    uis = &world.service<hv::UiSystem>();
    uis->setScreenSize({1000, 600});
    canvasObj = world.createObject("Canvas");
    canvasObj->addComponent<ui::Canvas>()->scaleMode = ui::CanvasScaleMode::ConstantPhysicalSize;
    layout = canvasObj->addComponent<ui::DockLayout>();
  }
  // A tab is itself a docked panel that stands in while its owner is folded. Tabs are passed in
  // inactive and the layout switches them on, so they must be created before the panel that names
  // them.
  hv::SceneObject* panel(const char* name, ui::DockEdge edge, int order, Vec2 size, bool foldable,
                         hv::SceneObject* tab = nullptr, bool active = true) {
    hv::SceneObject* o = world.createObject(name);
    o->transform().setParent(&canvasObj->transform(), false);
    auto* rt = o->addComponent<ui::RectTransform>();
    rt->sizeDelta = size;
    auto* d = o->addComponent<ui::DockPanel>();
    d->edge = edge;
    d->order = order;
    d->foldable = foldable;
    // Bottom centre; it matters for panels on the Free edge, which have no column to place them.
    d->anchor = {0.5f, 0};
    if (tab) d->tab = hv::Ref<hv::SceneObject>(tab);
    o->setActive(active);
    return o;
  }
  // Only the corner goes through the screen transform while the size stays in canvas units, so the
  // result is right only at a scale factor of 1, as in this fixture.
  static ui::Rect rectOf(hv::SceneObject* o) {
    auto* rt = o->getComponent<ui::RectTransform>();
    const auto m = rt->localToScreen();
    const ui::Rect r = rt->rect();
    return {m.apply(r.min), r.size};
  }
  void frames(int n = 1) {
    for (int i = 0; i < n; ++i) world.frame();
  }
  // Names of the active panels, and every overlap or escape from the margin.
  std::string shown(const std::vector<hv::SceneObject*>& all) {
    std::string s;
    const Vec2 screen = uis->screenSize();
    for (hv::SceneObject* o : all) {
      if (!o->activeSelf()) continue;
      s += (s.empty() ? "" : " ") + o->name();
      const ui::Rect r = rectOf(o);
      EXPECT_TRUE(r.min.x >= 8 - 1e-3f && r.min.y >= 8 - 1e-3f && r.max().x <= screen.x - 8 + 1e-3f &&
                  r.max().y <= screen.y - 8 + 1e-3f)
          << o->name() << " leaves the screen";
      for (hv::SceneObject* p : all)
        if (p != o && p->activeSelf()) {
          const ui::Rect q = rectOf(p);
          // Two rectangles are apart if, on either axis, one ends before the other begins.
          // Touching edges count as apart, and the small tolerance absorbs float rounding.
          const bool apart = r.max().x <= q.min.x + 1e-3f || q.max().x <= r.min.x + 1e-3f ||
                             r.max().y <= q.min.y + 1e-3f || q.max().y <= r.min.y + 1e-3f;
          EXPECT_TRUE(apart) << o->name() << " overlaps " << p->name();
        }
    }
    return s;
  }
};

TEST_F(Dock, FoldsTheLeastRecentlyOpenedAndBringsBackWhatItFolded) {
  hv::SceneObject* tabA = panel("TabA", ui::DockEdge::Left, 0, {100, 48}, false, nullptr, false);
  // Two columns of 250 would take more than the side's share (45 % of 984).
  hv::SceneObject* a = panel("A", ui::DockEdge::Left, 0, {250, 250}, true, tabA);
  hv::SceneObject* tabB = panel("TabB", ui::DockEdge::Left, 1, {100, 48}, false, nullptr, false);
  hv::SceneObject* b = panel("B", ui::DockEdge::Left, 1, {250, 250}, true, tabB);
  hv::SceneObject* c = panel("C", ui::DockEdge::Right, 0, {300, 300}, true);
  const std::vector<hv::SceneObject*> all{tabA, a, tabB, b, c};

  frames();
  EXPECT_EQ(shown(all), "A B C");
  EXPECT_FLOAT_EQ(rectOf(a).min.x, 8);
  EXPECT_FLOAT_EQ(rectOf(a).max().y, 592) << "the column starts at the top";
  EXPECT_FLOAT_EQ(rectOf(c).max().x, 992) << "the right column hugs the right edge";

  // 450 less two margins leaves 434, under the 500 that the two panels need. A with the 48-high
  // tab of B fits.
  uis->setScreenSize({1000, 450});  // room for one of the two
  frames();
  EXPECT_EQ(shown(all), "A TabB C") << "of two opened together, the lower folds";

  // Opened as its tab's button does, though the layout had folded it.
  b->setActive(true);
  tabB->setActive(false);
  frames();
  EXPECT_EQ(shown(all), "TabA B C") << "the panel just opened stays; the older one folds";

  uis->setScreenSize({1000, 600});
  frames();
  EXPECT_EQ(shown(all), "A B C") << "what the layout folded comes back once it fits";

  layout->fold(*a);
  // There is room for A at this size, so the second frame gives the layout a chance to bring it
  // back, which it must not do after an explicit fold.
  frames(2);
  EXPECT_EQ(shown(all), "TabA B C") << "what the player folded stays folded";
}

TEST_F(Dock, MiddlePanelsFindRoomOrFoldTheOldestAndPortraitMakesASheet) {
  hv::SceneObject* left = panel("Left", ui::DockEdge::Left, 0, {300, 200}, true);
  hv::SceneObject* right = panel("Right", ui::DockEdge::Right, 0, {300, 200}, true);
  hv::SceneObject* window = panel("Window", ui::DockEdge::Free, 0, {300, 150}, true, nullptr, false);
  const std::vector<hv::SceneObject*> all{left, right, window};
  frames();
  // Opened a frame after the columns, so the window counts as the newest panel and is the last
  // that should fold.
  layout->open(*window);
  frames();
  EXPECT_EQ(shown(all), "Left Right Window");
  EXPECT_FLOAT_EQ(rectOf(window).min.y, 8) << "anchored at the bottom";
  EXPECT_NEAR(rectOf(window).center().x, 500, 1e-3f) << "between the columns";

  // The width left between the columns is 784 - 600 = 184. The columns hang from the top and reach
  // down to 392, though, so a 150-high window at the bottom clears them.
  uis->setScreenSize({800, 600});  // 300 + 300 + 300 no longer fit side by side...
  frames();
  EXPECT_EQ(shown(all), "Left Right Window") << "...but the window fits under the columns";
  EXPECT_LE(rectOf(window).max().y, rectOf(left).min.y);

  // Neither way fits now: 684 - 600 = 84 wide, and 200 + 150 is more than the 284 of height.
  // Folding Left frees 384 beside Right, enough for the window.
  uis->setScreenSize({700, 300});
  frames();
  EXPECT_EQ(shown(all), "Right Window") << "the oldest panel folds for the window just opened";

  uis->setScreenSize({400, 900});
  frames();
  const ui::Rect sheet = rectOf(right);
  EXPECT_FLOAT_EQ(sheet.min.y, 8) << "in portrait the right column becomes a bottom sheet";
  EXPECT_FLOAT_EQ(sheet.size.x, 384) << "across the width";
  // Called for its overlap and margin checks alone; which panels stay open in portrait is left
  // unpinned.
  shown(all);
}

TEST(StackAndGrid, SectionsTakeTheWidthAndGridsAsManyColumnsAsFit) {
  hv::World world;
  world.service<hv::UiSystem>().setScreenSize({1000, 1000});
  hv::SceneObject* canvas = world.createObject("Canvas");
  canvas->addComponent<ui::Canvas>()->scaleMode = ui::CanvasScaleMode::ConstantPhysicalSize;
  auto child = [&](hv::SceneObject* parent, const char* name, Vec2 size) {
    hv::SceneObject* o = world.createObject(name);
    o->transform().setParent(&parent->transform(), false);
    o->addComponent<ui::RectTransform>()->sizeDelta = size;
    return o;
  };
  hv::SceneObject* stackObj = child(canvas, "Stack", {300, 10});
  auto* stack = stackObj->addComponent<ui::StackLayout>();
  stack->padding = 8;
  stack->spacing = 6;
  hv::SceneObject* head = child(stackObj, "Head", {10, 48});
  hv::SceneObject* gridObj = child(stackObj, "Grid", {10, 10});
  auto* grid = gridObj->addComponent<ui::GridLayout>();
  grid->cellMinSize = {90, 40};
  grid->spacing = 6;
  grid->maxColumns = 4;
  std::vector<hv::SceneObject*> cells;
  for (int i = 0; i < 5; ++i) cells.push_back(child(gridObj, "Cell", {1, 1}));

  // 284 inside the padding: three columns of 90 or more, so two rows.
  EXPECT_FLOAT_EQ(stack->arrange(300), 8 + 48 + 6 + (2 * 40 + 6) + 8);
  EXPECT_FLOAT_EQ(head->getComponent<ui::RectTransform>()->sizeDelta.x, 284);
  // The columns share what is left after the two gaps, 272 / 3 = 90.67, so they stretch past their
  // minimum to fill the row.
  EXPECT_NEAR(cells[2]->getComponent<ui::RectTransform>()->sizeDelta.x, (284 - 12) / 3.f, 1e-3f);
  // Wide enough for four: one row of four and one more.
  EXPECT_FLOAT_EQ(grid->arrange(400), 2 * 40 + 6);
  cells[4]->setActive(false);
  EXPECT_FLOAT_EQ(grid->arrange(400), 40) << "hidden children take no cell";
}

}  // namespace
