// The gameplay scene as shipped: one camera owns the view and the touch rays, its
// pan bounds keep the view on the map, every bound call reaches a real method, the
// captions match the menu table they were generated from, and a slot press runs
// its calls in an order that leaves every view on the new choice.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/base/log.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/core/templates.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/physics/physics.h"
#include "engine/platform/resources.h"
#include "engine/render/camera.h"
#include "engine/ui/open_area.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_system.h"
#include "game/camera/cam_move_v2.h"
#include "game/camera/cursor_move.h"
#include "game/camera/if_enabled_camera_shaking.h"
#include "game/camera/search_alives_camera.h"
#include "game/catalogue/spawn_lists.h"
#include "game/catalogue/view_model.h"
#include "game/entities/consistent_obj_container.h"
#include "game/entities/danger_checker.h"
#include "game/entities/interesting_objects.h"
#include "game/hud/saved_marker.h"
#include "game/localization/localizator_obx.h"

namespace {

// Loads the Gameplay scene into a fresh World on a virtual clock of 60 frames a second and runs
// five frames, so start-up work is done before a test body begins. A constructor cannot use
// ASSERT, so the result goes into a flag that the tests assert first. The log is captured from
// before the load, which lets a test also see errors from loading.
struct GameplayScene : ::testing::Test {
  hv::World world;
  hv::LogCapture log;
  GameplayScene() {
    world.useVirtualClock(60);
    loaded = world.scenes().loadScene("Gameplay") != nullptr;
    frames(5);
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) world.frame();
  }
  // An interface element by object name, hidden ones included.
  hv::SceneObject* element(const std::string& name) {
    for (hv::ui::RectTransform* r : world.findObjectsOfType<hv::ui::RectTransform>(true))
      if (r->sceneObject().name() == name) return &r->sceneObject();
    return nullptr;
  }
  // The first button of that name, hidden ones included, or null.
  hv::ui::Button* button(const std::string& name) {
    for (hv::ui::Button* b : world.findObjectsOfType<hv::ui::Button>(true))
      if (b->sceneObject().name() == name) return b;
    return nullptr;
  }
  bool loaded = false;
};

TEST_F(GameplayScene, OneMainCameraAtTheOriginOwnsTheViewAndThePreviewStaysOutOfIt) {
  ASSERT_TRUE(loaded);
  // The message after << is evaluated only when the check fails, so front() is not called on an
  // empty list.
  EXPECT_TRUE(log.errors().empty()) << log.errors().front();
  std::vector<hv::Camera*> main;
  std::vector<hv::Camera*> others;
  for (hv::Camera* c : world.findObjectsOfType<hv::Camera>(true)) {
    // A camera that is switched off draws nothing, so it may keep its tag or share layers without
    // harm.
    if (!c->isActiveAndEnabled()) continue;
    (c->sceneObject().compareTag("MainCamera") ? main : others).push_back(c);
  }
  ASSERT_EQ(main.size(), 1u) << "the map's own camera would draw over the gameplay camera";
  hv::Camera* cam = main.front();
  EXPECT_EQ(hv::Camera::main(), cam);
  EXPECT_NE(cam->sceneObject().getComponent<Halvane::CamMove_v2>(), nullptr);
  EXPECT_FLOAT_EQ(cam->fieldOfView, 70.f);
  EXPECT_LT(glm::length(cam->transform().position()), 1e-4f);
  // Both vectors have length 1, so a dot product above 0.999 means the camera looks along +z to
  // within about 2.6 degrees.
  EXPECT_GT(glm::dot(cam->transform().forward(), hv::Vec3(0, 0, 1)), 0.999f);
  for (hv::Camera* c : others) {
    EXPECT_GT(c->depth, cam->depth) << c->sceneObject().name() << " must draw after the view";
    // The masks hold one bit per layer, so a zero AND means no layer in common: 0110 and 1001
    // pass, 0110 and 0011 share a bit and fail.
    EXPECT_EQ(c->cullingMask & cam->cullingMask, 0)
        << c->sceneObject().name() << " shares layers with the view";
  }
}

TEST_F(GameplayScene, PanBoundsKeepTheMiddleOfTheViewOnTheMap) {
  ASSERT_TRUE(loaded);
  auto* cam = Halvane::CamMove_v2::staticCam.get();
  ASSERT_NE(cam, nullptr);
  ASSERT_LT(cam->minXdist, cam->maxXdist);
  ASSERT_LT(cam->minYdist, cam->maxYdist);
  // Low end, middle and high end on both axes, which gives nine camera positions. The bounds must
  // be in order, as asserted above, for the middle to lie between them.
  const float xs[] = {cam->minXdist, (cam->minXdist + cam->maxXdist) / 2, cam->maxXdist};
  const float ys[] = {cam->minYdist, (cam->minYdist + cam->maxYdist) / 2, cam->maxYdist};
  for (float x : xs)
    for (float y : ys) {
      SCOPED_TRACE("camera at x " + std::to_string(x) + ", y " + std::to_string(y));
      hv::RaycastHit hit;
      // The ray starts at z 0 and runs along +z, as the gameplay camera stands and looks, so it
      // follows the middle of the view. The z of the hit is then also its distance, and it must
      // fall between 25 and 85.
      ASSERT_TRUE(hv::Physics::raycast(hv::Vec3(x, y, 0), hv::Vec3(0, 0, 1), hit))
          << "the view looks past the map";
      EXPECT_GT(hit.point.z, 25.f) << "hit " << hit.collider->sceneObject().name()
                                   << " in front of the building";
      EXPECT_LT(hit.point.z, 85.f) << "hit " << hit.collider->sceneObject().name() << " behind the building";
    }
}

TEST_F(GameplayScene, EveryBoundCallReachesAnObjectAndAMethodThatExist) {
  ASSERT_TRUE(loaded);
  int calls = 0;
  for (hv::ui::Button* b : world.findObjectsOfType<hv::ui::Button>(true))
    for (const hv::ui::PersistentCall& c : b->onClick.calls) {
      ++calls;
      SCOPED_TRACE(b->sceneObject().name() + ": " + c.component + "." + c.method);
      hv::SceneObject* target = c.target.get();
      ASSERT_NE(target, nullptr);
      // A call on "SceneObject" acts on the target itself and names no component, so the lookup
      // below does not apply to it. SetActive is the one method accepted there.
      if (c.component == "SceneObject") {
        EXPECT_EQ(c.method, "SetActive");
        continue;
      }
      hv::Component* comp = target->getComponent(c.component);
      ASSERT_NE(comp, nullptr) << target->name() << " has no such component";
      // The method is looked up by name in the component's class data, so a method renamed in code
      // but not in the scene fails here.
      EXPECT_NE(comp->componentClass().findMethod(c.method), nullptr);
    }
  // Without a single bound call the loops would check nothing and still pass.
  EXPECT_GT(calls, 0);
}

// The generator writes each caption's English cell as the label's first text; the
// table's line must still hold that text, or the line numbers are stale.
TEST(GameplaySceneContent, CaptionsStillMatchTheirMenuLines) {
  // The scene is read as plain JSON without a World, so no component has had a chance to replace
  // the stored text with a translation.
  std::ifstream sceneFile(hv::Resources::root().parent_path() / "scenes" / "Gameplay.scene.json");
  ASSERT_TRUE(sceneFile);
  const nlohmann::json doc = nlohmann::json::parse(sceneFile);
  std::optional<std::string> table = Halvane::readTextResource("Localization/Menu");
  ASSERT_TRUE(table.has_value());
  const std::vector<std::string> lines = Halvane::splitOn(*table, "\n");

  int captions = 0;
  // Walks the object tree with a list of arrays still to visit instead of recursion. The pointers
  // lead into doc, which is const and outlives the walk. The visiting order does not matter, since
  // each caption is checked by itself.
  std::vector<const nlohmann::json*> todo{&doc.at("objects")};
  while (!todo.empty()) {
    const nlohmann::json* objs = todo.back();
    todo.pop_back();
    for (const auto& o : *objs) {
      if (o.contains("children")) todo.push_back(&o["children"]);
      if (!o.contains("components")) continue;
      std::string shown;
      const nlohmann::json* loc = nullptr;
      // The components may come in either order, so the text and the localizator are gathered
      // first and compared after the loop. An object without a localizator in "menu" mode is
      // skipped.
      for (const auto& c : o["components"]) {
        if (c.value("type", "") == "Text") shown = c.value("text", "");
        if (c.value("type", "") == "Localizator_OBX" && c.value("LocalizatorMode", "") == "menu") loc = &c;
      }
      if (!loc) continue;
      ++captions;
      SCOPED_TRACE(o.value("name", "") + " (\"" + shown + "\")");
      // A missing lineToRead becomes -1 and fails the next check, where a default of 0 would
      // quietly compare with the first line.
      const int line = loc->value("lineToRead", -1);
      ASSERT_GE(line, 0);
      ASSERT_LT(line, static_cast<int>(lines.size()));
      const std::vector<std::string> cells = Halvane::splitOn(lines[static_cast<size_t>(line)], ";");
      // Five cells are one leading cell and four languages, with English in cell 1: "x;Play;a;b;c"
      // matches a label that shows "Play".
      ASSERT_GE(cells.size(), 5u) << "a line without its four languages";
      EXPECT_EQ(cells[1], shown) << "line " << line << " reads \"" << cells[1]
                                 << "\": run tools/gameplay/gameplay_gen.py";
    }
  }
  // Guards against a walk that finds few or no captions, for instance after a type or mode has
  // been renamed, and would otherwise pass.
  EXPECT_GT(captions, 10);
}

TEST_F(GameplayScene, ASlotPressLeavesEveryViewOnTheNewChoiceAndClearingHidesThem) {
  ASSERT_TRUE(loaded);
  auto* lists = Halvane::SPAWN_lists::SpawnListInstanceStatic.get();
  ASSERT_NE(lists, nullptr);
  ASSERT_FALSE(lists->NPCArray.empty());
  hv::ui::Button* people = button("NPC");
  hv::ui::Button* slot = button("Slot 1");
  hv::ui::Button* clear = button("Clear");
  ASSERT_TRUE(people && slot && clear);
  hv::SceneObject* chosen = element("Chosen");
  // The search includes inactive objects because the preview is still hidden at this point.
  auto models = world.findObjectsOfType<Halvane::ViewModel>(true);
  ASSERT_EQ(models.size(), 1u);
  // What gets shown and hidden is the parent of the model, not the model itself; a model without a
  // parent gives null and stops the test below.
  hv::SceneObject* preview =
      models[0]->transform().parent() ? &models[0]->transform().parent()->sceneObject() : nullptr;
  ASSERT_TRUE(chosen && preview);
  EXPECT_FALSE(chosen->activeSelf());
  EXPECT_FALSE(preview->activeSelf());

  // The first press chooses the group whose entries the slots stand for, so it must come before
  // the slot press.
  people->onClick.invoke();
  frames(2);
  slot->onClick.invoke();
  // A frame on the virtual clock lasts about 16.7 ms, so the delay is over within the first of
  // these.
  frames(3);  // SelectObject records the choice 5 ms later
  hv::SceneObject* picked = lists->SelectedInstance.get();
  ASSERT_NE(picked, nullptr);
  // Slot 1 stands for index 1, not for the first entry of the array.
  EXPECT_EQ(picked, lists->NPCArray[1].get());
  EXPECT_TRUE(chosen->activeSelf());
  EXPECT_TRUE(preview->activeSelf());
  // Read only after the press: the preview's window starts hidden, and the handle need not be
  // filled before it opens.
  auto* model = Halvane::ViewModel::ViewModelStatic.get();
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->bro.get(), picked) << "the preview was asked before the choice was made";
  // One press must add exactly one entry, so a slot that ran its selection twice would show here.
  ASSERT_EQ(lists->lastSelectedList.size(), 1u);
  EXPECT_EQ(lists->lastSelectedList[0].get(), picked);

  clear->onClick.invoke();
  frames(1);
  EXPECT_EQ(lists->SelectedInstance.get(), nullptr);
  EXPECT_FALSE(chosen->activeSelf());
  EXPECT_FALSE(preview->activeSelf());
  EXPECT_TRUE(log.errors().empty()) << log.errors().front();
}

}  // namespace

// The statics the game design keeps for the World in play are what the next
// World starts from: each filled by the scene and its people, then back to its
// start-up value once the World goes, with no test resetting anything. (A
// handle to a gone object would read empty anyway; it must not even keep the id.)
TEST(GameplaySceneTeardown, TheDesignsStaticsStartAfreshAfterTheWorldGoes) {
  using namespace Halvane;
  // A name for the failure message and a test that is true while the static differs from its
  // start-up value. Handles are tested by their id, registries by having entries, and the rest by
  // comparison with the value they start from.
  struct Static {
    const char* name;
    std::function<bool()> filled;
  };
  const std::vector<Static> statics = {
      {"live camera", [] { return CamMove_v2::staticCam.id().valid(); }},
      {"pointer", [] { return Cursor_move::CM_stat.id().valid(); }},
      {"camera shaking switch", [] { return IfEnabledCameraShaking::ifEnabledStatic.id().valid(); }},
      {"catalogue", [] { return SPAWN_lists::SpawnListInstanceStatic.id().valid(); }},
      {"preview", [] { return ViewModel::ViewModelStatic.id().valid(); }},
      {"people registry", [] { return !DclassContainer().list.empty(); }},
      {"danger registry", [] { return !DangerChecker::dangersContainer.list.empty(); }},
      {"people nearby", [] { return !SearchAlivesCamera::Dclasses.empty(); }},
      {"dangers nearby", [] { return !SearchAlivesCamera::DangerMonsters.empty(); }},
      {"fixed points of interest",
       [] { return InterestingObjects::StaticPoints != std::vector<hv::Vec3>(64, hv::Vec3(0, 0, 0)); }},
      {"language", [] { return LocalizatorClass::language != LocalizatorClass::Languager::eng; }},
      {"language refresh", [] { return LocalizatorClass::isUpdating; }},
      {"alarm class", [] { return DangerChecker::alarmClassName != "Dclass"; }},
  };
  {
    // The World lives in this inner block, so it is gone before the last loop, while the list of
    // statics outlives it.
    hv::World world;
    world.useVirtualClock(60);
    ASSERT_NE(world.scenes().loadScene("Gameplay"), nullptr);
    // One person and one creature in the building, so that the registries of people and dangers
    // have something to hold.
    const std::pair<const char*, hv::Vec3> spawns[] = {{"People/D-class", {13, -27, 50}},
                                                       {"OBX/OBX-173", {41, 9, 52}}};
    for (const auto& [path, at] : spawns) {
      hv::SceneObject* tpl = world.templates().load(path);
      ASSERT_NE(tpl, nullptr) << path;
      world.instantiate(*tpl, at, hv::math::identity());
    }
    // The preview model is made when its window first opens.
    for (ViewModel* v : world.findObjectsOfType<ViewModel>(true))
      for (hv::Transform* t = &v->transform(); t; t = t->parent()) t->sceneObject().setActive(true);
    // Gives the new objects time to start, register themselves and be found by the searches that
    // run during play.
    for (int i = 0; i < 10; ++i) world.frame();
    // Not set by anything the scene does here: set as a settings change would.
    LocalizatorClass::language = LocalizatorClass::Languager::rus;
    LocalizatorClass::isUpdating = true;
    DangerChecker::alarmClassName = "Elsewhere";
    // Each static must be filled while the World lives; otherwise the check after it would pass
    // for one that nothing had touched.
    for (const Static& s : statics) EXPECT_TRUE(s.filled()) << s.name << " was never filled";
  }
  for (const Static& s : statics) EXPECT_FALSE(s.filled()) << s.name << " outlived its World";
}

namespace {

TEST_F(GameplayScene, TheFindButtonShowsOnceACreatureIsSavedAndBringsItIntoTheOpenView) {
  ASSERT_TRUE(loaded);
  auto* cam = Halvane::CamMove_v2::staticCam.get();
  ASSERT_NE(cam, nullptr);
  hv::ui::Button* find = button("Find");
  ASSERT_NE(find, nullptr);
  auto markers = world.findObjectsOfType<Halvane::SavedMarker>(true);
  ASSERT_EQ(markers.size(), 1u);
  ASSERT_NE(markers[0]->arrow.get(), nullptr);
  // The ring and the arrow are checked for null here because the steps below use them without
  // asking again.
  ASSERT_NE(markers[0]->ring(), nullptr);
  EXPECT_FALSE(find->sceneObject().activeSelf()) << "nothing saved yet";
  {
    // Touch-sized on the smallest window the game is laid out for (1 pixel a dp there).
    world.service<hv::UiSystem>().setScreenSize({1280, 720});
    const hv::ui::RectTransform* r = find->sceneObject().getComponent<hv::ui::RectTransform>();
    const hv::ui::Affine2 m = r->localToScreen();
    // m.x and m.y are the button's axes in screen pixels, so their lengths are its scale. At a
    // scale of 2/3 a side of 72 units comes out at exactly 48 pixels.
    EXPECT_GE(glm::length(m.x) * r->rect().size.x, 48.f);
    EXPECT_GE(glm::length(m.y) * r->rect().size.y, 48.f);
    // The larger window comes back before the view is tested, because the open area and the
    // projected point below both depend on the screen size.
    world.service<hv::UiSystem>().setScreenSize({1920, 1080});
  }

  // A test subject on the upper storey at the far right end of the Lab.
  hv::SceneObject* far =
      hv::instantiate(hv::TemplateRef("People/D-class"), {100, 9, 50}, hv::Quat(1, 0, 0, 0));
  ASSERT_NE(far, nullptr);
  // The saved creature is written straight into the camera, so the test does not depend on the
  // presses that would save one.
  cam->SavedGameObject = far;
  frames(2);
  EXPECT_TRUE(find->sceneObject().activeSelf());
  EXPECT_TRUE(markers[0]->ring()->activeSelf());
  EXPECT_TRUE(markers[0]->arrow->sceneObject().activeSelf()) << "off screen: an arrow points to it";

  find->onClick.invoke();
  // Forty frames are two thirds of a second on the virtual clock, the time the camera has to bring
  // the creature into view.
  frames(40);
  // The target is the open area and not the whole screen, so a creature that ends up on screen but
  // outside that area fails.
  const hv::ui::Rect open = hv::OpenArea::of(world.service<hv::UiSystem>());
  const hv::Vec3 s = hv::Camera::main()->worldToScreenPoint(far->transform().position());
  // A positive z means the point lies in front of the camera; without this check a point behind it
  // could still project into the rectangle.
  EXPECT_GT(s.z, 0);
  EXPECT_TRUE(open.contains({s.x, s.y})) << "at " << s.x << ", " << s.y;
  EXPECT_FALSE(markers[0]->arrow->sceneObject().activeSelf());
  // The creature stands near the end of the building, at x 100, and bringing it into view must not
  // push the camera past its right bound.
  EXPECT_LE(cam->transform().position().x, cam->maxXdist);
}

}  // namespace
