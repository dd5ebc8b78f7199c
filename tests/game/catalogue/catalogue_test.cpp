// The catalogue grid, scrolling, choosing from the recent list and the preview.
#include <algorithm>
#include <cmath>
#include <vector>

#include "catalogue_fixture.h"
#include "engine/core/math.h"
#include "engine/render/mesh_renderer.h"
#include "game/catalogue/btn_up_to_down.h"
#include "game/catalogue/instance_btn.h"
#include "game/catalogue/set_array_mode_hud.h"
#include "game/catalogue/view_model.h"

using namespace Halvane;
using cattest::Catalogue;
using cattest::kLetters;
using cattest::kSeven;

namespace {

// How far a rotation is from none, in degrees.
float turnedDegrees(const hv::Quat& q) { return 2.f * std::acos(std::min(1.f, std::abs(q.w))) * 57.29578f; }
}  // namespace

TEST_F(Catalogue, SlotsShowTheCategoryWindowAtTheOffset) {
  lists->NPCArray = kSeven;
  lists->PropsArray = {{"T/G"}};
  lists->ArrayMode = ArraySPAWNLIST::NPC;
  std::vector<Instance_BTN*> slots;
  std::vector<hv::ui::Text*> labels;
  for (int i = 0; i < 10; ++i) {
    hv::ui::Text* label = nullptr;
    hv::ui::Button* b = labelledButton("Slot" + std::to_string(i), &label);
    auto* slot = b->sceneObject().addComponent<Instance_BTN>();
    slot->SlotID = i;
    slots.push_back(slot);
    labels.push_back(label);
  }
  const hv::Color white(1, 1, 1, 1), red(1, 0, 0, 1);
  struct Case {
    int offset;
    int names;
  } cases[] = {{0, 7}, {5, 2}, {999, 0}};
  for (const Case& c : cases) {
    lists->ArrayOffset = c.offset;
    ms();
    for (int i = 0; i < 10; ++i) {
      SCOPED_TRACE("offset " + std::to_string(c.offset) + " slot " + std::to_string(i));
      if (i < c.names) {
        EXPECT_EQ(labels[i]->text, kLetters[c.offset + i]);
        EXPECT_EQ(labels[i]->color, white);
        ASSERT_NE(slots[i]->gettedItem.get(), nullptr);
        EXPECT_EQ(slots[i]->gettedItem.get()->name(), kLetters[c.offset + i]);
      } else {
        EXPECT_EQ(labels[i]->text, "Empty ID");
        EXPECT_EQ(labels[i]->color, red);
      }
    }
  }
  // A slot that went empty offers nothing: pressing it keeps the current choice,
  // whether there is one or not.
  EXPECT_EQ(slots[2]->gettedItem.get(), nullptr);
  auto press = [&](int i) {
    slots[static_cast<size_t>(i)]->sceneObject().getComponent<hv::ui::Button>()->onClick.invoke();
  };
  press(2);
  EXPECT_EQ(SPAWN_lists::Selected(), nullptr);
  lists->SelectedInstance = {"T/G"};
  press(2);
  ASSERT_NE(SPAWN_lists::Selected(), nullptr);
  EXPECT_EQ(SPAWN_lists::Selected()->name(), "G");
  lists->ArrayOffset = 1;
  ms();
  press(2);
  ASSERT_NE(SPAWN_lists::Selected(), nullptr);
  EXPECT_EQ(SPAWN_lists::Selected()->name(), "D");

  // An empty entry inside the list reads "Empty ID"; a category change keeps the offset.
  lists->NPCArray[1] = {};
  lists->ArrayOffset = 0;
  ms();
  EXPECT_EQ(labels[1]->text, "Empty ID");
  press(1);
  EXPECT_EQ(SPAWN_lists::Selected()->name(), "D");
  auto* modes = world.createObject("Modes")->addComponent<SetArrayMode_HUD>();
  lists->ArrayOffset = 0;
  modes->SetProp_MODE();
  ms();
  EXPECT_EQ(lists->ArrayMode, ArraySPAWNLIST::Prop);
  EXPECT_EQ(labels[0]->text, "G");
  EXPECT_EQ(labels[1]->text, "Empty ID");
}

TEST_F(Catalogue, ScrollPressesStepWithDelaysClampsAndClicks) {
  auto* up = world.createObject("Up")->addComponent<BTN_UpToDown>();
  auto* down = world.createObject("Down")->addComponent<BTN_UpToDown>();
  up->whatSoundPlayByCameraMain = down->whatSoundPlayByCameraMain = 1;
  struct Point {
    int atMs;
    int offset;
    size_t clicks;
  };
  struct Case {
    const char* name;
    int start;
    bool pressUp;
    std::vector<Point> timeline;
    const char* lastSound;
  } cases[] = {
      {"up from 3: three steps, then the top sound",
       3,
       true,
       {{0, 3, 0}, {95, 3, 0}, {105, 2, 1}, {205, 1, 2}, {295, 1, 2}, {305, 0, 4}, {900, 0, 4}},
       "Sounds/Click3"},
      {"up at the top: only the top sound", 0, true, {{0, 0, 1}, {900, 0, 1}}, "Sounds/Click3"},
      {"down from 0: five steps over half a second",
       0,
       false,
       {{95, 0, 0},
        {105, 1, 1},
        {205, 2, 2},
        {305, 3, 3},
        {405, 4, 4},
        {495, 4, 4},
        {505, 5, 5},
        {900, 5, 5}},
       "Sounds/Click1"},
      {"down near the end: clamped at 999, still clicking",
       997,
       false,
       {{105, 998, 1}, {205, 999, 2}, {505, 999, 5}, {900, 999, 5}},
       "Sounds/Click1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    lists->ArrayOffset = c.start;
    const size_t before = clicks();
    (c.pressUp ? up : down)->callMethod(c.pressUp ? "ArraySetUp" : "ArraySetDown");
    int now = 0;
    for (const Point& p : c.timeline) {
      ms(p.atMs - now);
      now = p.atMs;
      EXPECT_EQ(lists->ArrayOffset, p.offset) << "at " << p.atMs << " ms";
      EXPECT_EQ(clicks() - before, p.clicks) << "at " << p.atMs << " ms";
    }
    EXPECT_EQ(lastSound(), c.lastSound);
    ms(5000);  // let the click voices end before the next case
  }
}

TEST_F(Catalogue, OverlappingScrollPressesRunIndependently) {
  auto* down = world.createObject("Down")->addComponent<BTN_UpToDown>();
  down->offsetScale = 3;
  down->delaySpeed = 40;
  down->ArraySetDown();
  ms(20);
  down->ArraySetDown();
  ms(25);  // 45 ms: the first press stepped once
  EXPECT_EQ(lists->ArrayOffset, 1);
  ms(20);  // 65 ms: the second one too
  EXPECT_EQ(lists->ArrayOffset, 2);
  ms(200);
  EXPECT_EQ(lists->ArrayOffset, 6);
  EXPECT_EQ(clicks(), 6u);
}

TEST_F(Catalogue, ChoosingFromTheRecentRow) {
  hv::SceneObject* live = world.createObject("Gone");
  lists->lastSelectedList = {{"T/A"}, hv::TemplateRef(live), {"T/B"}};
  hv::destroy(live);
  ms();
  struct Case {
    int btnID;
    const char* chosen;  // null: nothing
  } cases[] = {{0, "A"}, {2, "B"}, {1, nullptr}, {3, nullptr}, {6, nullptr}, {-1, nullptr}};
  for (const Case& c : cases) {
    lists->SelectedInstance = {"T/G"};
    lists->callMethod("SelectByLastObjectList", c.btnID);
    hv::SceneObject* chosen = SPAWN_lists::Selected();
    if (c.chosen) {
      ASSERT_NE(chosen, nullptr) << c.btnID;
      EXPECT_EQ(chosen->name(), c.chosen);
    } else {
      EXPECT_EQ(chosen, nullptr) << c.btnID;
    }
  }
}

TEST_F(Catalogue, PreviewShowsTheErrorModelTurnsAndCopiesTheFirstMeshFound) {
  auto tpl = [&](const char* path, const char* object) {
    world.templates().registerSource(path, std::string(R"({"format": 1, "object": )") + object + "}");
    return hv::TemplateRef(path);
  };
  lists->ErrorModel =
      tpl("P/Error", R"({"name": "Error", "components": [{"type": "MeshFilter", "mesh": "builtin:Cube"}]})");
  hv::SceneObject* view = world.createObject("Preview");
  auto* filter = view->addComponent<hv::MeshFilter>();
  filter->mesh.path = "builtin:Quad";
  view->addComponent<hv::MeshRenderer>();
  auto* preview = view->addComponent<ViewModel>();
  EXPECT_EQ(ViewModel::ViewModelStatic.get(), preview);
  EXPECT_EQ(preview->MFilter.get(), filter);

  ms(5);
  EXPECT_EQ(filter->mesh.path, "builtin:Cube") << "nothing chosen: the error model";
  const float turned5 = turnedDegrees(view->transform().localRotation());
  ms(5);
  const float turned10 = turnedDegrees(view->transform().localRotation());
  EXPECT_GT(turned5, 0.5f);
  EXPECT_GT(turned10, turned5 + 0.5f) << "keeps turning";

  struct Case {
    const char* name;
    const char* object;
    const char* mesh;  // expected afterwards
  } cases[] = {
      {"own filter", R"({"name": "Own", "components": [{"type": "MeshFilter", "mesh": "builtin:Sphere"}]})",
       "builtin:Sphere"},
      {"first child's filter",
       R"({"name": "Child", "children": [{"name": "Body", "components": [{"type": "MeshFilter", "mesh": "builtin:Capsule"}]},
           {"name": "Other", "components": [{"type": "MeshFilter", "mesh": "builtin:Plane"}]}]})",
       "builtin:Capsule"},
      {"grandchild's filter",
       R"({"name": "Grand", "children": [{"name": "A", "children": [{"name": "B",
           "components": [{"type": "MeshFilter", "mesh": "builtin:Cylinder"}]}]}]})",
       "builtin:Cylinder"},
      {"filters before skinned meshes",
       R"({"name": "Mixed", "components": [{"type": "SkinnedMeshRenderer", "sharedMesh": "builtin:Cone"}],
           "children": [{"name": "A", "components": [{"type": "MeshFilter", "mesh": "builtin:Plane"}]}]})",
       "builtin:Plane"},
      {"child's skinned mesh",
       R"({"name": "Skinned", "children": [{"name": "A", "components": [{"type": "SkinnedMeshRenderer", "sharedMesh": "builtin:Cone"}]}]})",
       "builtin:Cone"},
      {"no mesh: the preview keeps its mesh", R"({"name": "Empty", "children": [{"name": "A"}]})",
       "builtin:Cone"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    lists->SelectedInstance = tpl(("P/Case" + std::to_string(n++)).c_str(), c.object);
    preview->CheckBroObject();
    ms();
    EXPECT_EQ(filter->mesh.path, c.mesh);
    EXPECT_EQ(preview->bro.get(), lists->SelectedInstance.get());
  }
  EXPECT_EQ(preview->MRenderer.get(), view->getComponent<hv::MeshRenderer>());

  // Cleared again: back to the error model.
  lists->EraseSelectedObj();
  preview->CheckBroObject();
  ms();
  EXPECT_EQ(filter->mesh.path, "builtin:Cube");
}
