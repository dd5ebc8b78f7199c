// The gameplay interface laid out on the screens it ships for, in landscape and
// portrait, with its panels as loaded, all folded and all opened, at the default
// interface scale and the largest: no two visible panels overlap, none leaves the
// safe area, every button is at least 48 dp each way and all text is at least
// 12 dp, and every catalogue slot's picture is at least 40 dp each way (so an
// entry can be told from the next on a phone). Panels and buttons are found by
// walking every canvas, so elements added later are held to the same rules.
#include "engine/ui/layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/core/templates.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/platform/settings_store.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_system.h"
#include "game/camera/cam_move_v2.h"
#include "game/catalogue/instance_btn.h"
#include "support/temp_dir.h"

namespace {

using hv::ui::Rect;

struct Screen {
  const char* name;
  int width, height;  // landscape
  float dpi;          // the density assumed for the device
};

// A 13-inch laptop's 1280x720 counts as 160 dpi (a desktop dp is a pixel); the
// phones are 6.5-inch ones (2340x1080: 397 dpi, 2400x1080: 405 dpi), the tablet a
// 10-inch one (256 dpi).
const Screen kScreens[] = {
    {"Laptop1280x720", 1280, 720, 160},
    {"Phone2340x1080", 2340, 1080, 397},
    {"Phone2400x1080", 2400, 1080, 405},
    {"Tablet2048x1536", 2048, 1536, 256},
};

struct Box {
  std::string name;
  Rect r;  // screen pixels
};

Rect screenRect(const hv::ui::RectTransform& rt) {
  const hv::ui::Affine2 m = rt.localToScreen();
  const Rect local = rt.rect();
  const hv::Vec2 a = m.apply(local.min), b = m.apply(local.max());
  const hv::Vec2 lo = glm::min(a, b), hi = glm::max(a, b);
  return Rect{lo, hi - lo};
}

std::string path(const hv::SceneObject& o) {
  std::string p = o.name();
  for (const hv::SceneObject* q = o.parentObject(); q; q = q->parentObject()) p = q->name() + "/" + p;
  return p;
}

std::string describe(const Rect& r) {
  std::ostringstream s;
  s << "[" << r.min.x << "," << r.min.y << " " << r.size.x << "x" << r.size.y << "]";
  return s.str();
}

bool hasActiveButton(const hv::SceneObject& o) {
  for (auto* b : o.getComponentsInChildren<hv::ui::Button>())
    if (b->isActiveAndEnabled()) return true;
  return false;
}

bool drawsSomething(const hv::SceneObject& o) {
  for (auto* g : o.getComponentsInChildren<hv::ui::Graphic>())
    if (g->isActiveAndEnabled() && g->color.a > 0) return true;
  return false;
}

// Every visible top-level panel: an active child of an active canvas that catches
// pointers itself, holds a button or draws something. A layer stretched over the
// whole canvas (the pointer's, a fader, a holder of other panels) is no panel: its
// children are looked at instead, those that catch pointers or hold a button
// (what only draws there follows the pointer).
void collect(hv::SceneObject& o, std::vector<Box>& out, bool inLayer = false) {
  auto* rt = o.getComponent<hv::ui::RectTransform>();
  if (!o.activeInHierarchy() || !rt) return;
  auto* g = o.getComponent<hv::ui::Graphic>();
  const bool catches = g && g->enabled() && g->raycastTarget;
  if (rt->anchorMin == hv::Vec2(0, 0) && rt->anchorMax == hv::Vec2(1, 1) && rt->sizeDelta == hv::Vec2(0, 0) &&
      !catches) {
    for (hv::Transform* t : o.transform().children()) collect(t->sceneObject(), out, true);
    return;
  }
  if (catches || hasActiveButton(o) || (!inLayer && drawsSomething(o)))
    out.push_back({path(o), screenRect(*rt)});
}

std::vector<Box> panels(hv::World& world) {
  std::vector<Box> out;
  for (hv::ui::Canvas* c : world.findObjectsOfType<hv::ui::Canvas>()) {
    if (!c->isActiveAndEnabled()) continue;
    for (hv::Transform* t : c->transform().children()) collect(t->sceneObject(), out);
  }
  return out;
}

struct Rules {
  hv::Vec2 screen;
  hv::SafeInsets insets;
  float pixelsPerDp;
  float minButtonDp = 48;
  float minTextDp = 12;
  float minPictureDp = 40;
};

// Every broken rule, one line each; `pictures` counts the slot pictures seen.
std::vector<std::string> violations(hv::World& world, const Rules& rules, int& pictures) {
  std::vector<std::string> out;
  const float tol = 0.5f;
  const Rect safe{{rules.insets.left, rules.insets.bottom},
                  {rules.screen.x - rules.insets.left - rules.insets.right,
                   rules.screen.y - rules.insets.top - rules.insets.bottom}};
  auto inside = [&](const Rect& r) {
    return r.min.x >= safe.min.x - tol && r.min.y >= safe.min.y - tol && r.max().x <= safe.max().x + tol &&
           r.max().y <= safe.max().y + tol;
  };
  const std::vector<Box> ps = panels(world);
  for (size_t i = 0; i < ps.size(); ++i) {
    if (!inside(ps[i].r)) out.push_back(ps[i].name + " " + describe(ps[i].r) + " leaves the safe area");
    for (size_t j = i + 1; j < ps.size(); ++j) {
      const Rect &a = ps[i].r, &b = ps[j].r;
      const float ox = std::min(a.max().x, b.max().x) - std::max(a.min.x, b.min.x);
      const float oy = std::min(a.max().y, b.max().y) - std::max(a.min.y, b.min.y);
      if (ox > tol && oy > tol)
        out.push_back(ps[i].name + " " + describe(a) + " overlaps " + ps[j].name + " " + describe(b));
    }
  }
  // A target or picture narrower or shorter than minDp.
  auto underSize = [&](const hv::SceneObject& o, const Rect& r, float minDp) {
    const float min = minDp * rules.pixelsPerDp - tol;
    if (r.size.x >= min && r.size.y >= min) return;
    std::ostringstream s;
    s << path(o) << " is " << r.size.x / rules.pixelsPerDp << "x" << r.size.y / rules.pixelsPerDp
      << " dp, under " << minDp << " dp";
    out.push_back(s.str());
  };
  for (hv::ui::Button* b : world.findObjectsOfType<hv::ui::Button>()) {
    auto* rt = b->sceneObject().getComponent<hv::ui::RectTransform>();
    if (!b->isActiveAndEnabled() || !rt || !rt->canvas() || !rt->canvas()->isActiveAndEnabled()) continue;
    const Rect r = screenRect(*rt);
    underSize(b->sceneObject(), r, rules.minButtonDp);
    if (!inside(r)) out.push_back(path(b->sceneObject()) + " " + describe(r) + " leaves the safe area");
  }
  for (hv::ui::Text* t : world.findObjectsOfType<hv::ui::Text>()) {
    auto* rt = t->sceneObject().getComponent<hv::ui::RectTransform>();
    if (!t->isActiveAndEnabled() || t->text.empty() || !rt || !rt->canvas() ||
        !rt->canvas()->isActiveAndEnabled())
      continue;
    const hv::ui::Affine2 m = rt->localToScreen();
    const float px = t->fontSize * std::sqrt(std::fabs(m.x.x * m.y.y - m.x.y * m.y.x));
    if (px < rules.minTextDp * rules.pixelsPerDp - 0.01f) {
      std::ostringstream s;
      s << path(t->sceneObject()) << " text is " << px / rules.pixelsPerDp << " dp, under "
        << rules.minTextDp;
      out.push_back(s.str());
    }
  }
  // The pictures on a slot (what it draws besides its own background).
  for (Halvane::Instance_BTN* slot : world.findObjectsOfType<Halvane::Instance_BTN>()) {
    if (!slot->isActiveAndEnabled()) continue;
    for (hv::ui::Image* img : slot->sceneObject().getComponentsInChildren<hv::ui::Image>()) {
      auto* rt = img->sceneObject().getComponent<hv::ui::RectTransform>();
      if (&img->sceneObject() == &slot->sceneObject() || !img->isActiveAndEnabled() || !rt) continue;
      ++pictures;
      underSize(img->sceneObject(), screenRect(*rt), rules.minPictureDp);
    }
  }
  return out;
}

struct GameplayLayout : ::testing::TestWithParam<Screen> {
  hvtest::TempDir home;
  hv::World world;
  hv::UiSystem* ui = nullptr;
  bool loaded = false;

  void SetUp() override {
    hv::SettingsStore::resetInstance(home / "settings.json");
    world.useVirtualClock(60);
    ui = &world.service<hv::UiSystem>();
    loaded = world.scenes().loadScene("Gameplay") != nullptr;
  }
  void TearDown() override { hv::SettingsStore::resetInstance({}); }

  void frames(int n) {
    for (int i = 0; i < n; ++i) world.frame();
  }
  hv::ui::DockLayout* layout() {
    for (auto* d : world.findObjectsOfType<hv::ui::DockLayout>()) return d;
    return nullptr;
  }
  std::vector<hv::ui::DockPanel*> foldables() {
    std::vector<hv::ui::DockPanel*> out;
    for (auto* d : world.findObjectsOfType<hv::ui::DockPanel>(true))
      if (d->foldable) out.push_back(d);
    return out;
  }
  // Chooses the first catalogue entry, as a player's press on its slot does, and
  // saves a test subject, so what shows only then (the find button) shows too.
  void choose() {
    for (auto* b : world.findObjectsOfType<hv::ui::Button>())
      if (b->sceneObject().name() == "Slot 0") b->onClick.invoke();
    if (Halvane::CamMove_v2* cam = Halvane::CamMove_v2::staticCam.get(); cam && !cam->SavedGameObject)
      cam->SavedGameObject =
          hv::instantiate(hv::TemplateRef("People/D-class"), {0, -9, 45}, hv::Quat(1, 0, 0, 0));
  }

  // Lays the interface out on `rules` and reports what breaks, under `what`.
  // Returns how many slot pictures it looked at.
  int check(const std::string& what, const Rules& rules, int scalePercent) {
    hv::SettingsStore::instance().setInt("UiScale", scalePercent);
    ui->setScreenSize(rules.screen);
    ui->setPixelsPerDp(rules.pixelsPerDp);
    ui->setSafeInsets(rules.insets);
    frames(2);
    Rules r = rules;
    // Below the default scale the player trades target and picture size for view.
    const float below = std::min(1.f, static_cast<float>(scalePercent) / 100.f);
    r.minButtonDp *= below;
    r.minPictureDp *= below;
    // The walk must see the interface, or every rule would hold trivially.
    const std::vector<Box> seen = panels(world);
    EXPECT_GE(seen.size(), 3u) << what << ": the walk found " << seen.size() << " panels";
    int pictures = 0;
    for (const std::string& v : violations(world, r, pictures)) ADD_FAILURE() << what << ": " << v;
    return pictures;
  }

  static std::string what(const std::string& where, int scale) {
    return where + " at " + std::to_string(scale) + " %";
  }

  void allStates(const std::string& where, const Rules& rules) {
    for (int scale : {100, 200, 75}) {
      const std::string at = what(where, scale);
      int pictures = check(at + ", as loaded", rules, scale);
      // Everything that folds, folded.
      if (hv::ui::DockLayout* l = layout())
        for (auto* d : foldables())
          if (d->sceneObject().activeSelf()) l->fold(d->sceneObject());
      pictures += check(at + ", all folded", rules, scale);
      // Everything opened one after the other, through its tab when it has one
      // (the layout folds what no longer fits), with an entry chosen so its panel
      // shows too.
      choose();
      if (hv::ui::DockLayout* l = layout())
        for (auto* d : foldables()) {
          hv::SceneObject* tab = d->tab.get();
          auto* tabButton = tab ? tab->getComponent<hv::ui::Button>() : nullptr;
          if (tabButton && tabButton->isActiveAndEnabled())
            tabButton->onClick.invoke();
          else
            l->open(d->sceneObject());
          frames(1);
          EXPECT_TRUE(d->sceneObject().activeSelf()) << what(where, scale) << ": " << path(d->sceneObject())
                                                     << " folded again as soon as it was opened";
        }
      pictures += check(at + ", all opened", rules, scale);
      // What was opened first may have folded for the rest: the catalogue opened
      // last, as a player going back to it does, so its slots are measured too.
      if (hv::ui::DockLayout* l = layout())
        for (auto* d : foldables())
          if (!d->sceneObject().getComponentsInChildren<Halvane::Instance_BTN>(true).empty())
            l->open(d->sceneObject());
      pictures += check(at + ", catalogue opened last", rules, scale);
      EXPECT_GE(pictures, 4) << at << ": slot pictures seen";
      bool findShown = false;
      for (auto* b : world.findObjectsOfType<hv::ui::Button>())
        findShown |= b->sceneObject().name() == "Find";
      EXPECT_TRUE(findShown) << at << ": the find button shows once a creature is saved";
    }
  }
};

TEST_P(GameplayLayout, HoldsInBothOrientationsFoldedAndOpen) {
  ASSERT_TRUE(loaded);
  const Screen& s = GetParam();
  const float ppd = s.dpi / 160.f;
  allStates("landscape", {{float(s.width), float(s.height)}, {}, ppd});
  allStates("portrait", {{float(s.height), float(s.width)}, {}, ppd});
}

// A phone with a notch and a gesture bar: 90 px along the notch's edge, 60 px
// along the bottom (or the right, in landscape with the bar at the side).
TEST_P(GameplayLayout, KeepsClearOfTheSafeAreaInsets) {
  ASSERT_TRUE(loaded);
  const Screen& s = GetParam();
  const float ppd = s.dpi / 160.f;
  allStates("landscape", {{float(s.width), float(s.height)}, {90, 0, 60, 24}, ppd});
  allStates("portrait", {{float(s.height), float(s.width)}, {0, 90, 0, 60}, ppd});
}

// Portrait must leave the world in view: the catalogue is a sheet along the
// bottom, across the width and under 45 % of the height, not the whole screen,
// and as loaded (the creature's panel, the time bar and the sheet) the panels cover
// at most 60 % of it.
TEST_P(GameplayLayout, LeavesMostOfThePortraitViewOpen) {
  ASSERT_TRUE(loaded);
  const Screen& s = GetParam();
  const hv::Vec2 screen(float(s.height), float(s.width));
  ui->setScreenSize(screen);
  ui->setPixelsPerDp(s.dpi / 160.f);
  frames(2);
  float covered = 0;
  for (const Box& b : panels(world)) {
    covered += b.r.size.x * b.r.size.y;
    if (b.name == "HUD/Catalogue") {
      EXPECT_LT(b.r.min.y + b.r.size.y, 0.45f * screen.y) << "the catalogue reaches up to " << describe(b.r);
      EXPECT_NEAR(b.r.size.x, screen.x - 2 * 8 * s.dpi / 160.f, 1.f) << "the sheet spans the width";
    }
  }
  EXPECT_LE(covered, 0.6f * screen.x * screen.y);
}

INSTANTIATE_TEST_SUITE_P(Screens, GameplayLayout, ::testing::ValuesIn(kScreens),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
